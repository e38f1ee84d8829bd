/*
 * Gives each test its own encrypted database and drives it mostly through the dispatcher, so the
 * counters under test are made by the same commands the desk uses. SetUp must finish first: it
 * fixes the clock, creates the folders and the database, then selects that database in the state
 * the later calls share. Direct scripts and queries open the file by its path instead, outside
 * that state, to arrange data or to look at the result.
 */
#include "game/game_fixture.h"

#include <algorithm>

#include "db/connection.h"

namespace sorvek::test {

namespace fs = std::filesystem;

void GameFixture::SetUp() {
    at(2026, 6, 12);
    platform.launcher = launcher;
    // The path is looked up when a command asks for it, so a test can assign downloads later and
    // the next command sees the new folder.
    platform.downloads_folder = [this]() -> Result<fs::path> { return downloads; };
    fs::create_directories(database.parent_path());
    fs::create_directories(downloads);
    ASSERT_TRUE(create_library_database(database, *platform.compatibility_key));
    ASSERT_TRUE(activate_database(state, platform, database));
}

Answer GameFixture::call(std::string_view name, std::string_view args) {
    auto answer = test::call(state, platform, name, args);
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_EQ(answer.replies, 1) << name;
    return answer;
}

// The slot is released when this returns, before the next command runs.
void GameFixture::login() {
    auto slot = state.admin_session.lock();
    ASSERT_TRUE(slot);
    start_admin_session(state, *slot);
}

void GameFixture::logout() { call("logout_admin"); }

// Leaves the administrator session open; a test that needs duty mode must call logout afterwards.
// A refused save answers 0.
std::int64_t GameFixture::add_student(std::string_view number, std::string_view first, std::string_view last,
                                      std::string_view class_name) {
    login();
    Json args = {{"studentId", nullptr},
                 {"input",
                  {{"schoolNumber", number}, {"schoolUnit", "Genel"}, {"firstName", first}, {"lastName", last},
                   {"className", class_name}, {"guardianPhone", ""}}}};
    auto saved = call("save_student", args.dump());
    EXPECT_TRUE(saved.ok) << saved.value;
    if (!saved.ok) return 0;
    return saved.value["studentId"].get<std::int64_t>();
}

void GameFixture::read_book(std::int64_t student) {
    // Counts from 1 within a test, so the first book read is K1 and tests may name it in reread.
    const std::string book = "K" + std::to_string(++books);
    sql("INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES ('" + book + "', '97" + std::to_string(books) +
        "', 'Kitap " + std::to_string(books) + "', 'Rafta')");
    reread(student, book);
}

void GameFixture::read_books(std::int64_t student, int count) {
    for (int i = 0; i < count; ++i) read_book(student);
}

void GameFixture::reread(std::int64_t student, const std::string& book) {
    auto lent = call("checkout_book", "{\"studentId\":" + std::to_string(student) + ",\"bookId\":\"" + book + "\"}");
    ASSERT_TRUE(lent.ok) << lent.value;
    auto back = call("return_book", "{\"bookId\":\"" + book + "\"}");
    ASSERT_TRUE(back.ok) << back.value;
}

void GameFixture::sql(std::string_view script) { run_sql(database, *platform.compatibility_key, script); }

std::int64_t GameFixture::integer(std::string_view query) {
    auto db = open_with_database_key(database, OpenMode::read_only, *platform.compatibility_key);
    if (!db) throw std::runtime_error(db.error());
    auto st = db->prepare(query);
    if (!st || !st->step().value_or(false)) throw std::runtime_error("no row: " + std::string(query));
    return st->int64(0).value();
}

std::string GameFixture::text(std::string_view query) {
    auto db = open_with_database_key(database, OpenMode::read_only, *platform.compatibility_key);
    if (!db) throw std::runtime_error(db.error());
    auto st = db->prepare(query);
    if (!st) throw std::runtime_error("bad query: " + std::string(query));
    auto row = st->step();
    if (!row || !*row) return "<none>";
    if (st->is_null(0)) return "<NULL>";
    return st->text(0).value();
}

std::vector<std::string> GameFixture::downloads_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(downloads)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before tests compare them.
    std::sort(names.begin(), names.end());
    return names;
}

std::string tiny_pdf(std::string_view body) { return "%PDF-" + std::string(body) + "\n%%EOF\n"; }

std::string byte_list(std::string_view bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        // Without the cast a signed char would print byte 196 as -60, which is no byte value.
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    return out + "]";
}

}  // namespace sorvek::test
