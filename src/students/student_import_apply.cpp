/*
 * Carries out a stored class-list preview on the student table. The preview is rebuilt from its
 * own rows and must give the same token twice: once before anything is touched, and again inside
 * the write transaction, after the caller's preparation step has run. Rows are then matched afresh
 * against the active students and either update one or insert a new one. With a full roster,
 * active students that no row matched are archived unless they hold an open loan. Nothing lasts
 * until the final commit; a failure before it returns an error instead of counts.
 */
#include "students/student_import_apply.h"

#include <unordered_set>
#include <variant>

#include "common/turkish_text.h"

namespace sorvek {

namespace {

// The function-local static gives the setter and the apply one shared hook, empty until a test
// sets it.
std::function<void()>& recheck_hook() {
    static std::function<void()> hook;
    return hook;
}

// The same rebuild the preview made; the answer is whether it still holds.
Result<bool> preview_still_current(sql::Database& db, const StudentImportPreview& stored) {
    // The rows are passed as a copy, so the stored preview stays whole for the second check and
    // for the writes.
    auto rebuilt = build_student_import_preview(db, stored.rows, stored.scopeClass, stored.fullRoster);
    if (!rebuilt) return fail(rebuilt.error());
    return rebuilt->canApply && rebuilt->previewToken == stored.previewToken;
}

}  // namespace

void set_student_import_recheck_hook(std::function<void()> hook) { recheck_hook() = std::move(hook); }

Result<StudentImportResult> apply_student_import(sql::Database& db, const StudentImportPreview& stored,
                                                 const BeforeImportWrite& before_write) {
    // A preview with any blocking error stops here, before the database is read.
    if (!stored.canApply) return fail("Güvensiz öğrenci önizlemesi uygulanamaz.");
    // This early check keeps a stale preview from setting off the preparation step.
    auto current = preview_still_current(db, stored);
    if (!current) return fail(current.error());
    if (!*current) return fail("Önizleme eski kaldı. Lütfen yeniden önizleyin.");

    if (before_write)
        if (auto ready = before_write(db); !ready) return fail(ready.error());
    if (recheck_hook()) recheck_hook()();

    // An immediate transaction takes the write lock at once, so no other connection can change
    // students or loans between the check below and the commit.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Öğrenci aktarımı başlatılamadı; veritabanı kullanımda olabilir.");
    current = preview_still_current(db, stored);
    if (!current) return fail(current.error());
    if (!*current) return fail("Önizleme eski kaldı; öğrenci verileri değişti. Lütfen yeniden önizleyin.");

    // One snapshot serves all rows: students inserted or updated by the loop are not seen by later
    // matches.
    auto existing = load_existing_students(db);
    if (!existing) return fail(existing.error());
    auto open_loans = read_students_with_open_loans(db);
    if (!open_loans) return fail("Aktif ödünç koruması uygulanamadı.");

    auto update = db.prepare(
        "UPDATE Ogrenciler SET okul_no=?1, okul_birimi=?2, ad=?3, soyad=?4, sinif=?5, durum='Aktif' "
        "WHERE ogrenci_id=?6");
    if (!update) return fail("Bir öğrenci kaydı güncellenemedi.");
    auto insert = db.prepare(
        "INSERT INTO Ogrenciler (okul_no, okul_birimi, ad, soyad, sinif, durum) VALUES (?1, ?2, ?3, ?4, ?5, 'Aktif')");
    if (!insert) return fail("Bir öğrenci kaydı oluşturulamadı.");

    StudentImportResult result;
    std::unordered_set<std::int64_t> matched;
    for (const auto& row : stored.rows) {
        auto match = find_student_import_conflicts(*existing, row);
        if (auto* conflict = std::get_if<std::string>(&match)) return fail(*conflict);
        if (auto* index = std::get_if<std::size_t>(&match)) {
            const auto& student = existing->rows[*index];
            // Recorded before the unchanged test, because a student that needs no update must
            // still escape the archive pass.
            matched.insert(student.studentId);
            if (student_import_row_unchanged(student, row)) continue;
            update->reset();
            update->bind(1, row.schoolNumber).bind(2, row.schoolUnit).bind(3, row.firstName);
            update->bind(4, row.lastName).bind(5, row.className).bind(6, student.studentId);
            if (!update->run()) return fail("Bir öğrenci kaydı güncellenemedi.");
            ++result.updated;
        } else {
            insert->reset();
            insert->bind(1, row.schoolNumber).bind(2, row.schoolUnit).bind(3, row.firstName);
            insert->bind(4, row.lastName).bind(5, row.className);
            if (!insert->run()) return fail("Bir öğrenci kaydı oluşturulamadı.");
            ++result.created;
        }
    }

    if (stored.fullRoster) {
        auto archive = db.prepare(
            "UPDATE Ogrenciler SET okul_no=?1, sinif='MEZUN / NAKİL', durum='Arsiv' WHERE ogrenci_id=?2");
        if (!archive) return fail("Bir öğrenci arşivlenemedi.");
        const std::unordered_set<std::int64_t> lending(open_loans->begin(), open_loans->end());
        for (const auto& s : existing->rows) {
            if (matched.contains(s.studentId)) continue;
            // The stored scope is already upper-cased, so only the student's class is converted.
            if (stored.scopeClass && to_turkish_upper(s.className) != *stored.scopeClass) continue;
            if (lending.contains(s.studentId)) {
                ++result.archiveSkipped;
                continue;
            }
            archive->reset();
            // Number 123 of student 45 becomes 123-MEZUN-45. The id keeps archived numbers
            // distinct, and load_existing_students leaves out numbers containing that mark.
            archive->bind(1, s.schoolNumber + "-MEZUN-" + std::to_string(s.studentId)).bind(2, s.studentId);
            if (!archive->run()) return fail("Bir öğrenci arşivlenemedi.");
            ++result.archived;
        }
    }

    if (!tx->commit()) return fail("Öğrenci aktarımı kaydedilemedi.");
    result.message = "Öğrenci aktarımı tamamlandı. " + std::to_string(result.created) + " yeni kayıt, " +
                     std::to_string(result.updated) + " güncelleme, " + std::to_string(result.archived) + " arşiv.";
    return result;
}

}  // namespace sorvek
