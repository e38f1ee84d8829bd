/*
 * Runs inventory commands through the dispatcher against a library database created anew for each
 * test. SetUp prepares the clock, folders, database and login that the helpers rely on. Commands
 * pass through `call`, which checks the delivery of the reply, while `ok` and `ok_request` also
 * require success. A count is carried by its answers: what `start` returns goes into `scan`, and
 * what that returns goes into the next one. `integer` goes round the commands and reads the
 * database file directly.
 */
#include "inventory/inventory_library.h"

#include "db/connection.h"

namespace sorvek::test {

namespace fs = std::filesystem;

void InventoryLibrary::SetUp() {
    // A clock that stands still makes file names predictable, but two saves in one test then get
    // the same name.
    platform.wall_now = fixed_local_time(2025, 3, 7, 10, 0, 0, 42);
    platform.downloads_folder = [this]() -> Result<fs::path> { return downloads; };
    // The folder must exist before the database file can be created in it.
    fs::create_directories(database.parent_path());
    fs::create_directories(downloads);
    ASSERT_TRUE(create_library_database(database, *platform.compatibility_key));
    // The one student, with id 1, for tests that lend a book.
    run_sql(database, *platform.compatibility_key,
            "INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES (1, '101', 'Ada', 'Kaya', '9-A');");
    ASSERT_TRUE(activate_database(app, platform, database));
    login();
}

// Checks that the command is known and replies exactly once, but not that it succeeds, so refusals
// can be tested through it too.
Answer InventoryLibrary::call(std::string_view name, std::string_view args) {
    auto answer = test::call(app, platform, name, args);
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_EQ(answer.replies, 1) << name;
    return answer;
}

// A refusal is recorded as a failure, yet its value is still returned and the test goes on with
// it.
Json InventoryLibrary::ok(std::string_view name, std::string_view args) {
    auto answer = call(name, args);
    EXPECT_TRUE(answer.ok) << name << " " << args << ": " << answer.value.dump();
    return answer.value;
}

Answer InventoryLibrary::request(std::string_view action, const Json& data) {
    Json args = Json::object();
    args["action"] = std::string(action);
    args["data"] = data;
    return call("inventory_request", args.dump());
}

Json InventoryLibrary::ok_request(std::string_view action, const Json& data) {
    auto answer = request(action, data);
    EXPECT_TRUE(answer.ok) << action << " " << data.dump() << ": " << answer.value.dump();
    return answer.value;
}

void InventoryLibrary::save_book(std::string_view id, std::string_view title, std::string_view isbn,
                                 std::string_view author, std::string_view shelf) {
    // All twelve fields are sent, with empty text for those the caller cannot set.
    Json input = {{"bookId", std::string(id)},   {"isbn", std::string(isbn)},        {"title", std::string(title)},       {"author", std::string(author)},
                  {"publisher", ""}, {"publicationYear", ""}, {"category", ""}, {"translator", ""},
                  {"pageCount", ""}, {"language", ""},       {"shelf", std::string(shelf)},       {"coverUrl", ""}};
    Json args = {{"selectedBookId", nullptr}, {"input", input}, {"syncIsbnCopies", false}};
    okj("save_inventory_book", args);
}

// Reads the book first, so that its ISBN, author and shelf are sent back unchanged with the new
// title. The other fields go out empty, as in save_book.
void InventoryLibrary::retitle_book(std::string_view id, std::string_view title) {
    auto book = okj("get_book", Json{{"bookId", std::string(id)}});
    ASSERT_TRUE(book.is_object());
    Json input = {{"bookId", std::string(id)},
                  {"isbn", book["isbn"]},
                  {"title", std::string(title)},
                  {"author", book["author"]},
                  {"publisher", ""},
                  {"publicationYear", ""},
                  {"category", ""},
                  {"translator", ""},
                  {"pageCount", ""},
                  {"language", ""},
                  {"shelf", book["shelf"]},
                  {"coverUrl", ""}};
    okj("save_inventory_book", Json{{"selectedBookId", std::string(id)}, {"input", input}, {"syncIsbnCopies", false}});
}

Json InventoryLibrary::start(std::string_view name) { return ok_request("start", Json{{"name", std::string(name)}}); }

// `current` is not updated, so the next scan should be given the answer returned here.
Json InventoryLibrary::scan(const Json& current, std::string_view code) {
    return ok_request("scan", Json{{"session", current["session"]["id"]},
                                   {"revision", current["session"]["revision"]},
                                   {"barcode", std::string(code)}});
}

void InventoryLibrary::login() {
    auto slot = app.admin_session.lock();
    ASSERT_TRUE(slot);
    start_admin_session(app, *slot);
}

std::size_t InventoryLibrary::backups() const {
    const fs::path folder = database.parent_path() / "yedekler";
    // Iterating over a missing folder would throw; no folder counts as no backups.
    if (!fs::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Gives the first column of the first row. -1 stands for a failed open or query, which also fails
// the test, and for a query without rows, which does not.
std::int64_t InventoryLibrary::integer(std::string_view query) {
    auto db = open_with_database_key(database, OpenMode::read_only, *platform.compatibility_key);
    EXPECT_TRUE(db);
    if (!db) return -1;
    auto st = db->prepare(query);
    EXPECT_TRUE(st) << query;
    if (!st || !st->step().value_or(false)) return -1;
    return st->int64(0).value_or(-1);
}

bool InventoryLibrary::counting_tables_exist() {
    return integer("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'SorvekInventory%'") > 0;
}

}  // namespace sorvek::test
