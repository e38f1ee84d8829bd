/*
 * Builds a real encrypted library in a temporary folder and drives it the way the application
 * does. SetUp() creates the database, writes the penalty settings and only then activates it in
 * the state that call() sends commands to. Arranging and checking go around the commands: sql()
 * and the query helpers open the same file on separate connections, so they see only what a
 * command has committed. The clock is a field of the platform, which at() and late_return() move.
 */
#include "discipline/discipline_fixture.h"

#include "db/connection.h"
#include "db/vault_keys.h"

namespace sorvek::test {

namespace fs = std::filesystem;

void DisciplineFixture::SetUp() {
    at(2025, 3, 7);
    platform.launcher = launcher;
    fs::create_directories(database.parent_path());
    ASSERT_TRUE(create_library_database(database, *platform.compatibility_key));
    run_sql(database, *platform.compatibility_key, R"(
        UPDATE SistemAyarlari SET ayar_degeri = '1' WHERE ayar_adi = 'ceza_master_switch';
        UPDATE SistemAyarlari SET ayar_degeri = '2.5' WHERE ayar_adi = 'ceza_gunluk_bedel';
        UPDATE SistemAyarlari SET ayar_degeri = '1' WHERE ayar_adi = 'ceza_haftasonu_dahil';
        UPDATE SistemAyarlari SET ayar_degeri = 'Para' WHERE ayar_adi = 'ceza_senaryo';
    )");
    ASSERT_TRUE(activate_database(state, platform, database));
}

// Besides returning the answer, checks on each call that the command name is known and that
// exactly one reply was sent.
Answer DisciplineFixture::call(std::string_view name, std::string_view args) {
    auto answer = test::call(state, platform, name, args);
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_EQ(answer.replies, 1) << name;
    return answer;
}

// Starts the session directly in the locked slot, with no password or login command, so tests of
// other commands do not depend on those.
void DisciplineFixture::login() {
    auto slot = state.admin_session.lock();
    ASSERT_TRUE(slot);
    start_admin_session(state, *slot);
}

void DisciplineFixture::logout() {
    auto slot = state.admin_session.lock();
    ASSERT_TRUE(slot);
    **slot = {};
}

// Both steps are real commands, so the debt is whatever the engine charges. The clock is put back
// at the end.
void DisciplineFixture::late_return(std::int64_t student, std::string_view book, int month, int day) {
    const auto saved = platform.wall_now;
    at(2025, 3, 7);
    auto lent = call("checkout_book", "{\"studentId\":" + std::to_string(student) + ",\"bookId\":\"" +
                                          std::string(book) + "\"}");
    ASSERT_TRUE(lent.ok) << lent.value;
    // Expected debts rest on this date: a return on 27 March is 5 days late, 5 x 2.5 = 12.5.
    ASSERT_EQ(lent.value["dueDate"], "2025-03-22");
    at(2025, month, day);
    auto back = call("return_book", "{\"bookId\":\"" + std::string(book) + "\"}");
    ASSERT_TRUE(back.ok) << back.value;
    platform.wall_now = saved;
}

sql::Database DisciplineFixture::open() {
    auto db = open_database_read_write(database, vault_database_keys(platform));
    EXPECT_TRUE(db) << db.error();
    return std::move(*db);
}

void DisciplineFixture::sql(std::string_view script) { run_sql(database, *platform.compatibility_key, script); }

std::int64_t DisciplineFixture::integer(std::string_view query) {
    auto db = open();
    auto st = db.prepare(query);
    EXPECT_TRUE(st) << query;
    auto row = st->step();
    EXPECT_TRUE(row && *row) << query;
    // -999 stands for NULL, a value the tests do not expect as a real result.
    return st->is_null(0) ? -999 : *st->int64(0);
}

double DisciplineFixture::real(std::string_view query) {
    auto db = open();
    auto st = db.prepare(query);
    EXPECT_TRUE(st) << query;
    auto row = st->step();
    EXPECT_TRUE(row && *row) << query;
    auto value = st->real(0);
    EXPECT_TRUE(value) << query;
    return value ? *value : -999;
}

std::string DisciplineFixture::text(std::string_view query) {
    auto db = open();
    auto st = db.prepare(query);
    EXPECT_TRUE(st) << query;
    auto row = st->step();
    if (!row || !*row) return "<none>";
    if (st->is_null(0)) return "<NULL>";
    auto value = st->text(0);
    return value ? *value : "<not text>";
}

std::size_t DisciplineFixture::backups() {
    const fs::path folder = database.parent_path() / "yedekler";
    // The folder may not exist before the first backup, which counts as zero.
    if (!fs::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace sorvek::test
