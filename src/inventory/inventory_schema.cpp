#include "inventory/inventory_schema.h"

namespace sorvek {

namespace {

// Scans and results name a book by its identity key, not by its inventory number: the key follows
// a renumbered book, dies with a deleted one, and a new book under an old number gets a new key.
// The book table must therefore only ever be written with INSERT, UPDATE and DELETE: an
// INSERT OR REPLACE would delete without the delete trigger and give the book a new key.
constexpr std::string_view kSchemaScript =
    "CREATE TABLE IF NOT EXISTS SorvekInventoryIdentity("
    "book_id TEXT PRIMARY KEY,"
    "uid TEXT NOT NULL UNIQUE);\n"
    "CREATE TABLE IF NOT EXISTS SorvekInventorySession("
    "id TEXT PRIMARY KEY,"
    "name TEXT NOT NULL,"
    "status TEXT NOT NULL DEFAULT 'OPEN',"
    "revision INTEGER NOT NULL DEFAULT 0,"
    "starting_count INTEGER NOT NULL,"
    "started_at TEXT NOT NULL,"
    "finished_at TEXT);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS sorvek_inventory_one_open "
    "ON SorvekInventorySession(status) WHERE status='OPEN';\n"
    "CREATE TABLE IF NOT EXISTS SorvekInventoryScan("
    "id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "session_id TEXT NOT NULL REFERENCES SorvekInventorySession(id),"
    "book_key TEXT NOT NULL,"
    "barcode TEXT NOT NULL,"
    "isbn TEXT NOT NULL,"
    "title TEXT NOT NULL,"
    "author TEXT NOT NULL,"
    "shelf TEXT NOT NULL,"
    "status TEXT NOT NULL,"
    "UNIQUE(session_id,book_key));\n"
    "CREATE TABLE IF NOT EXISTS SorvekInventoryResult("
    "session_id TEXT NOT NULL REFERENCES SorvekInventorySession(id),"
    "book_key TEXT NOT NULL,"
    "barcode TEXT NOT NULL,"
    "isbn TEXT NOT NULL,"
    "title TEXT NOT NULL,"
    "author TEXT NOT NULL,"
    "shelf TEXT NOT NULL,"
    "status TEXT NOT NULL,"
    "seen INTEGER NOT NULL,"
    "PRIMARY KEY(session_id,book_key));\n"
    "CREATE TRIGGER IF NOT EXISTS sorvek_inventory_book_insert AFTER INSERT ON Kitaplar BEGIN "
    "INSERT OR REPLACE INTO SorvekInventoryIdentity(book_id,uid) VALUES(NEW.kitap_id,lower(hex(randomblob(16)))); "
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS sorvek_inventory_book_delete AFTER DELETE ON Kitaplar BEGIN "
    "DELETE FROM SorvekInventoryIdentity WHERE book_id=OLD.kitap_id; "
    "END;\n"
    "CREATE TRIGGER IF NOT EXISTS sorvek_inventory_book_rename AFTER UPDATE OF kitap_id ON Kitaplar BEGIN "
    "UPDATE SorvekInventoryIdentity SET book_id=NEW.kitap_id WHERE book_id=OLD.kitap_id; "
    "END;\n"
    "INSERT INTO SorvekInventoryIdentity(book_id,uid) "
    "SELECT kitap_id,lower(hex(randomblob(16))) FROM Kitaplar K "
    "WHERE NOT EXISTS(SELECT 1 FROM SorvekInventoryIdentity I WHERE I.book_id=K.kitap_id);";

}  // namespace

std::string_view inventory_schema_script() { return kSchemaScript; }

void use_counting_cache(sql::Database& db) { (void)db.exec("PRAGMA cache_size = -65536;"); }

Result<bool> inventory_tables_exist(sql::Database& db) {
    auto st = db.prepare(
        "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='SorvekInventorySession')");
    if (!st) return fail(kInventoryStoreFailed);
    auto row = st->step();
    if (!row || !*row) return fail(kInventoryStoreFailed);
    auto exists = st->int64(0);
    if (!exists) return fail(kInventoryStoreFailed);
    return *exists != 0;
}

}  // namespace sorvek
