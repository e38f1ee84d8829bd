// The reading certificates: one A4-landscape page per badge a student earned and has not had
// printed yet, written as one HTML document into the Downloads folder, and those badges recorded
// as printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sql.h"
#include "game/gamification_file_result.h"

namespace sorvek {

// One active student with badges, as the candidate query reads it.
struct CertificateCandidate {
    std::int64_t student_id = 0;
    std::string first_name;
    std::string last_name;
    std::string class_name;
    std::string badges;
    std::string printed;
};

// A badge list ("Bronz Okur, Gümüş Okur"): split at commas, each piece trimmed, empty ones dropped.
std::vector<std::string> read_badge_list(std::string_view text);

// The badges of `badges` that do not occur in `printed` (byte for byte), in their order.
std::vector<std::string> new_badges(std::string_view badges, std::string_view printed);

// & < > " ' as character references; the ampersand first, so nothing is escaped twice.
std::string escape_html(std::string_view text);

// One certificate: eight lines joined by line feeds; the texts are escaped here, `day` is shown
// as "%d.%m.%Y".
std::string certificate_section(std::string_view student_name, std::string_view class_name, std::string_view badge,
                                std::chrono::year_month_day day, std::string_view school_name);

// The whole page around the sections (joined by line feeds), without a final line feed.
std::string certificate_document(const std::vector<std::string>& sections);

// "Sorvek_Sertifikalar_{%Y%m%d}.html" for attempt 1, then "…_2.html", "…_3.html" ….
std::string certificate_file_name(std::chrono::year_month_day day, unsigned attempt);

// The body on a read-write connection: writes the page under the first free name (an earlier page
// is never replaced: its badges are already recorded as printed), then records the badges.
Result<GamificationFileResult> create_certificates(sql::Database& db, std::string_view school_name,
                                                   std::chrono::year_month_day today,
                                                   const std::filesystem::path& downloads);

}  // namespace sorvek
