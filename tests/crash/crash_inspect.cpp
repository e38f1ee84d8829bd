// sorvek-crash-inspect: what the crash driver reads of a library after the program was killed,
// through the program's own open path (the vault's keys, the interrupted commit rolled back).
//
//   sorvek-crash-inspect inspect DATABASE [--password P]... [--backup FILE]...
//       prints one JSON object: the integrity and foreign-key checks, the rows the driver
//       compares, which of the given passwords the stored administrator hash accepts, the key
//       envelope (state, recipients, which passwords unwrap a key that opens the file, whether the
//       device key opens it) and, for each backup, whether it opens and passes its integrity check.
//   sorvek-crash-inspect make-legacy DATABASE PASSWORD
//       a library of the earlier kind: the creation script's schema under the installation's
//       compatibility key (SORVEK_COMPAT_KEY), no key envelope, the administrator password stored.
//   sorvek-crash-inspect check-export FILE
//       whether a plaintext export (.db) or a migration package (.zip) under a chosen name is whole:
//       the copy opens without a key, passes the schema contract and its integrity check; the
//       package holds its three entries, each read back against its checksum. Prints "ok" or why not.
//   sorvek-crash-inspect make-book-sheet FILE ID TITLE SHELF [ID TITLE SHELF]...
//       a book list for the book import: an XLSX with the columns Demirbaş, ISBN, Kitap Adı, Yazar, Raf.
//
// Folders and secrets come from HOME, the XDG variables and the session bus, as for the harness.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

#include "auth/password_hash.h"
#include "db/connection.h"
#include "db/inspection.h"
#include "db/key_envelope.h"
#include "db/key_vault.h"
#include "db/schema.h"
#include "db/vault_keys.h"
#include "platform/production_platform.h"

using namespace sorvek;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

ordered_json column_value(sql::Statement& st, int column) {
    if (st.is_null(column)) return nullptr;
    if (auto whole = st.int64(column)) return *whole;
    if (auto number = st.real(column)) return *number;
    if (auto text = st.text(column)) return *text;
    return "<blob>";
}

// Every row of a query as an array of objects keyed by the given column names.
ordered_json rows_of(sql::Database& db, const std::string& query, const std::vector<std::string>& names) {
    ordered_json rows = ordered_json::array();
    auto st = db.prepare(query);
    if (!st) throw std::runtime_error("cannot prepare: " + query);
    while (true) {
        auto row = st->step();
        if (!row) throw std::runtime_error("cannot step: " + query);
        if (!*row) break;
        ordered_json record = ordered_json::object();
        for (int c = 0; c < st->column_count() && c < int(names.size()); ++c) record[names[c]] = column_value(*st, c);
        rows.push_back(std::move(record));
    }
    return rows;
}

ordered_json envelope_report(const Platform& platform, const fs::path& database, const std::vector<std::string>& passwords) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(key_envelope_path(database), ec))) return nullptr;
    ordered_json out = ordered_json::object();
    auto envelope = read_key_envelope(database);
    if (!envelope) {
        out["error"] = envelope.error();
        return out;
    }
    out["state"] = std::string(envelope_state_text(envelope->state));
    out["recipients"] = envelope->recipients.size();
    // Each password's own recipient, tried alone, so the count shows which passwords still open it.
    ordered_json opens = ordered_json::object();
    for (const auto& password : passwords) {
        bool any = false;
        for (const auto& recipient : envelope->recipients) {
            RecoveryEnvelope single = *envelope;
            single.recipients = {recipient};
            auto key = unwrap_database_key(single, password);
            if (key && open_with_database_key(database, OpenMode::recheck, key->view())) any = true;
        }
        opens[password] = any;
    }
    out["passwordOpens"] = std::move(opens);
    auto device = read_device_key(platform, database);
    out["deviceKeyOpens"] = device && static_cast<bool>(open_with_database_key(database, OpenMode::recheck, device->view()));
    return out;
}

// The counting tables when a count was ever started: sessions, scans and stored results.
ordered_json inventory_rows(sql::Database& db) {
    if (rows_of(db, "SELECT name FROM sqlite_master WHERE type='table' AND name='SorvekInventorySession'", {"name"}).empty())
        return nullptr;
    ordered_json out = ordered_json::object();
    out["sessions"] = rows_of(db, "SELECT id, status, revision FROM SorvekInventorySession ORDER BY started_at, id",
                              {"id", "status", "revision"});
    out["scans"] = rows_of(db, "SELECT id, session_id, barcode FROM SorvekInventoryScan ORDER BY id", {"id", "session", "barcode"});
    out["results"] = rows_of(db, "SELECT session_id, barcode, seen FROM SorvekInventoryResult ORDER BY session_id, barcode",
                             {"session", "barcode", "seen"});
    return out;
}

std::string check_plaintext_copy(const fs::path& file) {
    auto db = sql::Database::open(file.string(), SQLITE_OPEN_READONLY);
    if (!db) return "does not open: " + db.error().message;
    if (auto contract = check_schema_contract(*db); !contract) return contract.error();
    auto rows = rows_of(*db, "PRAGMA integrity_check", {"row"});
    if (rows.size() != 1 || rows[0]["row"] != "ok") return "integrity_check: " + rows.dump();
    return "ok";
}

std::string check_package(const fs::path& file) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return "not a whole archive (libzip error " + std::to_string(error) + ")";
    const std::vector<std::string> expected = {"sorvek_plaintext.db", "manifest.json", "README.txt"};
    std::string outcome = "ok";
    if (zip_get_num_entries(archive, 0) != static_cast<zip_int64_t>(expected.size())) outcome = "not three entries";
    for (std::size_t i = 0; outcome == "ok" && i < expected.size(); ++i) {
        const char* name = zip_get_name(archive, i, 0);
        if (!name || expected[i] != name) {
            outcome = "entry " + std::to_string(i) + " is not " + expected[i];
            break;
        }
        // Read to the end: libzip compares the checksum there.
        zip_file_t* entry = zip_fopen_index(archive, i, 0);
        if (!entry) {
            outcome = "entry " + expected[i] + " does not open";
            break;
        }
        std::vector<char> chunk(1 << 16);
        zip_int64_t got = 0;
        while ((got = zip_fread(entry, chunk.data(), chunk.size())) > 0) {
        }
        if (got < 0) outcome = "entry " + expected[i] + " is damaged";
        zip_fclose(entry);
    }
    zip_discard(archive);
    return outcome;
}

int check_export(const fs::path& file) {
    std::string outcome;
    try {
        outcome = file.extension() == ".zip" ? check_package(file) : check_plaintext_copy(file);
    } catch (const std::exception& error) {
        outcome = error.what();
    }
    std::puts(outcome.c_str());
    return 0;
}

int make_book_sheet(const fs::path& file, const std::vector<std::string>& cells) {
    lxw_workbook* workbook = workbook_new(file.c_str());
    if (!workbook) return 1;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const char* header[] = {"Demirbaş", "ISBN", "Kitap Adı", "Yazar", "Raf"};
    for (lxw_col_t c = 0; c < 5; ++c) worksheet_write_string(sheet, 0, c, header[c], nullptr);
    for (std::size_t i = 0; i + 2 < cells.size(); i += 3) {
        const auto row = static_cast<lxw_row_t>(i / 3 + 1);
        worksheet_write_string(sheet, row, 0, cells[i].c_str(), nullptr);
        worksheet_write_string(sheet, row, 2, cells[i + 1].c_str(), nullptr);
        worksheet_write_string(sheet, row, 3, "Sait Faik", nullptr);
        worksheet_write_string(sheet, row, 4, cells[i + 2].c_str(), nullptr);
    }
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}

int inspect(const fs::path& database, const std::vector<std::string>& passwords, const std::vector<std::string>& backups) {
    Platform platform = make_production_platform("true");
    ordered_json out = ordered_json::object();
    {  // the checks after this block open the file themselves
    auto db = open_database_read_only(database, vault_database_keys(platform));
    if (!db) {
        out["open"] = db.error();
        std::puts(out.dump().c_str());
        return 0;
    }
    out["open"] = "ok";
    (void)db->exec("PRAGMA cache_size = -65536;");
    ordered_json integrity = ordered_json::array();
    for (const auto& row : rows_of(*db, "PRAGMA integrity_check", {"row"})) integrity.push_back(row["row"]);
    out["integrity"] = std::move(integrity);
    out["foreignKeys"] = rows_of(*db, "PRAGMA foreign_key_check", {"table", "rowid", "parent", "fkid"});
    out["books"] = rows_of(*db, "SELECT kitap_id AS id, kitap_adi AS title, raf_no AS shelf, durum AS status FROM Kitaplar ORDER BY kitap_id",
                           {"id", "title", "shelf", "status"});
    out["students"] = rows_of(*db,
        "SELECT ogrenci_id AS id, ad AS first, soyad AS last, sinif AS class, ceza_borcu AS debt, "
        "mahrumiyet_bitis AS suspendedUntil, xp, okunan_kitap_sayisi AS booksRead FROM Ogrenciler ORDER BY ogrenci_id",
        {"id", "first", "last", "class", "debt", "suspendedUntil", "xp", "booksRead"});
    out["loans"] = rows_of(*db,
        "SELECT islem_id AS id, kitap_id AS book, ogrenci_id AS student, alis_tarihi AS issued, "
        "son_teslim_tarihi AS due, teslim_tarihi AS returned, uzatma_sayisi AS renewals, "
        "oyunlastirma_sezonu AS season FROM Odunc_Islemleri ORDER BY islem_id",
        {"id", "book", "student", "issued", "due", "returned", "renewals", "season"});
    out["register"] = rows_of(*db,
        "SELECT id, ogrenci_id AS student, islem_tipi AS kind, xp_degeri AS xp, tl_degeri AS amount "
        "FROM DisiplinKayitlari ORDER BY id",
        {"id", "student", "kind", "xp", "amount"});
    ordered_json settings = ordered_json::object();
    for (const auto& row : rows_of(*db, "SELECT ayar_adi, ayar_degeri FROM SistemAyarlari WHERE ayar_adi <> 'admin_sifre'",
                                     {"ayar_adi", "ayar_degeri"}))
        settings[row["ayar_adi"].get<std::string>()] = row["ayar_degeri"];
    out["settings"] = std::move(settings);
    ordered_json accepted = ordered_json::array();
    for (const auto& row : rows_of(*db, "SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'admin_sifre'", {"ayar_degeri"})) {
        const std::string stored = row["ayar_degeri"].is_string() ? row["ayar_degeri"].get<std::string>() : "";
        for (const auto& password : passwords)
            if (verify_admin_password(password, stored) != PasswordVerification::Mismatch) accepted.push_back(password);
    }
    out["passwordsAccepted"] = std::move(accepted);
    out["inventory"] = inventory_rows(*db);
    }
    out["envelope"] = envelope_report(platform, database, passwords);
    ordered_json checked = ordered_json::object();
    for (const auto& backup : backups) {
        auto intact = check_database_integrity(platform, backup);
        checked[backup] = intact ? std::string("ok") : intact.error();
    }
    out["backups"] = std::move(checked);
    std::puts(out.dump().c_str());
    return 0;
}

int make_legacy(const fs::path& database, const std::string& password) {
    Platform platform = make_production_platform("true");
    auto key = obtain_compatibility_key(platform);
    if (!key) {
        std::fprintf(stderr, "%s\n", key.error().c_str());
        return 1;
    }
    auto hash = hash_admin_password(password);
    if (!hash) return 1;
    auto db = open_with_database_key(database, OpenMode::create, key->view());
    if (!db || !create_schema(*db)) return 1;
    auto insert = db->prepare("INSERT INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('admin_sifre', ?1)");
    if (!insert) return 1;
    insert->bind(1, *hash);
    return insert->run() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "make-legacy") return make_legacy(args[1], args[2]);
        if (args.size() == 2 && args[0] == "check-export") return check_export(args[1]);
        if (args.size() >= 2 && args[0] == "make-book-sheet")
            return make_book_sheet(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
        if (args.size() >= 2 && args[0] == "inspect") {
            std::vector<std::string> passwords, backups;
            for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
                if (args[i] == "--password") passwords.push_back(args[i + 1]);
                else if (args[i] == "--backup") backups.push_back(args[i + 1]);
                else return 2;
            }
            return inspect(args[1], passwords, backups);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: sorvek-crash-inspect inspect DATABASE [--password P]... [--backup FILE]...\n"
               "       sorvek-crash-inspect make-legacy DATABASE PASSWORD\n"
               "       sorvek-crash-inspect check-export FILE\n"
               "       sorvek-crash-inspect make-book-sheet FILE ID TITLE SHELF...\n", stderr);
    return 2;
}
