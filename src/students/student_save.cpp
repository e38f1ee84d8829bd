/*
 * Stores one student after checking that no active student already has the same identity. Input
 * flows from normalisation through an optional schema upgrade into one transaction that holds the
 * duplicate check and the write, and the saved row is then loaded again for the answer. An absent
 * student_id selects the insert, a present one the update. Helpers here prepare their own
 * statements on the shared connection and rely on save_student to have opened the transaction.
 */
#include "students/student_save.h"

#include <vector>

#include "db/student_identity_schema.h"
#include "students/student_identity.h"

namespace sorvek {

namespace {

// The active students with the same number and unit, the edited student excluded. Graduated and
// anonymised rows carry marks in their number or class and never block a save.
constexpr const char* kSameIdentityQuery =
    "SELECT ad, soyad FROM Ogrenciler "
    "WHERE okul_no = ?1 AND COALESCE(okul_birimi, 'Genel') = ?2 "
    "AND COALESCE(durum, 'Aktif')='Aktif' "
    "AND NOT (UPPER(COALESCE(sinif,'')) LIKE '%MEZUN%' AND UPPER(COALESCE(sinif,'')) LIKE '%NAK%') "
    "AND UPPER(okul_no) NOT LIKE '%-MEZUN-%' AND UPPER(okul_no) NOT LIKE '%SILINDI%' "
    "AND (?3 IS NULL OR ogrenci_id <> ?3)";

// Gathers the name pairs of the rows sharing number and unit. The names themselves are compared
// later by the caller, so an empty vector means that nothing can clash.
Result<std::vector<NamePair>> read_same_identity_rows(sql::Database& db, const NormalizedStudent& s,
                                                      std::optional<std::int64_t> student_id) {
    constexpr const char* kNotVerified = "Öğrenci kimliği doğrulanamadı.";
    constexpr const char* kNotRead = "Öğrenci kimliği okunamadı.";
    auto st = db.prepare(kSameIdentityQuery);
    if (!st) return fail(kNotVerified);
    // With student_id 7 the last condition of the query drops row 7, so an edit does not clash
    // with itself; a NULL in ?3 drops no row.
    st->bind(1, s.school_number).bind(2, s.school_unit).bind(3, student_id);
    std::vector<NamePair> rows;
    for (bool first = true;; first = false) {
        auto row = st->step();
        // A failure on the very first step means the query did not run at all and gets the
        // sentence of a failed check; a later one gets the sentence of a failed read.
        if (!row) return fail(first ? kNotVerified : kNotRead);
        if (!*row) break;
        auto pair = map_name_pair_row(*st);
        if (!pair) return fail(kNotRead);
        rows.push_back(std::move(*pair));
    }
    return rows;
}

Status update_student(sql::Database& db, const NormalizedStudent& s, std::int64_t student_id) {
    auto st = db.prepare(
        "UPDATE Ogrenciler SET okul_no=?1, okul_birimi=?2, ad=?3, soyad=?4, sinif=?5, veli_telefon=?6 "
        "WHERE ogrenci_id=?7 AND COALESCE(durum, 'Aktif')='Aktif'");
    if (!st) return fail("Öğrenci kaydı güncellenemedi.");
    st->bind(1, s.school_number).bind(2, s.school_unit).bind(3, s.first_name).bind(4, s.last_name);
    st->bind(5, s.class_name).bind(6, s.guardian_phone).bind(7, student_id);
    if (!st->run()) return fail("Öğrenci kaydı güncellenemedi.");
    // The UPDATE succeeds even when its WHERE matches nothing, so the count of changed rows is
    // what reveals an unknown identifier or a student who is no longer active.
    if (db.changes() == 0) return fail("Güncellenecek aktif öğrenci bulunamadı.");
    return {};
}

Result<std::int64_t> insert_student(sql::Database& db, const NormalizedStudent& s) {
    auto st = db.prepare(
        "INSERT INTO Ogrenciler (okul_no, okul_birimi, ad, soyad, sinif, veli_telefon, durum) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Aktif')");
    if (!st) return fail("Öğrenci kaydı oluşturulamadı.");
    st->bind(1, s.school_number).bind(2, s.school_unit).bind(3, s.first_name).bind(4, s.last_name);
    st->bind(5, s.class_name).bind(6, s.guardian_phone);
    if (!st->run()) return fail("Öğrenci kaydı oluşturulamadı.");
    // Has to be read before another insert on this connection replaces it; save_student uses it as
    // the ogrenci_id to load.
    return db.last_insert_rowid();
}

}  // namespace

Result<StudentRecord> save_student(sql::Database& db, std::optional<std::int64_t> student_id,
                                   const StudentInput& input, const Platform* platform) {
    auto s = normalize_student_input(input);
    if (!s) return fail(s.error());
    if (platform)
        if (auto upgraded = upgrade_student_identity_schema(db, *platform); !upgraded) return fail(upgraded.error());

    // The write lock is taken before the duplicate check, so the check and the write see the same
    // rows and two saves of one student cannot both pass.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Öğrenci işlemi başlatılamadı; veritabanı kullanımda olabilir.");

    auto same_identity = read_same_identity_rows(db, *s, student_id);
    if (!same_identity) return fail(same_identity.error());
    // Number and unit may be shared as long as the names differ; a match in both names is what
    // refuses the save.
    if (has_same_name_student(*same_identity, s->first_name, s->last_name))
        return fail("Aynı birim, numara ve ad-soyad ile aktif öğrenci var. Mevcut kaydı inceleyin.");

    // Identifier of the written row, taken from the argument on an update and from the insert
    // otherwise, so the reading back is the same for both.
    std::int64_t key = 0;
    if (student_id) {
        if (auto updated = update_student(db, *s, *student_id); !updated) return fail(updated.error());
        key = *student_id;
    } else {
        auto inserted = insert_student(db, *s);
        if (!inserted) return fail(inserted.error());
        key = *inserted;
    }
    if (!tx->commit()) return fail("Öğrenci değişiklikleri kaydedilemedi.");

    // The change is already committed here, so an error from this point on concerns the reading
    // back and does not undo the write.
    auto stored = load_student(db, key);
    if (!stored) return fail(stored.error());
    if (!*stored) return fail("Kaydedilen öğrenci bulunamadı.");
    return std::move(**stored);
}

}  // namespace sorvek
