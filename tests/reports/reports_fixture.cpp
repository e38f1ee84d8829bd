/*
 * Builds a library for each test and drives it through the command dispatcher. SetUp fixes the
 * clock, creates the database, writes the penalty settings and selects the database in the state.
 * Commands then pass through call, which requires one reply, and ok adds the demand for success.
 * The sql method writes straight to the database file, while login and logout change the session
 * in the shared state without a command.
 */
#include "reports/reports_fixture.h"

#include <fstream>
#include <sstream>

namespace sorvek::test {

namespace fs = std::filesystem;

void ReportsFixture::SetUp() {
    at(2025, 3, 7);
    fs::create_directories(database.parent_path());
    fs::create_directories(downloads);
    ASSERT_TRUE(create_library_database(database, *platform.compatibility_key));
    // These are updates, so they rely on the new database already holding the setting rows.
    sql(R"(
        UPDATE SistemAyarlari SET ayar_degeri = '1' WHERE ayar_adi = 'ceza_master_switch';
        UPDATE SistemAyarlari SET ayar_degeri = '2.5' WHERE ayar_adi = 'ceza_gunluk_bedel';
        UPDATE SistemAyarlari SET ayar_degeri = '1' WHERE ayar_adi = 'ceza_haftasonu_dahil';
        UPDATE SistemAyarlari SET ayar_degeri = 'Para' WHERE ayar_adi = 'ceza_senaryo';
        UPDATE SistemAyarlari SET ayar_degeri = '50' WHERE ayar_adi = 'gunluk_kitap_limiti';
    )");
    platform.downloads_folder = [this]() -> Result<fs::path> { return downloads; };
    ASSERT_TRUE(activate_database(state, platform, database));
}

Answer ReportsFixture::call(std::string_view name, std::string_view args) {
    auto answer = test::call(state, platform, name, args);
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_EQ(answer.replies, 1) << name;
    return answer;
}

Json ReportsFixture::ok(std::string_view name, std::string_view args) {
    auto answer = call(name, args);
    EXPECT_TRUE(answer.ok) << name << " " << args << ": " << answer.value;
    return answer.value;
}

void ReportsFixture::login() {
    auto slot = state.admin_session.lock();
    ASSERT_TRUE(slot);
    // The slot stays locked while the session starts and is released on return, before the next
    // command.
    start_admin_session(state, *slot);
}

void ReportsFixture::logout() {
    auto slot = state.admin_session.lock();
    ASSERT_TRUE(slot);
    **slot = {};
}

void ReportsFixture::at(int year, int month, int day) {
    platform.wall_now = fixed_local_time(year, month, day, 10, 0, 0, 0);
}

void ReportsFixture::sql(std::string_view script) { run_sql(database, *platform.compatibility_key, script); }

Json ReportsFixture::checkout(std::int64_t student, std::string_view book) {
    // The id is pasted in unescaped, so it must not contain quotes or backslashes.
    return ok("checkout_book", "{\"studentId\":" + std::to_string(student) + ",\"bookId\":\"" + std::string(book) + "\"}");
}

Json ReportsFixture::give_back(std::string_view book) {
    return ok("return_book", "{\"bookId\":\"" + std::string(book) + "\"}");
}

std::string ReportsFixture::lend_and_return(std::int64_t student, std::string_view book, int lent_month, int lent_day,
                                            int back_month, int back_day) {
    // The caller's clock is restored at the end, so later commands run on the day the test had
    // chosen.
    const auto saved = platform.wall_now;
    at(2025, lent_month, lent_day);
    const Json lent = checkout(student, book);
    at(2025, back_month, back_day);
    give_back(book);
    platform.wall_now = saved;
    return lent.value("dueDate", "");
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace sorvek::test
