/*
 * Wraps SQLite connections, statements and transactions in owning objects that answer errors as
 * values. Database::prepare hands out a Statement, which is bound, stepped or run, read column by
 * column, and reset before another round. A failed bind is remembered and comes out at the next
 * step, so binds can be chained. A Transaction keeps a pointer to its Database, which must stay in
 * place and outlive it. The statement observer is process-wide state without a lock.
 */
#include "common/sql.h"

#include <sqlite3.h>

namespace sorvek::sql {

namespace {

StatementObserver g_observer = nullptr;
void* g_observer_context = nullptr;

const char* class_name(int storage_class) {
    switch (storage_class) {
        case SQLITE_INTEGER: return "INTEGER";
        case SQLITE_FLOAT: return "REAL";
        case SQLITE_TEXT: return "TEXT";
        case SQLITE_BLOB: return "BLOB";
        default: return "NULL";
    }
}

bool only_separators(std::string_view rest) {
    return rest.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

}  // namespace

// Doubling keeps a quote from ending the identifier early: a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

// ---- Database ----

Expected<Database> Database::open(const std::string& path, int flags) {
    // c_str() would end at the NUL, and SQLite would open a different, shorter path.
    if (path.find('\0') != std::string::npos) {
        return std::unexpected(Error{SQLITE_CANTOPEN, "path contains a NUL character"});
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. SQLite usually
        // gives a handle even when opening fails, and that handle must be closed too.
        Error error{rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    }
    return Database(db);
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void Database::close() {
    // close_v2 lets statements that are still alive finalise the connection when they go.
    if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

Error Database::last_error() const {
    return Error{sqlite3_errcode(db_), sqlite3_errmsg(db_)};
}

Done Database::exec(std::string_view script) {
    if (!db_) return std::unexpected(Error{SQLITE_MISUSE, "connection is closed"});
    // A string_view need not end in NUL, which sqlite3_exec requires.
    const std::string text(script);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return std::unexpected(last_error());
    }
    return {};
}

void set_statement_observer(StatementObserver observer, void* context) {
    g_observer = observer;
    g_observer_context = context;
}

Expected<Statement> Database::prepare(std::string_view sql) {
    if (!db_) return std::unexpected(Error{SQLITE_MISUSE, "connection is closed"});
    // exec() does not pass through here, so its scripts, BEGIN and COMMIT included, are not
    // observed.
    if (g_observer) g_observer(sql, g_observer_context);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
        return std::unexpected(last_error());
    }
    // Taking ownership before the checks means a refused statement is finalised on return.
    Statement statement(stmt);
    // SQLite answers OK with a null statement when the text is empty or holds only comments.
    if (!stmt) return std::unexpected(Error{SQLITE_MISUSE, "no statement in the SQL text"});
    // A second statement would be silently ignored by SQLite; refuse it instead.
    const auto used = static_cast<std::size_t>(tail - sql.data());
    // With "SELECT 1; SELECT 2" the tail begins after the first semicolon, and the second SELECT
    // gets the text refused. A trailing comment is refused as well.
    if (!only_separators(sql.substr(used))) {
        return std::unexpected(Error{SQLITE_MISUSE, "more than one statement in the SQL text"});
    }
    return statement;
}

bool Database::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

std::int64_t Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

std::int64_t Database::last_insert_rowid() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

std::string Database::file_name() const {
    const char* name = db_ ? sqlite3_db_filename(db_, "main") : nullptr;
    return name ? name : "";
}

// ---- Statement ----

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        bind_error_ = std::move(other.bind_error_);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Error Statement::connection_error() const {
    sqlite3* db = sqlite3_db_handle(stmt_);
    return Error{sqlite3_errcode(db), sqlite3_errmsg(db)};
}

Statement& Statement::note_bind(int rc) {
    // Only the first failure is kept, and its message is copied now, since later calls on the
    // connection overwrite it.
    if (rc != SQLITE_OK && !bind_error_) bind_error_ = connection_error();
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT: SQLite copies the text, so the caller's buffer may go at once.
    return note_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8));
}

Statement& Statement::bind(int index, std::int64_t value) {
    return note_bind(sqlite3_bind_int64(stmt_, index, value));
}

Statement& Statement::bind(int index, double value) {
    return note_bind(sqlite3_bind_double(stmt_, index, value));
}

Statement& Statement::bind(int index, std::nullptr_t) {
    return note_bind(sqlite3_bind_null(stmt_, index));
}

Expected<bool> Statement::step() {
    // Without this the statement would run without the value that failed to bind.
    if (bind_error_) return std::unexpected(*bind_error_);
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(connection_error());
}

Done Statement::run() {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    // Catches a query, such as a SELECT, passed to run(); the statement stays on that row until it
    // is reset or destroyed.
    if (*row) return std::unexpected(Error{SQLITE_MISUSE, "statement produced a row"});
    return {};
}

void Statement::reset() {
    // The return code is ignored because it repeats the last step's error. sqlite3_reset keeps the
    // bindings, so they are cleared separately, and the remembered bind error must go too or the
    // next step would fail again.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    bind_error_.reset();
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Done Statement::expect_class(int column, int storage_class, const char* wanted) const {
    // sqlite3_data_count is 0 when no row is ready, so reading before step() or after the last row
    // fails here too.
    if (column < 0 || column >= sqlite3_data_count(stmt_)) {
        return std::unexpected(Error{SQLITE_RANGE, "no column " + std::to_string(column) + " in the row"});
    }
    // Asks for the stored class before any read, because SQLite's column readers convert silently:
    // the text "12" would come out as the integer 12.
    const int actual = sqlite3_column_type(stmt_, column);
    if (actual == storage_class) return {};
    return std::unexpected(Error{SQLITE_MISMATCH, "column " + std::to_string(column) + " holds " +
                                                      class_name(actual) + ", not " + wanted});
}

Expected<std::string> Statement::text(int column) const {
    if (auto ok = expect_class(column, SQLITE_TEXT, "TEXT"); !ok) return std::unexpected(ok.error());
    // The text is fetched before its byte count, the order SQLite recommends; the count keeps NUL
    // characters inside the value.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return std::string(data ? data : "", static_cast<std::size_t>(size));
}

Expected<std::int64_t> Statement::int64(int column) const {
    if (auto ok = expect_class(column, SQLITE_INTEGER, "INTEGER"); !ok) return std::unexpected(ok.error());
    return sqlite3_column_int64(stmt_, column);
}

Expected<double> Statement::real(int column) const {
    auto ok = expect_class(column, SQLITE_FLOAT, "REAL");
    if (ok) return sqlite3_column_double(stmt_, column);
    // Only a class mismatch on an INTEGER is forgiven, so a stored 3 gives 3.0; a missing column
    // carries SQLITE_RANGE and falls through to the error.
    if (ok.error().code == SQLITE_MISMATCH && sqlite3_column_type(stmt_, column) == SQLITE_INTEGER) {
        return static_cast<double>(sqlite3_column_int64(stmt_, column));
    }
    return std::unexpected(ok.error());
}

Expected<std::optional<std::string>> Statement::optional_text(int column) const {
    // The range is checked first so that a missing column is not taken for NULL; text() then
    // reports it.
    if (column >= 0 && column < sqlite3_data_count(stmt_) && is_null(column)) return std::nullopt;
    return text(column);
}

Expected<std::optional<std::int64_t>> Statement::optional_int64(int column) const {
    if (column >= 0 && column < sqlite3_data_count(stmt_) && is_null(column)) return std::nullopt;
    return int64(column);
}

Expected<std::optional<double>> Statement::optional_real(int column) const {
    if (column >= 0 && column < sqlite3_data_count(stmt_) && is_null(column)) return std::nullopt;
    return real(column);
}

// ---- Transaction ----

Expected<Transaction> Transaction::begin(Database& db, Begin mode) {
    auto begun = db.exec(mode == Begin::immediate ? "BEGIN IMMEDIATE;" : "BEGIN DEFERRED;");
    // SQLite refuses BEGIN inside an open transaction. Returning no object then keeps the outer
    // transaction from being rolled back by this one's destructor.
    if (!begun) return std::unexpected(begun.error());
    return Transaction(db);
}

Done Transaction::commit() {
    if (!db_) return std::unexpected(Error{SQLITE_MISUSE, "transaction already ended"});
    // A busy database can fail COMMIT and leave the transaction open; db_ then stays set, so the
    // caller may commit again or let the destructor roll back.
    if (auto done = db_->exec("COMMIT;"); !done) {
        // SQLite may already have rolled back (a full disk, for one); then nothing is left open.
        if (!db_->in_transaction()) db_ = nullptr;
        return done;
    }
    db_ = nullptr;
    return {};
}

void Transaction::rollback() {
    // SQLite ends a transaction by itself after some errors; only an open one is rolled back.
    if (db_ && db_->in_transaction()) (void)db_->exec("ROLLBACK;");
    // Cleared even if ROLLBACK failed, so a second call, such as the destructor's, does nothing.
    db_ = nullptr;
}

}  // namespace sorvek::sql
