// A real encrypted library database in a temporary folder, opened read-write, with helpers that
// store rows directly so each test sets up exactly the rows it needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "support/test_database.h"

namespace sorvek::test {

// One Kitaplar row; std::nullopt stores NULL.
struct BookRow {
    std::string id;
    std::string title = "Kitap";
    // The optional columns default to text, not NULL, so a test about NULL has to set std::nullopt
    // itself.
    std::optional<std::string> isbn = "";
    std::optional<std::string> author = "";
    std::optional<std::string> shelf = "";
    std::optional<std::string> status = "Rafta";
    std::optional<std::string> date = "2024-01-01";
};

// Gives each test its own database file and key, so rows from one test cannot affect another.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file must exist before it can be opened. A failed ASSERT in SetUp makes the test
        // body be skipped, so no test runs on an unopened db.
        ASSERT_TRUE(create_library_database(path, key));
        auto opened = open_database_read_write(path, compatibility_keys(key));
        ASSERT_TRUE(opened) << opened.error();
        db = std::move(*opened);
    }

    void exec(const std::string& script) {
        // ASSERT in a helper returns from the helper alone: the failure is recorded, but the
        // calling test goes on.
        auto done = db.exec(script);
        ASSERT_TRUE(done) << done.error().message;
    }

    void add(const BookRow& row) {
        auto st = db.prepare(
            "INSERT INTO Kitaplar (kitap_id, kitap_adi, isbn, yazar, raf_no, durum, kayit_tarihi) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        ASSERT_TRUE(st);
        st->bind(1, row.id).bind(2, row.title).bind(3, row.isbn).bind(4, row.author);
        st->bind(5, row.shelf).bind(6, row.status).bind(7, row.date);
        auto done = st->run();
        ASSERT_TRUE(done) << done.error().message;
    }

    // A loan of the copy by a student of its own, returned unless `open`.
    void add_loan(const std::string& book_id, bool open = false) {
        // The student has to be the last row inserted on this connection, because the loan below
        // finds it through last_insert_rowid(). Nothing may be inserted between the two.
        exec("INSERT INTO Ogrenciler (okul_no, ad, soyad) VALUES ('1', 'Ada', 'Kaya')");
        auto st = db.prepare(
            "INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi) "
            "VALUES (?1, last_insert_rowid(), '2024-02-01', '2024-02-15', ?2)");
        ASSERT_TRUE(st);
        // An open loan stores NULL as its return date; otherwise the copy came back on 2024-02-10,
        // five days before it was due.
        st->bind(1, book_id).bind(2, open ? std::optional<std::string>() : std::optional<std::string>("2024-02-10"));
        ASSERT_TRUE(st->run());
    }

    // Returns the first column of the first row as text, so a count is compared as "5". A missing
    // row and a NULL get marks of their own, which keeps them apart from empty text.
    std::string value(const std::string& query) {
        auto st = db.prepare(query);
        EXPECT_TRUE(st);
        if (!st || !st->step().value_or(false)) return "<no row>";
        if (st->is_null(0)) return "<null>";
        if (auto text = st->text(0)) return *text;
        return std::to_string(st->int64(0).value_or(-1));
    }

    // Collects the first column in the query's own order, so callers comparing lists need an ORDER
    // BY. A value without text shows as "<?>".
    std::vector<std::string> column(const std::string& query) {
        std::vector<std::string> out;
        auto st = db.prepare(query);
        EXPECT_TRUE(st);
        while (st && st->step().value_or(false)) out.push_back(st->text(0).value_or("<?>"));
        return out;
    }

    // The order of these members matters: path is built from folder, and destruction runs in
    // reverse, so db goes before the folder that holds its file.
    TempFolder folder;
    std::filesystem::path path = folder / "sorvek.db";
    std::string key = random_key();
    sql::Database db;
};

}  // namespace sorvek::test
