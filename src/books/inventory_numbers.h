// Inventory numbers of the shape prefix + counter of at least four digits (SOR0001). The lowest
// counters not yet stored under the prefix are proposed; nothing is reserved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// "SOR": the prefix when the setting demirbas_prefix gives none.
std::string default_inventory_prefix();

// None for a missing text or one made only of white space; any other text unchanged.
std::optional<std::string> non_empty_text(std::optional<std::string> text);

// The prefix as the operations use it: trimmed, upper-cased (general rule), "SOR" when empty.
std::string normalize_inventory_prefix(std::string_view prefix);

// The setting demirbas_prefix as stored, or the default when it is missing or blank.
Result<std::string> read_inventory_prefix(sql::Database& db);

// The counter a stored number carries under the (normalised) prefix: prefix, an optional "+",
// then ASCII digits only, fitting 64 bits.
std::optional<std::uint64_t> inventory_counter(std::string_view book_id, std::string_view prefix);

// The normalised prefix followed by the counter, zero-padded to four digits.
std::string format_inventory_number(std::string_view prefix, std::uint64_t counter);

// The `count` lowest counters from 1 that are not in `used`, formatted, in increasing order.
std::vector<std::string> pick_free_inventory_numbers(const std::unordered_set<std::uint64_t>& used,
                                                     std::size_t count, std::string_view prefix);

Result<std::string> next_inventory_number(sql::Database& db, std::string_view prefix);
Result<std::vector<std::string>> allocate_inventory_numbers(sql::Database& db, std::string_view prefix,
                                                            std::size_t count);

}  // namespace sorvek
