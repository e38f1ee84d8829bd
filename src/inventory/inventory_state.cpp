/*
 * Builds the page's whole view of the counts from the database: the list of counts, the chosen
 * count, its totals, one page of scans and, when wanted, one page of missing books with the review
 * fingerprint. The status decides the source: a closed count is read from its stored results, any
 * other from the catalogue joined with the identity keys and compared with the scans. The totals
 * and the item list must keep using the same source and join, or the missing count would no longer
 * match the missing list. Nothing here opens a transaction, so the parts agree as long as no write
 * comes between the reads.
 */
#include "inventory/inventory_state.h"

#include <algorithm>

#include "inventory/inventory_schema.h"

namespace sorvek {

namespace {

constexpr std::int64_t kListedSessions = 100;
constexpr std::int64_t kPageSize = static_cast<std::int64_t>(kInventoryPageSize);

constexpr const char* kSessionColumns =
    "SELECT id,name,status,revision,starting_count,started_at,finished_at FROM SorvekInventorySession ";

// Rounds up and gives at least one page, so an empty list still has a page 1: 0 rows give 1, 50
// rows give 99 / 50 = 1, 51 rows give 100 / 50 = 2.
std::int64_t page_count(std::int64_t rows) { return std::max<std::int64_t>(1, (rows + kPageSize - 1) / kPageSize); }

// With 3 pages, 0 becomes 1 and 9 becomes 3. std::clamp needs a lower bound not above the upper
// one, which holds because page_count never goes below 1.
std::int64_t clamp_page(std::int64_t asked, std::int64_t pages) { return std::clamp<std::int64_t>(asked, 1, pages); }

// Newest first, with the id deciding between equal start times so that the order is repeatable.
Result<std::vector<InventorySession>> recent_sessions(sql::Database& db) {
    auto st = db.prepare(std::string(kSessionColumns) + "ORDER BY started_at DESC,id DESC LIMIT ?1");
    if (!st) return fail(kInventoryStoreFailed);
    st->bind(1, kListedSessions);
    std::vector<InventorySession> sessions;
    for (;;) {
        auto row = st->step();
        if (!row) return fail(kInventoryStoreFailed);
        if (!*row) break;
        auto session = read_inventory_session_row(*st);
        if (!session) return fail(session.error());
        sessions.push_back(std::move(*session));
    }
    return sessions;
}

struct Totals {
    std::int64_t total = 0;
    std::int64_t seen = 0;
};

// For an open count the query starts from the catalogue, so a scan whose book has since been
// deleted adds to neither number: ten scans with one such book give seen = 9. SUM over no rows is
// NULL, which COALESCE turns into 0.
Result<Totals> count_totals(sql::Database& db, const InventorySession& session) {
    auto st = session.status == "CLOSED"
                  ? db.prepare("SELECT COUNT(*),COALESCE(SUM(seen),0) FROM SorvekInventoryResult WHERE session_id=?1")
                  : db.prepare("SELECT COUNT(*),COALESCE(SUM(EXISTS(SELECT 1 FROM SorvekInventoryScan S "
                               "WHERE S.session_id=?1 AND S.book_key=I.uid)),0) "
                               "FROM Kitaplar K JOIN SorvekInventoryIdentity I ON K.kitap_id=I.book_id");
    if (!st) return fail(kInventoryStoreFailed);
    st->bind(1, session.id);
    auto row = st->step();
    if (!row || !*row) return fail(kInventoryStoreFailed);
    auto total = st->int64(0);
    auto seen = st->int64(1);
    if (!total || !seen) return fail(kInventoryStoreFailed);
    return Totals{*total, *seen};
}

// A single integer answer of a query bound with the count; none for NULL.
Result<std::optional<std::int64_t>> session_integer(sql::Database& db, const char* query, const std::string& id) {
    auto st = db.prepare(query);
    if (!st) return fail(kInventoryStoreFailed);
    st->bind(1, id);
    auto row = st->step();
    if (!row || !*row) return fail(kInventoryStoreFailed);
    // An aggregate such as MAX still returns one row when nothing matches, holding NULL. A missing
    // row is thus a failure, while NULL is a proper answer.
    auto value = st->optional_int64(0);
    if (!value) return fail(kInventoryStoreFailed);
    return *value;
}

// The texts come from the scan row itself, so a book that has left the catalogue can still be
// shown; it counts as removed once its key is gone from the identity table. The page must already
// be clamped, since page 0 would give a negative offset.
Result<std::vector<InventoryScanItem>> scan_page(sql::Database& db, const std::string& id, std::int64_t page) {
    auto st = db.prepare(
        "SELECT book_key,barcode,isbn,title,author,shelf,status,0,id,"
        "NOT EXISTS(SELECT 1 FROM SorvekInventoryIdentity I WHERE I.uid=S.book_key) "
        "FROM SorvekInventoryScan S WHERE session_id=?1 ORDER BY id DESC LIMIT ?2 OFFSET ?3");
    if (!st) return fail(kInventoryStoreFailed);
    // Page 1 skips no rows, page 3 skips 100.
    st->bind(1, id).bind(2, kPageSize).bind(3, (page - 1) * kPageSize);
    std::vector<InventoryScanItem> scans;
    for (;;) {
        auto row = st->step();
        if (!row) return fail(kInventoryStoreFailed);
        if (!*row) break;
        auto scan = map_inventory_scan_row(*st);
        if (!scan) return fail(scan.error());
        scans.push_back(std::move(*scan));
    }
    return scans;
}

}  // namespace

Result<InventorySession> load_inventory_session(sql::Database& db, const std::string& id) {
    auto st = db.prepare(std::string(kSessionColumns) + "WHERE id=?1");
    if (!st) return fail(kInventoryStoreFailed);
    st->bind(1, id);
    auto row = st->step();
    if (!row) return fail(kInventoryStoreFailed);
    // A step that worked but found no row means an unknown id, which gets its own sentence apart
    // from the storage failure.
    if (!*row) return fail("Sayım bu veritabanında bulunamadı.");
    return read_inventory_session_row(*st);
}

// Both queries sort by number and then by key, which leaves no ties: unchanged data gives the same
// order, and with it the same pages and fingerprint. Their eight columns must stay in the order
// read_inventory_item_row expects. In the catalogue query a NULL status is read as "Rafta" and the
// other optional columns as empty texts.
Result<std::vector<InventoryItem>> load_inventory_items(sql::Database& db, const InventorySession& session) {
    auto st = session.status == "CLOSED"
                  ? db.prepare("SELECT book_key,barcode,isbn,title,author,shelf,status,seen FROM SorvekInventoryResult "
                               "WHERE session_id=?1 ORDER BY barcode,book_key")
                  : db.prepare("SELECT I.uid,K.kitap_id,COALESCE(K.isbn,''),K.kitap_adi,COALESCE(K.yazar,''),"
                               "COALESCE(K.raf_no,''),COALESCE(K.durum,'Rafta'),"
                               "EXISTS(SELECT 1 FROM SorvekInventoryScan S WHERE S.session_id=?1 AND S.book_key=I.uid) "
                               "FROM Kitaplar K JOIN SorvekInventoryIdentity I ON K.kitap_id=I.book_id "
                               "ORDER BY K.kitap_id,I.uid");
    if (!st) return fail(kInventoryStoreFailed);
    st->bind(1, session.id);
    std::vector<InventoryItem> items;
    for (;;) {
        auto row = st->step();
        if (!row) return fail(kInventoryStoreFailed);
        if (!*row) break;
        auto item = read_inventory_item_row(*st);
        if (!item) return fail(item.error());
        items.push_back(std::move(*item));
    }
    return items;
}

// Takes the list by value so that a caller can move it in; the remaining items keep their order,
// on which the paging relies.
std::vector<InventoryItem> remove_seen_items(std::vector<InventoryItem> items) {
    std::erase_if(items, [](const InventoryItem& item) { return item.seen; });
    return items;
}

Result<Json> build_inventory_state(sql::Database& db, const Json& data, const std::string& message) {
    Json state = Json::object();
    state["sessions"] = Json::array();
    state["session"] = nullptr;
    state["canWrite"] = true;
    state["pageSize"] = kInventoryPageSize;
    state["message"] = message;

    auto exists = inventory_tables_exist(db);
    if (!exists) return fail(exists.error());
    // No table means no count was started, which is a valid state: the page gets an empty list and
    // a null session, without the keys that describe a count.
    if (!*exists) return state;

    auto sessions = recent_sessions(db);
    if (!sessions) return fail(sessions.error());
    for (const auto& session : *sessions) state["sessions"].push_back(to_json(session));

    std::optional<InventorySession> chosen;
    // An empty text is treated like no request. An id that is given must exist, and it is loaded
    // by itself because the list above holds at most 100 counts.
    if (auto asked = request_text(data, "session"); asked && !asked->empty()) {
        auto loaded = load_inventory_session(db, *asked);
        if (!loaded) return fail(loaded.error());
        chosen = std::move(*loaded);
    } else {
        // The unique index on open counts allows a single match, so the first one found is the one
        // to show.
        auto open = std::find_if(sessions->begin(), sessions->end(),
                                 [](const InventorySession& s) { return s.status == "OPEN"; });
        if (open != sessions->end()) chosen = *open;
    }
    if (!chosen) return state;

    auto totals = count_totals(db, *chosen);
    if (!totals) return fail(totals.error());

    // Counts the scan rows, not the seen books: scans of removed books are listed too, so paging
    // by totals->seen could cut off the last rows.
    auto scan_total =
        session_integer(db, "SELECT COUNT(*) FROM SorvekInventoryScan WHERE session_id=?1", chosen->id);
    if (!scan_total) return fail(scan_total.error());
    const std::int64_t scan_pages = page_count(scan_total->value_or(0));
    // An absent page number means 1 and one past the end is clamped, but a negative one or one
    // over the integer limit fails the whole answer.
    auto asked_scan_page = read_request_integer(data, "scanPage", true);
    if (!asked_scan_page) return fail(asked_scan_page.error());
    const std::int64_t shown_scan_page = clamp_page(*asked_scan_page, scan_pages);
    auto scans = scan_page(db, chosen->id, shown_scan_page);
    if (!scans) return fail(scans.error());

    // The highest scan id of the whole count, whichever page is shown; it stays empty while there
    // are no scans.
    auto last_scan = session_integer(db, "SELECT MAX(id) FROM SorvekInventoryScan WHERE session_id=?1", chosen->id);
    if (!last_scan) return fail(last_scan.error());

    Json missing = Json::array();
    std::int64_t missing_page = 1;
    std::int64_t missing_pages = 1;
    Json fingerprint = nullptr;
    // Only a real JSON true counts. The key's presence is tested before the constant lookup, which
    // must not be used on an absent key, and its kind before get, which throws on a mismatch.
    const bool preview = data.is_object() && data.contains("preview") && data["preview"].is_boolean() &&
                         data["preview"].get<bool>();
    // Loading all items is costly for an open count, so it waits for a preview. Without one the
    // missing list is empty and the fingerprint null, while missingCount still gives the true
    // number.
    if (chosen->status == "CLOSED" || preview) {
        auto items = load_inventory_items(db, *chosen);
        if (!items) return fail(items.error());
        // Must come before the next step: the fingerprint covers seen and missing items alike, and
        // the list is moved away afterwards.
        fingerprint = compute_review_fingerprint(*chosen, *items);
        auto not_found = remove_seen_items(std::move(*items));
        missing_pages = page_count(static_cast<std::int64_t>(not_found.size()));
        auto asked_missing_page = read_request_integer(data, "missingPage", true);
        if (!asked_missing_page) return fail(asked_missing_page.error());
        missing_page = clamp_page(*asked_missing_page, missing_pages);
        // With 120 missing books, page 3 starts at 100 and ends at min(120, 150) = 120, giving 20
        // books. With none, both bounds are 0 and the loop does not run.
        const auto first = static_cast<std::size_t>((missing_page - 1) * kPageSize);
        const auto last = std::min(not_found.size(), first + kInventoryPageSize);
        for (auto i = first; i < last; ++i) missing.push_back(to_json(not_found[i]));
    }

    state["session"] = to_json(*chosen);
    state["totalCount"] = totals->total;
    state["scannedCount"] = totals->seen;
    // Cannot drop below zero for an open count, because its seen books are counted among the same
    // joined rows as the total.
    state["missingCount"] = totals->total - totals->seen;
    Json scan_list = Json::array();
    for (const auto& scan : *scans) scan_list.push_back(to_json(scan));
    state["scans"] = std::move(scan_list);
    state["scanPage"] = shown_scan_page;
    state["scanPages"] = scan_pages;
    state["lastScanId"] = *last_scan ? Json(**last_scan) : Json(nullptr);
    state["missing"] = std::move(missing);
    state["missingPage"] = missing_page;
    state["missingPages"] = missing_pages;
    state["reviewFingerprint"] = std::move(fingerprint);
    return state;
}

}  // namespace sorvek
