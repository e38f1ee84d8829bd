// The eight report tables through the real dispatcher, on a real encrypted database whose loans,
// fines, reservations, graduations and discipline records come from the real commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/report_tables.h"
#include "reports/reports_fixture.h"

namespace sorvek {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";
constexpr const char* kUnknownKind = "Bilinmeyen rapor türü.";

// Adds no rows and no login of its own: each test seeds what it needs, and starts without an
// administrator session.
class ReportTables : public test::ReportsFixture {
protected:
    test::Answer report(std::string_view kind) { return call("get_report", Json{{"kind", kind}}.dump()); }
    // Reports a refusal with the kind and the error text but does not stop the test, since a
    // function returning a value cannot use ASSERT.
    Json table(std::string_view kind) {
        auto answer = report(kind);
        EXPECT_TRUE(answer.ok) << kind << ": " << answer.value;
        return answer.value;
    }
    // The conversion takes only arrays of texts, so it also requires counts and amounts to arrive
    // as strings.
    Rows rows(std::string_view kind) { return table(kind)["rows"].get<Rows>(); }
};

TEST_F(ReportTables, AnEmptyLibraryAnswersEveryKindWithItsTitleHeadersAndUnit) {
    // Needed for the discipline kind, the one report here that is refused without a session.
    login();
    struct Case {
        const char* kind;
        const char* title;
        std::vector<std::string> headers;
        const char* summary;
    };
    const Case cases[] = {
        {"overdue", "Geciken Kitaplar", {"Ad", "Soyad", "Sınıf", "Kitap Adı", "Son Teslim Tarihi"},
         "0 geciken kitap listelendi."},
        {"due_today", "Bugün İade Edilecekler", {"Kitap Adı", "Ad", "Soyad", "Sınıf", "Alış Tarihi", "Son Teslim Tarihi"},
         "0 bugün iade edilecek kitap listelendi."},
        {"active_loans", "Ödünçteki Kitaplar", {"Kitap Adı", "Ad", "Soyad", "Sınıf", "Alış Tarihi", "Son Teslim Tarihi"},
         "0 ödünçteki kitap listelendi."},
        {"reservations", "Aktif Rezervasyonlar", {"Kitap Adı", "ISBN", "Ad", "Soyad", "Sınıf", "Tarih", "Durum"},
         "0 aktif rezervasyon listelendi."},
        {"penalized", "Borçlu ve Cezalı Öğrenciler",
         {"Okul No", "Ad", "Soyad", "Sınıf", "Ceza Borcu (TL)", "Mahrumiyet Bitişi"}, "0 öğrenci listelendi."},
        {"popular", "En Çok Okunan Kitaplar", {"Kitap Adı", "Yazar", "Ödünç Sayısı"}, "0 kitap listelendi."},
        {"class_stats", "Sınıf İstatistikleri", {"Sınıf", "Toplam Ödünç"}, "0 sınıf listelendi."},
        {"discipline", "Disiplin ve Kasa Geçmişi",
         {"Tarih", "Okul No", "Öğrenci", "Sınıf", "İşlem", "Açıklama", "XP Değişimi", "Ceza (TL)", "Tahsilat (TL)"},
         "0 işlem listelendi."},
    };
    for (const Case& c : cases) {
        const Json answer = table(c.kind);
        // Comparing dumped text makes the key order count, so the fields are assigned in the order
        // the answer must have. An empty table must still carry an empty rows array.
        Json expected = Json::object();
        expected["kind"] = c.kind;
        expected["title"] = c.title;
        expected["headers"] = c.headers;
        expected["rows"] = Json::array();
        expected["summary"] = c.summary;
        EXPECT_EQ(answer.dump(), expected.dump()) << c.kind;  // keys in order
    }
}

TEST_F(ReportTables, UnknownKindsAndTheAdministratorGate) {
    // Duty mode: every kind but the exact "discipline" runs without a session.
    for (const char* kind : {"Overdue", " overdue", "overdue ", "", "overdues", "Discipline", "DISCIPLINE"})
        EXPECT_EQ(report(kind).error(), kUnknownKind) << "[" << kind << "]";
    // The exact kind is recognised and then refused for want of a session, while "Discipline"
    // above was simply unknown.
    EXPECT_EQ(report("discipline").error(), kAdminRequired);
    EXPECT_TRUE(report("overdue").ok);
    // A missing kind is an argument error that names the field, unlike the empty kind above, which
    // counts as unknown.
    EXPECT_EQ(call("get_report", "{}").error().find("kind") != std::string::npos, true);

    login();
    EXPECT_TRUE(report("discipline").ok);
    // A session does not loosen the match: the capital letter still makes the kind unknown.
    EXPECT_EQ(report("Discipline").error(), kUnknownKind);

    // A fresh state has no database selected. It goes through test::call directly because the
    // fixture's own call always uses the fixture's state.
    AppState nothing_selected;
    EXPECT_EQ(test::call(nothing_selected, platform, "get_report", R"({"kind":"overdue"})").error(),
              "Sorvek veritabanı bulunamadı.");
}

TEST_F(ReportTables, OverdueDueTodayAndActiveLoansSplitTheOpenLoansByDueDay) {
    sql(R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
            (1, '101', 'Ada', 'Kaya', '9-A'), (2, '102', 'Can', 'Er', NULL), (3, '103', 'Ece', 'Su', '9-B');
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
            ('B1', '1', 'Çalıkuşu', 'Rafta'), ('B2', '2', 'Sefiller', 'Rafta'), ('B3', '3', 'Aylak Adam', 'Rafta');
    )");
    at(2025, 3, 7);
    // The due day is taken from the checkout answer; a missing field would give "" and fail the
    // final comparison with the other due days only if it were the later one.
    const std::string due_yesterday = checkout(1, "B1").value("dueDate", "");
    at(2025, 3, 8);
    const std::string due_today = checkout(2, "B2").value("dueDate", "");
    // This loan is opened and closed at once, so it must be absent from all three reports below.
    checkout(3, "B3");
    give_back("B3");
    // Dates are year-month-day texts, so comparing them as text compares the days. The loan made a
    // day later must be due later.
    ASSERT_LT(due_yesterday, due_today);

    // Reports of the day the second loan is due: the first is overdue by then.
    sql("UPDATE Odunc_Islemleri SET son_teslim_tarihi = '2025-03-22' WHERE kitap_id = 'B1';"
        "UPDATE Odunc_Islemleri SET son_teslim_tarihi = '2025-03-23' WHERE kitap_id = 'B2';");
    // On 23 March the loan due on the 22nd is overdue, and the one due on the 23rd is due today
    // but not yet overdue. Active loans hold both.
    at(2025, 3, 23);
    EXPECT_EQ(rows("overdue"), (Rows{{"Ada", "Kaya", "9-A", "Çalıkuşu", "2025-03-22"}}));
    EXPECT_EQ(table("overdue")["summary"], "1 geciken kitap listelendi.");
    // Can's class is NULL in the database and shows as an empty cell.
    EXPECT_EQ(rows("due_today"), (Rows{{"Sefiller", "Can", "Er", "", "2025-03-08", "2025-03-23"}}));
    EXPECT_EQ(rows("active_loans"), (Rows{{"Çalıkuşu", "Ada", "Kaya", "9-A", "2025-03-07", "2025-03-22"},
                                          {"Sefiller", "Can", "Er", "", "2025-03-08", "2025-03-23"}}));
    EXPECT_EQ(table("active_loans")["summary"], "2 ödünçteki kitap listelendi.");

    // A cell stored in the wrong class spoils the row: the kind's row sentence, no table.
    sql("UPDATE Kitaplar SET kitap_adi = x'00' WHERE kitap_id = 'B1'");
    // The title is now a blob. B1 belongs to both the overdue and the active list, so each fails
    // with its own sentence.
    EXPECT_EQ(report("overdue").error(), "Geciken kitap satırları okunamadı.");
    EXPECT_EQ(report("active_loans").error(), "Ödünç raporu satırları okunamadı.");
    // Only B2 is due today, so the damaged title is not among this report's rows and the report
    // still works.
    EXPECT_TRUE(report("due_today").ok);
}

TEST_F(ReportTables, ReservationsShowTheSmallestTitleOfAnIsbnOrThatNoBookHasIt) {
    // Two books share ISBN 975 under different titles. "Sefiller I" is a prefix of "Sefiller II"
    // and therefore the smaller text, though it is inserted second.
    sql(R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
            (1, '101', 'Ada', 'Kaya', '9-A'), (2, '102', 'Can', 'Er', NULL);
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
            ('B1', '975', 'Sefiller II', 'Rafta'), ('B2', '975', 'Sefiller I', 'Rafta'), ('B3', '976', 'Momo', 'Rafta');
    )");
    at(2025, 3, 7);
    ok("reserve_book", R"({"studentId":2,"isbn":"975"})");
    // The command accepts an ISBN that no book carries, and the report must keep such a
    // reservation instead of dropping it.
    ok("reserve_book", R"({"studentId":1,"isbn":"999"})");
    at(2025, 3, 8);
    ok("reserve_book", R"({"studentId":1,"isbn":"976"})");
    // Takes the third reservation off the active list, so two rows remain below.
    sql("UPDATE Rezervasyonlar SET durum = 'Tamamlandi' WHERE isbn = '976'");

    EXPECT_EQ(rows("reservations"), (Rows{{"Künye bulunamadı", "999", "Ada", "Kaya", "9-A", "2025-03-07", "Bekliyor"},
                                          {"Sefiller I", "975", "Can", "Er", "", "2025-03-07", "Bekliyor"}}));
}

TEST_F(ReportTables, PenalizedListsDebtsAndSuspensionsRunningToday) {
    // Gül has neither a debt nor a suspension and must stay off the list, which shows that it does
    // not simply return all students.
    sql(R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
            (1, '101', 'Ada', 'Kaya', '9-A'), (2, '102', 'Can', 'Er', '9-A'), (3, '103', 'Ece', 'Su', '9-B'),
            (4, '104', 'Fer', 'Ok', '12-A'), (5, '105', 'Gül', 'Ay', '9-B');
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
            ('B1', '1', 'Çalıkuşu', 'Rafta'), ('B4', '4', 'Sefiller', 'Rafta');
    )");
    // Five late days at 2.5: a debt of 12.5 from the desk.
    EXPECT_EQ(lend_and_return(1, "B1", 3, 7, 3, 27), "2025-03-22");
    // A graduate's debt is still owed: the report does not test the status.
    lend_and_return(4, "B4", 3, 7, 3, 23);
    login();
    // Graduation moves Fer to the class "MEZUN / NAKİL" and turns school number 104 into
    // "104-MEZUN-4", as the last row below shows.
    ok("graduate_students", R"({"targetClass":"12-A","confirmation":"12-A SINIFINI MEZUN ET"})");
    // The two end days lie on either side of the boundary for the report day set next.
    sql("UPDATE Ogrenciler SET mahrumiyet_bitis = '2025-04-10' WHERE ogrenci_id = 2;"
        "UPDATE Ogrenciler SET mahrumiyet_bitis = '2025-04-09' WHERE ogrenci_id = 3;");

    // A suspension counts through its last day: on 10 April the one ending that day is listed and
    // the one ending on the 9th is not.
    at(2025, 4, 10);
    const Rows listed = rows("penalized");
    ASSERT_EQ(listed.size(), 3u) << table("penalized");
    // By class in byte order ("9-A" before "MEZUN / NAKİL"), then name.
    EXPECT_EQ(listed[0], (std::vector<std::string>{"101", "Ada", "Kaya", "9-A", "12,50", ""}));
    EXPECT_EQ(listed[1], (std::vector<std::string>{"102", "Can", "Er", "9-A", "0,00", "2025-04-10"}));
    // One late day, from 22 to 23 March, makes the 2,50.
    EXPECT_EQ(listed[2], (std::vector<std::string>{"104-MEZUN-4", "Fer", "Ok", "MEZUN / NAKİL", "2,50", ""}));
}

TEST_F(ReportTables, PopularFoldsAsciiCaseOnlyAndClassStatsCountActiveStudents) {
    // K1 and K2 share ISBN and author and differ only in the case of their titles. M1 and M2
    // differ in ASCII case and in surrounding spaces.
    sql(R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
            (1, '101', 'Ada', 'Kaya', '9-A'), (2, '102', 'Can', 'Er', NULL), (3, '103', 'Ece', 'Su', '12-A'),
            (4, '104', 'Boş', 'Sınıf', '');
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, durum) VALUES
            ('K1', '1', 'Küçük Prens', 'Saint-Exupéry', 'Rafta'), ('K2', '1', 'KÜÇÜK PRENS', 'Saint-Exupéry', 'Rafta'),
            ('M1', '2', 'Momo', 'Ende', 'Rafta'), ('M2', '2', ' MOMO ', 'ende', 'Rafta'),
            ('N1', '3', 'Nutuk', NULL, 'Rafta');
    )");
    // Each reading is a full loan and return under an unchanged clock, so the same book can go out
    // again and no fine arises.
    const auto read = [&](std::int64_t student, const char* book, int times) {
        for (int i = 0; i < times; ++i) {
            checkout(student, book);
            give_back(book);
        }
    };
    // Ü and Ç are not folded, so K1's three readings and K2's two stay separate groups despite
    // their common ISBN.
    read(1, "K1", 3);
    read(3, "K2", 2);  // the graduate's loans still count as readings
    // Two readings of M1 and two of M2 join into one group of 4, which puts it ahead of the 3 of
    // K1.
    read(1, "M1", 2);
    read(2, "M2", 2);
    read(4, "N1", 1);
    login();
    ok("graduate_students", R"({"targetClass":"12-A","confirmation":"12-A SINIFINI MEZUN ET"})");

    const Rows popular = rows("popular");
    ASSERT_EQ(popular.size(), 4u) << table("popular");
    EXPECT_EQ(popular[0][2], "4");  // Momo and MOMO: one group
    // Either spelling may stand for the merged group, so the test does not depend on which one is
    // chosen.
    EXPECT_TRUE(popular[0][0] == "Momo" || popular[0][0] == " MOMO ") << popular[0][0];
    EXPECT_EQ(popular[1], (std::vector<std::string>{"Küçük Prens", "Saint-Exupéry", "3"}));
    EXPECT_EQ(popular[2], (std::vector<std::string>{"KÜÇÜK PRENS", "Saint-Exupéry", "2"}));
    EXPECT_EQ(popular[3], (std::vector<std::string>{"Nutuk", "", "1"}));

    // Ada's 3 + 2 loans give 9-A its 5, and Can's NULL class is shown as "Belirtilmemiş" with 2.
    // An empty class stays "" with 1, and the graduate's two loans are left out.
    EXPECT_EQ(rows("class_stats"), (Rows{{"9-A", "5"}, {"Belirtilmemiş", "2"}, {"", "1"}}));
    EXPECT_EQ(table("class_stats")["summary"], "3 sınıf listelendi.");
}

TEST_F(ReportTables, DisciplineCellsSplitFinesFromPaymentsAndShowPointsTaken) {
    // Can has an empty surname, so the joined name must come out as "Can" with no trailing space.
    sql(R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif, xp) VALUES
            (1, '101', 'Ada', 'Kaya', '9-A', 40), (2, '102', 'Can', '', NULL, 0), (3, '103', 'Ece', 'Su', '9-B', 0);
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
            ('B1', '1', 'Çalıkuşu', 'Rafta'), ('B2', '2', 'Sefiller', 'Rafta'), ('B3', '3', 'Momo', 'Rafta');
    )");
    lend_and_return(1, "B1", 3, 7, 3, 27);  // Otomatik Ceza 12.5
    lend_and_return(2, "B2", 3, 7, 3, 24);  // Otomatik Ceza 5
    lend_and_return(3, "B3", 3, 7, 3, 23);  // Otomatik Ceza 2.5, the student is deleted later
    login();
    // Records a payment and a loss of points together. The 30 points appear as "-30", and the 10
    // goes to the payment column, not the fine column.
    ok("apply_discipline", R"({"studentId":1,"input":{"payment":10,"xpPenalty":30,"suspensionDays":0,"description":"ödendi"}})");
    // The description is left empty on purpose: the record must then carry the default text
    // checked below.
    ok("forgive_student", R"({"studentId":2,"description":"","confirmation":"AFFET"})");
    // With foreign keys enforced, the delete could be refused or could take the record along.
    // Switching them off leaves a record whose student is gone.
    sql("PRAGMA foreign_keys = OFF; DELETE FROM Ogrenciler WHERE ogrenci_id = 3;");
    // A record of points given back is stored negative and shown as it is.
    sql("INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, tl_degeri) "
        "VALUES (1, '1999-01-01 08:00:00', 'Tahsilat Düzeltmesi', NULL, -15, 0.5)");

    // Fetched once, so the rows and the summary checked below belong to the same answer.
    const Json answer = table("discipline");
    const Rows listed = answer["rows"].get<Rows>();
    // Three automatic fines, the payment, the forgiveness and the record inserted by hand.
    ASSERT_EQ(listed.size(), 6u) << answer;
    // Takes the row by value, so removing the time cell leaves the listed row intact for the
    // checks that do need its date.
    auto without_time = [](std::vector<std::string> row) {
        row.erase(row.begin());
        return row;
    };
    // Newest first (the manual records carry the real time); records of one second by their number.
    EXPECT_EQ(without_time(listed[0]), (std::vector<std::string>{"102", "Can", "", "Cezalar Affedildi", "Yönetici inisiyatifiyle affedildi", "0", "", ""}));
    EXPECT_EQ(without_time(listed[1]),
              (std::vector<std::string>{"101", "Ada Kaya", "9-A", "Ödeme Alındı + XP Silindi", "ödendi", "-30", "", "10,00"}));
    EXPECT_EQ(without_time(listed[2]), (std::vector<std::string>{"101", "Ada Kaya", "9-A", "Otomatik Ceza",
                                                                 "Geciken Kitap İadesi (5 Gün)", "0", "12,50", ""}));
    // The automatic fine carries the day of return at midnight, although the fixture's clock
    // stands at ten.
    EXPECT_EQ(listed[2][0], "2025-03-27 00:00:00");
    EXPECT_EQ(without_time(listed[3]), (std::vector<std::string>{"102", "Can", "", "Otomatik Ceza",
                                                                 "Geciken Kitap İadesi (2 Gün)", "0", "5,00", ""}));
    // The deleted student's record keeps its row, with the student's cells empty.
    EXPECT_EQ(without_time(listed[4]), (std::vector<std::string>{"", "", "", "Otomatik Ceza",
                                                                 "Geciken Kitap İadesi (1 Gün)", "0", "2,50", ""}));
    EXPECT_EQ(listed[5], (std::vector<std::string>{"1999-01-01 08:00:00", "101", "Ada Kaya", "9-A", "Tahsilat Düzeltmesi",
                                                   "", "-15", "", "0,50"}));
    EXPECT_EQ(answer["summary"], "6 işlem listelendi.");

    // The amount must be a number: a text spoils the row.
    sql("UPDATE DisiplinKayitlari SET tl_degeri = 'on' WHERE islem_tipi = 'Tahsilat Düzeltmesi'");
    // One unreadable record withholds the whole table instead of being left out of it.
    EXPECT_EQ(report("discipline").error(), "Disiplin ve kasa satırları okunamadı.");
}

TEST(MoneyCells, TwoDecimalsWithACommaAndNoSeparators) {
    struct Case {
        double amount;
        const char* text;
    };
    // 1234567.891 shows that thousands are not grouped and that the third decimal is rounded away.
    // The double nearest to 0.005 lies slightly above it, so it rounds up to 0,01.
    for (const Case& c : {Case{12.5, "12,50"}, Case{1234, "1234,00"}, Case{0, "0,00"}, Case{1234567.891, "1234567,89"},
                          Case{0.005, "0,01"}})
        EXPECT_EQ(format_money_tr(c.amount), c.text) << c.amount;
}

}  // namespace
}  // namespace sorvek
