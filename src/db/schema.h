// The library database's six tables: the script that builds a new database, and the schema
// contract, the tables and columns a file must have before the system writes to or describes it.
// Only absences break the contract; extra tables, columns, indexes and triggers are welcome.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

inline constexpr std::string_view kSchemaVersion = "1.6";

struct ContractTable {
    std::string_view name;
    std::span<const std::string_view> columns;  // in contract order
};

// The six tables with their 50 columns, in contract order.
std::span<const ContractTable> schema_contract();

// The required columns absent from `actual`, in contract order; names compare byte for byte.
std::vector<std::string_view> find_missing_contract_columns(std::span<const std::string_view> required,
                                                            const std::set<std::string, std::less<>>& actual);

// Success, or one sentence naming every missing table and column. Reads only.
Status check_schema_contract(sql::Database& db);

// The creation script: the six tables and the 22 default settings, inside a transaction that
// create_schema finishes after adding the query indexes.
extern const std::string_view kCreationScript;

// Runs the creation script on a new, empty database; a failing statement stops it inside its
// transaction ("Yeni Sorvek veritabanı şeması oluşturulamadı.").
Status create_schema(sql::Database& db);

}  // namespace sorvek
