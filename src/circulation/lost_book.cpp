/*
 * Marks a shelved book as lost after checking that it exists, has no open loan and has the status
 * "Rafta". The checks and the update share one transaction that takes the write lock at the start,
 * so no loan can be recorded between them. A refused check returns its own sentence and nothing is
 * written.
 */
#include "circulation/lost_book.h"

#include <cstdint>

#include "common/unicode_text.h"

namespace sorvek {

namespace {

constexpr const char* kWithStudent = "Kitap şu anda bir öğrencide. Önce iade almalısınız.";

struct LostCandidate {
    std::string title;
    std::string status;
};

// A NULL status reads as 'Bilinmiyor', which the status check then refuses by name.
Result<LostCandidate> load_book(sql::Database& db, std::string_view barcode) {
    constexpr const char* kUnreadable = "Kitap durumu okunamadı.";
    auto st = db.prepare("SELECT kitap_adi, COALESCE(durum, 'Bilinmiyor') FROM Kitaplar WHERE kitap_id=?1");
    if (!st) return fail(kUnreadable);
    st->bind(1, barcode);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    if (!*row) return fail("Bu barkodla kayıtlı kitap bulunamadı.");
    auto title = st->text(0);
    auto status = st->text(1);
    if (!title || !status) return fail(kUnreadable);
    return LostCandidate{std::move(*title), std::move(*status)};
}

// An open loan refuses the report whatever the status says.
Status check_no_open_loan(sql::Database& db, std::string_view barcode) {
    constexpr const char* kUnreadable = "Kitabın aktif ödünç durumu okunamadı.";
    auto st = db.prepare("SELECT COUNT(*) FROM Odunc_Islemleri WHERE kitap_id=?1 AND teslim_tarihi IS NULL");
    if (!st) return fail(kUnreadable);
    st->bind(1, barcode);
    auto row = st->step();
    // COUNT(*) returns a row even when it counts nothing, so a missing row is treated as a failure
    // and not as zero loans.
    if (!row || !*row) return fail(kUnreadable);
    auto count = st->int64(0);
    if (!count) return fail(kUnreadable);
    if (*count > 0) return fail(kWithStudent);
    return {};
}

// Only "Rafta" passes. The known refusals have their own sentences, and an unexpected status is
// quoted so that staff can see what is stored.
Status check_status(const std::string& status) {
    if (status == "Rafta") return {};
    if (status == "Kayıp") return fail("Bu kitap zaten kayıp olarak işaretli.");
    if (status == "OduncVerildi") return fail(kWithStudent);
    return fail("Kitabın '" + status + "' durumu kayıp bildirimine uygun değil.");
}

}  // namespace

// The loan check runs before the status check, so a book marked "Rafta" that still has an open
// loan is refused as being with a student.
Result<std::string> mark_book_lost(sql::Database& db, std::string_view book_id) {
    const std::string_view barcode = trim_unicode_whitespace(book_id);
    if (barcode.empty()) return fail("Kayıp bildirimi için kitap barkodu gereklidir.");

    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Kayıp bildirimi başlatılamadı; veritabanı kullanımda olabilir.");
    auto book = load_book(db, barcode);
    if (!book) return fail(std::move(book.error()));
    if (auto ok = check_no_open_loan(db, barcode); !ok) return fail(std::move(ok.error()));
    if (auto ok = check_status(book->status); !ok) return fail(std::move(ok.error()));

    // The status is tested again in the WHERE clause, so the update can only move a book from
    // "Rafta" to "Kayıp".
    auto update = db.prepare("UPDATE Kitaplar SET durum=?1 WHERE kitap_id=?2 AND durum=?3");
    if (!update) return fail("Kitap kayıp olarak işaretlenemedi.");
    update->bind(1, "Kayıp").bind(2, barcode).bind(3, "Rafta");
    if (!update->run()) return fail("Kitap kayıp olarak işaretlenemedi.");
    // Must follow the update directly, because it counts the rows changed by the latest statement.
    // Zero means the status no longer matched.
    if (db.changes() != 1) return fail("Kitap durumu başka bir işlem tarafından değiştirildi.");

    std::string message = book->title + " adlı kitap kayıp olarak işaretlendi.";
    // The sentence is ready before the commit but is returned only once the commit has succeeded.
    if (!tx->commit()) return fail("Kayıp bildirimi kaydedilemedi.");
    return message;
}

}  // namespace sorvek
