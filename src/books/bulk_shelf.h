// Moving many copies to one shelf in one change; scanned numbers that are not stored are reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "books/book_record.h"

namespace sorvek {

struct BulkShelfResult {
    std::uint64_t updated_count = 0;
    std::vector<std::string> missing;
    std::string shelf;
    std::string message;
};

Result<BulkShelfResult> bulk_update_book_shelf(sql::Database& db, const std::vector<std::string>& book_ids,
                                               std::string_view shelf);

// Trimmed and upper-cased; empty entries and repeats dropped; first occurrences in order.
std::vector<std::string> normalize_book_id_list(const std::vector<std::string>& book_ids);

Json to_json(const BulkShelfResult& result);

}  // namespace sorvek
