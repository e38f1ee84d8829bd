// The indexes the desk, the dashboard and the searches need on a library with years of loans.
// They carry no data of their own: the schema contract and the data seal do not depend on them.
#pragma once

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// Creates every missing index in one transaction ("CREATE INDEX IF NOT EXISTS", SQL that SQLite
// 3.15 runs). The creation script's transaction calls it too, so new databases have them at once.
Status create_query_indexes(sql::Database& db);

// Makes the indexes a database made without them lacks, on a read-write connection outside a
// transaction. A failure (a full disk, a file another program holds) is left for the next open to
// retry: every statement still works without them.
void ensure_query_indexes(sql::Database& db);

}  // namespace sorvek
