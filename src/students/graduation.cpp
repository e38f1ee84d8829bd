/*
 * Archives active students, one class or all of them, and reports the counts. graduate_students
 * reads the candidates, narrows them with filter_students_by_class, collects the students with
 * open loans and updates the rest, all inside one transaction. A failure on the way returns before
 * the commit, so no part of the batch is committed.
 */
#include "students/graduation.h"

#include <set>

#include "common/turkish_text.h"

namespace sorvek {

namespace {

// A missing class is read as empty text. It can't match a class target, because graduate_students
// refuses an empty one, so such students are archived only in a whole-school run.
Result<std::vector<GraduationCandidate>> read_candidates(sql::Database& db) {
    auto st = db.prepare(
        "SELECT ogrenci_id, okul_no, COALESCE(sinif, '') FROM Ogrenciler "
        "WHERE COALESCE(durum, 'Aktif')='Aktif' ORDER BY ogrenci_id");
    if (!st) return fail("Aktif öğrenciler mezuniyet için okunamadı.");
    std::vector<GraduationCandidate> candidates;
    for (bool first = true;; first = false) {
        auto row = st->step();
        // A step gives an error, false at the end or true for a row. An error on the first step is
        // reported as a failed query, a later one as an unreadable row.
        if (!row) return fail(first ? "Mezuniyet adayları sorgulanamadı." : "Bir mezuniyet adayı okunamadı.");
        if (!*row) break;
        auto candidate = map_graduation_candidate_row(*st);
        if (!candidate) return fail("Bir mezuniyet adayı okunamadı.");
        candidates.push_back(std::move(*candidate));
    }
    return candidates;
}

Result<std::set<std::int64_t>> read_students_with_open_loans(sql::Database& db) {
    constexpr const char* kFailed = "Aktif ödünç koruması hesaplanamadı.";
    // An open loan has no return date. The set covers the whole school, whichever class is being
    // graduated, and serves only for lookups.
    auto st = db.prepare(
        "SELECT DISTINCT ogrenci_id FROM Odunc_Islemleri "
        "WHERE teslim_tarihi IS NULL AND ogrenci_id IS NOT NULL");
    if (!st) return fail(kFailed);
    std::set<std::int64_t> ids;
    while (true) {
        auto row = st->step();
        if (!row) return fail(kFailed);
        if (!*row) break;
        auto id = map_student_id_row(*st);
        if (!id) return fail(kFailed);
        ids.insert(*id);
    }
    return ids;
}

std::string graduation_message(std::uint64_t graduated, std::uint64_t skipped) {
    return "Mezuniyet tamamlandı. " + std::to_string(graduated) + " öğrenci arşivlendi, " +
           std::to_string(skipped) + " öğrenci aktif ödünç nedeniyle korundu.";
}

}  // namespace

// The column positions must follow the SELECT in read_candidates: identifier, school number,
// class.
sql::Expected<GraduationCandidate> map_graduation_candidate_row(const sql::Statement& row) {
    auto id = row.int64(0);
    if (!id) return std::unexpected(id.error());
    auto number = row.text(1);
    if (!number) return std::unexpected(number.error());
    auto class_name = row.text(2);
    if (!class_name) return std::unexpected(class_name.error());
    return GraduationCandidate{*id, std::move(*number), std::move(*class_name)};
}

sql::Expected<std::int64_t> map_student_id_row(const sql::Statement& row) { return row.int64(0); }

std::vector<GraduationCandidate> filter_students_by_class(std::vector<GraduationCandidate> candidates,
                                                          const std::optional<std::string>& upper_target) {
    // Without a target the list comes back unchanged. With the target "8-A" a stored "8-a" is
    // kept; only the stored side is upper-cased here, so the target must arrive upper-cased.
    if (!upper_target) return candidates;
    std::vector<GraduationCandidate> kept;
    for (auto& candidate : candidates)
        if (to_turkish_upper(candidate.class_name) == *upper_target) kept.push_back(std::move(candidate));
    return kept;
}

std::string graduated_school_number(std::string_view school_number, std::int64_t student_id) {
    // Number "123" of student 7 becomes "123-MEZUN-7"; the identifier keeps two archived students
    // apart even if they had the same number.
    return std::string(school_number) + "-MEZUN-" + std::to_string(student_id);
}

Result<GraduationResult> graduate_students(sql::Database& db, const std::optional<std::string>& target_class) {
    std::optional<std::string> target;
    if (target_class) {
        target = to_turkish_upper(*target_class);
        // An empty class is refused rather than taken to mean the whole school, which only an
        // absent target does.
        if (target->empty()) return fail("Mezun edilecek sınıfı tam etiketiyle yazın.");
    }

    // The write lock comes first: candidates, open loans and updates belong to one state, and no
    // lending or return can slip in between.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Mezuniyet işlemi başlatılamadı; veritabanı kullanımda olabilir.");

    auto all = read_candidates(db);
    if (!all) return fail(all.error());
    const auto selected = filter_students_by_class(std::move(*all), target);
    if (selected.empty()) {
        if (!target) return fail("Mezun edilecek aktif öğrenci bulunamadı.");
        return fail(*target + " sınıfında aktif öğrenci bulunamadı.");
    }

    auto holding_books = read_students_with_open_loans(db);
    if (!holding_books) return fail(holding_books.error());

    auto update = db.prepare(
        "UPDATE Ogrenciler SET okul_no=?1, sinif='MEZUN / NAKİL', durum='Arsiv' "
        "WHERE ogrenci_id=?2 AND COALESCE(durum, 'Aktif')='Aktif'");
    if (!update) return fail("Bir öğrenci mezun edilemedi.");
    GraduationResult result;
    // Counted before the loan check, so on success it equals graduated plus skipped: 30 selected
    // with 2 holding books gives 30, 28 and 2.
    result.target_count = selected.size();
    for (const auto& candidate : selected) {
        if (holding_books->contains(candidate.student_id)) {
            ++result.skipped_active_loan_count;
            continue;
        }
        // The one prepared statement serves every update and must be reset before it takes new
        // values.
        update->reset();
        update->bind(1, graduated_school_number(candidate.school_number, candidate.student_id))
            .bind(2, candidate.student_id);
        if (!update->run()) return fail("Bir öğrenci mezun edilemedi.");
        ++result.graduated_count;
    }
    if (!tx->commit()) return fail("Mezuniyet değişiklikleri kaydedilemedi.");

    result.message = graduation_message(result.graduated_count, result.skipped_active_loan_count);
    return result;
}

}  // namespace sorvek
