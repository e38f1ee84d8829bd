// The counting request through the real dispatcher on a real encrypted database, with books made
// by the catalogue and desk commands so that the identity triggers meet the real write paths.
#include <gtest/gtest.h>

#include "common/sha256_hex.h"

#include <xlsxwriter.h>

#include <regex>

#include "inventory/inventory_library.h"
#include "inventory/inventory_records.h"

namespace sorvek {
namespace {

using test::InventoryLibrary;

constexpr const char* kStartFirst = "Önce sayım başlatın.";
constexpr const char* kStale = "Sayım başka bir işlemle değişti. Durumu yenileyin; işlem tekrarlanmadı.";
// Wrong type or missing value: a revision sent as 2.0, "1" or not at all gets this sentence. A
// whole number outside 0 to 2000000000 gets kOutOfRange instead. The two share their opening
// words, so the tests compare the full text to tell them apart.
constexpr const char* kRefresh = "İşlem bilgileri geçersiz. Durumu yenileyin.";
constexpr const char* kOutOfRange = "İşlem bilgileri geçersiz.";
// The prefix before the colon is part of the error text and is compared with it. This sentence
// answers a well-formed code that matches no book; kBadBarcode answers a code that is blank,
// absent, not a string or longer than 50 characters.
constexpr const char* kUnknownBarcode = "unknown_barcode:Bu demirbaş barkodu bulunamadı. Sayıma eklenmedi.";
constexpr const char* kBadBarcode = "unknown_barcode:Geçerli demirbaş barkodu okutun.";
constexpr const char* kChanged = "Envanter veya sonuç değişti. Sonucu yeniden görüntüleyip onaylayın.";
constexpr const char* kClosed = "Tamamlanmış sayım değiştirilemez. Yeni sayım başlatabilirsiniz.";

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Builds the request data for a change to the count shown in `current`, which must hold a session
// object. The entries of `extra` are written last and win over the session and revision, which is
// how the tests send a stale revision or a foreign session: extra {"revision": 0} on a state at
// revision 1 sends 0.
Json on(const Json& current, Json extra = Json::object()) {
    Json data = {{"session", current["session"]["id"]}, {"revision", current["session"]["revision"]}};
    for (auto& [key, value] : extra.items()) data[key] = value;
    return data;
}

// Returns the keys in the object's own order, so comparing with a vector checks the order as well
// as the set. The expected lists are not alphabetical, so this relies on Json keeping insertion
// order.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST_F(InventoryLibrary, BeforeAnyStartNothingIsCreated) {
    save_book("D-01", "Sefiller");
    // With no counting tables the session and preview fields are ignored and the short five-key
    // form comes back. Null data on the next call gives the same text.
    EXPECT_EQ(state(Json{{"session", "x"}, {"preview", true}}).dump(),
              R"({"sessions":[],"session":null,"canWrite":true,"pageSize":50,"message":""})");
    EXPECT_EQ(state(nullptr).dump(), R"({"sessions":[],"session":null,"canWrite":true,"pageSize":50,"message":""})");
    const auto before = backups();  // the book's save took the session's backup
    ASSERT_EQ(before, 1u);

    EXPECT_EQ(error("inventory_report", Json{{"session", "x"}}), "Sayım bulunamadı.");
    EXPECT_EQ(error("export_inventory_xlsx", Json{{"session", "x"}}), "Sayım bulunamadı.");
    // is_empty throws when the folder does not exist, so this checks both that Downloads is there
    // and that the refused export left no file in it.
    EXPECT_TRUE(std::filesystem::is_empty(downloads));
    // Before the first start these all get the same sentence, whether the action is known, unknown
    // or empty. Action names are case-sensitive, so "State" is not the read-only "state".
    for (const char* action : {"scan", "remove", "undo", "finish", "State", ""})
        EXPECT_EQ(refusal(action, Json{{"session", "x"}, {"revision", 0}}), kStartFirst) << action;

    // A refused start rolls back the tables it created.
    EXPECT_EQ(refusal("start", Json{{"name", repeat("ş", 121)}}), "Sayım adı en fazla 120 karakter olabilir.");
    EXPECT_FALSE(counting_tables_exist());
    // Still 1: neither the refusals nor the rolled-back start added a second backup to the one
    // taken by the book's save.
    EXPECT_EQ(backups(), before);
}

TEST_F(InventoryLibrary, TheFirstChangingRequestTakesTheSafetyBackup) {
    // A fresh selection: the state takes no backup, "State" (an unknown action) does.
    EXPECT_TRUE(state().is_object());
    EXPECT_EQ(backups(), 0u);
    // The refusal does not prevent the backup: the number goes from 0 to 1 although the request
    // fails and no counting table appears.
    EXPECT_EQ(refusal("State", Json::object()), kStartFirst);
    EXPECT_EQ(backups(), 1u);
    EXPECT_FALSE(counting_tables_exist());
}

TEST_F(InventoryLibrary, GuardsComeInTheirOrder) {
    EXPECT_EQ(call("inventory_request", R"({"action":"state"})").error(),
              "command inventory_request missing required key data");
    // Only the first 28 characters are compared, enough to name the faulty argument without fixing
    // the rest of the message.
    EXPECT_EQ(call("inventory_request", R"({"action":5,"data":null})").error().substr(0, 28),
              "invalid args `action` for co");
    // This state has neither a session nor a database, so the answer shows which guard comes
    // first: the login is asked for before the missing database is reported.
    AppState fresh;
    EXPECT_EQ(test::call(fresh, platform, "inventory_request", R"({"action":"state","data":null})").error(),
              "Bu işlem için yönetici girişi gereklidir.");
    EXPECT_EQ(test::call(fresh, platform, "inventory_report", R"({"session":"x"})").error(),
              "Bu işlem için yönetici girişi gereklidir.");
    {
        // The slot is passed to start_admin_session already locked. The braces end the lock before
        // the next call goes through the dispatcher with the same state.
        auto slot = fresh.admin_session.lock();
        start_admin_session(fresh, *slot);
    }
    // The data is empty too, yet the database is what is reported: the missing session and
    // revision are not reached.
    EXPECT_EQ(test::call(fresh, platform, "inventory_request", R"({"action":"scan","data":{}})").error(),
              "Sorvek veritabanı bulunamadı.");
}

TEST_F(InventoryLibrary, StartNamesAndResumes) {
    save_book("D-01", "Sefiller");
    const std::string longest = repeat("ş", 120);  // 240 bytes, 120 characters
    auto first = start(longest);
    EXPECT_EQ(first["message"], "Sayım başlatıldı. Okutmalar otomatik kaydedilir.");
    EXPECT_EQ(first["session"]["name"], longest);
    EXPECT_EQ(first["session"]["status"], "OPEN");
    EXPECT_EQ(first["session"]["revision"], 0);
    EXPECT_EQ(first["session"]["startingCount"], 1);
    EXPECT_TRUE(first["session"]["finishedAt"].is_null());
    EXPECT_EQ(first["session"]["id"].get<std::string>().size(), 32u);
    // A selected count gives sixteen keys, the five of the short form first and in the same order.
    // The comparison fails on a reordered key as well as on a missing one.
    EXPECT_EQ(keys_of(first), (std::vector<std::string>{
                                  "sessions", "session", "canWrite", "pageSize", "message", "totalCount",
                                  "scannedCount", "missingCount", "scans", "scanPage", "scanPages", "lastScanId",
                                  "missing", "missingPage", "missingPages", "reviewFingerprint"}));
    EXPECT_EQ(keys_of(first["session"]), (std::vector<std::string>{"id", "name", "status", "revision",
                                                                    "startingCount", "startedAt", "finishedAt"}));
    // A count without scans and without preview.
    EXPECT_TRUE(first["scans"].empty());
    // Page numbers start at 1 and an empty list still has one page, so a count without scans
    // answers 1 rather than 0.
    EXPECT_EQ(first["scanPages"], 1);
    EXPECT_TRUE(first["lastScanId"].is_null());
    // For an open count the list of missing books is filled only on a preview. The number of
    // missing books is worked out regardless, so an empty list here goes with a missingCount of 1.
    EXPECT_TRUE(first["missing"].empty());
    EXPECT_EQ(first["missingCount"], 1);
    EXPECT_TRUE(first["reviewFingerprint"].is_null());

    auto scanned = scan(first, "D-01");
    // Starting while a count is open ignores the new name and answers the open count. The whole
    // session object must match the one after the scan, so resuming does not move the revision
    // either.
    auto again = start("Başka ad");
    EXPECT_EQ(again["message"], "Açık sayımınız kaldığı yerden devam ediyor.");
    EXPECT_EQ(again["session"], scanned["session"]);
    EXPECT_EQ(again["scannedCount"], 1);

    // Closed, the next start with a blank name takes the start's local time as its name.
    auto review = state(Json{{"preview", true}});
    // A finish needs the boolean confirmation and the fingerprint of a preview. That is why the
    // state is read with `preview` first; without it the fingerprint is null.
    ok_request("finish", on(review, {{"confirmed", true}, {"reviewFingerprint", review["reviewFingerprint"]}}));
    auto blank = start(" \t ");
    // The literal time holds because the fixture's platform answers a fixed clock. The pattern for
    // startedAt leaves the offset open, so the test does not depend on the machine's time zone.
    EXPECT_EQ(blank["session"]["name"], "Demirbaş Sayımı - 07.03.2025 10:00");
    EXPECT_TRUE(std::regex_match(blank["session"]["startedAt"].get<std::string>(),
                                 std::regex(R"(2025-03-07T10:00:00[+-]\d\d:\d\d)")))
        << blank["session"]["startedAt"];
    EXPECT_EQ(blank["sessions"].size(), 2u);

    auto review2 = state(Json{{"preview", true}});
    ok_request("finish", on(review2, {{"confirmed", true}, {"reviewFingerprint", review2["reviewFingerprint"]}}));
    // Outer white space is dropped and each inner run, line breaks included, becomes one space.
    EXPECT_EQ(start("  Yıl   sonu \n sayımı  ")["session"]["name"], "Yıl sonu sayımı");
}

TEST_F(InventoryLibrary, ScansAreCheckedBeforeAnythingIsWritten) {
    save_book("D-01", "Sefiller", "9789754589023");
    // Fifty characters is the longest code accepted for lookup. This one is merely unknown, while
    // the same text with one more letter is refused as malformed.
    const std::string unknown50 = repeat("Z", 50);
    auto opened = start("Sayım");
    // The spaces around the code are trimmed before the lookup, as the message with the bare
    // number shows.
    auto counted = scan(opened, " D-01 ");
    EXPECT_EQ(counted["message"], "D-01 - Sefiller sayıma eklendi.");
    EXPECT_EQ(counted["session"]["revision"], 1);
    EXPECT_EQ(counted["scannedCount"], 1);
    ASSERT_EQ(counted["scans"].size(), 1u);
    EXPECT_EQ(counted["scans"][0]["bookId"], "D-01");
    EXPECT_EQ(counted["scans"][0]["isbn"], "9789754589023");
    EXPECT_EQ(counted["scans"][0]["seen"], false);
    EXPECT_EQ(counted["scans"][0]["removed"], false);
    EXPECT_EQ(counted["lastScanId"], counted["scans"][0]["scanId"]);

    // Repeating a scan succeeds but writes nothing: the revision stays 1. `counted` therefore
    // remains a current state for the refusals below.
    auto twice = scan(counted, "D-01");
    EXPECT_EQ(twice["message"], "D-01 zaten sayılmış. Sayı artırılmadı.");
    EXPECT_EQ(twice["session"]["revision"], 1);

    // The rows also fix the order of the checks. Session rows carry no barcode and still get the
    // session sentence, so the session is checked first. The row with revision 0 names a book
    // already counted and is still stale, so the revision comes before the duplicate check. A book
    // number must match in case, and an ISBN is not accepted in its place. An absent or non-string
    // session asks for a choice; a string that matches no count is reported as not found.
    const std::pair<Json, std::string> refused[] = {
        {on(counted, {{"barcode", "d-01"}}), kUnknownBarcode},
        {on(counted, {{"barcode", "9789754589023"}}), kUnknownBarcode},
        {on(counted, {{"barcode", unknown50}}), kUnknownBarcode},
        {on(counted, {{"barcode", "   "}}), kBadBarcode},
        {on(counted), kBadBarcode},
        {on(counted, {{"barcode", 5}}), kBadBarcode},
        {on(counted, {{"barcode", unknown50 + "Z"}}), kBadBarcode},
        {on(counted, {{"barcode", "D-01"}, {"revision", 0}}), kStale},
        {on(counted, {{"barcode", "D-01"}, {"revision", 2.0}}), kRefresh},
        {on(counted, {{"barcode", "D-01"}, {"revision", "1"}}), kRefresh},
        {Json{{"session", counted["session"]["id"]}, {"barcode", "D-01"}}, kRefresh},
        {on(counted, {{"barcode", "D-01"}, {"revision", -1}}), kOutOfRange},
        {on(counted, {{"barcode", "D-01"}, {"revision", 2000000001}}), kOutOfRange},
        {on(counted, {{"session", ""}}), "Sayım bu veritabanında bulunamadı."},
        {on(counted, {{"session", "yok"}}), "Sayım bu veritabanında bulunamadı."},
        {Json{{"revision", 1}, {"barcode", "D-01"}}, "Sayım seçin."},
        {on(counted, {{"session", 7}}), "Sayım seçin."},
        {Json::array({1}), "Sayım seçin."},
    };
    for (const auto& [data, sentence] : refused) EXPECT_EQ(refusal("scan", data), sentence) << data.dump();
    // An unknown action needs a valid count and revision before it is refused as unknown.
    EXPECT_EQ(refusal("State", on(counted, {{"revision", 0}})), kStale);
    EXPECT_EQ(refusal("State", on(counted)), "Geçersiz sayım işlemi.");

    auto after = state();
    EXPECT_EQ(after["session"]["revision"], 1);
    EXPECT_EQ(after["scans"].size(), 1u);
    // Counts the stored rows directly, so a refused scan that left a row behind would show even if
    // the state did not list it.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM SorvekInventoryScan"), 1);
}

TEST_F(InventoryLibrary, UndoTakesOnlyTheLatestScanAndRemoveAny) {
    for (const char* id : {"D-01", "D-02", "D-03"}) save_book(id, std::string("Kitap ") + id);
    auto current = start("Sayım");
    for (const char* id : {"D-01", "D-02", "D-03"}) current = scan(current, id);
    // Scans are listed newest first: index 0 is D-03 and index 2 is D-01.
    const auto newest = current["scans"][0]["scanId"].get<std::int64_t>();
    const auto oldest = current["scans"][2]["scanId"].get<std::int64_t>();
    EXPECT_EQ(current["session"]["revision"], 3);

    EXPECT_EQ(refusal("undo", on(current, {{"scanId", oldest}})), "Son okutulan kayıt değişti. Durumu yenileyin.");
    EXPECT_EQ(refusal("undo", on(current, {{"scanId", "1"}})), kRefresh);
    EXPECT_EQ(refusal("remove", on(current, {{"scanId", -5}})), kOutOfRange);
    // Removing accepts a scan at any position. It moves the revision forward from 3 to 4 although
    // the count shrinks, so a client holding the older state is refused.
    current = ok_request("remove", on(current, {{"scanId", oldest}}));
    EXPECT_EQ(current["message"], "Okutma sayımdan çıkarıldı. Kitap kaydı değiştirilmedi.");
    EXPECT_EQ(current["session"]["revision"], 4);
    current = ok_request("undo", on(current, {{"scanId", newest}}));
    // Three scans less D-01 by remove and D-03 by undo leave D-02 alone.
    EXPECT_EQ(current["scannedCount"], 1);
    // The id is gone, and the two actions say so differently: undo compares it with the latest
    // scan, now D-02, while remove looks for the scan itself.
    EXPECT_EQ(refusal("undo", on(current, {{"scanId", newest}})), "Son okutulan kayıt değişti. Durumu yenileyin.");
    EXPECT_EQ(refusal("remove", on(current, {{"scanId", newest}})), "Çıkarılacak okutma bulunamadı.");

    // A book scanned again gets a new scan id: ids are never reused.
    current = scan(current, "D-03");
    EXPECT_GT(current["scans"][0]["scanId"].get<std::int64_t>(), newest);
    // Each undo takes its id from the state just returned. The first takes back the new D-03 scan,
    // the second D-02, after which lastScanId is null and even a once valid id is refused.
    current = ok_request("undo", on(current, {{"scanId", current["lastScanId"]}}));
    current = ok_request("undo", on(current, {{"scanId", current["lastScanId"]}}));
    EXPECT_TRUE(current["lastScanId"].is_null());
    EXPECT_EQ(refusal("undo", on(current, {{"scanId", newest}})), "Son okutulan kayıt değişti. Durumu yenileyin.");
    // Scanning and taking scans back touch only the counting tables; all three books keep their
    // status.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM Kitaplar WHERE durum = 'Rafta'"), 3);
}

TEST_F(InventoryLibrary, ScanPagesAndBooksLeavingTheCatalogue) {
    // A serial row has twelve fields, of which only the third, the title, is filled. The books get
    // their numbers in order, SOR0001 to SOR0120, and the scan loop below builds the same numbers.
    Json inputs = Json::array();
    for (int i = 0; i < 120; ++i)
        inputs.push_back(Json::array({"", "", "Kitap " + std::to_string(i + 1), "", "", "", "", "", "", "", "", ""}));
    okj("save_serial_books", Json{{"inputs", inputs}});
    auto current = start("Sayım");
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 120; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "SOR%04d", i);
        current = scan(current, code);
        // ids[i - 1] is the scan of book number i, in rising order; the page checks below read it
        // from the back.
        ids.push_back(current["lastScanId"].get<std::int64_t>());
    }
    // 120 scans at 50 a page make pages of 50, 50 and 20.
    EXPECT_EQ(current["scanPages"], 3);
    EXPECT_EQ(current["scans"].size(), 50u);
    EXPECT_EQ(current["scans"][0]["scanId"], ids.back());

    // A page beyond the end is brought back to the last one, here 3. It holds the twenty oldest
    // scans, from ids[19] down to ids[0].
    auto last_page = state(Json{{"scanPage", 7}});
    EXPECT_EQ(last_page["scanPage"], 3);
    ASSERT_EQ(last_page["scans"].size(), 20u);
    EXPECT_EQ(last_page["scans"][0]["scanId"], ids[19]);
    EXPECT_EQ(last_page["scans"][19]["scanId"], ids[0]);
    // Page 0 is raised to 1, and a page that is not an integer falls back to 1. A negative page is
    // refused instead of being adjusted.
    EXPECT_EQ(state(Json{{"scanPage", 0}})["scanPage"], 1);
    EXPECT_EQ(state(Json{{"scanPage", "2"}})["scanPage"], 1);
    EXPECT_EQ(request("state", Json{{"scanPage", -1}}).error(), kOutOfRange);

    // A scanned book deleted from the catalogue leaves both totals and stays among the scans.
    okj("delete_inventory_book", Json{{"bookId", "SOR0120"}});
    auto deleted = state();
    EXPECT_EQ(deleted["totalCount"], 119);
    EXPECT_EQ(deleted["scannedCount"], 119);
    EXPECT_EQ(deleted["scans"][0]["bookId"], "SOR0120");
    EXPECT_EQ(deleted["scans"][0]["removed"], true);
    EXPECT_EQ(deleted["scans"][1]["removed"], false);
    EXPECT_EQ(deleted["scanPages"], 3);

    // A new book under the same number is another book: not seen.
    save_book("SOR0120", "Yeni kitap");
    auto renewed = state();
    EXPECT_EQ(renewed["totalCount"], 120);
    EXPECT_EQ(renewed["scannedCount"], 119);
    EXPECT_EQ(renewed["missingCount"], 1);
    EXPECT_EQ(renewed["scans"][0]["removed"], true);
    // Accepted as a new scan, not answered as already counted: the earlier scan of this number
    // belongs to the identity of the deleted book.
    auto scanned_again = scan(renewed, "SOR0120");
    EXPECT_EQ(scanned_again["message"], "SOR0120 - Yeni kitap sayıma eklendi.");
}

TEST_F(InventoryLibrary, TheReviewFingerprintBindsTheFinish) {
    save_book("D-01", "Sefiller", "975", "Victor Hugo", "A-1");
    save_book("D-02", "Çalıkuşu", "", "Reşat Nuri", "");
    auto current = start("Sayım");
    auto preview = state(Json{{"preview", true}});
    EXPECT_EQ(state(Json{{"preview", true}})["reviewFingerprint"], preview["reviewFingerprint"]);
    ASSERT_EQ(preview["missing"].size(), 2u);  // nothing scanned: every item is missing
    // Rebuilds the fingerprint from the answer: the hash covers the session id, the revision and
    // the items, in this order and in compact form. The missing list can stand for all items only
    // because nothing is scanned and both books fit on one page.
    const Json rendering = Json::array({preview["session"]["id"], preview["session"]["revision"], preview["missing"]});
    EXPECT_EQ(preview["reviewFingerprint"], sha256_hex(rendering.dump()));
    EXPECT_EQ(preview["missing"][0]["bookId"], "D-01");
    EXPECT_EQ(preview["missing"][0]["shelf"], "A-1");
    EXPECT_EQ(preview["missing"][1]["isbn"], "");

    // `confirmed` is a Json value so that wrong types can be sent too. The string "true" is
    // refused like an absent confirmation; only the boolean passes.
    const auto finish_with = [&](const Json& reviewed, Json confirmed) {
        return on(reviewed, {{"confirmed", confirmed}, {"reviewFingerprint", reviewed["reviewFingerprint"]}});
    };
    EXPECT_EQ(refusal("finish", finish_with(preview, "true")), "Sonuçları kontrol edip sayımı tamamlama onayını verin.");
    EXPECT_EQ(refusal("finish", on(preview, {{"reviewFingerprint", preview["reviewFingerprint"]}})),
              "Sonuçları kontrol edip sayımı tamamlama onayını verin.");
    // With the confirmation given but no fingerprint, the refusal is the one for a changed result.
    EXPECT_EQ(refusal("finish", on(preview, {{"confirmed", true}})), kChanged);

    // Each catalogue change after the review refuses the finish, the revision unchanged.
    const std::function<void()> changes[] = {
        [&] { save_book("D-03", "Yeni"); },
        [&] { retitle_book("D-02", "Çalıkuşu (2. baskı)"); },
        [&] { ok("checkout_book", R"({"studentId":1,"bookId":"D-01"})"); },
        [&] { ok("mark_book_lost", R"({"bookId":"D-02"})"); },
        [&] { ok("delete_inventory_book", R"({"bookId":"D-03"})"); },
    };
    auto reviewed = preview;
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        // `reviewed` dates from just before this one change, because the loop takes a fresh
        // preview each time. Each change is thus shown to block the finish by itself.
        EXPECT_EQ(refusal("finish", finish_with(reviewed, true)), kChanged) << i;
        reviewed = state(Json{{"preview", true}});
        EXPECT_NE(reviewed["reviewFingerprint"], preview["reviewFingerprint"]);
        EXPECT_EQ(reviewed["session"]["revision"], 0);
    }
    EXPECT_EQ(reviewed["missing"][0]["status"], "Ödünçte");
    EXPECT_EQ(reviewed["missing"][1]["status"], "Kayıp");

    // A scan moves the revision, and with it the fingerprint.
    auto scanned = scan(reviewed, "D-02");
    // The review holds revision 0 while the scan made it 1, so the stale revision is reported
    // before the fingerprint is compared. The next request sends the current revision with the old
    // fingerprint and reaches that second check.
    EXPECT_EQ(refusal("finish", finish_with(reviewed, true)), kStale);
    auto stale_fingerprint = on(scanned, {{"confirmed", true}, {"reviewFingerprint", reviewed["reviewFingerprint"]}});
    EXPECT_EQ(refusal("finish", stale_fingerprint), kChanged);
    // None of the refused finishes left result rows behind.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM SorvekInventoryResult"), 0);
}

TEST_F(InventoryLibrary, FinishFreezesTheResultsAndWritesNoBook) {
    save_book("D-01", "Sefiller");
    save_book("D-02", "Çalıkuşu");
    save_book("D-03", "Aylak Adam");
    ok("checkout_book", R"({"studentId":1,"bookId":"D-03"})");
    auto current = scan(start("Yıl sonu"), "D-01");
    auto review = state(Json{{"preview", true}});
    auto finished =
        ok_request("finish", on(review, {{"confirmed", true}, {"reviewFingerprint", review["reviewFingerprint"]}}));
    EXPECT_EQ(finished["message"], "Sayım tamamlandı ve sonuçları saklandı. Hiçbir kitap kayıp işaretlenmedi.");
    EXPECT_EQ(finished["session"]["status"], "CLOSED");
    // The scan made revision 1 and the finish adds one more.
    EXPECT_EQ(finished["session"]["revision"], 2);
    EXPECT_TRUE(std::regex_match(finished["session"]["finishedAt"].get<std::string>(),
                                 std::regex(R"(2025-03-07T10:00:00[+-]\d\d:\d\d)")));
    EXPECT_EQ(finished["totalCount"], 3);
    EXPECT_EQ(finished["scannedCount"], 1);
    ASSERT_EQ(finished["missing"].size(), 2u);
    EXPECT_EQ(finished["missing"][1]["status"], "Ödünçte");
    // The results hold a row for each of the three books, the scanned one included, not just for
    // the two missing.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM SorvekInventoryResult"), 3);
    // The finish leaves the stored status alone: D-01 and D-02 are still on the shelf and D-03 on
    // loan. The table holds the stored spelling, while the state shows the display form.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM Kitaplar WHERE durum = 'Rafta'"), 2);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM Kitaplar WHERE durum = 'OduncVerildi'"), 1);

    // Later catalogue changes leave the closed count as it was.
    const auto report = okj("inventory_report", Json{{"session", finished["session"]["id"]}});
    ok("return_book", R"({"bookId":"D-03"})");
    retitle_book("D-02", "Başka");
    ok("delete_inventory_book", R"({"bookId":"D-02"})");
    save_book("D-04", "Yeni");
    // The closed count is asked for by its id, since a state without a session selects only an
    // open count.
    auto later = state(Json{{"session", finished["session"]["id"]}});
    EXPECT_EQ(later["totalCount"], 3);
    EXPECT_EQ(later["missing"], finished["missing"]);
    EXPECT_EQ(later["reviewFingerprint"], finished["reviewFingerprint"]);
    EXPECT_EQ(okj("inventory_report", Json{{"session", finished["session"]["id"]}}), report);
    // Row 0 is D-02, and its third column still has the title from the time of the finish although
    // the book was since renamed and deleted.
    EXPECT_EQ(report["rows"][0][2], "Çalıkuşu");
    EXPECT_EQ(report["summary"], "2 kitap sayımda bulunamadı. Hiçbir kitap kayıp işaretlenmedi.");

    // Closed: every change is refused, before the revision is looked at.
    for (const char* action : {"scan", "undo", "remove", "finish", "State"})
        EXPECT_EQ(refusal(action, Json{{"session", finished["session"]["id"]}}), kClosed) << action;
    // Without a session the state shows no count, since none is open.
    auto none = state();
    EXPECT_TRUE(none["session"].is_null());
    // The short five-key form again; the closed count appears only in the list of sessions.
    EXPECT_EQ(none.size(), 5u);
    EXPECT_EQ(none["sessions"].size(), 1u);
}

TEST_F(InventoryLibrary, IdentityKeysFollowTheBooks) {
    save_book("D-01", "Önce kayıtlı");
    auto current = start("Sayım");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM SorvekInventoryIdentity"), 1);  // the back-fill
    save_book("D-02", "Sonra kayıtlı");                                       // the insert trigger
    EXPECT_EQ(integer("SELECT COUNT(*) FROM SorvekInventoryIdentity"), 2);
    current = scan(current, "D-01");
    current = scan(current, "D-02");

    // A renumbered book keeps its key: still seen, shown under its new number.
    test::run_sql(database, *platform.compatibility_key, "UPDATE Kitaplar SET kitap_id = 'D-09' WHERE kitap_id = 'D-01'");
    auto review = state(Json{{"preview", true}});
    EXPECT_EQ(review["scannedCount"], 2);
    EXPECT_TRUE(review["missing"].empty());
    // Index 1 is the older scan, that of D-01. It is not marked as removed because its key still
    // belongs to a book, now numbered D-09.
    EXPECT_EQ(review["scans"][1]["removed"], false);

    // An edit through the catalogue is an UPDATE: the key stays and the book stays seen.
    retitle_book("D-02", "Yeni ad");
    EXPECT_EQ(state()["scannedCount"], 2);

    // A book that lost its key gets one at the next start, which changes nothing else.
    const auto key_before = integer("SELECT COUNT(*) FROM SorvekInventoryIdentity WHERE book_id = 'D-09'");
    test::run_sql(database, *platform.compatibility_key,
                  "CREATE TEMP TABLE kept AS SELECT * FROM SorvekInventoryIdentity;"
                  "DELETE FROM SorvekInventoryIdentity WHERE book_id = 'D-02';");
    // A book without a key is not part of the count, so the total falls from 2 to 1 until a start
    // fills the gap.
    EXPECT_EQ(state()["totalCount"], 1);
    auto resumed = start("");
    EXPECT_EQ(resumed["message"], "Açık sayımınız kaldığı yerden devam ediyor.");
    EXPECT_EQ(resumed["totalCount"], 2);
    // D-09 keeps its key and stays counted. D-02 has a fresh key, and its old scan points to the
    // deleted one, so it must be scanned again.
    EXPECT_EQ(resumed["scannedCount"], 1);  // the new key is another identity
    // The identity row itself follows the renumbering: it was found under D-09 before any new
    // start.
    EXPECT_EQ(key_before, 1);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM SorvekInventorySession"), 1);
}

TEST_F(InventoryLibrary, BooksRegisteredDuringACountAreCounted) {
    auto current = start("Sayım");
    // Serial entry and the book import register books with their keys, no new start needed.
    okj("save_serial_books", Json{{"inputs", Json::array({Json::array({"", "", "Seri", "", "", "", "", "", "", "", "", ""})})}});
    const auto sheet = root / "kitaplar.xlsx";
    {
        // The first row holds the column headings the import reads, the second one book.
        // workbook_close is what writes the file, so it must succeed before the preview opens the
        // path.
        lxw_workbook* workbook = workbook_new(sheet.c_str());
        lxw_worksheet* page = workbook_add_worksheet(workbook, nullptr);
        const char* rows[2][3] = {{"Demirbaş", "Kitap Adı", "Yazar"}, {"DOS7", "Aktarılan", "Yazar"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) worksheet_write_string(page, r, c, rows[r][c], nullptr);
        ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    }
    auto preview = okj("preview_book_import", Json{{"path", sheet.string()}});
    // Applying takes the token of the preview, so the preview has to come first.
    okj("apply_book_import", Json{{"previewToken", preview["previewToken"]}});
    // The catalogue was empty at the start, so both keys were made while the count was open: one
    // for the serial book, one for the imported book.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM SorvekInventoryIdentity"), 2);
    current = scan(current, "SOR0001");
    current = scan(current, "DOS7");
    EXPECT_EQ(current["message"], "DOS7 - Aktarılan sayıma eklendi.");
    EXPECT_EQ(current["totalCount"], 2);
    EXPECT_EQ(current["missingCount"], 0);
}

TEST_F(InventoryLibrary, StatusesAsTheCountShowsThem) {
    // Several stored spellings lead to one display text. The match is exact: the all-lower-case
    // form is not recognised and, like any other unknown text, is returned unchanged.
    EXPECT_EQ(display_inventory_status("Kayip"), "Kayıp");
    EXPECT_EQ(display_inventory_status("Kayıp"), "Kayıp");
    EXPECT_EQ(display_inventory_status("OduncVerildi"), "Ödünçte");
    EXPECT_EQ(display_inventory_status("Odunc Verildi"), "Ödünçte");
    EXPECT_EQ(display_inventory_status("Ödünç Verildi"), "Ödünçte");
    EXPECT_EQ(display_inventory_status("Rafta"), "Rafta");
    EXPECT_EQ(display_inventory_status("oduncverildi"), "oduncverildi");

    // A NULL status counts as on the shelf.
    save_book("D-01", "Sefiller");
    test::run_sql(database, *platform.compatibility_key, "UPDATE Kitaplar SET durum = NULL");
    start("Sayım");
    EXPECT_EQ(state(Json{{"preview", true}})["missing"][0]["status"], "Rafta");
}

TEST(InventoryFingerprint, CompactRenderingOfAFixture) {
    // Only the id and the revision of the session enter the hash; the other fields can stay empty
    // here.
    const InventorySession session{"a1b2", "", "OPEN", 7, 0, "", std::nullopt};
    // The title mixes quotes, a backslash, a slash, control characters and Turkish letters to
    // exercise the JSON escaping. One item ends in true and the other in false, and both are
    // hashed.
    const std::vector<InventoryItem> items = {
        {"0123456789abcdef0123456789abcdef", "D-01", "", "Şiir \"Seçme\"\\ yol/1\n\t\b\f\r\x01\x1f", "Ömer", "A-1",
         "Ödünçte", true},
        {"fedcba9876543210fedcba9876543210", "D-02", "978", "Çalıkuşu", "", "", "Rafta", false},
    };
    // SHA-256 of ["a1b2",7,[{...},{...}]] written compactly, computed independently.
    EXPECT_EQ(compute_review_fingerprint(session, items),
              "c70584330fbd20be95192a1cf8ddf1d40fc9de136d9e0f878484b615f8a5d03a");
}

TEST(InventoryRequestInteger, ReadsOnlyWholeNumbersInRange) {
    // Turns either outcome into text, the number or the error sentence, so that one comparison
    // covers both.
    const auto read = [](const Json& data, bool with_default) {
        auto value = read_request_integer(data, "n", with_default);
        return value ? std::to_string(*value) : value.error();
    };
    EXPECT_EQ(read(Json{{"n", 0}}, false), "0");
    EXPECT_EQ(read(Json{{"n", 2000000000}}, false), "2000000000");
    // The u suffix stores an unsigned JSON number, so the upper limit is checked for that kind too
    // and not only for signed values.
    EXPECT_EQ(read(Json{{"n", 2000000001u}}, false), kOutOfRange);
    // The default does not rescue a number out of range; it replaces only a value that is not an
    // integer at all.
    EXPECT_EQ(read(Json{{"n", -1}}, true), kOutOfRange);
    EXPECT_EQ(read(Json{{"n", 2.0}}, false), kRefresh);
    EXPECT_EQ(read(Json{{"n", true}}, false), kRefresh);
    EXPECT_EQ(read(Json{{"n", nullptr}}, true), "1");
    // Data that is not an object counts as having no such field: with the default it gives 1, as
    // null does. Without the default a missing field is refused.
    EXPECT_EQ(read(Json::array({1}), true), "1");
    EXPECT_EQ(read(Json::object(), false), kRefresh);
}

}  // namespace
}  // namespace sorvek
