// The counting request: show the state, start (or resume) a count, record a scanned book, take a
// scan back, and close the count after the review. Every action runs in one transaction and
// answers the whole state; changes name the revision the page last saw, and a count that moved on
// refuses them. Counting never writes a book: no status, no loss mark.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

// The body of inventory_request. "state" only reads (a read-only connection serves); every other
// action needs a read-write connection. `now` gives the local wall-clock instant of a start or a
// finish.
Result<Json> inventory_request(sql::Database& db, const std::string& action, const Json& data,
                               const std::function<std::chrono::system_clock::time_point()>& now);

// The count's name as stored: the words joined by single spaces, or "Sayım adı en fazla 120
// karakter olabilir." (characters, not bytes). An empty result stays empty.
Result<std::string> normalize_inventory_name(const std::string& name);

// The default name of a count started at `instant`: "Demirbaş Sayımı - %d.%m.%Y %H:%M", local time.
std::string default_inventory_name(std::chrono::system_clock::time_point instant);

// RFC 3339 local time with its offset, whole seconds ("2025-01-14T09:30:05+03:00").
std::string inventory_timestamp(std::chrono::system_clock::time_point instant);

}  // namespace sorvek
