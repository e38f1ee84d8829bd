// Rows of the student and loan tables written straight into a test database, including the NULLs
// and marks that only older files or other subsystems leave behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/sql.h"

namespace sorvek::test {

struct StudentRow {
    std::optional<std::int64_t> id = std::nullopt;  // the next identifier when absent
    std::string number = "100";
    std::string unit = "Genel";
    std::string first_name = "ALİ";
    std::string last_name = "YILMAZ";
    std::optional<std::string> class_name = "5-A";
    std::optional<std::string> phone = "";
    std::optional<double> debt = 0.0;
    std::optional<std::string> suspension_until = std::nullopt;
    std::optional<std::string> status = "Aktif";
    std::optional<std::int64_t> xp = 0;
    std::optional<std::int64_t> books_read = 0;
    std::optional<std::string> badges = "";
};

// Inserts the row and answers its identifier; throws when the database refuses it.
std::int64_t insert_student(sql::Database& db, const StudentRow& row);

// A book (created when absent) lent to the student and not returned, or returned on `returned_on`.
void insert_loan(sql::Database& db, std::int64_t student_id, const std::string& book_id,
                 std::optional<std::string> returned_on = std::nullopt);

// The single integer the query answers; throws when it answers none.
std::int64_t query_integer(sql::Database& db, const std::string& query);

// The single text the query answers (NULL as "<NULL>"); throws when it answers none.
std::string query_text(sql::Database& db, const std::string& query);

}  // namespace sorvek::test
