// search_students on the school-size library (2,000 active students, with 500 graduates and Turkish
// names added): the body on a read-only connection of the encrypted file beside the same body on
// the plain SQLite copy, both starting from an empty page cache as a command's own connection does;
// and the whole command (its encrypted open included) for reference.
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "db/vault_keys.h"
#include "students/student_search.h"
#include "support/bench_library.h"

using namespace sorvek;
using namespace sorvek::bench;

namespace {

constexpr int kRounds = 25;

// Turkish first and last names on the library's students, and 500 graduates beside them.
constexpr const char* kStudents = R"sql(
BEGIN;
UPDATE Ogrenciler SET
  ad = CASE ogrenci_id % 10 WHEN 0 THEN 'ALİ' WHEN 1 THEN 'AYŞE' WHEN 2 THEN 'MEHMET' WHEN 3 THEN 'ZEYNEP'
       WHEN 4 THEN 'IŞIL' WHEN 5 THEN 'İSMAİL' WHEN 6 THEN 'ÇAĞLA' WHEN 7 THEN 'ÖMER' WHEN 8 THEN 'ŞULE' ELSE 'UĞUR' END,
  soyad = CASE (ogrenci_id / 10) % 10 WHEN 0 THEN 'YILMAZ' WHEN 1 THEN 'KAYA' WHEN 2 THEN 'DEMİR' WHEN 3 THEN 'ŞAHİN'
       WHEN 4 THEN 'ÇELİK' WHEN 5 THEN 'YILDIZ' WHEN 6 THEN 'ÖZTÜRK' WHEN 7 THEN 'AYDIN' WHEN 8 THEN 'KALINALİ'
       ELSE 'KURT' END,
  veli_telefon = '0532' || (1000000 + ogrenci_id);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
INSERT INTO Ogrenciler (okul_no, ad, soyad, sinif, durum)
SELECT (5000 + i) || '-MEZUN-' || i, 'Ad' || i, 'Soyad' || i, 'MEZUN / NAKİL', 'Arsiv' FROM n;
COMMIT;
)sql";

}  // namespace

int main() {
    BenchLibrary library("student_search", kStudents);
    if (!library.ok()) return 1;
    const auto keys = vault_database_keys(library.platform());
    auto encrypted = open_database_read_only(library.encrypted(), keys);
    auto plain = library.open_plain();
    if (!encrypted || !plain) return 1;

    print_table_header();
    for (const char* query : {"", "10-b ali", "işil", "1234", "kurt 12-c", "yok"}) {
        // Each command opens its own connection, so every run starts with an empty page cache.
        const Figures f = measure_interleaved(
            kRounds,
            [&](int) {
                sqlite3_db_release_memory(encrypted->raw());
                return search_students(*encrypted, query).has_value();
            },
            [&](int) {
                sqlite3_db_release_memory(plain->raw());
                return search_students(*plain, query).has_value();
            },
            {});
        print_table_row(std::string("search_students ") + (*query ? query : "(all)"), f, f.ours / f.plain,
                        "<= 1.5 x plain");
    }
    const std::string args = R"({"query":"10-b ali"})";
    const Figures command = measure_interleaved(
        kRounds, [&](int) { return dispatch(library.state(), library.platform(), "search_students", args); },
        [&](int) {
            auto db = library.open_plain();
            return db && search_students(*db, "10-b ali").has_value();
        },
        [&] { return open_database_read_only(library.encrypted(), keys).has_value(); });
    print_table_row("search_students (command)", command, command.ours / (command.open + command.plain),
                    "(report: x (open + plain))");
    std::printf("  (plain: the same body on the plain SQLite copy; the command row opens its own connection)\n");
    return 0;
}
