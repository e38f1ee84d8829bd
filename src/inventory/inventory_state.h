// The state of a count as the page sees it after every request: the recent counts, the chosen
// count with its totals, one page of its scans, one page of the books not found and, while the
// librarian reviews (or once the count is closed), the review fingerprint.
#pragma once

#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "common/sql.h"
#include "inventory/inventory_records.h"

namespace sorvek {

// The InventoryState object (keys in their order) for the data keys session, preview, scanPage
// and missingPage. Only reads; without counting tables it answers the five first keys.
Result<Json> build_inventory_state(sql::Database& db, const Json& data, const std::string& message);

// The count with that identifier, or "Sayım bu veritabanında bulunamadı.".
Result<InventorySession> load_inventory_session(sql::Database& db, const std::string& id);

// The count's items: the stored results of a closed count (by barcode), else every book that has
// an identity key, by inventory number, seen when the count holds a scan of its key.
Result<std::vector<InventoryItem>> load_inventory_items(sql::Database& db, const InventorySession& session);

// The items whose seen is not true, in order.
std::vector<InventoryItem> remove_seen_items(std::vector<InventoryItem> items);

}  // namespace sorvek
