/*
 * Decides what a scanned or typed code stands for by trying books first and active students
 * second. The trimmed code is used for both lookups, and the first kind that matches settles the
 * answer. The result is a variant whose JSON form carries a "kind" field, so the page can tell the
 * four outcomes apart. A failed query ends the lookup with an error and is never reported as an
 * unknown code.
 */
#include "circulation/identify_barcode.h"

#include "common/unicode_text.h"

namespace sorvek {

namespace {

// The book with exactly this inventory number, if any.
Result<std::optional<BookMatch>> find_book(sql::Database& db, std::string_view code) {
    constexpr const char* kFailed = "Kitap barkodu sorgulanamadı.";
    auto st = db.prepare(kDeskBookQuery);
    if (!st) return fail(kFailed);
    st->bind(1, code);
    auto row = st->step();
    if (!row) return fail(kFailed);
    // An empty optional means the query worked and found nothing, which lets the caller go on to
    // the students; a failure would stop it.
    if (!*row) return std::optional<BookMatch>{};
    auto book = read_book_match(*st);
    if (!book) return fail(kFailed);
    return std::optional<BookMatch>{std::move(*book)};
}

// School numbers are not assumed unique, so all active matches are collected. The order by unit,
// class and name gives the page a stable choice list, with the id settling ties.
Result<std::vector<StudentChoice>> find_active_students(sql::Database& db, std::string_view school_number) {
    auto st = db.prepare(
        "SELECT ogrenci_id, okul_no, COALESCE(okul_birimi, 'Genel'), ad, soyad, COALESCE(sinif, '') "
        "FROM Ogrenciler WHERE okul_no = ?1 AND " SORVEK_DESK_ACTIVE_STUDENT("") " "
        "ORDER BY okul_birimi, sinif, ad, soyad, ogrenci_id");
    if (!st) return fail("Öğrenci araması hazırlanamadı.");
    st->bind(1, school_number);
    std::vector<StudentChoice> students;
    // The flag only selects the sentence: a failure on the first step means the search did not
    // run, a later one that the results broke off.
    for (bool first = true;; first = false) {
        auto row = st->step();
        if (!row) return fail(first ? "Öğrenci araması yapılamadı." : "Öğrenci sonuçları okunamadı.");
        if (!*row) break;
        auto student = read_student_choice(*st);
        if (!student) return fail("Öğrenci sonuçları okunamadı.");
        students.push_back(std::move(*student));
    }
    return students;
}

}  // namespace

// Each alternative has its own overload, so adding one to the variant stops this compiling until
// it is handled here.
Json to_json(const ScanLookupResult& result) {
    struct Visitor {
        Json operator()(const BookMatch& book) const { return Json{{"kind", "book"}, {"book", to_json(book)}}; }
        Json operator()(const StudentChoice& student) const {
            return Json{{"kind", "student"}, {"student", to_json(student)}};
        }
        Json operator()(const std::vector<StudentChoice>& students) const {
            Json list = Json::array();
            for (const auto& student : students) list.push_back(to_json(student));
            return Json{{"kind", "student_choice"}, {"students", std::move(list)}};
        }
        Json operator()(const ScanNotFound& none) const { return Json{{"kind", "not_found"}, {"code", none.code}}; }
    };
    return std::visit(Visitor{}, result);
}

// One match is returned as a student and two or more as a list: a number shared by students in two
// units gives "student_choice" with both, and the page must ask. The not-found answer holds the
// trimmed code, so " 123 " comes back as "123".
Result<ScanLookupResult> identify_barcode(sql::Database& db, std::string_view code) {
    const std::string_view trimmed = trim_unicode_whitespace(code);
    if (trimmed.empty()) return fail("Barkod veya okul numarası boş bırakılamaz.");

    auto book = find_book(db, trimmed);
    if (!book) return fail(std::move(book.error()));
    // The first dereference opens the result and the second the optional inside it.
    if (*book) return ScanLookupResult{std::move(**book)};

    auto students = find_active_students(db, trimmed);
    if (!students) return fail(std::move(students.error()));
    if (students->empty()) return ScanLookupResult{ScanNotFound{std::string(trimmed)}};
    if (students->size() == 1) return ScanLookupResult{std::move(students->front())};
    return ScanLookupResult{std::move(*students)};
}

}  // namespace sorvek
