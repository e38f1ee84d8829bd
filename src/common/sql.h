// A small layer over the SQLite C interface (SQLCipher build): an owned connection, prepared
// statements with positional parameters, typed column readers and one transaction helper.
//
// Every operation answers sql::Expected<T>, whose error is SQLite's own code and message. That
// message is for us, never for the user: a caller turns it into its Turkish sentence, either by
// hand or with or_fail(). The two result types do not convert into each other, so a raw SQLite
// message cannot slip through to the page by accident.
//
//   auto st = db.prepare("SELECT kitap_adi, raf_no FROM Kitaplar WHERE kitap_id = ?1");
//   if (!st) return fail("Kitap okunamadı.");
//   st->bind(1, book_id);                  // a failed bind is reported by the next step()
//   auto row = st->step();                 // true: a row is ready; false: no more rows
//   if (!row) return fail("Kitap okunamadı.");
//   if (!*row) return fail("Kitap bulunamadı.");
//   auto title = st->text(0);              // fails unless the value is stored as TEXT
//   auto shelf = st->optional_text(1);     // NULL gives std::nullopt
//   if (!title || !shelf) return fail("Kitap okunamadı.");
//
//   auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
//   if (!tx) return fail("Değişiklik başlatılamadı.");
//   auto insert = db.prepare("INSERT INTO ... VALUES (?1, ?2)");
//   ... bind, run(), reset() for the next row ...
//   if (!tx->commit()) return fail("Değişiklik kaydedilemedi.");
//   // leaving the scope without a successful commit rolls everything back
//
// SQL text is always a constant of our own; values from outside go in only as bound parameters.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sorvek::sql {

struct Error {
    int code = 0;         // SQLite's result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...)
    std::string message;  // SQLite's message, English; never shown to the user
};

template <class T>
using Expected = std::expected<T, Error>;
using Done = Expected<void>;

// Replaces SQLite's error by the caller's sentence.
template <class T>
Result<T> or_fail(Expected<T> outcome, std::string sentence) {
    if (!outcome) return fail(std::move(sentence));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*outcome);
    }
}

// Every SQL text prepared in this process is shown to the observer while one is set: tests use it
// to collect the statements a command runs and check their query plans. Not for production use;
// set and cleared on one thread while no command runs.
using StatementObserver = void (*)(std::string_view sql, void* context);
void set_statement_observer(StatementObserver observer, void* context);

// An identifier of our own tables as SQL text: in double quotes, each double quote inside doubled.
std::string quote_identifier(std::string_view name);

class Statement;

// One open connection; closed when the object goes (statements still alive are finalised with it).
class Database {
public:
    // Opens `path` (UTF-8) with SQLite's open flags; nothing stays open when it fails.
    static Expected<Database> open(const std::string& path, int flags);

    Database() = default;
    Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { close(); }

    // Runs statements without parameters (pragmas, fixed scripts); stops at the first failure.
    Done exec(std::string_view script);
    // Prepares exactly one statement; trailing text other than ";" and blanks is refused.
    Expected<Statement> prepare(std::string_view sql);

    bool in_transaction() const;  // false while the connection is in autocommit mode
    std::int64_t changes() const;  // rows changed by the last INSERT, UPDATE or DELETE
    std::int64_t last_insert_rowid() const;
    std::string file_name() const;  // the file of the main database as SQLite names it

    sqlite3* raw() const { return db_; }
    bool is_open() const { return db_ != nullptr; }
    void close();

private:
    explicit Database(sqlite3* db) : db_(db) {}
    Error last_error() const;

    sqlite3* db_ = nullptr;
};

// One prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
public:
    Statement(Statement&& other) noexcept
        : stmt_(std::exchange(other.stmt_, nullptr)), bind_error_(std::move(other.bind_error_)) {}
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::nullptr_t);
    // NULL when the optional is empty.
    template <class T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, nullptr);
    }

    // Next row: true when one is ready, false when the statement has finished.
    Expected<bool> step();
    // Runs a statement that must not produce rows (INSERT, UPDATE, DELETE, DDL) to its end.
    Done run();
    // Makes the statement ready to run again, with every parameter NULL.
    void reset();

    // Readers of the current row. Each fails when the value is stored in another class:
    // text() wants TEXT, int64() INTEGER, real() REAL or INTEGER (a whole number is a number too);
    // NULL fails too unless the optional_ form is used.
    bool is_null(int column) const;
    Expected<std::string> text(int column) const;
    Expected<std::int64_t> int64(int column) const;
    Expected<double> real(int column) const;
    Expected<std::optional<std::string>> optional_text(int column) const;
    Expected<std::optional<std::int64_t>> optional_int64(int column) const;
    Expected<std::optional<double>> optional_real(int column) const;

    int column_count() const;

private:
    friend class Database;
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    Statement& note_bind(int rc);
    Error connection_error() const;
    Done expect_class(int column, int storage_class, const char* wanted) const;

    sqlite3_stmt* stmt_ = nullptr;
    std::optional<Error> bind_error_;  // first failed bind, reported by step()
};

enum class Begin { deferred, immediate };

// A transaction that rolls back unless commit() succeeded. Deferred takes SQLite's locks on first
// use; immediate takes the write lock at once (waiting up to the connection's busy time).
class Transaction {
public:
    static Expected<Transaction> begin(Database& db, Begin mode);

    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() { rollback(); }

    // Commits; on failure the transaction is still open and is rolled back when the object goes.
    Done commit();
    void rollback();

private:
    explicit Transaction(Database& db) : db_(&db) {}
    Database* db_ = nullptr;  // null once committed or rolled back
};

}  // namespace sorvek::sql
