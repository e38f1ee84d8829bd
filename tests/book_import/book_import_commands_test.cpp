// The two import commands through the real dispatcher: the guards, the slot that keeps the
// preview between them, the token, the safety backup, on workbooks written by the tests.
#include <gtest/gtest.h>

#include <fstream>

#include "book_import/book_sheet.h"
#include "db/connection.h"
#include "support/dispatch.h"
#include "support/fake_clock.h"
#include "support/library_platform.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;
using S = std::string;

constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";
constexpr const char* kNoPreview = "Uygulanacak demirbaş önizlemesi bulunamadı.";
// Given when the slot does hold a preview but the token is not its own; an empty slot gives
// kNoPreview instead.
constexpr const char* kBadToken = "Demirbaş önizleme kimliği geçersiz. Lütfen yeniden önizleyin.";

// Every test starts with its own folder, an empty library database under a random key, that
// database selected and an administrator logged in. Helpers named after a command go through the
// dispatcher, while exec and value open the file directly, so a result is checked independently of
// the commands.
class BookImportCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the file has to exist and the platform has to know its key before the
        // database can be selected.
        ASSERT_TRUE(test::create_library_database(database, key));
        platform.compatibility_key = key;
        // The date part is what an applied import stores as the registration date, 2026-12-17.
        platform.wall_now = test::fixed_local_time(2026, 12, 17, 23, 59, 0, 0);
        select_database();
        log_in();
    }

    // Tests call this again to make a new selection, which empties the preview slot even for the
    // same database.
    void select_database() { ASSERT_TRUE(activate_database(state, platform, database)); }
    void log_in() {
        auto session = state.admin_session.lock();
        // Locking can fail, as it does on a poisoned slot, so the result is checked before it is
        // dereferenced.
        ASSERT_TRUE(session);
        start_admin_session(state, *session);
    }

    // Requires that the command is known and answers exactly once. Whether it succeeded is left to
    // the caller, since many tests expect a refusal.
    test::Answer call(std::string_view name, const Json& args) {
        auto answer = test::call(state, platform, name, args.dump());
        EXPECT_TRUE(answer.handled) << name;
        EXPECT_EQ(answer.replies, 1) << name;
        return answer;
    }

    // A workbook of these rows in the test's folder; its path.
    S sheet(const S& name, const test::SheetRows& rows) {
        const auto path = folder / name;
        test::write_book_sheet(path, rows);
        return path.string();
    }

    test::Answer preview(const S& path) { return call("preview_book_import", Json{{"path", path}}); }
    test::Answer apply(const S& token) { return call("apply_book_import", Json{{"previewToken", token}}); }

    // The token of a preview that must succeed.
    S token_of(const S& path) {
        // The ASSERT macros work only in functions returning void, so a failure is recorded with
        // EXPECT and an empty token is returned.
        auto answer = preview(path);
        EXPECT_TRUE(answer.ok) << answer.value.dump();
        return answer.ok ? answer.value["previewToken"].get<S>() : S();
    }

    void exec(const S& script) {
        auto db = open_with_database_key(database, OpenMode::read_write, key);
        ASSERT_TRUE(db);
        auto done = db->exec(script);
        ASSERT_TRUE(done) << done.error().message;
    }

    // Gives the first column of the first row as text, a number in decimal, so a count is compared
    // with "0". A query that fails or finds nothing gives "<no row>", which no expected value
    // equals.
    S value(const S& query) {
        auto db = open_with_database_key(database, OpenMode::read_only, key);
        EXPECT_TRUE(db);
        if (!db) return {};
        auto st = db->prepare(query);
        EXPECT_TRUE(st);
        if (!st || !st->step().value_or(false)) return "<no row>";
        if (auto text = st->text(0)) return *text;
        return std::to_string(st->int64(0).value_or(-1));
    }

    std::size_t safety_backups() {
        std::error_code ec;
        std::size_t count = 0;
        // With an error code the iterator of a folder that does not exist is simply the end, so
        // the count is 0 before the first backup.
        for (const auto& entry : fs::directory_iterator(folder / "yedekler", ec)) count += entry.is_regular_file();
        return count;
    }

    // Declaration order matters: the database path lies inside this folder and state takes its
    // time from clock. Destruction runs in reverse, so state is gone before the folder.
    test::TempFolder folder;
    fs::path database = folder / "sorvek.db";
    S key = test::random_key();
    test::FakeClock clock;
    AppState state{clock.source()};
    Platform platform;
};

// The first book has no inventory number, a hyphenated ISBN and a lower-case shelf; the second
// brings its own number and lacks ISBN and shelf. There are no publisher or category columns, so
// the preview shows those fields empty.
const test::SheetRows kTwoBooks = {{"Demirbaş", "ISBN", "Kitap Adı", "Yazar", "Raf"},
                                   {"", "978-975-458-902-3", "Sefiller", "Victor Hugo", "a-1"},
                                   {"DOS7", "", "Çalıkuşu", "Reşat Nuri", ""}};

TEST_F(BookImportCommands, PreviewIsKeptAndAppliedOnceByItsToken) {
    auto answer = preview(sheet("kitaplar.xlsx", kTwoBooks));
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    const Json& p = answer.value;
    std::vector<S> keys;
    for (const auto& item : p.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<S>{"previewToken", "canApply", "rows", "validCount", "skippedCount", "errors", "warnings"}));
    EXPECT_TRUE(p["canApply"].is_boolean());
    EXPECT_TRUE(p["validCount"].is_number_integer());
    EXPECT_EQ(p["validCount"], 2);
    EXPECT_EQ(p["skippedCount"], 0);
    EXPECT_EQ(p["previewToken"].get<S>().size(), 64u);
    // Row numbers are those of the sheet, where the headings are row 1. The blank number became
    // SOR0001 and shelf a-1 became A-1, but the ISBN keeps its hyphens.
    EXPECT_EQ(p["rows"][0].dump(),
              R"({"sourceFile":"kitaplar.xlsx","rowNumber":2,"bookId":"SOR0001","isbn":"978-975-458-902-3",)"
              R"("title":"Sefiller","author":"Victor Hugo","publisher":"","category":"","shelf":"A-1"})");
    EXPECT_EQ(p["rows"][1]["bookId"], "DOS7");
    EXPECT_EQ(safety_backups(), 0u);  // a preview changes nothing

    auto applied = apply(p["previewToken"].get<S>());
    ASSERT_TRUE(applied.ok) << applied.value.dump();
    EXPECT_EQ(applied.value.dump(), R"({"createdCount":2,"message":"2 demirbaş kitap içe aktarıldı."})");
    EXPECT_EQ(safety_backups(), 1u);
    // Only the stored ISBN has lost its hyphens, unlike the one in the preview.
    EXPECT_EQ(value("SELECT isbn || ' ' || raf_no || ' ' || durum || ' ' || kayit_tarihi FROM Kitaplar WHERE kitap_id = 'SOR0001'"),
              "9789754589023 A-1 Rafta 2026-12-17");

    // A successful apply empties the slot, so repeating the call cannot create the books twice.
    EXPECT_EQ(apply(p["previewToken"].get<S>()).error(), kNoPreview);
}

TEST_F(BookImportCommands, TheSlotHoldsTheLastSuccessfulPreviewOfThisSelection) {
    EXPECT_EQ(apply("0").error(), kNoPreview);  // nothing previewed since the selection

    const auto first = token_of(sheet("a.xlsx", kTwoBooks));
    auto other = kTwoBooks;
    other[1][2] = "Başka";
    const auto second = token_of(sheet("b.xlsx", other));
    ASSERT_NE(first, second);
    // There is one slot, and the second preview replaced the first. The old token is therefore
    // refused as wrong, not as absent.
    EXPECT_EQ(apply(first).error(), kBadToken);
    // Tokens are compared exactly; a trailing blank is not trimmed.
    EXPECT_EQ(apply(second + " ").error(), kBadToken);

    // A file that cannot be read answers its sentence and leaves the earlier preview in place.
    test::write_file(folder / "bozuk.xlsx", "düz metin");
    EXPECT_EQ(preview((folder / "bozuk.xlsx").string()).error(), "Demirbaş Excel dosyası açılamadı.");
    // This workbook opens but has no author column, so the failure comes later than for the plain
    // text file. Neither touches the slot.
    EXPECT_EQ(preview(sheet("c.xlsx", {{"Kitap Adı"}, {"x"}})).error(), "Excel dosyasında yazar sütunu bulunamadı.");
    EXPECT_TRUE(apply(second).ok);

    // A new selection empties the slot.
    const auto third = token_of(sheet("d.xlsx", {{"Kitap Adı", "Yazar"}, {"Yeni", "Yazar"}}));
    select_database();
    EXPECT_EQ(apply(third).error(), kNoPreview);
}

TEST_F(BookImportCommands, AFolderOrAFileOverTheCapIsRefusedByNameAndTheEarlierPreviewStays) {
    const auto token = token_of(sheet("a.xlsx", kTwoBooks));
    fs::create_directory(folder / "klasor.xlsx");
    std::ofstream(folder / "buyuk.xlsx").close();
    // One byte above 32 MB. The file holds only zeros, so the answer about the limit shows that
    // the size decides before the content is parsed.
    fs::resize_file(folder / "buyuk.xlsx", 32ull * 1024 * 1024 + 1);  // sparse: nothing is written
    EXPECT_EQ(preview((folder / "klasor.xlsx").string()).error(),
              "klasor.xlsx: Demirbaş Excel dosyası açılamadı. Seçilen öğe normal bir dosya değil (klasör, aygıt, "
              "adlandırılmış boru veya soket); yalnızca normal dosyalar okunur.");
    EXPECT_EQ(preview((folder / "buyuk.xlsx").string()).error(),
              "buyuk.xlsx: Demirbaş Excel dosyası açılamadı. Dosya 32 MB sınırından büyük.");
    EXPECT_TRUE(apply(token).ok);
}

TEST_F(BookImportCommands, APreviewWithErrorsIsKeptButNotApplied) {
    // X1 appears twice, which makes canApply false although the preview command itself succeeds.
    // Its token is valid, so the refusal comes from apply looking at the errors.
    auto answer = preview(sheet("tekrar.xlsx", {{"Demirbaş", "Kitap Adı", "Yazar"}, {"X1", "A", "B"}, {"X1", "C", "D"}}));
    ASSERT_TRUE(answer.ok);
    EXPECT_FALSE(answer.value["canApply"].get<bool>());
    EXPECT_EQ(apply(answer.value["previewToken"].get<S>()).error(), "Hatalı veya boş demirbaş önizlemesi uygulanamaz.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar"), "0");
}

TEST_F(BookImportCommands, WithoutASessionBothCommandsAskForTheAdministratorFirst) {
    const auto token = token_of(sheet("a.xlsx", kTwoBooks));
    {
        // The lock result holds a guard and the guard an optional session, hence the two stars
        // below. Emptying it ends the session, and the scope frees the slot before the commands
        // run.
        auto session = state.admin_session.lock();
        ASSERT_TRUE(session);
        **session = std::nullopt;
    }
    // The path does not exist, so this sentence shows that the session is checked before the file
    // is opened.
    EXPECT_EQ(preview("/yok/dosya.xlsx").error(), kAdminRequired);
    EXPECT_EQ(apply(token).error(), kAdminRequired);
    log_in();
    EXPECT_TRUE(apply(token).ok);  // the refusal left the preview in place
}

TEST_F(BookImportCommands, APoisonedSlotRefusesBothCommands) {
    const auto path = sheet("a.xlsx", kTwoBooks);
    const auto token = token_of(path);
    try {
        // The exception unwinds through the guard and poisons the slot. Preview then fails when
        // storing and apply when reading, which is why the two sentences differ.
        auto held = state.book_import_preview.lock();
        throw std::runtime_error("failure while the preview is held");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(preview(path).error(), "Demirbaş önizlemesi saklanamadı.");
    EXPECT_EQ(apply(token).error(), "Demirbaş önizlemesi okunamadı.");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar"), "0");
}

TEST_F(BookImportCommands, ThePrefixSettingNumbersTheRows) {
    // The stored prefix is trimmed and put in upper case; one that is blank after trimming falls
    // back to SOR.
    const std::pair<S, S> cases[] = {{"KTP", "KTP0001"}, {" abc ", "ABC0001"}, {"   ", "SOR0001"}};
    for (const auto& [stored, first] : cases) {
        // Removes the row of the previous round, so each round sees just one setting.
        exec("DELETE FROM SistemAyarlari WHERE ayar_adi = 'demirbas_prefix'");
        auto db = open_with_database_key(database, OpenMode::read_write, key);
        ASSERT_TRUE(db);
        auto st = db->prepare("INSERT INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('demirbas_prefix', ?1)");
        ASSERT_TRUE(st);
        // Binding stores the blanks around the prefix as they are, so the trimming is left to the
        // preview.
        st->bind(1, stored);
        ASSERT_TRUE(st->run());
        auto answer = preview(sheet("a.xlsx", kTwoBooks));
        ASSERT_TRUE(answer.ok) << answer.value.dump();
        EXPECT_EQ(answer.value["rows"][0]["bookId"], first) << stored;
    }
}

TEST_F(BookImportCommands, ANumberSavedByHandRefusesTheApplyUntilItIsGone) {
    const auto token = token_of(sheet("a.xlsx", kTwoBooks));
    // Takes DOS7, a number the kept preview also means to use.
    auto saved = call("save_inventory_book",
                      Json::parse(R"({"selectedBookId":null,"syncIsbnCopies":false,"input":{"bookId":"DOS7","isbn":"",)"
                                  R"("title":"Elle","author":"Kayıt","publisher":"","publicationYear":"","category":"",)"
                                  R"("translator":"","pageCount":"","language":"","shelf":"","coverUrl":""}})"));
    ASSERT_TRUE(saved.ok) << saved.value.dump();
    // Apply checks the numbers against the database again, since they may have been taken after
    // the preview.
    EXPECT_EQ(apply(token).error(), "DOS7 demirbaş numarası önizlemeden sonra kullanılmış. Lütfen dosyayı yeniden önizleyin.");
    // The one row is the book saved by hand: the first previewed book was not inserted either, so
    // a refused apply leaves nothing half done.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar"), "1");

    ASSERT_TRUE(call("delete_inventory_book", Json{{"bookId", "DOS7"}}).ok);
    // The refusal kept the preview, so the same token works once the number is free.
    auto applied = apply(token);
    ASSERT_TRUE(applied.ok) << applied.value.dump();
    EXPECT_EQ(value("SELECT kitap_adi FROM Kitaplar WHERE kitap_id = 'DOS7'"), "Çalıkuşu");
}

TEST_F(BookImportCommands, TwentyThousandRowsPreviewAndApply) {
    auto answer = preview(sheet("buyuk.xlsx", test::generated_books(20000, true)));
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["validCount"], 20000);
    auto applied = apply(answer.value["previewToken"].get<S>());
    ASSERT_TRUE(applied.ok) << applied.value.dump();
    EXPECT_EQ(applied.value["createdCount"], 20000);
    // Expects "1 20000": one registration date shared by all 20000 rows.
    EXPECT_EQ(value("SELECT COUNT(DISTINCT kayit_tarihi) || ' ' || COUNT(*) FROM Kitaplar"), "1 20000");
}

}  // namespace
}  // namespace sorvek
