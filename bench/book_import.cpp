// The book import of a 20,000-row XLSX (half with inventory numbers, half without) into a library
// of 50,000 copies: preview_book_import beside reading the same workbook alone, and
// apply_book_import beside the same 20,000 count-and-insert pairs in one transaction on plain
// SQLite. Both commands run through the dispatcher; the session's safety backup is timed apart.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <openssl/rand.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include "app/dispatcher.h"
#include "books/book_import.h"
#include "db/vault_keys.h"
#include "db/connection.h"
#include "db/key_encoding.h"
#include "db/schema.h"
#include "import/book_sheet_reader.h"

namespace fs = std::filesystem;
using namespace sorvek;

namespace {

// kCopies only feeds the printed heading. The recursion in kLibrary carries its own 50000, so the
// two have to change together.
constexpr int kCopies = 50'000;
constexpr int kRows = 20'000;

// The bound is tested on the row before each step, so i runs from 1 to 50000 inclusive.
// substr(..., -5) keeps the last five characters: 7 becomes '000007' and then SOR00007, while
// 50000 becomes SOR50000. The same text fills the encrypted and the plain file, which keeps their
// rows alike.
constexpr const char* kLibrary =
    "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
    "INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, raf_no, durum, kayit_tarihi) "
    "SELECT 'SOR' || substr('00000' || i, -5), '978975' || i, 'Kitap ' || i, 'Yazar ' || (i % 900), "
    "'R-' || (i % 40), 'Rafta', '2024-01-01' FROM n; COMMIT;";

// Row 0 holds the headings, so record i sits at zero-based row i. A null format argument means
// default cell formatting.
bool write_workbook(const fs::path& path) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook) return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const char* header[] = {"Demirbaş", "ISBN", "Kitap Adı", "Yazar", "Yayınevi", "Kategori", "Raf"};
    for (int c = 0; c < 7; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    for (int i = 1; i <= kRows; ++i) {
        const auto n = std::to_string(i);
        // Odd rows get no cell at all in column 0, which gives 10,000 rows with an inventory
        // number and 10,000 without: row 2 has DOS2, row 3 has nothing.
        if (i % 2 == 0) worksheet_write_string(sheet, i, 0, ("DOS" + n).c_str(), nullptr);
        // The ISBN goes in as a numeric cell, so the reader has to turn a number back into digits.
        // Row 1 holds 9786050000001; 13-digit values are below 2^53, so the double keeps them
        // exact.
        worksheet_write_number(sheet, i, 1, 9786050000000.0 + i, nullptr);
        worksheet_write_string(sheet, i, 2, ("Yeni Kitap " + n).c_str(), nullptr);
        worksheet_write_string(sheet, i, 3, ("Yazar " + std::to_string(i % 700)).c_str(), nullptr);
        worksheet_write_string(sheet, i, 4, "Yayınevi", nullptr);
        worksheet_write_string(sheet, i, 5, "Roman", nullptr);
        worksheet_write_string(sheet, i, 6, ("R-" + std::to_string(i % 40)).c_str(), nullptr);
    }
    // libxlsxwriter writes the file and frees the workbook in this call, so write errors surface
    // here and the pointer is dead afterwards.
    return workbook_close(workbook) == LXW_NO_ERROR;
}

// A failed step is reported on stderr and yields -1 instead of a time; the caller carries on, so a
// negative figure in the table marks a failure.
double milliseconds(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        std::fprintf(stderr, "a timed step failed\n");
        return -1;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The reply text goes to `reply`; it is parsed, when wanted, outside the timed call.
bool dispatch(AppState& state, Platform& platform, const std::string& name, const Json& args, std::string* reply_out = nullptr) {
    // The arguments go through text and back so that the command receives what the dispatcher's
    // own parser produces. This small cost is part of the timed call.
    auto parsed = parse_command_args(args.dump());
    if (!parsed) return false;
    bool ok = false;
    std::string reply;
    // The callback writes to locals by reference and ok is read straight after the call, so this
    // relies on the answer arriving before dispatch_command returns. Without an answer ok stays
    // false and the call counts as failed.
    dispatch_command(state, platform, CommandCall{name, std::move(*parsed), [&](bool answered_ok, std::string json) {
                                                      ok = answered_ok;
                                                      reply = std::move(json);
                                                  }});
    // The precision limits the printed reply to 300 bytes, since a preview of 20,000 rows can be
    // very long. Printing comes before the move below empties reply.
    if (!ok) std::fprintf(stderr, "%s: %.300s\n", name.c_str(), reply.c_str());
    if (reply_out) *reply_out = std::move(reply);
    return ok;
}

// The apply's own statements on a plain file: one transaction of count-and-insert pairs.
bool plain_pairs(const fs::path& plain) {
    auto db = sql::Database::open(plain.string(), SQLITE_OPEN_READWRITE);
    // IMMEDIATE takes the write lock at once, so the counts and inserts all run under one lock and
    // no later statement has to upgrade it.
    if (!db || !db->exec("BEGIN IMMEDIATE")) return false;
    auto count = db->prepare("SELECT COUNT(*) FROM Kitaplar WHERE kitap_id=?1");
    auto insert = db->prepare(
        "INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, yayinevi, baski_yili, kategori, cevirmen, "
        "sayfa_sayisi, dil, raf_no, durum, kapak_url, kayit_tarihi) "
        "VALUES (?1, ?2, ?3, ?4, ?5, '', ?6, '', '', '', ?7, 'Rafta', '', ?8)");
    if (!count || !insert) return false;
    for (int i = 1; i <= kRows; ++i) {
        const auto n = std::to_string(i);
        // Rows without a number in the workbook get YEN plus the row number: row 1 is YEN1, row 2
        // is DOS2. Neither prefix occurs in kLibrary, so every count is expected to be 0.
        const std::string id = i % 2 == 0 ? "DOS" + n : "YEN" + n;
        count->bind(1, id);
        auto row = count->step();
        // COUNT(*) gives exactly one row, so a missing row is an error. An unreadable count falls
        // back to 1 and is treated as an id already taken.
        if (!row || !*row || count->int64(0).value_or(1) != 0) return false;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so both
        // statements are reset before the next round.
        count->reset();
        insert->bind(1, id).bind(2, "978605" + n).bind(3, "Yeni Kitap " + n).bind(4, "Yazar " + n);
        insert->bind(5, "Yayınevi").bind(6, "Roman").bind(7, "R-" + std::to_string(i % 40)).bind(8, "2026-12-17");
        if (!insert->run()) return false;
        insert->reset();
    }
    // The commit's write to disk falls inside the timed call.
    return db->exec("COMMIT").has_value();
}

}  // namespace

int main() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer; afterwards
    // pattern holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "sorvek-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;

    unsigned char key_bytes[32];
    if (RAND_bytes(key_bytes, sizeof key_bytes) != 1) return 1;
    Platform platform;
    platform.folders.program_data = root / "data" / "Sorvek_Vaduvodoz";
    platform.folders.local_app_data = root / "state" / "Sorvek_Vaduvodoz";
    platform.folders.user_profile = root / "home" / "Sorvek_Vaduvodoz_Data";
    platform.compatibility_key = base64_encode(key_bytes);
    platform.wall_now = [] { return std::chrono::system_clock::now(); };
    // SQLite does not create missing folders, so this one has to exist before the database is
    // created in it.
    fs::create_directories(platform.folders.program_data);
    const fs::path encrypted = platform.folders.program_data / "sorvek.db";
    const fs::path plain = root / "plain.db";
    const fs::path workbook = root / "kitaplar.xlsx";

    {
        // The block closes both connections before the session activates the encrypted file.
        auto db = open_with_database_key(encrypted, OpenMode::create, *platform.compatibility_key);
        if (!db || !create_schema(*db) || !db->exec(kLibrary)) return 1;
        auto plain_db = sql::Database::open(plain.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!plain_db || !create_schema(*plain_db) || !plain_db->exec(kLibrary)) return 1;
    }
    if (!write_workbook(workbook)) return 1;

    AppState state;
    if (auto active = activate_database(state, platform, encrypted); !active) {
        std::fprintf(stderr, "%s\n", active.error().c_str());
        return 1;
    }
    {
        auto session = state.admin_session.lock();
        if (!session) return 1;
        start_admin_session(state, *session);
    }

    const double read_alone = milliseconds([&] { return book_import::read_book_import_workbook(workbook.string()).has_value(); });
    // The preview's parts on their own: the connection, the operation on rows already read, the answer.
    auto rows = book_import::read_book_import_workbook(workbook.string());
    if (!rows) return 1;
    // Declared outside the lambda because milliseconds only passes back a bool, and the next step
    // needs the open connection.
    std::optional<sql::Database> reader;
    const double opened = milliseconds([&] {
        auto db = open_database_read_only(encrypted, vault_database_keys(platform));
        if (db) reader = std::move(*db);
        // Moving the connection out leaves the result engaged, so has_value still tells whether
        // the open succeeded.
        return db.has_value();
    });
    // A Result needs a value from the start; this failure is overwritten inside the timed step.
    Result<BookImportPreview> operation = fail("");
    const double judged = milliseconds([&] {
        operation = preview_book_import(*reader, *rows, "SOR");
        return operation.has_value();
    });
    Json answer;
    const double built = milliseconds([&] {
        // The preview is moved, not copied, into the conversion, so operation must not be read
        // after this.
        answer = to_json(std::move(*operation));
        return true;
    });
    // Testing the text for emptiness uses the result of dump, so the serialisation has a visible
    // purpose.
    const double written = milliseconds([&] { return !answer.dump().empty(); });

    std::string preview_text;
    const double previewed = milliseconds([&] {
        return dispatch(state, platform, "preview_book_import", Json{{"path", workbook.string()}}, &preview_text);
    });
    const Json preview = Json::parse(preview_text);
    // This has to come before the apply; otherwise the apply, as the session's first change, would
    // include the backup in its time.
    const double backup = milliseconds([&] { return ensure_session_safety_backup(state, platform, encrypted).has_value(); });
    const double applied = milliseconds([&] {
        // The token comes from the preview's reply and ties the apply to that preview, so the
        // preview has to be dispatched first.
        return dispatch(state, platform, "apply_book_import", Json{{"previewToken", preview.value("previewToken", "")}});
    });
    const double plain_applied = milliseconds([&] { return plain_pairs(plain); });

    std::printf("book_import: %d-row XLSX into a library of %d copies\n", kRows, kCopies);
    std::printf("  %-44s %10.1f ms\n", "reading the workbook alone", read_alone);
    std::printf("  %-44s %10.1f ms  (%.2fx the reading)\n", "preview_book_import (dispatcher)", previewed,
                previewed / read_alone);
    std::printf("    %-42s %10.1f ms\n", "of which: opening the connection", opened);
    std::printf("    %-42s %10.1f ms\n", "          the operation on the read rows", judged);
    std::printf("    %-42s %10.1f ms\n", "          the answer as a JSON value", built);
    std::printf("    %-42s %10.1f ms\n", "          that value written as text", written);
    std::printf("  %-44s %10.1f ms\n", "the session's safety backup (apart)", backup);
    std::printf("  %-44s %10.1f ms\n", "apply_book_import (dispatcher)", applied);
    std::printf("  %-44s %10.1f ms  (apply %.2fx)\n", "plain SQLite: 20,000 count-and-insert pairs", plain_applied,
                applied / plain_applied);

    std::error_code ec;
    // The error_code overload keeps a failed clean-up from throwing after the figures are printed.
    fs::remove_all(root, ec);
    return 0;
}
