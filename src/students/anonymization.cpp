/*
 * Overwrites one active student's personal columns inside an immediate transaction, then reads the
 * row back after the commit, so the caller gets what was stored.
 */
#include "students/anonymization.h"

#include <string>

namespace sorvek {

Result<StudentRecord> anonymize_student(sql::Database& db, std::int64_t student_id) {
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Anonimleştirme işlemi başlatılamadı.");

    auto update = db.prepare(
        "UPDATE Ogrenciler SET okul_no=?1, okul_birimi='Genel', ad='SİLİNMİŞ', "
        "soyad='ÖĞRENCİ', sinif='BİLİNMİYOR', veli_telefon='', "
        "mahrumiyet_bitis=NULL, durum='Arsiv' "
        "WHERE ogrenci_id=?2 AND COALESCE(durum, 'Aktif')='Aktif'");
    if (!update) return fail("Öğrenci anonimleştirilemedi.");
    // Student 42 becomes "SILINDI-42"; the identifier keeps the placeholder numbers distinct.
    update->bind(1, "SILINDI-" + std::to_string(student_id)).bind(2, student_id);
    if (!update->run()) return fail("Öğrenci anonimleştirilemedi.");
    // No changed row means that the identifier is unknown or the student is not active; a NULL
    // durum counts as active.
    if (db.changes() == 0) return fail("Anonimleştirilecek aktif öğrenci bulunamadı.");
    if (!tx->commit()) return fail("Anonimleştirme değişiklikleri kaydedilemedi.");

    auto stored = load_student(db, student_id);
    if (!stored) return fail(stored.error());
    if (!*stored) return fail("Anonimleştirilen kayıt bulunamadı.");
    return std::move(**stored);
}

}  // namespace sorvek
