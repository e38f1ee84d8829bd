/*
 * Finds active students by free text: the database supplies the active rows already sorted, and
 * the matching happens here on folded text. Query and student text go through the same trimming
 * and Turkish lower-casing, so they have to be changed alike. Matches are appended as the rows
 * arrive, which keeps the order of the query.
 */
#include "students/student_search.h"

#include "common/turkish_text.h"
#include "common/unicode_text.h"

namespace sorvek {

namespace {

// Every active student, graduated and anonymised marks left out; numbered classes first by their
// leading number (10-A sorts as 10), the rest after them (999).
std::string active_students_query() {
    // The GLOB guard is needed because CAST turns a text without leading digits into 0, which
    // would put such classes before the numbered ones.
    return "SELECT " + std::string(kStudentRecordColumns) +
           " FROM Ogrenciler "
           "WHERE COALESCE(durum, 'Aktif') = 'Aktif' "
           "AND UPPER(COALESCE(sinif, '')) NOT LIKE '%MEZUN%' "
           "AND COALESCE(okul_no, '') NOT LIKE '%-MEZUN-%' "
           "AND COALESCE(okul_no, '') NOT LIKE 'SILINDI-%' "
           "ORDER BY CASE WHEN TRIM(COALESCE(sinif, '')) GLOB '[0-9]*' "
           "THEN CAST(TRIM(sinif) AS INTEGER) ELSE 999 END, "
           "UPPER(COALESCE(sinif, '')), ad, soyad, ogrenci_id";
}

// Tokens match as substrings anywhere and in any order, so "10" is found in a class as well as in
// a phone number. An empty token list matches.
bool contains_every_token(std::string_view text, const std::vector<std::string_view>& tokens) {
    for (std::string_view token : tokens)
        if (text.find(token) == std::string_view::npos) return false;
    return true;
}

}  // namespace

std::string student_search_text(const StudentRecord& r) {
    std::string text;
    // The 5 counts the blanks between the six fields.
    text.reserve(r.school_number.size() + r.school_unit.size() + r.first_name.size() + r.last_name.size() +
                 r.class_name.size() + r.guardian_phone.size() + 5);
    for (const std::string* field : {&r.school_number, &r.school_unit, &r.first_name, &r.last_name,
                                     &r.class_name, &r.guardian_phone}) {
        // Compares addresses, not contents, to recognise the first field. An empty field still
        // gets its blank, so a missing phone leaves one at the end.
        if (field != &r.school_number) text += ' ';
        text += *field;
    }
    return text;
}

Result<std::vector<StudentRecord>> search_students(sql::Database& db, std::string_view query) {
    // The tokens are views, so the folded text has to stay alive in a named variable until the
    // loop has ended.
    const std::string folded_query = fold_turkish_lower(trim_unicode_whitespace(query));
    const std::vector<std::string_view> tokens = split_unicode_whitespace(folded_query);

    auto st = db.prepare(active_students_query());
    if (!st) return fail("Öğrenci araması başlatılamadı.");
    std::vector<StudentRecord> found;
    for (bool first = true;; first = false) {
        auto row = st->step();
        if (!row) return fail(first ? "Öğrenci kayıtları okunamadı." : "Bir öğrenci kaydı okunamadı.");
        if (!*row) break;
        auto record = read_student_row(*st);
        if (!record) return fail("Bir öğrenci kaydı okunamadı.");
        const std::string text = fold_turkish_lower(trim_unicode_whitespace(student_search_text(*record)));
        if (contains_every_token(text, tokens)) found.push_back(std::move(*record));
    }
    return found;
}

}  // namespace sorvek
