// The loan-and-return history: its movements and record through the real dispatcher, and the
// storing of the PDF the page drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "reports/date_range.h"
#include "reports/loan_history.h"
#include "reports/reports_fixture.h"
#include "support/new_file_faults.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// The tests compare these sentences whole, so a change of wording in the commands has to be made
// here as well.
constexpr const char* kBadRange = "Geçerli bir başlangıç ve bitiş tarihi seçin.";
constexpr const char* kBadPdf = "Geçerli bir hareket PDF'i oluşturulamadı.";
constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";

// Copies exactly the length of the view, without a closing zero byte, so the end mark stays at the
// very end of the bytes.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A directory iterator promises no order, so a caller that compares names or contents by position
// must sort the result first.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path());
    return out;
}

TEST(DateRange, OnlyCanonicalDaysInOrderPass) {
    struct Case {
        const char* start;
        const char* end;
        bool passes;
    };
    // Each refused row breaks one rule. 2024-02-29 passes because 2024 is a leap year, while
    // 2025-02-29 is no day at all. Equal start and end pass as a range of one day, but an end
    // before the start does not. Missing zeros and outer blanks are refused rather than repaired.
    const Case cases[] = {
        {"2025-09-01", "2025-09-30", true},
        {"2025-09-01", "2025-09-01", true},
        {"2024-02-29", "2024-03-01", true},
        {"2025-9-1", "2025-09-30", false},
        {" 2025-09-01", "2025-09-30", false},
        {"2025-09-01 ", "2025-09-30", false},
        {"2025-09-31", "2025-10-01", false},
        {"2025-02-29", "2025-03-01", false},
        {"2025-09-01", "2025-09-31", false},
        {"2025-09-10", "2025-09-01", false},
        {"01.09.2025", "30.09.2025", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        const auto checked = check_date_range(c.start, c.end);
        EXPECT_EQ(checked.has_value(), c.passes) << c.start << " .. " << c.end;
        // The sentence is read only after a refusal, because a range that passed holds no error.
        if (!checked) {
            EXPECT_EQ(checked.error(), kBadRange);
        }
    }
}

TEST(LoanHistoryPdf, OnlyTheTwoMarksAndTheSizeLimitDecide) {
    struct Case {
        std::string bytes;
        bool accepted;
    };
    // The shortest accepted text is 10 bytes: the 5 of "%PDF-" followed directly by the 5 of
    // "%%EOF". One line feed may follow the end mark, a second may not. What stands between the
    // marks is not looked at, as the rows with "..." show.
    const Case cases[] = {
        {"%PDF-%%EOF", true},
        {"%PDF-1.7\n...\n%%EOF", true},
        {"%PDF-1.7\n...\n%%EOF\n", true},
        {"%PDF-%%EOF\n", true},
        {"%PDF-1.7\n...\n%%EOF\r\n", false},  // the carriage return is refused
        {"%PDF-1.7\n...\n%%EOF\n\n", false},
        {"%PDF-%%EO", false},                 // 9 bytes
        {"%PDF_1.7 %%EOF", false},            // wrong fifth byte
        {"%%EOF", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_loan_history_pdf(bytes_of(c.bytes)), c.accepted) << c.bytes;
}

class LoanHistoryCommands : public test::ReportsFixture {
protected:
    // The base SetUp has to run first, since the rows and the login build on what it prepares.
    // Student 2 has an empty last name and no class, and B2 has no ISBN: the movements test relies
    // on these gaps. The login comes last and is needed by both commands, which refuse to work
    // without an admin session.
    void SetUp() override {
        ReportsFixture::SetUp();
        sql(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
                (1, '101', 'Ada', 'Kaya', '9-A'), (2, '102', 'Can', '', NULL);
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
                ('B1', '975', 'Çalıkuşu', 'Rafta'), ('B2', NULL, 'Sefiller', 'Rafta'), ('B3', '977', 'Momo', 'Rafta'),
                ('B4', '978', 'Nutuk', 'Rafta'), ('B5', '979', 'Kırmızı Saçlı Kadın', 'Rafta');
        )");
        login();
    }
    test::Answer prepare(std::string_view start, std::string_view end) {
        return call("prepare_loan_history_pdf", Json{{"startDate", start}, {"endDate", end}}.dump());
    }
    test::Answer save(std::string_view start, std::string_view end, std::string_view pdf) {
        // The PDF travels as a JSON array of byte numbers, so "%PDF-" is sent as 37, 80, 68, 70,
        // 45. Bytes that are not valid UTF-8 can be sent this way too, which a JSON string would
        // not allow.
        Json args{{"startDate", start}, {"endDate", end}, {"pdfBytes", bytes_of(pdf)}};
        return call("save_loan_history_pdf", args.dump());
    }
    // A clock that moves on by a millisecond at every reading, so that two saves get two names.
    void ticking_clock() {
        // The instant lives behind a shared pointer, so copies of the clock function go on
        // counting from the same value instead of each starting anew. The first reading is already
        // one millisecond after the fixture's time.
        auto instant = std::make_shared<std::chrono::system_clock::time_point>(platform.wall_now());
        platform.wall_now = [instant] { return *instant += std::chrono::milliseconds(1); };
    }
};

// Loan numbers follow the order of the calls below, not the days: loan 2 is lent on 2 September
// and loan 3 on 1 September. That is what lets the test tell sorting by day from sorting by
// number.
TEST_F(LoanHistoryCommands, MovementsComeByDayThenLoanNumberWithTheLendingFirst) {
    lend_and_return(1, "B1", 8, 25, 9, 3);  // loan 1: issued before the range, back inside it
    lend_and_return(2, "B2", 9, 2, 9, 2);   // loan 2: lent and back on one day
    lend_and_return(1, "B3", 9, 1, 9, 5);   // loan 3: its return on 5 September ...
    at(2025, 9, 5);
    checkout(2, "B4");                      // loan 4: ... comes before this lending, still open
    lend_and_return(1, "B5", 9, 30, 10, 1); // loan 5: back after the range
    // Moves today past the end of the range, so that createdOn can be told apart from the end
    // date.
    at(2025, 10, 2);

    auto answer = prepare("2025-09-01", "2025-09-30");
    ASSERT_TRUE(answer.ok) << answer.value;
    std::vector<std::string> movements;
    // Each row becomes one text of day, movement and loan number, so a single comparison covers
    // which rows are chosen and their order. Loans 1 and 5 give one row each, because only one of
    // their two days lies in the range; the open loan 4 has no return to show.
    for (const auto& row : answer.value["rows"])
        movements.push_back(row["eventDate"].get<std::string>() + " " + row["movement"].get<std::string>() + " " +
                            std::to_string(row["loanId"].get<std::int64_t>()));
    EXPECT_EQ(movements, (std::vector<std::string>{
                             "2025-09-01 Ödünç Verme 3",
                             "2025-09-02 Ödünç Verme 2",
                             "2025-09-02 İade 2",
                             "2025-09-03 İade 1",
                             "2025-09-05 İade 3",
                             "2025-09-05 Ödünç Verme 4",
                             "2025-09-30 Ödünç Verme 5",
                         }));
    // Keys in order; an empty last name gives no trailing blank, a NULL class and ISBN empty texts.
    const Json& lent = answer.value["rows"][1];
    // Both sides are dumped to text, so the order of the keys counts as well as the values.
    // Parsing the expected text first removes its line breaks and indentation. The due date is
    // taken from the answer, which keeps the length of the loan period out of this test.
    EXPECT_EQ(lent.dump(), Json::parse(R"({"eventDate":"2025-09-02","movement":"Ödünç Verme","loanId":2,
        "memberType":"Öğrenci","memberName":"Can","memberNumber":"102","memberGroup":"","bookName":"Sefiller",
        "barcode":"B2","isbn":"","dueDate":")" + lent["dueDate"].get<std::string>() + R"("})").dump());
    EXPECT_EQ(answer.value["rows"][0]["memberName"], "Ada Kaya");
    EXPECT_EQ(answer.value["rows"][0]["memberGroup"], "9-A");

    // The record around the rows: the school's name, the days as sent and today.
    std::vector<std::string> keys;
    for (const auto& item : answer.value.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"schoolName", "start", "end", "createdOn", "rows"}));
    EXPECT_EQ(answer.value["schoolName"], "Okul adı tanımlanmamış");
    EXPECT_EQ(answer.value["start"], "2025-09-01");
    EXPECT_EQ(answer.value["end"], "2025-09-30");
    EXPECT_EQ(answer.value["createdOn"], "2025-10-02");

    // A one-day range.
    auto one_day = prepare("2025-09-02", "2025-09-02");
    // Both movements of loan 2 fall on this day, which shows that the start and the end day both
    // belong to the range.
    ASSERT_TRUE(one_day.ok);
    EXPECT_EQ(one_day.value["rows"].size(), 2u);
}

TEST_F(LoanHistoryCommands, TheSchoolNameIsTheFirstSettingThatHoldsText) {
    struct Case {
        const char* local;  // nullptr: no row
        const char* cloud;
        const char* expected;
    };
    // A value of blanks alone counts as no text, so "   " falls through to the cloud name. A value
    // that does hold text is returned with its outer blanks, as " Bulut Lisesi " shows. With
    // neither setting usable, the fixed sentence stands in.
    const Case cases[] = {
        {"   ", "Bulut Lisesi", "Bulut Lisesi"},
        {nullptr, " Bulut Lisesi ", " Bulut Lisesi "},
        {" Atatürk Lisesi ", "Bulut Lisesi", " Atatürk Lisesi "},
        {"", "  ", "Okul adı tanımlanmamış"},
        {nullptr, nullptr, "Okul adı tanımlanmamış"},
    };
    for (const Case& c : cases) {
        // Rows of the previous case must go first, or a nullptr case would still find a name.
        sql("DELETE FROM SistemAyarlari WHERE ayar_adi IN ('okul_adi', 'cloud_okul_adi')");
        if (c.local) sql(std::string("INSERT INTO SistemAyarlari VALUES ('okul_adi', '") + c.local + "')");
        if (c.cloud) sql(std::string("INSERT INTO SistemAyarlari VALUES ('cloud_okul_adi', '") + c.cloud + "')");
        auto answer = prepare("2025-09-01", "2025-09-30");
        ASSERT_TRUE(answer.ok) << answer.value;
        EXPECT_EQ(answer.value["schoolName"], c.expected);
    }
    // A setting that cannot be read fails the command, after the movements.
    // A name stored as bytes is no text, even when okul_adi already gave one.
    sql("INSERT OR REPLACE INTO SistemAyarlari VALUES ('okul_adi', 'Atatürk Lisesi'), ('cloud_okul_adi', x'00')");
    EXPECT_EQ(prepare("2025-09-01", "2025-09-30").error(), "Sistem ayarı okunamadı.");
    // The unreadable setting is still in place, so this answer shows that the range is checked
    // before the settings are read.
    EXPECT_EQ(prepare("2025-09-30", "2025-09-01").error(), kBadRange);
}

TEST_F(LoanHistoryCommands, TheGuardsAndTheDatesComeFirst) {
    for (const auto& [start, end] : std::vector<std::pair<const char*, const char*>>{
             {"2025-9-1", "2025-09-30"}, {" 2025-09-01", "2025-09-30"}, {"2025-09-31", "2025-10-01"}, {"2025-09-30", "2025-09-01"}}) {
        EXPECT_EQ(prepare(start, end).error(), kBadRange) << start;
        // The dates are checked before the PDF is looked at.
        EXPECT_EQ(save(start, end, "no pdf").error(), kBadRange) << start;
    }
    EXPECT_TRUE(fs::is_empty(downloads));

    // The dates and the PDF are good here, so the missing session is the only reason left to
    // refuse.
    logout();
    EXPECT_EQ(prepare("2025-09-01", "2025-09-30").error(), kAdminRequired);
    EXPECT_EQ(save("2025-09-01", "2025-09-30", "%PDF-%%EOF").error(), kAdminRequired);
    login();
    // This state has an admin session but no activated database. The single byte sent is no PDF
    // either, so the answer also shows that the database is asked for before the PDF is examined.
    AppState nothing_selected;
    {
        // The inner block ends the life of the slot before the command is called with the same
        // state.
        auto slot = nothing_selected.admin_session.lock();
        start_admin_session(nothing_selected, *slot);
    }
    EXPECT_EQ(test::call(nothing_selected, platform, "save_loan_history_pdf",
                         R"({"startDate":"2025-09-01","endDate":"2025-09-30","pdfBytes":[37]})")
                  .error(),
              "Sorvek veritabanı bulunamadı.");
    // Without a function to ask, the command answers that the folder was not found. Below, a
    // function names a folder that does not exist: that is a failed save with another sentence,
    // and the folder is not created.
    platform.downloads_folder = nullptr;
    EXPECT_EQ(save("2025-09-01", "2025-09-30", "%PDF-%%EOF").error(), "İndirilenler klasörü bulunamadı.");
    const fs::path missing = downloads / "yok";
    platform.downloads_folder = [missing]() -> Result<fs::path> { return missing; };
    EXPECT_EQ(save("2025-09-01", "2025-09-30", "%PDF-%%EOF").error(),
              "PDF kaydedilemedi. İndirilenler klasörünü kontrol ediniz.");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(LoanHistoryCommands, AcceptedPdfsAreStoredUnderNewNamesAndRefusedOnesWriteNothing) {
    ticking_clock();
    // The last text holds both marks in the wrong order, so finding them somewhere in the bytes is
    // not enough.
    for (const char* refused : {"%PDF-1.7\n%%EOF\r\n", "%PDF-%%EO", "%PDF_1.7 %%EOF", "%%EOF%PDF-"})
        EXPECT_EQ(save("2025-09-01", "2025-09-30", refused).error(), kBadPdf) << refused;
    EXPECT_TRUE(fs::is_empty(downloads));

    for (const char* accepted : {"%PDF-%%EOF", "%PDF-1.7\nİçerik\n%%EOF\n"}) {
        auto answer = save("2025-09-01", "2025-09-30", accepted);
        ASSERT_TRUE(answer.ok) << answer.value;
    }
    // The same PDF twice: two files.
    ASSERT_TRUE(save("2025-09-01", "2025-09-30", "%PDF-%%EOF").ok);
    auto files = files_in(downloads);
    ASSERT_EQ(files.size(), 3u);
    // The names differ only in their stamps, which have the same number of digits here, so sorting
    // by name gives the order of saving. The comparison of contents below depends on that.
    std::sort(files.begin(), files.end());
    std::vector<std::string> contents;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        EXPECT_TRUE(name.starts_with("Odunc_Iade_Hareketleri_2025-09-01_2025-09-30_")) << name;
        EXPECT_TRUE(name.ends_with(".pdf")) << name;
        // The prefix checked above is 45 characters long: 23 up to the first date, then 11 for
        // each date with its underscore. The 4 taken off the end are ".pdf", which leaves the
        // stamp.
        const std::string stamp = name.substr(45, name.size() - 45 - 4);
        EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << name;
        contents.push_back(test::read_file(file));
    }
    EXPECT_EQ(contents, (std::vector<std::string>{"%PDF-%%EOF", "%PDF-1.7\nİçerik\n%%EOF\n", "%PDF-%%EOF"}));

    auto answer = save("2025-09-01", "2025-09-30", "%PDF-%%EOF");
    ASSERT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.get<std::string>().starts_with("PDF dosyası kaydedildi: " + downloads.string() + "/"));
}

TEST_F(LoanHistoryCommands, AFileNotWrittenReadBackOrEqualHasItsOwnSentenceAndIsRemoved) {
    // The faults follow the steps of a save: writing the file, reading it back, and comparing what
    // was read with what was sent. The PDF itself is acceptable, so each refusal comes from
    // storing it.
    const std::pair<test::StoreFault, const char*> cases[] = {
        {test::StoreFault::write, "PDF kaydedilemedi."},
        {test::StoreFault::read_back, "PDF doğrulanamadı."},
        {test::StoreFault::content, "PDF kaydı doğrulanamadı."},
    };
    for (const auto& [fault, sentence] : cases) {
        // The scope lasts for one turn of the loop, so each save meets a single fault.
        test::StoreFaultScope scope(fault);
        EXPECT_EQ(save("2025-09-01", "2025-09-30", "%PDF-1.7\n%%EOF\n").error(), sentence)
            << test::store_fault_name(fault);
        EXPECT_TRUE(fs::is_empty(downloads)) << test::store_fault_name(fault);
    }
}

// Calls the storing function directly, without dispatcher, session or database. The instant is
// passed in, which makes the whole file name predictable.
TEST(LoanHistoryFile, TheLargestFileIsStoredWholeAndOneByteMoreIsRefused) {
    test::TempFolder folder;
    const auto now = std::chrono::system_clock::time_point(std::chrono::nanoseconds(1759312345678901200LL));
    // The buffer has exactly the allowed size, and the marks overwrite its first 5 and last 6
    // bytes instead of adding to it. The optional line feed therefore counts towards the limit.
    Bytes pdf(kLoanHistoryPdfMaxBytes, 'x');
    std::memcpy(pdf.data(), "%PDF-", 5);
    std::memcpy(pdf.data() + pdf.size() - 6, "%%EOF\n", 6);

    auto saved = save_loan_history_pdf(folder.path(), "2025-09-01", "2025-09-30", pdf, now);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->filename(), "Odunc_Iade_Hareketleri_2025-09-01_2025-09-30_1759312345678901200.pdf");
    EXPECT_EQ(fs::file_size(*saved), kLoanHistoryPdfMaxBytes);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both large contents, as EXPECT_EQ
    // would.
    EXPECT_TRUE(test::read_file(*saved) == std::string(pdf.begin(), pdf.end()));

    // The same instant again: the name is taken and the first file stays as it was.
    EXPECT_EQ(test::error_of(save_loan_history_pdf(folder.path(), "2025-09-01", "2025-09-30", bytes_of("%PDF-%%EOF"), now)),
              "PDF kaydedilemedi. İndirilenler klasörünü kontrol ediniz.");
    EXPECT_EQ(fs::file_size(*saved), kLoanHistoryPdfMaxBytes);
    // The folder must be empty again, so that the checks below show that the refused saves left
    // nothing behind.
    fs::remove(*saved);

    // The extra byte goes in right after "%PDF-", so both marks stay in place and only the size
    // can cause the refusal.
    pdf.insert(pdf.begin() + 5, 'x');
    EXPECT_EQ(test::error_of(save_loan_history_pdf(folder.path(), "2025-09-01", "2025-09-30", pdf, now)), kBadPdf);
    EXPECT_TRUE(fs::is_empty(folder.path()));

    // The stamp is the count of nanoseconds since 1970, which would be negative here. Such an
    // instant is refused before a file is made.
    const auto before_1970 = std::chrono::system_clock::time_point(-std::chrono::seconds(1));
    EXPECT_EQ(test::error_of(save_loan_history_pdf(folder.path(), "2025-09-01", "2025-09-30", bytes_of("%PDF-%%EOF"),
                                                   before_1970)),
              "Rapor tarihi doğrulanamadı.");
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace sorvek
