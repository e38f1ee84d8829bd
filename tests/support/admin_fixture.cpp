/*
 * Builds a fresh library database for a test and reaches it in two ways: through the application
 * state and its commands, and through direct SQL. SetUp fills the platform first, because creating
 * and opening the database both take their keys from it; it then stores the password hash,
 * activates the database and opens a session. The SQL helpers each get a connection of their own
 * from open(), so they share no statement or transaction with one another.
 */
#include "support/admin_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "auth/password_hash.h"
#include "db/vault_keys.h"
#include "platform/secret_store.h"

namespace sorvek::test {

namespace fs = std::filesystem;

void AdminFixture::SetUp() {
    platform.secrets = make_secret_service_store();
    platform.compatibility_key = random_key();
    platform.wall_now = [] { return std::chrono::system_clock::now(); };
    ASSERT_TRUE(create_library_database(database, *platform.compatibility_key));
    auto hash = hash_admin_password(password);
    ASSERT_TRUE(hash);
    // Written before activation, so the database already holds its password hash when the state
    // selects it.
    set_setting("admin_sifre", *hash);
    auto selected = activate_database(state, platform, database);
    ASSERT_TRUE(selected) << selected.error();
    start_session();
}

fs::path AdminFixture::selected() const { return fs::canonical(database); }

std::vector<fs::path> AdminFixture::backups(std::string_view prefix) const {
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error code, a backup folder that does not exist yet gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(backup_folder(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && !name.ends_with(".sorvek-key.json")) found.push_back(entry.path());
    }
    // Directory order is unspecified; sorting by path makes the result comparable.
    std::sort(found.begin(), found.end());
    return found;
}

sql::Database AdminFixture::open() {
    auto db = open_database_read_write(database, vault_database_keys(platform));
    if (!db) throw std::runtime_error(db.error());
    return std::move(*db);
}

void AdminFixture::set_setting(std::string_view key, std::string_view value) {
    auto db = open();
    auto st = db.prepare("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES (?1, ?2)");
    st->bind(1, key).bind(2, value);
    ASSERT_TRUE(st->run());
}

std::string AdminFixture::setting(std::string_view key) {
    auto db = open();
    auto st = db.prepare("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = ?1");
    st->bind(1, key);
    auto row = st->step();
    if (!row || !*row) return "<none>";
    return st->text(0).value_or("<not text>");
}

void AdminFixture::execute(std::string_view script) {
    auto db = open();
    ASSERT_TRUE(db.exec(script));
}

void AdminFixture::upgrade_to_vault() {
    const Json args = {{"currentPassword", password}, {"recoveryPassword", password}, {"confirmation", password}};
    auto upgraded = run("upgrade_database_security", args.dump());
    ASSERT_TRUE(upgraded.ok) << upgraded.value.dump();
}

void AdminFixture::start_session() {
    auto session = state.admin_session.lock();
    ASSERT_TRUE(session);
    start_admin_session(state, *session);
}

void AdminFixture::end_session() {
    auto session = state.admin_session.lock();
    ASSERT_TRUE(session);
    (*session)->reset();
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


}  // namespace sorvek::test
