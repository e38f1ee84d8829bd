/*
 * Carries out the counting request against the SQLite tables of sessions, scans and results. A
 * change goes through inventory_request, which opens one write transaction, runs start_count or
 * act_on_count in it, raises the session's revision and commits. The action hands back an
 * ActionOutcome, from which state_after builds the answer in a second, reading transaction.
 * Session, revision and status are checked in act_on_count, so scan_book, take_scan_back and
 * finish_count rely on being called through it.
 */
#include "inventory/inventory_actions.h"

#include <ctime>

#include "common/unicode_text.h"
#include "inventory/inventory_records.h"
#include "inventory/inventory_schema.h"
#include "inventory/inventory_state.h"

namespace sorvek {

namespace {

// Both limits count code points, so a Turkish letter of two bytes in UTF-8 counts once.
constexpr std::size_t kNameLimit = 120;
constexpr std::size_t kBarcodeLimit = 50;

constexpr const char* kStartFirst = "Önce sayım başlatın.";
constexpr const char* kBadBarcode = "unknown_barcode:Geçerli demirbaş barkodu okutun.";
constexpr const char* kUnknownBarcode = "unknown_barcode:Bu demirbaş barkodu bulunamadı. Sayıma eklenmedi.";

std::tm local_time(std::chrono::system_clock::time_point instant) {
    const auto whole = std::chrono::floor<std::chrono::seconds>(instant);
    const std::time_t t = std::chrono::system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// What an action leaves for the answer: the count and the data its state is built from.
struct ActionOutcome {
    std::string session_id;
    bool preview = false;
    bool session_only = false;  // the already-scanned case: the state of {session} alone
    std::string message;
};

Status run_statement(sql::Database& db, const char* query, const std::string& id) {
    auto st = db.prepare(query);
    if (!st) return fail(kInventoryStoreFailed);
    st->bind(1, id);
    return sql::or_fail(st->run(), kInventoryStoreFailed);
}

// act_on_count compares this number with the one in the request, so raising it makes requests
// based on the earlier state fail.
Status bump_session_revision(sql::Database& db, const std::string& id) {
    return run_statement(db, "UPDATE SorvekInventorySession SET revision=revision+1 WHERE id=?1", id);
}

// Sixteen random bytes written in hex give an id of 32 lowercase digits.
Result<std::string> draw_session_id(sql::Database& db) {
    auto st = db.prepare("SELECT lower(hex(randomblob(16)))");
    if (!st) return fail(kInventoryStoreFailed);
    auto row = st->step();
    if (!row || !*row) return fail(kInventoryStoreFailed);
    return sql::or_fail(st->text(0), kInventoryStoreFailed);
}

// Keeps three results apart: an error when the query fails, an empty optional when no count is
// open, and the id otherwise.
Result<std::optional<std::string>> open_session_id(sql::Database& db) {
    auto st = db.prepare("SELECT id FROM SorvekInventorySession WHERE status='OPEN'");
    if (!st) return fail(kInventoryStoreFailed);
    auto row = st->step();
    if (!row) return fail(kInventoryStoreFailed);
    if (!*row) return std::optional<std::string>();
    auto id = st->text(0);
    if (!id) return fail(kInventoryStoreFailed);
    return std::optional<std::string>(std::move(*id));
}

// Resumes the open count if there is one, and then ignores the name in the request; otherwise it
// inserts a new session. Both paths return the id of the session to show.
Result<ActionOutcome> start_count(sql::Database& db, const Json& data,
                         const std::function<std::chrono::system_clock::time_point()>& now) {
    // The script runs on each start and has to come first, because the next query already reads
    // the session table.
    if (!db.exec(inventory_schema_script())) return fail(kInventoryStoreFailed);
    auto open = open_session_id(db);
    if (!open) return fail(open.error());
    if (*open) return ActionOutcome{**open, false, false, "Açık sayımınız kaldığı yerden devam ediyor."};

    auto name = normalize_inventory_name(request_text(data, "name").value_or(""));
    if (!name) return fail(name.error());
    // The clock is read once, so the default name and started_at describe the same second.
    const auto instant = std::chrono::floor<std::chrono::seconds>(now());
    // A name that is missing or holds only whitespace has become empty by now and gets the
    // default.
    if (name->empty()) *name = default_inventory_name(instant);

    auto id = draw_session_id(db);
    if (!id) return fail(id.error());
    // The books are counted inside the INSERT, so starting_count is the size of the catalogue at
    // the moment the session is created.
    auto insert = db.prepare(
        "INSERT INTO SorvekInventorySession(id,name,starting_count,started_at) "
        "VALUES(?1,?2,(SELECT COUNT(*) FROM Kitaplar),?3)");
    if (!insert) return fail(kInventoryStoreFailed);
    insert->bind(1, *id).bind(2, *name).bind(3, inventory_timestamp(instant));
    if (!insert->run()) return fail(kInventoryStoreFailed);
    return ActionOutcome{*id, false, false, "Sayım başlatıldı. Okutmalar otomatik kaydedilir."};
}

// Looks the barcode up as a book id, then records the book once per session. The caller has
// already made sure that the session is open.
Result<ActionOutcome> scan_book(sql::Database& db, const InventorySession& session, const Json& data) {
    const std::string barcode(trim_unicode_whitespace(request_text(data, "barcode").value_or("")));
    // Checked after trimming: 50 characters pass, while 51 or none are refused before the database
    // is asked.
    if (barcode.empty() || count_code_points(barcode) > kBarcodeLimit) return fail(kBadBarcode);

    // The inner join needs a row in SorvekInventoryIdentity as well, so a book without one gets
    // the same answer as an unknown barcode. The columns are read by position in
    // read_inventory_item_row, so their order matters. A missing status reads as 'Rafta'.
    auto lookup = db.prepare(
        "SELECT I.uid,K.kitap_id,COALESCE(K.isbn,''),K.kitap_adi,COALESCE(K.yazar,''),COALESCE(K.raf_no,''),"
        "COALESCE(K.durum,'Rafta'),0 FROM Kitaplar K JOIN SorvekInventoryIdentity I ON K.kitap_id=I.book_id "
        "WHERE K.kitap_id=?1");
    if (!lookup) return fail(kInventoryStoreFailed);
    lookup->bind(1, barcode);
    auto found = lookup->step();
    if (!found) return fail(kInventoryStoreFailed);
    if (!*found) return fail(kUnknownBarcode);
    auto book = read_inventory_item_row(*lookup);
    if (!book) return fail(book.error());

    auto seen = db.prepare("SELECT EXISTS(SELECT 1 FROM SorvekInventoryScan WHERE session_id=?1 AND book_key=?2)");
    if (!seen) return fail(kInventoryStoreFailed);
    seen->bind(1, session.id).bind(2, book->book_key);
    auto seen_row = seen->step();
    if (!seen_row || !*seen_row) return fail(kInventoryStoreFailed);
    auto already = seen->int64(0);
    if (!already) return fail(kInventoryStoreFailed);
    // A repeated scan is a success that writes nothing. The third field, session_only, also keeps
    // the revision as it was, so other pages stay current.
    if (*already != 0) return ActionOutcome{session.id, false, true, barcode + " zaten sayılmış. Sayı artırılmadı."};

    // The book's details are copied into the scan row, which therefore keeps the values of the
    // moment of scanning when the book is edited later.
    auto insert = db.prepare(
        "INSERT INTO SorvekInventoryScan(session_id,book_key,barcode,isbn,title,author,shelf,status) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    if (!insert) return fail(kInventoryStoreFailed);
    insert->bind(1, session.id)
        .bind(2, book->book_key)
        .bind(3, book->book_id)
        .bind(4, book->isbn)
        .bind(5, book->title)
        .bind(6, book->author)
        .bind(7, book->shelf)
        .bind(8, book->status);
    if (!insert->run()) return fail(kInventoryStoreFailed);
    return ActionOutcome{session.id, false, false, barcode + " - " + book->title + " sayıma eklendi."};
}

// Serves both "remove", which deletes the scan named by scanId, and "undo", which does so only if
// that scan is still the newest of the session.
Result<ActionOutcome> take_scan_back(sql::Database& db, const InventorySession& session, const Json& data, bool latest_only) {
    auto scan_id = read_request_integer(data, "scanId", false);
    if (!scan_id) return fail(scan_id.error());

    auto last = db.prepare("SELECT MAX(id) FROM SorvekInventoryScan WHERE session_id=?1");
    if (!last) return fail(kInventoryStoreFailed);
    last->bind(1, session.id);
    auto row = last->step();
    if (!row || !*row) return fail(kInventoryStoreFailed);
    // MAX over no rows still yields one row, holding NULL, so an empty count shows up here as an
    // empty optional and not as a missing row.
    auto highest = last->optional_int64(0);
    if (!highest) return fail(kInventoryStoreFailed);
    // If the highest id is 42, an undo of 41 is refused, because a later scan came in after the
    // page was drawn; a remove of 41 goes on.
    if (latest_only && (!*highest || **highest != *scan_id)) return fail("Son okutulan kayıt değişti. Durumu yenileyin.");

    auto remove = db.prepare("DELETE FROM SorvekInventoryScan WHERE session_id=?1 AND id=?2");
    if (!remove) return fail(kInventoryStoreFailed);
    remove->bind(1, session.id).bind(2, *scan_id);
    if (!remove->run()) return fail(kInventoryStoreFailed);
    // No row changes when the id does not exist or belongs to another session. The error makes the
    // caller roll back, so the revision stays too.
    if (db.changes() != 1) return fail("Çıkarılacak okutma bulunamadı.");
    return ActionOutcome{session.id, false, false, "Okutma sayımdan çıkarıldı. Kitap kaydı değiştirilmedi."};
}

// Freezes the reviewed list into SorvekInventoryResult and closes the session. It runs inside the
// caller's transaction, so a failure halfway leaves neither partial results nor a closed count.
Result<ActionOutcome> finish_count(sql::Database& db, const InventorySession& session, const Json& data,
                          const std::function<std::chrono::system_clock::time_point()>& now) {
    // Only a JSON true counts as consent; the string "true", the number 1 and a missing field do
    // not.
    const bool confirmed = data.is_object() && data.contains("confirmed") && data["confirmed"].is_boolean() &&
                           data["confirmed"].get<bool>();
    if (!confirmed) return fail("Sonuçları kontrol edip sayımı tamamlama onayını verin.");

    auto items = load_inventory_items(db, session);
    if (!items) return fail(items.error());
    const auto reviewed = request_text(data, "reviewFingerprint");
    // The fingerprint is computed again from the items just loaded, and those same items are
    // stored below. If they no longer match what was reviewed, nothing is written.
    if (!reviewed || *reviewed != compute_review_fingerprint(session, *items))
        return fail("Envanter veya sonuç değişti. Sonucu yeniden görüntüleyip onaylayın.");

    auto insert = db.prepare(
        "INSERT INTO SorvekInventoryResult(session_id,book_key,barcode,isbn,title,author,shelf,status,seen) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9)");
    if (!insert) return fail(kInventoryStoreFailed);
    for (const auto& item : *items) {
        insert->bind(1, session.id)
            .bind(2, item.book_key)
            .bind(3, item.book_id)
            .bind(4, item.isbn)
            .bind(5, item.title)
            .bind(6, item.author)
            .bind(7, item.shelf)
            .bind(8, item.status)
            .bind(9, item.seen ? 1 : 0);
        if (!insert->run()) return fail(kInventoryStoreFailed);
        // SQLite does not accept new bindings on a statement that has run until it is reset.
        insert->reset();
    }

    // Once the status is no longer OPEN, open_session_id passes the session over and act_on_count
    // refuses further changes to it.
    auto close = db.prepare("UPDATE SorvekInventorySession SET status='CLOSED',finished_at=?2 WHERE id=?1");
    if (!close) return fail(kInventoryStoreFailed);
    close->bind(1, session.id).bind(2, inventory_timestamp(now()));
    if (!close->run()) return fail(kInventoryStoreFailed);
    // The true sets preview, which state_after passes on to build_inventory_state.
    return ActionOutcome{session.id, true, false, "Sayım tamamlandı ve sonuçları saklandı. Hiçbir kitap kayıp işaretlenmedi."};
}

// The common part of every action on a count, then the action itself.
Result<ActionOutcome> act_on_count(sql::Database& db, const std::string& action, const Json& data,
                          const std::function<std::chrono::system_clock::time_point()>& now) {
    // The tables come into being with the first start, so without them there is no count to act on
    // and the session query could not run.
    auto exists = inventory_tables_exist(db);
    if (!exists) return fail(exists.error());
    if (!*exists) return fail(kStartFirst);
    const auto id = request_text(data, "session");
    if (!id) return fail("Sayım seçin.");
    auto session = load_inventory_session(db, *id);
    if (!session) return fail(session.error());
    if (session->status != "OPEN") return fail("Tamamlanmış sayım değiştirilemez. Yeni sayım başlatabilirsiniz.");
    auto revision = read_request_integer(data, "revision", false);
    if (!revision) return fail(revision.error());
    // Two pages both hold revision 7. The first one's scan raises it to 8, so the second one's
    // request with 7 stops here. The write lock is already held, so the revision cannot move
    // between this test and the change.
    if (*revision != session->revision)
        return fail("Sayım başka bir işlemle değişti. Durumu yenileyin; işlem tekrarlanmadı.");

    if (action == "scan") return scan_book(db, *session, data);
    if (action == "remove") return take_scan_back(db, *session, data, false);
    if (action == "undo") return take_scan_back(db, *session, data, true);
    if (action == "finish") return finish_count(db, *session, data, now);
    // An unknown action gets this far only with a valid open session and a current revision;
    // otherwise one of the earlier errors answers it.
    return fail("Geçersiz sayım işlemi.");
}

// The state after a committed action, read in one snapshot.
Result<Json> state_after(sql::Database& db, const ActionOutcome& done) {
    Json data = Json::object();
    data["session"] = done.session_id;
    if (!done.session_only) data["preview"] = done.preview;
    // The action is already committed: an error from here on does not undo it, and the snapshot
    // may include what another connection has committed since.
    auto tx = sql::Transaction::begin(db, sql::Begin::deferred);
    if (!tx) return fail(kInventoryStoreFailed);
    auto state = build_inventory_state(db, data, done.message);
    if (!state) return state;
    if (!tx->commit()) return fail(kInventoryStoreFailed);
    return state;
}

}  // namespace

// Splitting and joining also trims the ends: "  Ocak   2025 " becomes "Ocak 2025". The limit
// applies to the joined text, so surplus spaces do not count towards it.
Result<std::string> normalize_inventory_name(const std::string& name) {
    std::string joined;
    for (auto word : split_unicode_whitespace(name)) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    if (count_code_points(joined) > kNameLimit) return fail("Sayım adı en fazla 120 karakter olabilir.");
    return joined;
}

std::string default_inventory_name(std::chrono::system_clock::time_point instant) {
    const std::tm local = local_time(instant);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return "Demirbaş Sayımı - " + std::string(text, n);
}

std::string inventory_timestamp(std::chrono::system_clock::time_point instant) {
    const std::tm local = local_time(instant);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is in seconds east of UTC: 10800 gives 180 minutes and "+03:00", -12600 gives 210
    // and "-03:30". The sign is taken off first, since otherwise both the quotient and the
    // remainder would come out negative.
    const long offset = local.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text, n) + zone;
}

Result<Json> inventory_request(sql::Database& db, const std::string& action, const Json& data,
                               const std::function<std::chrono::system_clock::time_point()>& now) {
    use_counting_cache(db);
    if (action == "state") {
        // A deferred transaction takes no write lock, yet the queries that build the state all see
        // the same snapshot.
        auto tx = sql::Transaction::begin(db, sql::Begin::deferred);
        if (!tx) return fail(kInventoryStoreFailed);
        auto state = build_inventory_state(db, data, "");
        if (!state) return state;
        if (!tx->commit()) return fail(kInventoryStoreFailed);
        return state;
    }

    ActionOutcome done;
    {
        // Takes the write lock before the first read, so what the action checks still holds when
        // it writes. A deferred transaction would have to upgrade its lock midway and could be
        // refused.
        auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
        if (!tx) return fail(kInventoryStoreFailed);
        auto outcome = action == "start" ? start_count(db, data, now) : act_on_count(db, action, data, now);
        if (!outcome) return fail(outcome.error());  // the transaction rolls back as it goes
        // A start is left out because it either creates a session or resumes one unchanged, and a
        // repeated scan because it wrote nothing.
        const bool changed = action != "start" && !outcome->session_only;
        // Shares the action's transaction, so a change and its new revision are committed together
        // or not at all.
        if (changed && !bump_session_revision(db, outcome->session_id)) return fail(kInventoryStoreFailed);
        if (!tx->commit()) return fail(kInventoryStoreFailed);
        done = std::move(*outcome);
    }
    // Called after the block so that the write transaction object is gone; SQLite does not nest
    // BEGIN.
    return state_after(db, done);
}

}  // namespace sorvek
