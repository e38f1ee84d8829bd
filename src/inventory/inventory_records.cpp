/*
 * Turns database rows into records, records into the page's JSON, and a list of items into a hash.
 * The row readers go by column position, so they depend on the column order of the SELECT that the
 * caller has just stepped. The item's JSON serves three purposes: it is sent by itself, extended
 * for a scan, and hashed for the fingerprint. A changed key or displayed status therefore also
 * changes the fingerprint of otherwise equal items. The request readers take single values from
 * the page's JSON.
 */
#include "inventory/inventory_records.h"

#include "common/sha256_hex.h"

#include <openssl/evp.h>

#include <array>

#include "common/unicode_text.h"
#include "inventory/inventory_schema.h"

namespace sorvek {

namespace {

// Database texts go to the page and into the fingerprint; a malformed one is a failed read, so
// that neither the answer nor the fingerprint is built over bytes the JSON writer cannot take.
sql::Expected<std::string> valid_text(const sql::Statement& st, int column) {
    auto value = st.text(column);
    if (value && !is_valid_utf8(*value)) return std::unexpected(sql::Error{0, "malformed UTF-8"});
    return value;
}

}  // namespace

Json to_json(const InventorySession& session) {
    Json out = Json::object();
    out["id"] = session.id;
    out["name"] = session.name;
    out["status"] = session.status;
    out["revision"] = session.revision;
    out["startingCount"] = session.starting_count;
    out["startedAt"] = session.started_at;
    // An open count keeps the key with null, so the object has the same seven keys in either
    // state.
    out["finishedAt"] = session.finished_at ? Json(*session.finished_at) : Json(nullptr);
    return out;
}

Json to_json(const InventoryItem& item) {
    Json out = Json::object();
    out["bookKey"] = item.book_key;
    out["bookId"] = item.book_id;
    out["isbn"] = item.isbn;
    out["title"] = item.title;
    out["author"] = item.author;
    out["shelf"] = item.shelf;
    out["status"] = item.status;
    out["seen"] = item.seen;
    return out;
}

Json to_json(const InventoryScanItem& scan) {
    Json out = to_json(scan.item);
    out["scanId"] = scan.scan_id;
    out["removed"] = scan.removed;
    return out;
}

// Applying this twice is harmless: neither "Kayıp" nor "Ödünçte" is among the matched spellings,
// so a text already in displayed form passes through as it is.
std::string display_inventory_status(std::string_view stored) {
    if (stored == "Kayip") return "Kayıp";
    if (stored == "OduncVerildi" || stored == "Odunc Verildi" || stored == "Ödünç Verildi") return "Ödünçte";
    return std::string(stored);
}

Result<InventorySession> read_inventory_session_row(const sql::Statement& st) {
    auto id = valid_text(st, 0);
    auto name = valid_text(st, 1);
    auto status = valid_text(st, 2);
    auto revision = st.int64(3);
    auto starting = st.int64(4);
    auto started = valid_text(st, 5);
    auto finished = st.optional_text(6);
    if (!id || !name || !status || !revision || !starting || !started || !finished) return fail(kInventoryStoreFailed);
    // This column does not go through valid_text, so its encoding is checked here. The outer value
    // tells whether the read worked, the inner one whether the column held a text; NULL is valid
    // and leaves finished_at empty.
    if (*finished && !is_valid_utf8(**finished)) return fail(kInventoryStoreFailed);
    return InventorySession{std::move(*id), std::move(*name), std::move(*status), *revision, *starting,
                            std::move(*started), std::move(*finished)};
}

Result<InventoryItem> read_inventory_item_row(const sql::Statement& st) {
    auto key = valid_text(st, 0);
    auto number = valid_text(st, 1);
    auto isbn = valid_text(st, 2);
    auto title = valid_text(st, 3);
    auto author = valid_text(st, 4);
    auto shelf = valid_text(st, 5);
    auto status = valid_text(st, 6);
    auto seen = st.int64(7);
    if (!key || !number || !isbn || !title || !author || !shelf || !status || !seen) return fail(kInventoryStoreFailed);
    return InventoryItem{std::move(*key),   std::move(*number), std::move(*isbn),
                         std::move(*title), std::move(*author), std::move(*shelf),
                         display_inventory_status(*status), *seen != 0};
}

Result<InventoryScanItem> map_inventory_scan_row(const sql::Statement& st) {
    auto item = read_inventory_item_row(st);
    if (!item) return fail(item.error());
    // A scan row still needs a value in column 7, because the item reader insists on eight
    // columns; scan_page selects a constant 0 there. Setting false here makes the result
    // independent of that placeholder.
    item->seen = false;
    auto id = st.int64(8);
    auto removed = st.int64(9);
    if (!id || !removed) return fail(kInventoryStoreFailed);
    return InventoryScanItem{std::move(*item), *id, *removed != 0};
}

Result<std::int64_t> read_request_integer(const Json& data, std::string_view key, bool default_allowed) {
    const Json* value = nullptr;
    if (data.is_object()) {
        auto found = data.find(key);
        if (found != data.end()) value = &*found;
    }
    // The unsigned kind is tested first because is_number_integer is also true for it. The limit
    // is compared before the cast to a signed type: 2000000000 passes, 2000000001 fails.
    if (value && value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(kInventoryIntegerLimit)) return fail("İşlem bilgileri geçersiz.");
        return static_cast<std::int64_t>(n);
    }
    // Negative integers end up here, so -1 is refused even when a default is allowed.
    if (value && value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        if (n < 0 || n > kInventoryIntegerLimit) return fail("İşlem bilgileri geçersiz.");
        return n;
    }
    // A number written as 3.0 is a float to the JSON library, so it lands here like a text, a null
    // or an absent key and does not count as 3.
    if (default_allowed) return 1;
    return fail("İşlem bilgileri geçersiz. Durumu yenileyin.");
}

std::optional<std::string> request_text(const Json& data, std::string_view key) {
    if (!data.is_object()) return std::nullopt;
    auto found = data.find(key);
    if (found == data.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}


// The order of the items is part of the hash, so callers must pass them in a repeatable order, as
// load_inventory_items does. Items already seen count as well, since their seen flag is in the
// JSON.
std::string compute_review_fingerprint(const InventorySession& session, const std::vector<InventoryItem>& items) {
    // The compact dump writes no white space, keys in their order, the short escapes, other
    // control characters as \u00xx in lower case and every other character as itself.
    Json listed = Json::array();
    // The JSON type has no reserve of its own, so the array inside it is reached by reference.
    listed.get_ref<Json::array_t&>().reserve(items.size());
    for (const auto& item : items) listed.push_back(to_json(item));
    // With the id and revision in front, the same books give another hash in another count or
    // after the revision has moved. The count's name and status are not hashed.
    Json rendering = Json::array({Json(session.id), Json(session.revision), std::move(listed)});
    return sha256_hex(rendering.dump());
}

}  // namespace sorvek
