// The season archive and close through the real dispatcher, on a real encrypted database whose
// counters come from real checkouts and returns; the stored PDF compared byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "game/game_fixture.h"
#include "game/gamification_file_result.h"
#include "game/season_reset.h"
#include "support/admin_fixture.h"
#include "support/new_file_faults.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWord = "Sezonu kapatmak için ARŞİVLE yazılmalıdır.";
constexpr const char* kStale = "Sezon verileri değişti. PDF hazırlığını yeniden başlatın; sıfırlama yapılmadı.";
constexpr const char* kBadPdf = "Geçerli bir sezon PDF'i oluşturulamadı; sıfırlama yapılmadı.";
constexpr const char* kAdmin = "Bu işlem için yönetici girişi gereklidir.";
constexpr const char* kNothingToArchive = "Arşivlenecek liderlik kaydı bulunamadı.";

class SeasonResetTest : public test::GameFixture {
protected:
    // add_student leaves the administrator session open, so it is closed here and each test starts
    // in duty mode with three students who have read nothing.
    void SetUp() override {
        GameFixture::SetUp();
        ali = add_student("101", "Ali", "A", "9-A");
        ayse = add_student("102", "Ayşe", "B", "9-B");
        can = add_student("103", "Can", "C", "9-C");
        logout();
    }
    // Every student's counters, archived ones included.
    std::string counters() {
        // COALESCE is needed because joining a NULL gives NULL, and group_concat would then drop
        // the whole student. A student 1 with 50 points, one book and two empty texts reads
        // "1:50/1//".
        return text(
            "SELECT group_concat(ogrenci_id || ':' || COALESCE(xp,'N') || '/' || COALESCE(okunan_kitap_sayisi,'N') "
            "|| '/' || COALESCE(rozetler,'N') || '/' || COALESCE(basilan_sertifikalar,'N'), ';') "
            "FROM (SELECT * FROM Ogrenciler ORDER BY ogrenci_id)");
    }
    std::string season() { return text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi='oyunlastirma_sezonu'"); }
    // Opens the session and leaves it open; a reset that follows relies on that.
    Json prepare() {
        login();
        auto archive = call("prepare_gamification_season_pdf");
        EXPECT_TRUE(archive.ok) << archive.value;
        return archive.value;
    }
    // The closing brace is cut off and the byte list is spliced in as text, so
    // {"confirmation":"a","fingerprint":"b"} goes on with ,"pdfBytes":[37,80]} for a two-byte PDF.
    test::Answer reset(std::string_view confirmation, std::string_view fingerprint, std::string_view pdf) {
        Json args = {{"confirmation", confirmation}, {"fingerprint", fingerprint}};
        std::string text = args.dump();
        text.pop_back();
        return call("reset_gamification_season", text + ",\"pdfBytes\":" + test::byte_list(pdf) + "}");
    }
    // A refusal writes no file and changes no counter.
    void expect_refused(const test::Answer& answer, std::string_view sentence, const std::string& before) {
        // The caller must take the counters after its last change and empty Downloads first, or an
        // earlier step would look like an effect of the refusal.
        EXPECT_EQ(answer.error(), sentence);
        EXPECT_TRUE(downloads_files().empty());
        EXPECT_EQ(counters(), before);
        // Fits only tests in which the stored season is still 1.
        EXPECT_EQ(season(), "1");
    }

    std::int64_t ali = 0, ayse = 0, can = 0;
};

TEST_F(SeasonResetTest, TheArchiveHoldsTheRankedRowsTheLabelAndAFingerprint) {
    // Ayşe reads more than Ali although she was added after him, so the first row shows the
    // ranking and not the order of insertion.
    read_books(ayse, 2);
    read_book(ali);
    auto archive = prepare();
    std::vector<std::string> keys;
    for (auto it = archive.begin(); it != archive.end(); ++it) keys.push_back(it.key());
    // This order is not alphabetical, so an answer with sorted keys would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"fingerprint", "schoolName", "seasonLabel", "closedOn", "rows"}));
    EXPECT_EQ(archive["schoolName"], "Okul adı tanımlanmamış");
    EXPECT_EQ(archive["seasonLabel"], "1. sezon");
    EXPECT_EQ(archive["closedOn"], "2026-06-12");
    EXPECT_EQ(archive["rows"], call("get_leaderboard").value);
    EXPECT_EQ(archive["rows"][0]["studentName"], "AYŞE B");
    const auto fingerprint = archive["fingerprint"].get<std::string>();
    EXPECT_EQ(fingerprint.size(), 64u);
    EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(prepare()["fingerprint"], fingerprint);  // reading changes nothing

    // The label shows the stored text as it is; a missing setting is season 1.
    sql("DELETE FROM SistemAyarlari WHERE ayar_adi='oyunlastirma_sezonu'");
    EXPECT_EQ(prepare()["seasonLabel"], "1. sezon");
    sql("INSERT INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('oyunlastirma_sezonu', 'x')");
    EXPECT_EQ(prepare()["seasonLabel"], "x. sezon");

    logout();
    EXPECT_EQ(call("prepare_gamification_season_pdf").error(), kAdmin);
}

TEST_F(SeasonResetTest, TheArchiveTakesTheFirstSchoolNameThatIsNotBlankAsStored) {
    read_book(ali);
    // One pair of stored names and the name the archive must show; the local name is okul_adi, the
    // cloud name cloud_okul_adi.
    struct Case {
        const char* local;  // nullptr: no row
        const char* cloud;
        const char* expected;
    };
    // Blank text, a lone tab included, counts as no name and the next source is tried. A name that
    // is chosen keeps its outer blanks, as " Ata Lisesi " does, and the local name wins when both
    // are usable.
    const std::vector<Case> cases = {
        {"  ", "Bulut Koleji", "Bulut Koleji"},
        {" Ata Lisesi ", "Bulut Koleji", " Ata Lisesi "},
        {nullptr, " Bulut Koleji ", " Bulut Koleji "},
        {nullptr, nullptr, "Okul adı tanımlanmamış"},
        {"", "\t", "Okul adı tanımlanmamış"},
    };
    for (const auto& c : cases) {
        // Both rows go before each case, so a nullptr really means no row and nothing is left from
        // the case before.
        sql("DELETE FROM SistemAyarlari WHERE ayar_adi IN ('okul_adi', 'cloud_okul_adi')");
        if (c.local) sql(std::string("INSERT INTO SistemAyarlari VALUES ('okul_adi', '") + c.local + "')");
        if (c.cloud) sql(std::string("INSERT INTO SistemAyarlari VALUES ('cloud_okul_adi', '") + c.cloud + "')");
        EXPECT_EQ(prepare()["schoolName"], c.expected) << (c.local ? c.local : "<none>");
    }
}

TEST_F(SeasonResetTest, AnEmptyLeaderboardCannotBeArchivedOrClosed) {
    const auto before = counters();
    // Without a session the refusal is about the session, although the board is empty as well.
    EXPECT_EQ(call("prepare_gamification_season_pdf").error(), kAdmin);
    login();
    EXPECT_EQ(call("prepare_gamification_season_pdf").error(), kNothingToArchive);
    // This fingerprint came from no archive, yet the answer is the empty board and not stale data:
    // the board is looked at before the fingerprints are compared.
    expect_refused(reset("ARŞİVLE", std::string(64, '0'), test::tiny_pdf()), kNothingToArchive, before);
}

TEST_F(SeasonResetTest, TheWordIsCheckedFirstEvenWithoutASession) {
    read_book(ali);
    const auto fingerprint = prepare()["fingerprint"].get<std::string>();
    logout();
    const auto before = counters();
    for (const char* word : {"arşivle", "ARSIVLE", "ARŞIVLE", "", "ARŞİVLE."}) {
        expect_refused(reset(word, fingerprint, test::tiny_pdf()), kWord, before);
    }
    // Blanks around the word pass that check; the session is the next one.
    expect_refused(reset("  ARŞİVLE ", fingerprint, test::tiny_pdf()), kAdmin, before);

    // A byte above 255 is the shell's argument error, before any check of the season.
    auto bad = call("reset_gamification_season", R"({"confirmation":"x","fingerprint":"","pdfBytes":[37,256]})");
    EXPECT_FALSE(bad.ok);
    // The word "x" would be refused too, so an error that names pdfBytes shows the arguments are
    // parsed before the word is looked at.
    EXPECT_NE(bad.error(), kWord);
    EXPECT_NE(bad.error().find("pdfBytes"), std::string::npos) << bad.error();
}

TEST_F(SeasonResetTest, ThePdfIsCheckedBeforeTheFingerprint) {
    read_book(ali);
    prepare();
    const auto before = counters();
    // A fingerprint that cannot match, so kBadPdf below can only mean that the PDF check came
    // first.
    const std::string wrong(64, '0');
    // In turn: a carriage return before the last line feed, a wrong header, a cut end marker, a
    // header alone, no bytes at all, and an end marker without a header.
    for (std::string pdf : {"%PDF-1.7\n%%EOF\r\n", "%PDF_1.7\n%%EOF", "%PDF-%%EO", "%PDF-", "", "%%EOF"}) {
        expect_refused(reset("ARŞİVLE", wrong, pdf), kBadPdf, before);
    }
    // Acceptable PDFs meet the fingerprint next.
    for (std::string pdf : {"%PDF-%%EOF", "%PDF-%%EOF\n", "%PDF-1.7 x\n%%EOF"}) {
        // Reaching kStale means the PDF passed. The header and the end marker may touch, and one
        // line feed may follow the marker.
        expect_refused(reset("ARŞİVLE", wrong, pdf), kStale, before);
    }
}

TEST_F(SeasonResetTest, AnyChangeOfTheArchivedDataBetweenTheStepsIsRefused) {
    read_books(ali, 3);  // Bronz Okur
    read_book(ayse);
    sql("UPDATE SistemAyarlari SET ayar_degeri='Ata Lisesi' WHERE ayar_adi='okul_adi'");
    // A change made between preparing the archive and closing the season, with a name for the
    // failure message.
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // The changes run in this order on one database and add up, but every round prepares a new
    // archive first, so each is judged alone. Midnight comes last because it moves the clock to 13
    // June for everything after it.
    const std::vector<Change> changes = {
        {"a first-time return", [&] { read_book(can); }},
        {"a new student", [&] { add_student("104", "Deniz", "D", "9-C"); }},
        {"a printed certificate", [&] { ASSERT_TRUE(call("create_certificates").ok); }},
        {"points taken by discipline", [&] {
             auto taken = call("apply_discipline", "{\"studentId\":" + std::to_string(ayse) +
                                                       R"(,"input":{"payment":0,"xpPenalty":10,"suspensionDays":0,"description":"Gürültü"}})");
             ASSERT_TRUE(taken.ok) << taken.value;
         }},
        {"the school name", [&] { sql("UPDATE SistemAyarlari SET ayar_degeri='Ata Koleji' WHERE ayar_adi='okul_adi'"); }},
        {"midnight", [&] { at(2026, 6, 13, 0, 0, 1); }},
    };
    for (const auto& change : changes) {
        const auto fingerprint = prepare()["fingerprint"].get<std::string>();
        change.make();
        for (const auto& name : downloads_files()) fs::remove(downloads / name);  // the certificates page
        // A session is opened again after the change, so the refusal expected is about stale data
        // and not about a missing login.
        login();
        // Taken after the change, since several of the changes move the counters themselves.
        const auto before = counters();
        expect_refused(reset("ARŞİVLE", fingerprint, test::tiny_pdf()), kStale, before);
        EXPECT_TRUE(downloads_files().empty()) << change.what;
    }

    // Renaming a student who is not on the leaderboard touches nothing the close acts on.
    const auto fingerprint = prepare()["fingerprint"].get<std::string>();
    // She has read no book and so has no row on the board, but adding her still changes the
    // fingerprint.
    const auto unlisted = add_student("105", "Ece", "E", "9-D");
    sql("UPDATE Ogrenciler SET ad='ECEM' WHERE ogrenci_id = " + std::to_string(unlisted));
    // Taken after the first rename, so only the second rename lies between this archive and the
    // close.
    const auto fresh = prepare()["fingerprint"].get<std::string>();
    EXPECT_NE(fresh, fingerprint);  // a new student is a change …
    sql("UPDATE Ogrenciler SET ad='EDA', soyad='YENİ' WHERE ogrenci_id = " + std::to_string(unlisted));
    auto closed = reset("ARŞİVLE", fresh, test::tiny_pdf());  // … a rename of one off the board is not
    EXPECT_TRUE(closed.ok) << closed.value;
}

TEST_F(SeasonResetTest, AClosedSeasonKeepsTheExactPdfAndStartsTheNextOne) {
    // 11:00:00.123 in a zone three hours ahead of UTC on 12 June 2026.
    const auto instant = std::chrono::sys_days(std::chrono::year{2026} / 6 / 12) + std::chrono::hours(8) +
                         std::chrono::milliseconds(123);
    // Set as an instant and not through at(), so the milliseconds in the file name are the same in
    // every time zone: 08:00:00.123 UTC on this day is 1781251200123.
    platform.wall_now = [instant] { return std::chrono::system_clock::time_point(instant); };
    read_books(ali, 3);
    read_books(ayse, 2);
    read_book(can);
    // A student with as many books as Ali who will graduate: he must be missing from the archive
    // and still be reset with the others.
    const auto eski = add_student("12-1", "Eski", "Mezun", "12-A");
    logout();
    read_books(eski, 3);
    login();
    ASSERT_TRUE(call("graduate_students", R"({"targetClass":"12-A","confirmation":"12-A SINIFINI MEZUN ET"})").ok);
    sql("UPDATE SistemAyarlari SET ayar_degeri='Ata Lisesi' WHERE ayar_adi='okul_adi'");
    // Run before the close so that the printed certificates, too, have something to be cleared;
    // its files are then removed so that the season PDF is the only one left.
    ASSERT_TRUE(call("create_certificates").ok);
    for (const auto& name : downloads_files()) fs::remove(downloads / name);

    auto archive = prepare();
    ASSERT_EQ(archive["rows"].size(), 3u);  // the graduate keeps counters but is not on the board
    const std::string pdf = test::tiny_pdf("1.7\n% Ata Lisesi 1. sezon");
    auto closed = reset(" ARŞİVLE ", archive["fingerprint"].get<std::string>(), pdf);
    ASSERT_TRUE(closed.ok) << closed.value;
    // The day in the name is the archive's local closing day, while the number is the instant in
    // milliseconds since 1970.
    const auto name = archive["closedOn"].get<std::string>() + "_Sezon_Liderlik_Tablosu_1781251200123.pdf";
    // The answer is compared as text, so the order of its keys counts. Both counts are 3, the rows
    // of the board, although four students are reset.
    EXPECT_EQ(closed.value.dump(), Json({{"path", path_as_text(downloads / name)},
                                         {"studentCount", 3},
                                         {"itemCount", 3},
                                         {"message", "3 öğrencinin PDF sezon arşivi kaydedildi ve yeni sezon başlatıldı."}})
                                       .dump());
    EXPECT_EQ(downloads_files(), std::vector<std::string>{name});
    EXPECT_EQ(test::file_bytes(downloads / name), pdf);

    // Every student, the graduate too, starts the new season from nothing.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM Ogrenciler WHERE xp <> 0 OR okunan_kitap_sayisi <> 0 OR rozetler <> '' "
                      "OR basilan_sertifikalar <> ''"),
              0);
    // The close clears counters and deletes no student.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM Ogrenciler"), 4);
    EXPECT_EQ(season(), "2");
    EXPECT_EQ(call("get_leaderboard").value, Json::array());
    EXPECT_EQ(call("prepare_gamification_season_pdf").error(), kNothingToArchive);

    // A book read last season earns its points again in the new one.
    logout();
    // K1 was Ali's first book of the test. Its second return counts like a first one because the
    // season has changed since.
    reread(ali, "K1");
    EXPECT_EQ(text("SELECT xp || '/' || okunan_kitap_sayisi FROM Ogrenciler WHERE ogrenci_id = " + std::to_string(ali)),
              "50/1");
    auto second = prepare();
    EXPECT_EQ(second["seasonLabel"], "2. sezon");
    // The first PDF is still in Downloads and files are never replaced, so the clock must move for
    // the second one to get a name of its own.
    platform.wall_now = [instant] { return std::chrono::system_clock::time_point(instant + std::chrono::seconds(5)); };
    ASSERT_TRUE(reset("ARŞİVLE", second["fingerprint"].get<std::string>(), test::tiny_pdf()).ok);
    EXPECT_EQ(season(), "3");
    // Without a new return the board would be empty, and prepare would be refused before it could
    // show the label.
    reread(ali, "K1");
    EXPECT_EQ(prepare()["seasonLabel"], "3. sezon");
}

TEST_F(SeasonResetTest, TheNextSeasonIsTheStoredIntegerAtLeastOnePlusOne) {
    struct Case {
        const char* stored;  // nullptr: no row; "NULL": a NULL value
        const char* next;
    };
    // The next season is the larger of 1 and the stored integer, plus one: "41" gives 42, while
    // "-5" is raised to 1 and gives 2. Text that is not wholly an integer counts as 1, and so does
    // " 7" with its leading blank.
    const std::vector<Case> cases = {{"0", "2"},    {"-5", "2"}, {"x", "2"},     {nullptr, "2"},
                                     {"NULL", "2"}, {"41", "42"}, {" 7", "2"}};
    int second = 0;
    for (const auto& c : cases) {
        sql("DELETE FROM SistemAyarlari WHERE ayar_adi='oyunlastirma_sezonu'");
        if (c.stored && std::string(c.stored) == "NULL") {
            sql("INSERT INTO SistemAyarlari VALUES ('oyunlastirma_sezonu', NULL)");
        } else if (c.stored) {
            sql(std::string("INSERT INTO SistemAyarlari VALUES ('oyunlastirma_sezonu', '") + c.stored + "')");
        }
        // The prepare of the round before left the session open. A new book is needed each time
        // because every close empties the board.
        logout();
        read_book(ali);
        // One second later in each round, so that the PDFs, which pile up in Downloads, get
        // different names.
        at(2026, 6, 12, 10, 0, ++second);
        auto closed = reset("ARŞİVLE", prepare()["fingerprint"].get<std::string>(), test::tiny_pdf());
        ASSERT_TRUE(closed.ok) << closed.value;
        EXPECT_EQ(season(), c.next) << (c.stored ? c.stored : "<none>");
    }
}

TEST_F(SeasonResetTest, TheLargestSeasonHasNoNextOneAndNothingIsReset) {
    read_book(ali);
    // The largest signed 64-bit integer, to which 1 cannot be added.
    sql("UPDATE SistemAyarlari SET ayar_degeri='9223372036854775807' WHERE ayar_adi='oyunlastirma_sezonu'");
    const auto before = counters();
    auto refused = reset("ARŞİVLE", prepare()["fingerprint"].get<std::string>(), test::tiny_pdf());
    EXPECT_EQ(refused.error(), "Yeni sezon numarası kaydedilemedi.");
    // Checked by hand because expect_refused wants an empty Downloads folder and season 1, and
    // neither holds here.
    EXPECT_EQ(counters(), before);
    EXPECT_EQ(season(), "9223372036854775807");
    // The PDF was stored and proved before the database step failed; it stays.
    ASSERT_EQ(downloads_files().size(), 1u);
    EXPECT_EQ(test::file_bytes(downloads / downloads_files()[0]), test::tiny_pdf());
}

TEST_F(SeasonResetTest, APdfThatCannotBeStoredLeavesNoFileAndNoChange) {
    read_book(ali);
    const auto fingerprint = prepare()["fingerprint"].get<std::string>();
    const auto before = counters();

    // The same millisecond names the same file: the earlier one is never replaced.
    const auto name = "2026-06-12_Sezon_Liderlik_Tablosu_" +
                      std::to_string(std::chrono::floor<std::chrono::milliseconds>(platform.wall_now().time_since_epoch()).count()) +
                      ".pdf";
    // The fixed clock makes the name predictable, so the file can be put in the way before the
    // close runs.
    test::write_file(downloads / name, "önceki");
    EXPECT_EQ(reset("ARŞİVLE", fingerprint, test::tiny_pdf()).error(), "Sezon PDF'i kaydedilemedi; sıfırlama yapılmadı.");
    EXPECT_EQ(test::file_bytes(downloads / name), "önceki");
    fs::remove(downloads / name);

    // A Downloads folder that is named but missing is not created.
    const auto real = downloads;
    // The platform's lookup reads this member on each call, so the next command is sent to the
    // missing folder.
    downloads = root / "yok";
    // expect_refused does not fit here: it lists the Downloads folder, and listing one that does
    // not exist throws.
    EXPECT_EQ(reset("ARŞİVLE", fingerprint, test::tiny_pdf()).error(), "Sezon PDF'i kaydedilemedi; sıfırlama yapılmadı.");
    EXPECT_FALSE(fs::exists(downloads));
    // Put back so that the listing inside expect_refused has a real folder to read.
    downloads = real;

    // Here the lookup itself fails, and its own sentence reaches the caller in place of the
    // general one about storing the PDF.
    platform.downloads_folder = []() -> Result<fs::path> { return fail("İndirilenler klasörü bulunamadı."); };
    expect_refused(reset("ARŞİVLE", fingerprint, test::tiny_pdf()), "İndirilenler klasörü bulunamadı.", before);
}

TEST_F(SeasonResetTest, APdfNotWrittenOrNotProvedLeavesNoFileAndResetsNothing) {
    read_book(ali);
    const auto fingerprint = prepare()["fingerprint"].get<std::string>();
    const auto before = counters();
    // A failed write is reported as not saved. A file that cannot be read back, or that reads back
    // with other content, is reported as not proved.
    const std::pair<test::StoreFault, const char*> cases[] = {
        {test::StoreFault::write, "Sezon PDF'i kaydedilemedi; sıfırlama yapılmadı."},
        {test::StoreFault::read_back, "Sezon PDF'i doğrulanamadı; sıfırlama yapılmadı."},
        {test::StoreFault::content, "Sezon PDF'i doğrulanamadı; sıfırlama yapılmadı."},
    };
    for (const auto& [fault, sentence] : cases) {
        SCOPED_TRACE(test::store_fault_name(fault));
        test::StoreFaultScope scope(fault);
        // The clock stands still, so each round and the final close use the same file name. A file
        // left behind by one fault would block the closes after it.
        expect_refused(reset("ARŞİVLE", fingerprint, test::tiny_pdf()), sentence, before);
    }
    // Nothing was half done: the same archive still closes the season.
    ASSERT_TRUE(reset("ARŞİVLE", fingerprint, test::tiny_pdf()).ok);
    EXPECT_EQ(season(), "2");
}

TEST_F(SeasonResetTest, TwentyFiveMillionBytesAreTheLargestPdf) {
    read_book(ali);
    const auto archive = prepare();
    // This test calls the close directly on its own connection, so the 25 million bytes do not
    // pass through a JSON list. It therefore passes in the day, the folder and the instant itself.
    auto selected = selected_database_path(state);
    ASSERT_TRUE(selected);
    auto db = open_with_database_key(*selected, OpenMode::read_write, *platform.compatibility_key);
    ASSERT_TRUE(db);
    // One byte over the limit, with a correct header and end marker written over the filler, so
    // only the size can be the reason for the refusal.
    std::vector<std::uint8_t> pdf(kSeasonPdfMaxBytes + 1, '.');
    std::memcpy(pdf.data(), "%PDF-", 5);
    std::memcpy(pdf.data() + pdf.size() - 5, "%%EOF", 5);
    const auto fingerprint = archive["fingerprint"].get<std::string>();
    const auto today = archive["closedOn"].get<std::string>();
    const auto now = platform.wall_now();
    auto refused = reset_gamification_season(*db, today, downloads, fingerprint, pdf, path_as_text(*selected), now);
    EXPECT_EQ(test::error_of(refused), kBadPdf);
    EXPECT_TRUE(downloads_files().empty());

    // Index 5 is the first filler byte after "%PDF-". Removing it brings the size to the limit
    // exactly and leaves both ends intact.
    pdf.erase(pdf.begin() + 5);
    ASSERT_EQ(pdf.size(), kSeasonPdfMaxBytes);
    // The same fingerprint and instant still serve, because the refusal above stored no file and
    // changed no data.
    auto stored = reset_gamification_season(*db, today, downloads, fingerprint, pdf, path_as_text(*selected), now);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(fs::file_size(stored->path), kSeasonPdfMaxBytes);
    EXPECT_EQ(test::file_bytes(stored->path), std::string(pdf.begin(), pdf.end()));
}

}  // namespace
}  // namespace sorvek
