// Closing a season: the PDF the page drew is checked, the archive recomputed under the write lock
// and compared with the fingerprint the PDF was drawn from, the PDF stored and proved, and only then
// every student's counters cleared and the next season started, all in one transaction.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"
#include "game/gamification_file_result.h"

namespace sorvek {

inline constexpr std::size_t kSeasonPdfMaxBytes = 25'000'000;

// 5 to 25,000,000 bytes, "%PDF-" first, "%%EOF" last or followed by exactly one line feed.
bool is_acceptable_season_pdf(std::span<const std::uint8_t> bytes);

// The season after the stored one: the text read as a whole decimal integer (sign allowed, no
// blanks), anything below 1 counting as 1 as the return plays it, plus one; 2 for a text that is
// no such integer. None when the next number would not fit in 64 bits.
std::optional<std::string> next_season_text(std::string_view stored);

// "{today}_Sezon_Liderlik_Tablosu_{milliseconds since 1970}.pdf".
std::string season_pdf_name(std::string_view today, std::int64_t unix_milliseconds);

// The body of the close on a read-write connection outside any transaction. `today` is
// "%Y-%m-%d"; `database_path` is the text the archive's fingerprint was computed with; `now` the
// wall clock for the file name.
Result<GamificationFileResult> reset_gamification_season(sql::Database& db, std::string_view today,
                                                         const std::filesystem::path& downloads,
                                                         std::string_view fingerprint,
                                                         std::span<const std::uint8_t> pdf,
                                                         std::string_view database_path,
                                                         std::chrono::system_clock::time_point now);

}  // namespace sorvek
