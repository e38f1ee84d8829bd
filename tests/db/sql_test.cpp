/*
 * Exercises the thin layer over SQLite: statements that are prepared, bound, stepped and read by
 * type, and transactions tied to a scope. The tests hold it to reporting what SQLite would let
 * pass, such as a wrong storage class, a bad column index or trailing SQL. The later ones follow a
 * transaction through commit, rollback at the end of its scope, and a commit blocked by another
 * connection. All of them work on one small table in an encrypted file that the fixture opens.
 */
#include "common/sql.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "db/connection.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

class SqlTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use db without
    // checking it.
    void SetUp() override {
        auto opened = open_with_database_key(folder / "t.db", OpenMode::create, key);
        ASSERT_TRUE(opened) << opened.error();
        db = std::move(*opened);
        // The column v has no declared type and thus no affinity, so SQLite stores each value in
        // the class it was bound with.
        ASSERT_TRUE(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v);"));
    }

    // Falls back to -1, which no COUNT can return, so a failed read cannot pass for an empty
    // table.
    std::int64_t count_rows() {
        auto st = db.prepare("SELECT COUNT(*) FROM t");
        EXPECT_TRUE(st && st->step().value_or(false));
        return st->int64(0).value_or(-1);
    }

    test::TempFolder folder;
    std::string key = test::random_key();
    // Declared last and therefore destroyed first: the connection closes before the folder object
    // goes away.
    sql::Database db;
};

// Each reader accepts only its own storage class; the optional_ readers add NULL.
TEST_F(SqlTest, TypedReadersRefuseOtherStorageClasses) {
    struct Case {
        const char* value_sql;
        bool text, int64, real, optional_text, optional_int64;
    };
    const Case cases[] = {
        {"'abc'", true, false, false, true, false},
        {"'12'", true, false, false, true, false},  // a number stored as text stays text
        {"12", false, true, true, false, true},     // a whole number reads as REAL too
        {"1.5", false, false, true, false, false},
        {"NULL", false, false, false, true, true},
        {"x'00'", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value_sql);
        // A literal in a SELECT without a table keeps its own storage class, so no column affinity
        // can convert it.
        auto st = db.prepare(std::string("SELECT ") + c.value_sql);
        ASSERT_TRUE(st);
        ASSERT_TRUE(st->step().value_or(false));
        EXPECT_EQ(st->text(0).has_value(), c.text);
        EXPECT_EQ(st->int64(0).has_value(), c.int64);
        EXPECT_EQ(st->real(0).has_value(), c.real);
        // has_value() asks whether the read succeeded, not whether there was a value: for NULL the
        // optional readers succeed and hold an empty optional inside.
        EXPECT_EQ(st->optional_text(0).has_value(), c.optional_text);
        EXPECT_EQ(st->optional_int64(0).has_value(), c.optional_int64);
        if (!c.text) {
            EXPECT_EQ(st->text(0).error().code, SQLITE_MISMATCH);
        }
    }
}

TEST_F(SqlTest, BindsEveryKindByPositionAndReadsItBack) {
    auto insert = db.prepare("INSERT INTO t (id, v) VALUES (?1, ?2)");
    ASSERT_TRUE(insert);
    // The explicit length of 3 keeps the NUL inside the string; built from the literal alone it
    // would end after "a".
    const std::string with_nul("a\0b", 3);
    ASSERT_TRUE(insert->bind(1, 1).bind(2, std::string_view("Çağrı ğüşıöç")).run());
    insert->reset();
    // 1 << 40 does not fit in 32 bits, so a bind or read that narrowed to int would show.
    ASSERT_TRUE(insert->bind(1, std::int64_t{2}).bind(2, std::int64_t{1} << 40).run());
    insert->reset();
    ASSERT_TRUE(insert->bind(1, 3).bind(2, 2.25).run());
    insert->reset();
    ASSERT_TRUE(insert->bind(1, 4).bind(2, std::optional<std::string>{}).run());
    insert->reset();
    ASSERT_TRUE(insert->bind(1, 5).bind(2, with_nul).run());
    // This reset must also clear the bindings, which sqlite3_reset alone does not do. Otherwise
    // row 6 would take over the "a\0b" bound for row 5.
    insert->reset();
    ASSERT_TRUE(insert->bind(1, 6).run());  // reset left ?2 NULL
    EXPECT_EQ(db.last_insert_rowid(), 6);

    auto select = db.prepare("SELECT v FROM t WHERE id = ?1");
    ASSERT_TRUE(select);
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset has
    // to come first.
    auto read = [&](int id) {
        select->reset();
        select->bind(1, id);
        EXPECT_TRUE(select->step().value_or(false));
    };
    read(1);
    EXPECT_EQ(select->text(0).value(), "Çağrı ğüşıöç");
    read(2);
    EXPECT_EQ(select->int64(0).value(), std::int64_t{1} << 40);
    read(3);
    EXPECT_EQ(select->real(0).value(), 2.25);
    read(4);
    // The outer value() says that the read succeeded; the std::nullopt inside is the stored NULL.
    EXPECT_EQ(select->optional_text(0).value(), std::nullopt);
    read(5);
    EXPECT_EQ(select->text(0).value(), with_nul);
    read(6);
    EXPECT_TRUE(select->is_null(0));
}

TEST_F(SqlTest, MisuseIsReportedNotIgnored) {
    // A failed bind (no such parameter) is reported by the next step.
    auto st = db.prepare("SELECT ?1");
    ASSERT_TRUE(st);
    // The statement has one parameter, so index 2 is out of range. bind returns the statement for
    // chaining, which is why its error has to wait for step.
    auto stepped = st->bind(2, 7).step();
    ASSERT_FALSE(stepped);
    EXPECT_EQ(stepped.error().code, SQLITE_RANGE);

    // A second statement in one text would be dropped silently by SQLite.
    EXPECT_FALSE(db.prepare("DELETE FROM t; DROP TABLE t"));
    // Blanks after the semicolon are no second statement and must be accepted.
    EXPECT_TRUE(db.prepare("SELECT 1;  \n"));
    // SQLite compiles blank text without an error but yields no statement, so prepare has to turn
    // that into a failure.
    EXPECT_FALSE(db.prepare("   "));

    // run() is for statements without rows.
    auto select = db.prepare("SELECT 1");
    ASSERT_TRUE(select);
    EXPECT_FALSE(select->run());

    // Reading past the row's columns fails.
    auto one = db.prepare("SELECT 1");
    ASSERT_TRUE(one && one->step().value_or(false));
    EXPECT_EQ(one->int64(1).error().code, SQLITE_RANGE);
    // The optional reader must not take a column that does not exist for a NULL.
    EXPECT_EQ(one->optional_int64(-1).error().code, SQLITE_RANGE);
}

TEST_F(SqlTest, OrFailReplacesTheEngineMessage) {
    Result<sql::Statement> st = sql::or_fail(db.prepare("SELECT nope FROM t"), "Kitap okunamadı.");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "Kitap okunamadı.");
    // A success passes through and the replacement sentence goes unused.
    EXPECT_TRUE(sql::or_fail(db.exec("SELECT 1;"), "x"));
}

TEST_F(SqlTest, TransactionRollsBackUnlessCommitted) {
    // The second round can only begin if the end of the first scope really closed its transaction.
    for (auto mode : {sql::Begin::immediate, sql::Begin::deferred}) {
        auto tx = sql::Transaction::begin(db, mode);
        ASSERT_TRUE(tx);
        EXPECT_TRUE(db.in_transaction());
        ASSERT_TRUE(db.exec("INSERT INTO t (v) VALUES ('dropped');"));
    }  // both leave the scope uncommitted
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(count_rows(), 0);

    {
        auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.exec("INSERT INTO t (v) VALUES ('kept');"));
        ASSERT_TRUE(tx->commit());
        EXPECT_FALSE(tx->commit());  // a transaction commits once
    }
    EXPECT_EQ(count_rows(), 1);

    // A failing statement inside does not end the transaction by itself; the scope does.
    {
        auto tx = sql::Transaction::begin(db, sql::Begin::deferred);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.exec("INSERT INTO t (v) VALUES ('dropped');"));
        // The table was empty after the rollbacks, so 'kept' received id 1 and this insert
        // collides with it.
        EXPECT_FALSE(db.exec("INSERT INTO t (id) VALUES (1);"));  // duplicate key
        EXPECT_FALSE(sql::Transaction::begin(db, sql::Begin::deferred));  // no nesting
    }
    // Still 1: neither the failed insert nor the refused inner begin let 'dropped' be kept.
    EXPECT_EQ(count_rows(), 1);
}

TEST_F(SqlTest, CommitThatMeetsALockStaysOpenAndIsRolledBack) {
    // A second handle in the middle of a read holds a shared lock, so our commit cannot finish.
    auto reader = open_with_database_key(db.file_name(), OpenMode::read_only, key);
    ASSERT_TRUE(reader) << reader.error();
    // BEGIN alone takes no lock; the SELECT takes the shared one, and the open transaction holds
    // it until COMMIT.
    ASSERT_TRUE(reader->exec("BEGIN; SELECT COUNT(*) FROM t;"));
    // Without a wait, the blocked commit returns SQLITE_BUSY at once.
    sqlite3_busy_timeout(db.raw(), 0);
    {
        // An immediate transaction reserves the right to write, which SQLite allows beside a
        // reader; only the commit needs the readers gone.
        auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.exec("INSERT INTO t (v) VALUES ('late');"));
        auto committed = tx->commit();
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error().code, SQLITE_BUSY);
        EXPECT_TRUE(db.in_transaction());
    }
    // Leaving the scope must roll back even after a failed commit, or the connection would keep
    // its lock.
    EXPECT_FALSE(db.in_transaction());
    ASSERT_TRUE(reader->exec("COMMIT;"));
    EXPECT_EQ(count_rows(), 0);
}

}  // namespace
}  // namespace sorvek
