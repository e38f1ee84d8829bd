/*
 * Turns a query row into a StudentRecord by column position, and fetches a single student through
 * that same reader. The positions here and the order of kStudentRecordColumns have to change
 * together. A column that cannot be read fails the whole row, so no partly filled record reaches a
 * caller.
 */
#include "students/student_record.h"

namespace sorvek {

sql::Expected<StudentRecord> read_student_row(const sql::Statement& row) {
    StudentRecord r;
    auto id = row.int64(0);
    if (!id) return std::unexpected(id.error());
    r.student_id = *id;
    std::string* texts[] = {&r.school_number, &r.school_unit, &r.first_name,
                            &r.last_name, &r.class_name, &r.guardian_phone};
    // Column n goes to texts[n - 1]: column 1 fills school_number and column 6 fills
    // guardian_phone, so the array has to keep the order of the selected columns.
    for (int column = 1; column <= 6; ++column) {
        auto value = row.text(column);
        if (!value) return std::unexpected(value.error());
        *texts[column - 1] = std::move(*value);
    }
    auto debt = row.real(7);
    auto suspension = row.text(8);
    auto status = row.text(9);
    auto xp = row.int64(10);
    auto books_read = row.int64(11);
    auto badges = row.text(12);
    if (!debt) return std::unexpected(debt.error());
    if (!suspension) return std::unexpected(suspension.error());
    if (!status) return std::unexpected(status.error());
    if (!xp) return std::unexpected(xp.error());
    if (!books_read) return std::unexpected(books_read.error());
    if (!badges) return std::unexpected(badges.error());
    r.debt = *debt;
    r.suspension_until = std::move(*suspension);
    r.status = std::move(*status);
    r.xp = *xp;
    r.books_read = *books_read;
    r.badges = std::move(*badges);
    return r;
}

Result<std::optional<StudentRecord>> load_student(sql::Database& db, std::int64_t student_id) {
    constexpr const char* kUnreadable = "Öğrenci bilgileri okunamadı.";
    auto st = db.prepare("SELECT " + std::string(kStudentRecordColumns) + " FROM Ogrenciler WHERE ogrenci_id = ?1");
    if (!st) return fail(kUnreadable);
    st->bind(1, student_id);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    // A step without a row is a success holding an empty optional, which lets callers tell an
    // unknown identifier from a failed read.
    if (!*row) return std::optional<StudentRecord>();
    auto record = read_student_row(*st);
    if (!record) return fail(kUnreadable);
    return std::optional<StudentRecord>(std::move(*record));
}

}  // namespace sorvek
