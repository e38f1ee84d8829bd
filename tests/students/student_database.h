// A new encrypted library database per test, opened read-write as a changing command opens it.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "support/student_rows.h"
#include "support/test_database.h"

namespace sorvek::test {

class StudentDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(create_library_database(database, key));
        auto opened = open_database_read_write(database, keys);
        ASSERT_TRUE(opened) << opened.error();
        db = std::move(*opened);
    }

    // Another connection holding the write lock; ours gives up after a short wait instead of 5 s.
    sql::Database hold_write_lock() {
        auto other = open_database_read_write(database, keys);
        EXPECT_TRUE(other);
        EXPECT_TRUE(other->exec("BEGIN IMMEDIATE;"));
        sqlite3_busy_timeout(db.raw(), 50);
        return std::move(*other);
    }

    TempFolder folder;
    std::filesystem::path database = folder / "sorvek.db";
    std::string key = random_key();
    DatabaseKeys keys = compatibility_keys(key);
    sql::Database db;
};

}  // namespace sorvek::test
