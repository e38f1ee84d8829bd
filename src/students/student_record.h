// The student as the page receives it, and how one is read from the table Ogrenciler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

struct StudentRecord {
    std::int64_t student_id = 0;
    std::string school_number, school_unit, first_name, last_name, class_name, guardian_phone;
    double debt = 0;
    std::string suspension_until, status;
    std::int64_t xp = 0;
    std::int64_t books_read = 0;
    std::string badges;
};

// The thirteen column expressions every query that builds student records selects, in this order;
// NULLs read as 'Genel', '', 0 and 'Aktif' as the record wants them.
inline constexpr std::string_view kStudentRecordColumns =
    "ogrenci_id, okul_no, COALESCE(okul_birimi, 'Genel'), ad, soyad, COALESCE(sinif, ''), "
    "COALESCE(veli_telefon, ''), COALESCE(ceza_borcu, 0), COALESCE(mahrumiyet_bitis, ''), "
    "COALESCE(durum, 'Aktif'), COALESCE(xp, 0), COALESCE(okunan_kitap_sayisi, 0), COALESCE(rozetler, '')";

// The current row of a statement that selected kStudentRecordColumns. A NULL number or name, or a
// value of an unexpected type, fails the row; the caller gives the sentence.
sql::Expected<StudentRecord> read_student_row(const sql::Statement& row);

// Any student by identifier, archived and anonymised ones included; std::nullopt when no row has it.
Result<std::optional<StudentRecord>> load_student(sql::Database& db, std::int64_t student_id);

}  // namespace sorvek
