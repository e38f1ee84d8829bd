// The student-identity upgrade: older files keep the school number unique (alone or with the
// school unit); students are identified by unit, number and name together, so that uniqueness
// is found and the student table rebuilt without it, keeping every row, identifier, index and
// trigger.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sql.h"
#include "platform/platform.h"

namespace sorvek {

inline constexpr const char* kStudentIdentityUpgradeFailed =
    "Öğrenci kimlik şeması güvenle güncellenemedi. Veriler değiştirilmedi.";
inline constexpr const char* kStudentIdentityForeignKeysNotRestored =
    "Öğrenci kimlik şeması güncellendi; yabancı anahtar denetimi yeniden açılamadı.";

struct SqlToken {
    std::string_view text;
    std::size_t start = 0;  // byte offsets in the tokenized text, end exclusive
    std::size_t end = 0;
};

// The unique indexes of Ogrenciler over okul_no (with okul_birimi at most), in SQLite's order.
sql::Expected<std::vector<std::string>> find_student_number_unique_indexes(sql::Database& db);

// Strings, quoted identifiers, words and single punctuation characters; comments are dropped.
std::vector<SqlToken> tokenize_sql(std::string_view text);
std::optional<std::string> unquote_sql_identifier(std::string_view token);
std::string quote_sql_identifier(std::string_view name);
std::optional<std::vector<std::string>> parse_unique_column_list(const std::vector<SqlToken>& tokens);

// The CREATE TABLE statement of the replacement table without the school number's uniqueness;
// nothing when the stored statement is not one this rewrite understands.
std::optional<std::string> rewrite_students_table_sql(std::string_view create_statement);

sql::Expected<std::int64_t> read_students_sequence(sql::Database& db);
sql::Expected<bool> read_foreign_keys_setting(sql::Database& db);

// Rebuilds Ogrenciler in one transaction; false (with nothing changed) on any failure.
bool rebuild_students_table(sql::Database& db, const std::vector<std::string>& unique_indexes);

// Detects and, when needed, removes the uniqueness after its own safety backup. Runs on the
// caller's read-write connection outside any transaction.
Status upgrade_student_identity_schema(sql::Database& db, const Platform& platform);

}  // namespace sorvek
