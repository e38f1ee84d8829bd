// The counting tables beside the library schema: identity keys of the books, the counts, their
// scans and the frozen results of closed counts, with the triggers that keep the identity keys
// equal to the book table. Only the start of a count creates them; every other reader only asks
// whether they exist and, when they do not, behaves as if no count was ever started.
#pragma once

#include <string_view>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// Every counting failure whose cause is a database step answers this sentence.
inline constexpr const char* kInventoryStoreFailed =
    "Sayım kaydı okunamadı veya kaydedilemedi. Yeni işlemden önce durumu yenileyin.";

// The idempotent script of nine statements: the four tables, the index allowing one open count,
// the three triggers on Kitaplar and the back-fill of identity keys for books without one.
// Run inside the start's transaction, so all of it is committed or rolled back with the start.
std::string_view inventory_schema_script();

// Every answer compares the whole catalogue with the count's scans through three indexes; a page
// cache that holds them on this one connection keeps SQLCipher from decrypting the same pages again
// and again.
void use_counting_cache(sql::Database& db);

// Whether the count table exists; works on a read-only connection and creates nothing.
Result<bool> inventory_tables_exist(sql::Database& db);

}  // namespace sorvek
