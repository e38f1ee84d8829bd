// The catalogue commands called through the real dispatcher on a real encrypted database.
#include <gtest/gtest.h>

#include "platform/launcher.h"
#include "support/dispatch.h"
#include "support/fake_clock.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";
constexpr const char* kNoDatabase = "Sorvek veritabanı bulunamadı.";

// Notes the targets it is asked to open and reports success, so a test can check them without
// starting a program.
struct RecordingLauncher final : Launcher {
    std::vector<std::string> opened;
    Status open(const std::string& target) override {
        opened.push_back(target);
        return {};
    }
};

// Creates an encrypted library for each test but neither selects it nor logs in. Tests call
// select_database and log_in themselves, which lets them reach the guards that refuse a command
// without either. The folder is declared before the database path built from it, and the clock
// before the state that uses it; that order must stay.
class CatalogueCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::create_library_database(database, key));
        platform.compatibility_key = key;
        // The wall clock is the real one, while the state runs on the fake clock. Tests must
        // therefore not expect a fixed registration day.
        platform.wall_now = [] { return std::chrono::system_clock::now(); };
        platform.launcher = launcher;
        // Keeps saved PDFs inside the test's temporary folder, away from the user's own downloads.
        platform.downloads_folder = [this]() -> Result<fs::path> { return folder / "Downloads"; };
    }

    void select_database() { ASSERT_TRUE(activate_database(state, platform, database)); }
    // The session guard lives until this helper returns, so it is released before the test calls
    // its next command.
    void log_in() {
        auto session = state.admin_session.lock();
        ASSERT_TRUE(session);
        start_admin_session(state, *session);
    }

    // Beyond passing the answer on, this checks for each command that the dispatcher knows its
    // name and replies exactly once.
    test::Answer call(std::string_view name, std::string_view args = "{}") {
        auto answer = test::call(state, platform, name, args);
        EXPECT_TRUE(answer.handled) << name;
        EXPECT_EQ(answer.replies, 1) << name;
        return answer;
    }

    // The result of a call that must succeed.
    Json ok(std::string_view name, std::string_view args = "{}") {
        auto answer = call(name, args);
        EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
        return answer.value;
    }

    // With the error code, a missing folder yields an empty iteration instead of an exception, so
    // "no backup yet" counts as 0.
    std::size_t safety_backups() {
        std::error_code ec;
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(folder / "yedekler", ec)) count += entry.is_regular_file();
        return count;
    }

    // Changes the database through a connection of its own, outside the commands, so it causes no
    // safety backup. The tests use it before select_database.
    void exec(const std::string& script) {
        auto db = open_with_database_key(database, OpenMode::read_write, key);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec(script));
    }

    test::TempFolder folder;
    fs::path database = folder / "sorvek.db";
    std::string key = test::random_key();
    test::FakeClock clock;
    AppState state{clock.source()};
    Platform platform;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
};

// The padded lower-case number, the hyphens in the ISBN and the lower-case shelf are there to be
// normalised: " sor0001 " is saved as SOR0001.
constexpr std::string_view kBookInput =
    R"({"bookId":" sor0001 ","isbn":"978-975-458-902-3","title":"Sefiller","author":"Victor Hugo","publisher":"",)"
    R"("publicationYear":"2019","category":"","translator":"","pageCount":"","language":"","shelf":"a-1","coverUrl":""})";

TEST_F(CatalogueCommands, GuardsInTheirOrder) {
    // Arguments first, then the session, then the database.
    EXPECT_EQ(call("save_barcode_label_pdf", R"({"bytes":[37,80,300]})").error(),
              "invalid args `bytes` for command `save_barcode_label_pdf`: invalid value: integer `300`, expected u8");
    // A field missing inside the input is reported against the argument `input`, not against the
    // field's own path.
    EXPECT_EQ(call("save_inventory_book", R"({"input":{"bookId":"A"},"syncIsbnCopies":false})").error(),
              "invalid args `input` for command `save_inventory_book`: missing field `isbn`");
    EXPECT_EQ(call("search_book_page", R"({"query":"","page":-1,"pageSize":20})").error(),
              "invalid args `page` for command `search_book_page`: invalid value: integer `-1`, expected u64");

    // Apart from the save_inventory_book entry, whose input is an empty array, these arguments
    // pass the argument check, so the refusals below come from the later guards.
    const std::pair<const char*, const char*> admin_commands[] = {
        {"get_books_by_ids", R"({"bookIds":[]})"},
        {"books_registered_between", R"({"startDate":"2024-01-01","endDate":"2024-01-02"})"},
        {"get_book_registration_dates", "{}"},
        {"books_registered_on_dates", R"({"dates":["2024-01-01"]})"},
        {"next_inventory_number", "{}"},
        {"save_inventory_book", R"({"selectedBookId":null,"input":[],"syncIsbnCopies":false})"},
        {"create_book_copy", R"({"sourceBookId":"A","newBookId":"B","shelf":""})"},
        {"delete_inventory_book", R"({"bookId":"A"})"},
        {"bulk_update_book_shelf", R"({"bookIds":["A"],"shelf":"B"})"},
        {"save_serial_books", R"({"inputs":[]})"},
        {"save_barcode_label_pdf", R"({"bytes":[1,2,3]})"},
    };
    select_database();
    for (auto [name, args] : admin_commands) {
        if (std::string_view(name) == "save_inventory_book") continue;  // its input is checked first
        // A database is selected but nobody is logged in. Even an empty id list is refused, so the
        // session is checked before the command looks for work to do.
        EXPECT_EQ(call(name, args).error(), kAdminRequired) << name;
    }
    // Look-ups need no session.
    EXPECT_TRUE(ok("get_book", R"({"bookId":"YOK"})").is_null());
    // Page 0 and size 0 are valid unsigned numbers and are not refused. The answer speaks of page
    // 1 of 1 even with no books.
    EXPECT_EQ(ok("search_book_page", R"({"query":"","page":0,"pageSize":0})").dump(),
              R"({"items":[],"total":0,"page":1,"totalPages":1})");
    EXPECT_EQ(ok("search_books", R"({"query":"x"})").dump(), "[]");

    // With a session but no database selected.
    AppState fresh{clock.source()};
    {
        // The inner block releases the session guard before the commands below run on the same
        // state.
        auto session = fresh.admin_session.lock();
        start_admin_session(fresh, *session);
    }
    for (auto [name, args] : admin_commands) {
        if (std::string_view(name) == "save_inventory_book" || std::string_view(name) == "save_barcode_label_pdf") continue;
        EXPECT_EQ(test::call(fresh, platform, name, args).error(), kNoDatabase) << name;
    }
    EXPECT_EQ(test::call(fresh, platform, "get_book", R"({"bookId":"A"})").error(), kNoDatabase);
    // None of the refused saves, shelf changes and deletions got as far as taking a backup.
    EXPECT_EQ(safety_backups(), 0u);
}

TEST_F(CatalogueCommands, RegisterCopyShelveAndDelete) {
    select_database();
    log_in();
    EXPECT_EQ(ok("next_inventory_number"), "SOR0001");

    // A null selectedBookId asks for a new book; a number there edits the book that has it.
    auto saved = ok("save_inventory_book", R"({"selectedBookId":null,"input":)" + std::string(kBookInput) +
                                               R"(,"syncIsbnCopies":false})");
    EXPECT_EQ(saved["message"], "Kitap eklendi.");
    EXPECT_EQ(saved["book"]["bookId"], "SOR0001");
    EXPECT_EQ(saved["book"]["isbn"], "9789754589023");
    // Ten characters fit a YYYY-MM-DD day. The day itself is left open because the wall clock is
    // real.
    EXPECT_EQ(saved["book"]["registrationDate"].get<std::string>().size(), 10u);
    EXPECT_EQ(safety_backups(), 1u);  // taken before the first change only

    // The selected number absent means a new book too; the array form of the input is read.
    auto second = ok("save_inventory_book", R"({"input":["SOR0002","","Çalıkuşu","","","","","","","","",""],)"
                                            R"("syncIsbnCopies":false})");
    EXPECT_EQ(second["book"]["title"], "Çalıkuşu");

    // The copy takes its title from the source book, while number and shelf come from the call and
    // are put in upper case.
    auto copy = ok("create_book_copy", R"({"sourceBookId":"SOR0001","newBookId":"sor0003","shelf":"b"})");
    EXPECT_EQ(copy["book"]["shelf"], "B");
    EXPECT_EQ(copy["book"]["title"], "Sefiller");

    // Saves the same input again with copies in step. SOR0003 shares the ISBN and is the one copy
    // counted; SOR0002 has no ISBN and stays out.
    auto edited = ok("save_inventory_book", R"({"selectedBookId":"SOR0001","input":)" + std::string(kBookInput) +
                                                R"(,"syncIsbnCopies":true})");
    EXPECT_EQ(edited["syncedCopyCount"], 1);

    // A number that is not found does not undo the rest: SOR0001 moves to C-2 and SOR0009 is named
    // in the message.
    auto shelf = ok("bulk_update_book_shelf", R"({"bookIds":["sor0001","SOR0009"],"shelf":"c-2"})");
    EXPECT_EQ(shelf["message"], "1 kitabın raf numarası C-2 olarak güncellendi. 1 barkod bulunamadı: SOR0009.");

    // The answer follows the order asked for and keeps repeats, dropping only the unknown number:
    // four asked, three returned, with SOR0001 at index 1.
    auto books = ok("get_books_by_ids", R"({"bookIds":["SOR0003","YOK","SOR0001","SOR0003"]})");
    ASSERT_EQ(books.size(), 3u);
    EXPECT_EQ(books[1]["shelf"], "C-2");

    EXPECT_EQ(ok("get_book", R"({"bookId":" SOR0002 "})")["title"], "Çalıkuşu");
    // The lower-case query finds SOR0001 and its copy SOR0003. Two hits at one per page make two
    // pages.
    auto page = ok("search_book_page", R"({"query":"sefiller","page":1,"pageSize":1})");
    EXPECT_EQ(page["total"], 2);
    EXPECT_EQ(page["totalPages"], 2);

    // The day is taken from the first answer and not computed here, so the expected texts use the
    // day that the command really stored.
    const auto today = saved["book"]["registrationDate"].get<std::string>();
    EXPECT_EQ(ok("get_book_registration_dates").dump(), R"([{"date":")" + today + R"(","bookCount":3}])");
    EXPECT_EQ(ok("books_registered_on_dates", R"({"dates":[")" + today + R"("]})").size(), 3u);
    EXPECT_EQ(ok("books_registered_between", R"({"startDate":")" + today + R"(","endDate":")" + today + R"("})").size(), 3u);

    EXPECT_EQ(ok("delete_inventory_book", R"({"bookId":"SOR0002"})"), "Çalıkuşu adlı kitap silindi.");
    EXPECT_EQ(call("delete_inventory_book", R"({"bookId":"SOR0002"})").error(), "Silinecek kitap bulunamadı.");
    // Copying, editing, shelving and deleting followed the first save without a second backup.
    EXPECT_EQ(safety_backups(), 1u);
}

TEST_F(CatalogueCommands, SerialEntryUsesThePrefixSetting) {
    // The stored prefix has blanks and lower-case letters; it is trimmed and put in upper case
    // before the number is added, giving OKUL-0001.
    exec("UPDATE SistemAyarlari SET ayar_degeri = ' okul- ' WHERE ayar_adi = 'demirbas_prefix'");
    select_database();
    log_in();
    EXPECT_EQ(ok("next_inventory_number"), "OKUL-0001");
    // Mixes the array form and the object form in one batch. The numbers sent, empty and "X", are
    // ignored: both books get consecutive numbers from the prefix.
    auto saved = ok("save_serial_books",
                    R"({"inputs":[["","1","Bir","","","","","","","","",""],)"
                    R"({"bookId":"X","isbn":"2","title":"İki","author":"","publisher":"","publicationYear":"",)"
                    R"("category":"","translator":"","pageCount":"","language":"","shelf":"r","coverUrl":""}]})");
    EXPECT_EQ(saved["message"], "2 kitap tek işlemde kaydedildi.");
    EXPECT_EQ(saved["books"][0]["bookId"], "OKUL-0001");
    EXPECT_EQ(saved["books"][1]["bookId"], "OKUL-0002");
}

TEST_F(CatalogueCommands, SerialEntryWithAnUnreadablePrefixTakesNoBackup) {
    // Stores a blob where text is expected, so reading the prefix fails. The prefix has to be read
    // before the backup is made, or a refused batch would leave a file behind.
    exec("UPDATE SistemAyarlari SET ayar_degeri = X'00' WHERE ayar_adi = 'demirbas_prefix'");
    select_database();
    log_in();
    EXPECT_EQ(call("save_serial_books", R"({"inputs":[["","","Bir","","","","","","","","",""]]})").error(),
              "Sistem ayarı okunamadı.");
    EXPECT_EQ(safety_backups(), 0u);
}

TEST_F(CatalogueCommands, LabelPdfIsStoredAndShown) {
    select_database();
    log_in();
    // The command answers with the full path of the file. The eight bytes sent must all arrive,
    // and the launcher must be given that same path exactly once.
    auto path = ok("save_barcode_label_pdf", R"({"bytes":[37,80,68,70,45,49,46,55]})").get<std::string>();
    EXPECT_EQ(fs::path(path).parent_path(), folder / "Downloads");
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("Sorvek_Barkod_Etiketleri_"));
    EXPECT_EQ(fs::file_size(path), 8u);
    EXPECT_EQ(launcher->opened, std::vector<std::string>{path});
    EXPECT_EQ(call("save_barcode_label_pdf", R"({"bytes":[]})").error(), "Etiket dosyası geçerli bir PDF değil.");
}

}  // namespace
}  // namespace sorvek
