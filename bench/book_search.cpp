// The book searches on a generated library of 50,000 copies, on the encrypted database as the
// commands open it and beside it the same queries on a plain SQLite file of the same schema.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "books/book_search.h"
#include "db/connection.h"
#include "db/schema.h"

namespace {

namespace fs = std::filesystem;
using namespace sorvek;

constexpr int kCopies = 50'000;

const char* const kWords[] = {"Deniz", "Yol", "Ağaç", "Kuş", "Gece", "Sabah", "Kale", "Orman", "Nehir", "Yıldız",
                              "Bahçe", "Rüzgar", "Dağ", "Kitap", "Ateş", "Ev"};
const char* const kAuthors[] = {"Ayşe Yılmaz", "Mehmet Kaya", "Zeynep Demir", "Ali Çelik", "Elif Şahin",
                                "Can Aydın", "Deniz Arslan", "Ece Doğan"};

bool fill(sql::Database& db) {
    if (!create_schema(db)) return false;
    if (!db.exec("BEGIN")) return false;
    auto st = db.prepare(
        "INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, yayinevi, raf_no, durum, kayit_tarihi) "
        "VALUES (?1, ?2, ?3, ?4, 'Yayınevi', ?5, 'Rafta', ?6)");
    if (!st) return false;
    for (int i = 0; i < kCopies; ++i) {
        char id[16], isbn[16], day[16];
        std::snprintf(id, sizeof id, "SOR%05d", i + 1);
        std::snprintf(isbn, sizeof isbn, "978975%07d", (i / 3) % 10'000'000);  // three copies per book
        std::snprintf(day, sizeof day, "20%02d-%02d-%02d", 15 + i % 10, 1 + i % 12, 1 + i % 28);
        const std::string title = std::string(kWords[(i / 3) % 16]) + " " + kWords[(i / 48) % 16] + " " +
                                  std::to_string(i / 3);
        st->bind(1, id).bind(2, isbn).bind(3, title).bind(4, kAuthors[(i / 3) % 8]);
        st->bind(5, "R-" + std::to_string(i % 40)).bind(6, day);
        if (!st->run()) return false;
        st->reset();
    }
    return db.exec("COMMIT").has_value();
}

template <class P, class F>
double median_ms(P prepare, F run, int times = 15) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void report(const char* label, sql::Database& encrypted, sql::Database& plain) {
    struct Query {
        const char* what;
        const char* text;
        std::uint64_t page;
    };
    const Query queries[] = {
        {"empty query, page 1", "", 1},       {"empty query, last page", "", 2500},
        {"title word", "deniz", 1},          {"author", "Çelik", 1},
        {"inventory number", "SOR4999", 1},  {"ISBN digits", "9750012", 1},
        {"no match", "zzzz", 1},
    };
    std::printf("%s\n", label);
    std::printf("  %-26s %14s %14s %14s %14s\n", "query", "page enc ms", "page plain ms", "books enc ms",
                "books plain ms");
    for (const auto& q : queries) {
        // Each command opens its own connection, so every run starts with an empty page cache.
        auto cold_enc = [&] { sqlite3_db_release_memory(encrypted.raw()); };
        auto cold_plain = [&] { sqlite3_db_release_memory(plain.raw()); };
        const double page_enc = median_ms(cold_enc, [&] { (void)search_book_page(encrypted, q.text, q.page, 20); });
        const double page_plain = median_ms(cold_plain, [&] { (void)search_book_page(plain, q.text, q.page, 20); });
        const double books_enc = median_ms(cold_enc, [&] { (void)search_books(encrypted, q.text, 250); });
        const double books_plain = median_ms(cold_plain, [&] { (void)search_books(plain, q.text, 250); });
        std::printf("  %-26s %14.2f %14.2f %14.2f %14.2f\n", q.what, page_enc, page_plain, books_enc, books_plain);
    }
}

}  // namespace

int main() {
    char pattern[] = "/tmp/sorvek-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;
    const std::string key = "YmVuY2gta2V5LWZvci10aGUtYm9vay1zZWFyY2gtMDE=";

    int status = 1;
    {
        auto encrypted = open_with_database_key(folder / "encrypted.db", OpenMode::create, key);
        auto plain = sql::Database::open((folder / "plain.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (encrypted && plain && fill(*encrypted) && fill(*plain)) {
            // Queries run on fresh read-only handles, as each command opens its own.
            auto enc_ro = open_with_database_key(folder / "encrypted.db", OpenMode::read_only, key);
            auto plain_ro = sql::Database::open((folder / "plain.db").string(), SQLITE_OPEN_READONLY);
            if (enc_ro && plain_ro) {
                report("book search on 50,000 copies (median of 15 runs)", *enc_ro, *plain_ro);
                status = 0;
            }
        } else {
            std::fprintf(stderr, "could not build the benchmark library\n");
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
