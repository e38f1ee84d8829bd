// The lending desk's movements between two days, for the PDF the page draws: one lending per loan
// issued and one return per loan returned in the range; and the storing of that PDF.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

inline constexpr std::size_t kLoanHistoryPdfMaxBytes = 100'000'000;

struct LoanHistoryRow {
    std::string event_date;
    std::string movement;  // "Ödünç Verme" or "İade"
    std::int64_t loan_id = 0;
    std::string member_type;  // always "Öğrenci"
    std::string member_name, member_number, member_group;
    std::string book_name, barcode, isbn, due_date;
};

struct LoanHistory {
    std::string school_name;
    std::string start, end;  // the arguments as sent
    std::string created_on;  // today, "%Y-%m-%d"
    std::vector<LoanHistoryRow> rows;
};

Json to_json(const LoanHistoryRow& row);
Json to_json(const LoanHistory& history);

// The movements of the days start to end (both included), by day, then loan number, the lending
// before the return of one loan.
Result<std::vector<LoanHistoryRow>> prepare_loan_history_pdf(sql::Database& db, std::string_view start,
                                                             std::string_view end);


// Whether the bytes may be a loan-history PDF: 5 to 100,000,000 bytes, "%PDF-" first, "%%EOF" last
// or followed by exactly one line feed.
bool is_loan_history_pdf(std::span<const std::uint8_t> bytes);

// Stores the PDF in `folder` under a new name "Odunc_Iade_Hareketleri_{start}_{end}_{ns}.pdf" and
// answers its path. A file it created but could not write or prove whole is removed again.
Result<std::filesystem::path> save_loan_history_pdf(const std::filesystem::path& folder, std::string_view start,
                                                    std::string_view end, std::span<const std::uint8_t> bytes,
                                                    std::chrono::system_clock::time_point now);

}  // namespace sorvek
