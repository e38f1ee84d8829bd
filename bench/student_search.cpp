// search_students over a school of 5,000 active students (and 500 archived ones): the body on an
// open connection for several queries, a plain SELECT of the same rows without folding or
// matching for comparison, and one whole command's worth (opening the read-only connection with
// its key, then searching).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "db/connection.h"
#include "db/schema.h"
#include "students/student_search.h"

namespace {

namespace fs = std::filesystem;
using sorvek::sql::Database;

constexpr int kActive = 5000;
constexpr int kArchived = 500;
constexpr int kRounds = 20;

std::string random_key() {
    unsigned char bytes[32];
    RAND_bytes(bytes, sizeof bytes);
    std::string text(44, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, sizeof bytes);
    return text;
}

bool fill_school(Database& db) {
    static const char* kFirst[] = {"ALİ", "AYŞE", "MEHMET", "ZEYNEP", "IŞIL", "İSMAİL", "ÇAĞLA", "ÖMER", "ŞULE", "UĞUR"};
    static const char* kLast[] = {"YILMAZ", "KAYA", "DEMİR", "ŞAHİN", "ÇELİK", "YILDIZ", "ÖZTÜRK", "AYDIN", "KALINALİ", "KURT"};
    if (!db.exec("BEGIN;")) return false;
    auto st = db.prepare(
        "INSERT INTO Ogrenciler (okul_no, okul_birimi, ad, soyad, sinif, veli_telefon, durum) "
        "VALUES (?1, 'Ortaokul', ?2, ?3, ?4, ?5, ?6)");
    if (!st) return false;
    for (int i = 0; i < kActive + kArchived; ++i) {
        const bool archived = i >= kActive;
        const std::string number = std::to_string(1000 + i) + (archived ? "-MEZUN-" + std::to_string(i + 1) : "");
        const std::string class_name = archived ? "MEZUN / NAKİL" : std::to_string(5 + i % 8) + "-" + char('A' + i % 6);
        st->reset();
        st->bind(1, number).bind(2, kFirst[i % 10]).bind(3, kLast[(i / 10) % 10]).bind(4, class_name);
        st->bind(5, "0532" + std::to_string(1000000 + i)).bind(6, archived ? "Arsiv" : "Aktif");
        if (!st->run()) return false;
    }
    return bool(db.exec("COMMIT;"));
}

double millis_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "sorvek-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path folder = pattern;
    const fs::path database = folder / "sorvek.db";
    const std::string key = random_key();
    int status = 0;
    {
        auto db = sorvek::open_with_database_key(database, sorvek::OpenMode::create, key);
        if (!db || !sorvek::create_schema(*db) || !fill_school(*db)) {
            std::fprintf(stderr, "student_search: the school could not be built\n");
            status = 1;
        } else {
            for (const char* query : {"", "5-a ali", "işil", "1234", "kalinali 7-c", "yok"}) {
                std::size_t found = 0;
                const auto start = std::chrono::steady_clock::now();
                for (int round = 0; round < kRounds; ++round) {
                    auto result = sorvek::search_students(*db, query);
                    if (!result) status = 1;
                    found = result ? result->size() : 0;
                }
                std::printf("student_search: query \"%s\": %zu found, %.2f ms per search\n", query, found,
                            millis_since(start) / kRounds);
            }
            const auto start = std::chrono::steady_clock::now();
            for (int round = 0; round < kRounds; ++round) {
                auto st = db->prepare(
                    "SELECT ogrenci_id, okul_no, ad, soyad, sinif, veli_telefon FROM Ogrenciler "
                    "WHERE COALESCE(durum, 'Aktif') = 'Aktif' ORDER BY sinif, ad, soyad, ogrenci_id");
                while (st && st->step().value_or(false)) {
                }
            }
            std::printf("student_search: a plain SELECT of the same rows: %.2f ms\n", millis_since(start) / kRounds);
        }
    }
    if (status == 0) {
        sorvek::DatabaseKeys keys;
        keys.read_envelope = [](const fs::path&) -> sorvek::Result<std::optional<sorvek::EnvelopeForOpen>> {
            return std::nullopt;
        };
        keys.compatibility_key = [&key]() -> sorvek::Result<sorvek::KeyText> { return sorvek::KeyText(std::string(key)); };
        const auto start = std::chrono::steady_clock::now();
        constexpr int kCommands = 5;
        for (int round = 0; round < kCommands; ++round) {
            auto db = sorvek::open_database_read_only(database, keys);
            if (!db || !sorvek::search_students(*db, "5a ali")) status = 1;
        }
        std::printf("student_search: opening the connection and searching, as one command: %.2f ms\n",
                    millis_since(start) / kCommands);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
