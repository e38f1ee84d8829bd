// The rebuild half of the student-identity upgrade: backup, foreign keys off, one transaction
// that copies the table by column name, checks, foreign keys back.
#include <algorithm>

#include <sqlite3.h>

#include "db/student_identity_schema.h"
#include "db/verified_copy.h"

namespace sorvek {

namespace {

// An index or trigger of the table as SQLite stores it. DROP TABLE deletes both kinds with the
// table, so they are kept in memory until they can be created again.
struct SavedObject {
    std::string name;
    std::string sql;
};

// SQLite ends the transaction by itself after some errors, such as a full disk, and a ROLLBACK
// would then only fail.
void roll_back_if_open(sql::Database& db) {
    if (db.in_transaction()) (void)db.exec("ROLLBACK");
}

// Does the work between BEGIN and COMMIT. It undoes nothing itself: each early false leaves the
// half-done state to the rollback in rebuild_students_table.
bool rebuild_inside(sql::Database& db, const std::vector<std::string>& unique_indexes) {
    std::string create;
    {
        auto st = db.prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name='Ogrenciler'");
        if (!st) return false;
        auto row = st->step();
        if (!row || !*row) return false;
        auto text = st->text(0);
        if (!text) return false;
        create = std::move(*text);
    }
    std::vector<SavedObject> saved;
    {
        // A null sql marks the automatic indexes behind UNIQUE and PRIMARY KEY constraints. They
        // follow from the CREATE TABLE statement and cannot be created by hand.
        auto st = db.prepare(
            "SELECT name, sql FROM sqlite_master WHERE tbl_name='Ogrenciler' AND type IN ('index','trigger') "
            "AND sql IS NOT NULL");
        if (!st) return false;
        while (true) {
            auto row = st->step();
            if (!row) return false;
            if (!*row) break;
            auto name = st->text(0);
            auto text = st->text(1);
            if (!name || !text) return false;
            saved.push_back({std::move(*name), std::move(*text)});
        }
    }
    std::string columns;
    {
        auto st = db.prepare("PRAGMA table_info('Ogrenciler')");
        if (!st) return false;
        while (true) {
            auto row = st->step();
            if (!row) return false;
            if (!*row) break;
            auto name = st->text(1);
            if (!name) return false;
            if (!columns.empty()) columns += ",";
            columns += quote_sql_identifier(*name);
        }
    }
    // Must be read before the DROP, which also deletes the table's row in sqlite_sequence.
    const auto sequence = read_students_sequence(db);  // none saved is not a failure

    auto rewritten = rewrite_students_table_sql(create);
    if (!rewritten) return false;
    if (!db.exec(*rewritten)) return false;
    // One column list serves both sides, so values match by name whatever the column order. The
    // old table has to go before the rename, since its name is taken until then.
    if (!db.exec("INSERT INTO sorvek_student_identity_upgrade (" + columns + ") SELECT " + columns +
                 " FROM Ogrenciler; DROP TABLE Ogrenciler; "
                 "ALTER TABLE sorvek_student_identity_upgrade RENAME TO Ogrenciler;"))
        return false;
    for (const auto& object : saved) {
        // Running these statements again would bring back the uniqueness being removed.
        if (std::find(unique_indexes.begin(), unique_indexes.end(), object.name) != unique_indexes.end()) continue;
        if (!db.exec(object.sql)) return false;
    }
    if (!db.exec("CREATE INDEX IF NOT EXISTS sorvek_student_number_lookup ON Ogrenciler(okul_birimi, okul_no);"))
        return false;
    if (sequence) {
        // The copy raises the counter only to the highest identifier still present. With 40 saved
        // and 37 the highest row left, MAX(37, 40) restores 40, so the next student gets 41 and no
        // deleted student's identifier is reused.
        auto st = db.prepare("UPDATE sqlite_sequence SET seq=MAX(seq,?1) WHERE name='Ogrenciler'");
        if (!st) return false;
        st->bind(1, *sequence);
        if (!st->run()) return false;
    }
    // The same search that started the upgrade must now find nothing; otherwise the whole rebuild
    // is rolled back.
    auto left = find_student_number_unique_indexes(db);
    if (!left || !left->empty()) return false;
    {
        // Yields one row per violation across the whole database, even with enforcement off, so a
        // single row fails the rebuild.
        auto st = db.prepare("PRAGMA foreign_key_check");
        if (!st) return false;
        auto row = st->step();
        if (!row || *row) return false;
    }
    return true;
}

}  // namespace

sql::Expected<std::int64_t> read_students_sequence(sql::Database& db) {
    auto st = db.prepare("SELECT seq FROM sqlite_sequence WHERE name='Ogrenciler'");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(sql::Error{SQLITE_NOTFOUND, "no sequence row"});
    return st->int64(0);
}

sql::Expected<bool> read_foreign_keys_setting(sql::Database& db) {
    auto st = db.prepare("PRAGMA foreign_keys");
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(sql::Error{SQLITE_NOTFOUND, "no foreign_keys row"});
    auto flag = st->int64(0);
    if (!flag) return std::unexpected(flag.error());
    return *flag != 0;
}

// IMMEDIATE takes the write lock at the start, so no other connection can change the table between
// reading its schema and copying it. A failed COMMIT can leave the transaction open, hence the
// second rollback.
bool rebuild_students_table(sql::Database& db, const std::vector<std::string>& unique_indexes) {
    if (!db.exec("BEGIN IMMEDIATE")) return false;
    if (!rebuild_inside(db, unique_indexes)) {
        roll_back_if_open(db);
        return false;
    }
    if (!db.exec("COMMIT")) {
        roll_back_if_open(db);
        return false;
    }
    return true;
}

Status upgrade_student_identity_schema(sql::Database& db, const Platform& platform) {
    auto unique = find_student_number_unique_indexes(db);
    if (!unique) return fail(kStudentIdentityUpgradeFailed);
    if (unique->empty()) return {};
    if (db.in_transaction()) return fail(kStudentIdentityUpgradeFailed);

    const char* file = sqlite3_db_filename(db.raw(), "main");
    // In-memory and temporary databases have no file name, so there is nothing to back up.
    if (file && *file && std::string_view(file) != ":memory:") {
        auto backup = take_safety_backup(platform, std::filesystem::path(file));
        if (!backup) return fail(backup.error());
    }
    auto foreign_keys = read_foreign_keys_setting(db);
    if (!foreign_keys) return fail(kStudentIdentityUpgradeFailed);
    // With enforcement on, DROP TABLE first deletes the rows implicitly, which could cascade into
    // tables that refer to students.
    if (!db.exec("PRAGMA foreign_keys=0")) return fail(kStudentIdentityUpgradeFailed);
    const bool rebuilt = rebuild_students_table(db, *unique);
    // Runs before the rebuild's result is looked at, so a failed rebuild also gets the caller's
    // setting back.
    const bool restored = static_cast<bool>(db.exec(*foreign_keys ? "PRAGMA foreign_keys=1" : "PRAGMA foreign_keys=0"));
    if (!rebuilt) return fail(kStudentIdentityUpgradeFailed);
    // The rebuild is committed; a connection must not write on without its foreign keys.
    if (!restored) return fail(kStudentIdentityForeignKeysNotRestored);
    return {};
}

}  // namespace sorvek
