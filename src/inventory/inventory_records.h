// The records of a count as the page and the reports see them: a count, a book as the count sees
// it (an item), a scan; the displayed book status, the request's integer reader and the review
// fingerprint that binds a finish to exactly what the librarian reviewed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"

namespace sorvek {

inline constexpr std::size_t kInventoryPageSize = 50;
inline constexpr std::int64_t kInventoryIntegerLimit = 2'000'000'000;

// One count (a row of SorvekInventorySession).
struct InventorySession {
    std::string id;
    std::string name;
    std::string status;  // "OPEN" or "CLOSED"
    std::int64_t revision = 0;
    std::int64_t starting_count = 0;
    std::string started_at;
    std::optional<std::string> finished_at;  // none while open
};

// One book as a count sees it: live from the catalogue while the count is open, stored at the
// finish once it is closed.
struct InventoryItem {
    std::string book_key;  // identity key
    std::string book_id;   // inventory number
    std::string isbn;
    std::string title;
    std::string author;
    std::string shelf;
    std::string status;  // displayed form
    bool seen = false;
};

// One scan of a count; removed when the scanned book has left the catalogue since.
struct InventoryScanItem {
    InventoryItem item;
    std::int64_t scan_id = 0;
    bool removed = false;
};

// Keys id, name, status, revision, startingCount, startedAt, finishedAt.
Json to_json(const InventorySession& session);
// Keys bookKey, bookId, isbn, title, author, shelf, status, seen.
Json to_json(const InventoryItem& item);
// The item's eight keys, then scanId and removed.
Json to_json(const InventoryScanItem& scan);

// "Kayip" → "Kayıp"; the three spellings of a book on loan → "Ödünçte"; anything else unchanged.
std::string display_inventory_status(std::string_view stored);

// Readers of one row: seven session columns (id … finished_at); eight item columns (key, number,
// isbn, title, author, shelf, status, seen) with the status turned into its displayed form; a scan
// row is an item row followed by the scan's id and its removed flag. Malformed values fail with
// the general counting sentence.
Result<InventorySession> read_inventory_session_row(const sql::Statement& st);
Result<InventoryItem> read_inventory_item_row(const sql::Statement& st);
Result<InventoryScanItem> map_inventory_scan_row(const sql::Statement& st);

// The key's JSON integer from 0 to 2,000,000,000. An integer outside that range: "İşlem bilgileri
// geçersiz."; absent (or data not an object) or any other kind: 1 when a default is allowed, else
// "İşlem bilgileri geçersiz. Durumu yenileyin.".
Result<std::int64_t> read_request_integer(const Json& data, std::string_view key, bool default_allowed);

// The key's value when data is an object holding a text there.
std::optional<std::string> request_text(const Json& data, std::string_view key);

// SHA-256 (64 lower-case hexadecimal characters) of the compact JSON [id, revision, items].
std::string compute_review_fingerprint(const InventorySession& session, const std::vector<InventoryItem>& items);


}  // namespace sorvek
