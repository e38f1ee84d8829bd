// The book searches on the school-size library (50,000 copies, titles made of words, eight
// authors): search_book_page and search_books on a read-only connection of the encrypted file
// beside the same bodies on the plain SQLite copy, both starting from an empty page cache as a
// command's own connection does.
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>

#include "books/book_search.h"
#include "db/vault_keys.h"
#include "support/bench_library.h"

using namespace sorvek;
using namespace sorvek::bench;

namespace {

constexpr int kRounds = 15;

// Every three copies share a title of two words and a number, and one of eight authors.
constexpr const char* kTitles = R"sql(
BEGIN;
CREATE TEMP TABLE Kelime (k INTEGER PRIMARY KEY, kelime TEXT);
INSERT INTO Kelime VALUES (0, 'Deniz'), (1, 'Yol'), (2, 'Ağaç'), (3, 'Kuş'), (4, 'Gece'), (5, 'Sabah'), (6, 'Kale'),
  (7, 'Orman'), (8, 'Nehir'), (9, 'Yıldız'), (10, 'Bahçe'), (11, 'Rüzgar'), (12, 'Dağ'), (13, 'Kitap'), (14, 'Ateş'),
  (15, 'Ev');
CREATE TEMP TABLE Yazar (k INTEGER PRIMARY KEY, ad TEXT);
INSERT INTO Yazar VALUES (0, 'Ayşe Yılmaz'), (1, 'Mehmet Kaya'), (2, 'Zeynep Demir'), (3, 'Ali Çelik'),
  (4, 'Elif Şahin'), (5, 'Can Aydın'), (6, 'Deniz Arslan'), (7, 'Ece Doğan');
UPDATE Kitaplar SET
  kitap_adi = (SELECT kelime FROM Kelime WHERE k = (CAST(substr(kitap_id, 4) AS INTEGER) / 3) % 16) || ' ' ||
              (SELECT kelime FROM Kelime WHERE k = (CAST(substr(kitap_id, 4) AS INTEGER) / 48) % 16) || ' ' ||
              (CAST(substr(kitap_id, 4) AS INTEGER) / 3),
  yazar = (SELECT ad FROM Yazar WHERE k = (CAST(substr(kitap_id, 4) AS INTEGER) / 3) % 8),
  yayinevi = 'Yayınevi';
DROP TABLE Kelime;
DROP TABLE Yazar;
COMMIT;
)sql";

}  // namespace

int main() {
    BenchLibrary library("book_search", kTitles);
    if (!library.ok()) return 1;
    // Queries run on read-only handles, emptied before every run as each command opens its own.
    auto encrypted = open_database_read_only(library.encrypted(), vault_database_keys(library.platform()));
    auto plain = sql::Database::open(library.plain().string(), SQLITE_OPEN_READONLY);
    if (!encrypted || !plain) return 1;

    struct Query {
        const char* what;
        const char* text;
        std::uint64_t page;
    };
    const Query queries[] = {
        {"(all), page 1", "", 1},    {"(all), last page", "", 2500}, {"title word", "deniz", 1},
        {"author", "Çelik", 1},      {"inventory number", "SOR4999", 1}, {"ISBN digits", "9750012", 1},
        {"no match", "zzzz", 1},
    };
    print_table_header();
    for (const auto& q : queries) {
        auto measure = [&](const std::function<bool(sql::Database&)>& body) {
            return measure_interleaved(
                kRounds,
                [&](int) {
                    sqlite3_db_release_memory(encrypted->raw());
                    return body(*encrypted);
                },
                [&](int) {
                    sqlite3_db_release_memory(plain->raw());
                    return body(*plain);
                },
                {});
        };
        const Figures page = measure([&](sql::Database& db) { return search_book_page(db, q.text, q.page, 20).has_value(); });
        const Figures books = measure([&](sql::Database& db) { return search_books(db, q.text, 250).has_value(); });
        print_table_row(std::string("search_book_page ") + q.what, page, page.ours / page.plain, "<= 1.5 x plain");
        print_table_row(std::string("search_books ") + q.what, books, books.ours / books.plain, "(report)");
    }
    std::printf("  (plain: the same body on the plain SQLite copy)\n");
    return 0;
}
