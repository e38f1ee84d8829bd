// WhatsApp reminders: the list on a fixed day, phone numbers, and links handed to a recording
// launcher, through the dispatcher on a real encrypted database.
#include "circulation/whatsapp.h"
#include "discipline/discipline_fixture.h"
#include "support/desk_library.h"

namespace sorvek {
namespace {

constexpr const char* kPhoneFormat =
    "Veli telefonu 05xx xxx xx xx, 5xx xxx xx xx veya 905xx xxx xx xx biçiminde olmalıdır.";
constexpr const char* kNoNotification = "Bu ödünç için gönderilebilir güncel bildirim bulunamadı.";

TEST(GuardianPhone, NormalisesTheThreeWrittenForms) {
    // Spaces, brackets, hyphens and a plus sign are dropped before the digits are judged. Ten
    // digits from 5 get 90 in front, eleven from 05 lose the 0 first, and twelve from 905 stay as
    // they are. A nullptr marks an input that must be refused.
    const std::pair<const char*, const char*> cases[] = {
        {"0555 000 00 00", "905550000000"},
        {"(555) 000-0000", "905550000000"},
        {"+90 555 000 00 00", "905550000000"},
        {"905321234567", "905321234567"},
        {"09555000000", nullptr},    // eleven digits, but not from 05
        {"9055500000001", nullptr},  // thirteen digits
        {"455 000 00 00", nullptr},
        {"٠٥٥٥٠٠٠٠٠٠٠", nullptr},    // Arabic-Indic digits are not ASCII digits
        {"", nullptr},
    };
    for (auto [typed, want] : cases) {
        auto got = normalize_guardian_phone(typed);
        if (want) {
            EXPECT_EQ(got.value_or("<refused>"), want) << typed;
        } else {
            EXPECT_EQ(test::error_of(got), kPhoneFormat) << typed;
        }
    }
}

TEST(WhatsAppText, TimingLabelsAndEncoding) {
    const auto today = test::day(2025, 4, 10);
    EXPECT_EQ(describe_due_timing("2025-04-10", today), "Bugün iade edilecek");
    EXPECT_EQ(describe_due_timing("2025-04-07", today), "3 gün gecikti");
    // 29 February 2024 lies before the first date, so the year between the two has 365 days.
    EXPECT_EQ(describe_due_timing("2024-04-10", today), "365 gün gecikti");
    // A date still to come and a text that is not a date in the stored form share one label, so
    // neither is shown as a number of days.
    EXPECT_EQ(describe_due_timing("2025-04-11", today), "Teslim tarihi kontrol edilmeli");
    EXPECT_EQ(describe_due_timing("10.04.2025", today), "Teslim tarihi kontrol edilmeli");
    EXPECT_EQ(format_display_date("2025-04-07"), "07.04.2025");
    // Text that does not parse as a date is passed through unchanged.
    EXPECT_EQ(format_display_date("yarın"), "yarın");
    // Letters, digits and - . _ ~ stay; the rest is encoded byte by byte in UTF-8, so Ç becomes
    // the two bytes %C3%87.
    EXPECT_EQ(percent_encode("'Çalıkuşu' & # ? a-b.c_d~"), "%27%C3%87al%C4%B1ku%C5%9Fu%27%20%26%20%23%20%3F%20a-b.c_d~");
    // The explicit length keeps the zero byte inside the string; built from the literal alone it
    // would end after "a".
    EXPECT_EQ(percent_encode(std::string("a\0b", 3)), "a%00b");
    EXPECT_TRUE(is_safe_whatsapp_url("https://wa.me/905550000000?text=%27a-b.c_d~"));
    // Each differs from the accepted link in its own way: a raw space, a second parameter, plain
    // http, another scheme and a line break.
    for (const char* url : {"https://wa.me/905550000000?text=a b", "https://wa.me/9055?text=a&b=c",
                            "http://wa.me/905550000000", "file:///etc/passwd", "https://wa.me/90\n"}) {
        EXPECT_FALSE(is_safe_whatsapp_url(url)) << url;
    }
}

// Sets up loans around the fixed day of 10 April 2025, directly in the tables, so their dates do
// not depend on the checkout command. Most tests need the admin session opened at the end of
// SetUp().
class WhatsApp : public test::DisciplineFixture {
protected:
    void SetUp() override {
        DisciplineFixture::SetUp();
        at(2025, 4, 10);
        // Loans 10, 12, 15 and 16 are overdue, 11 is due on the day itself, 13 the day after, and
        // 14 has been returned. Student 2 has a usable phone, student 3 one that cannot be
        // normalised, and students 1 and 5 have none.
        sql(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif, veli_telefon) VALUES
                (1, '101', 'Ada', 'Kaya', '9-B', NULL),
                (2, '102', 'Can', 'Er', '9-A', ' 0555 111 22 33 '),
                (3, '103', 'Ali', 'Ok', '9-A', '12345'),
                (4, '104', 'Ece', 'Su', NULL, ''),
                (5, '105', 'Ali', 'Ak', '9-A', NULL),
                (6, '106', 'Zeki', 'Us', '9-A', '0532 000 00 01');
            INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES
                ('B1', 'Çalıkuşu'), ('B2', 'Kar & Kış # Ne?'), ('B3', 'Sefiller'), ('B4', 'Yarın'), ('B5', 'İade'),
                ('B6', 'Dün');
            INSERT INTO Odunc_Islemleri (islem_id, kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi) VALUES
                (10, 'B1', 1, '2025-03-20', '2025-04-07', NULL),
                (11, 'B2', 2, '2025-03-25', '2025-04-10', NULL),
                (12, 'B3', 3, '2025-03-20', '2025-04-07', NULL),
                (13, 'B4', 4, '2025-03-26', '2025-04-11', NULL),
                (14, 'B5', 5, '2025-03-20', '2025-04-07', '2025-04-08'),
                (15, 'B6', 5, '2025-03-20', '2025-04-07', NULL),
                (16, 'B1', 4, '2025-03-01', '2025-03-15', NULL);
        )");
        login();
    }
    test::Answer open_link(std::int64_t loan, std::string_view phone) {
        return call("open_whatsapp_notification", Json{{"loanId", loan}, {"phone", phone}}.dump());
    }
    // Reads the column itself, so the stored spelling can be told from the normalised answer; a
    // student without a phone gives "<NULL>".
    std::string phone_of(int student) {
        return text("SELECT veli_telefon FROM Ogrenciler WHERE ogrenci_id = " + std::to_string(student));
    }
};

TEST_F(WhatsApp, TheListOnAFixedDay) {
    // Student 4 is anonymised: an archived student's open loan is still listed.
    auto anonymised = call("anonymize_student", R"({"studentId":4,"confirmation":"ANONİMLEŞTİR"})");
    ASSERT_TRUE(anonymised.ok) << anonymised.value;
    auto list = call("get_whatsapp_notifications");
    ASSERT_TRUE(list.ok) << list.value;
    std::vector<std::int64_t> loans;
    for (const auto& n : list.value) loans.push_back(n["loanId"]);
    // Longest overdue first; then class (NULL first), first name, last name. Returned and
    // not-yet-due loans are left out.
    EXPECT_EQ(loans, (std::vector<std::int64_t>{16, 15, 12, 10, 11}));
    // Loan 16 of the anonymised student, due 15 March: 16 days left in March plus 10 in April make
    // 26.
    const auto& first = list.value[0];
    EXPECT_EQ(first["studentName"], "SİLİNMİŞ ÖĞRENCİ");
    EXPECT_EQ(first["timingLabel"], "26 gün gecikti");
    // Loan 10 follows 15 and 12, which share its due date, because class 9-A sorts before 9-B;
    // between those two Ali Ak comes before Ali Ok.
    const auto& ada = list.value[3];
    // Compares the whole entry, so an added key would fail too. The NULL phone becomes an empty
    // text, and the dates are turned into day.month.year.
    EXPECT_EQ(ada, (Json{{"loanId", 10},
                         {"studentId", 1},
                         {"studentName", "Ada Kaya"},
                         {"className", "9-B"},
                         {"phone", ""},
                         {"bookTitle", "Çalıkuşu"},
                         {"bookBarcode", "B1"},
                         {"issuedDate", "20.03.2025"},
                         {"dueDate", "07.04.2025"},
                         {"timingLabel", "3 gün gecikti"},
                         {"message",
                          "Sayın Velimiz, Sorvek Zozeduduv sistemine göre öğrencimiz Ada Kaya tarafından ödünç alınan "
                          "'Çalıkuşu' adlı kitabın son teslim tarihi 07.04.2025 itibarıyla dolmuştur. Sistemimizde ceza "
                          "puanı oluşmaması adına kitabı okula iade etmenizi rica ederiz. İyi günler."}}));
    EXPECT_EQ(list.value[4]["timingLabel"], "Bugün iade edilecek");
    // The list shows the phone as stored, outer spaces included; normalising is left to the link.
    EXPECT_EQ(list.value[4]["phone"], " 0555 111 22 33 ");

    logout();
    EXPECT_EQ(call("get_whatsapp_notifications").error(), "Bu işlem için yönetici girişi gereklidir.");
}

TEST_F(WhatsApp, APhoneIsStoredAsTypedAndAnsweredNormalised) {
    auto stored = call("update_whatsapp_phone", R"({"studentId":1,"phone":"  0555 000 00 00 "})");
    ASSERT_TRUE(stored.ok) << stored.value;
    EXPECT_EQ(stored.value, "905550000000");
    // Only the outer spaces are removed before storing; those between the digits stay.
    EXPECT_EQ(phone_of(1), "0555 000 00 00");
    EXPECT_EQ(call("update_whatsapp_phone", R"({"studentId":1,"phone":"09555000000"})").error(), kPhoneFormat);
    // The refused number did not replace the one stored before it.
    EXPECT_EQ(phone_of(1), "0555 000 00 00");
    // The phone is valid here, so the error can only come from the unknown student.
    EXPECT_EQ(call("update_whatsapp_phone", R"({"studentId":99,"phone":"5550000000"})").error(),
              "Telefonu güncellenecek öğrenci bulunamadı.");
}

TEST_F(WhatsApp, LinksAreHandedToTheLauncherExactlyAsAnswered) {
    // A stored phone wins over the argument, even a different valid one.
    auto stored = open_link(11, "0532 999 99 99");
    ASSERT_TRUE(stored.ok) << stored.value;
    // Made from the stored ' 0555 111 22 33 ', not from the 0532 number in the argument.
    EXPECT_EQ(stored.value["normalizedPhone"], "905551112233");
    EXPECT_EQ(stored.value["notification"]["phone"], " 0555 111 22 33 ");
    EXPECT_EQ(stored.value["message"], stored.value["notification"]["message"]);
    const std::string url = stored.value["url"];
    EXPECT_TRUE(url.starts_with("https://wa.me/905551112233?text=Say%C4%B1n%20Velimiz%2C%20")) << url;
    // The title contains &, # and ?. Left raw, the & would end the text parameter and the # would
    // start a fragment, cutting the message short.
    EXPECT_NE(url.find("%27Kar%20%26%20K%C4%B1%C5%9F%20%23%20Ne%3F%27"), std::string::npos) << url;
    // The launcher must receive the very string the page was answered with, and only once.
    ASSERT_EQ(launcher->opened, (std::vector<std::string>{url}));
    EXPECT_EQ(phone_of(2), " 0555 111 22 33 ");

    // No stored phone: a blank argument is refused and nothing stored; a valid one is stored as typed.
    EXPECT_EQ(open_link(10, "   ").error(), "Bu öğrencinin veli telefonu kayıtlı değil.");
    EXPECT_EQ(open_link(10, "555").error(), kPhoneFormat);
    // Both refusals above came before anything was written to the student.
    EXPECT_EQ(phone_of(1), "<NULL>");
    auto added = open_link(10, " (555) 000-0000 ");
    ASSERT_TRUE(added.ok) << added.value;
    // The notification in the answer already carries the newly stored phone, not the empty one
    // from before the call.
    EXPECT_EQ(added.value["notification"]["phone"], "(555) 000-0000");
    EXPECT_EQ(phone_of(1), "(555) 000-0000");
    EXPECT_NE(added.value["url"].get<std::string>().find("%27%C3%87al%C4%B1ku%C5%9Fu%27"), std::string::npos);

    // A stored phone that does not normalise is refused and kept.
    EXPECT_EQ(open_link(12, "0555 000 00 00").error(), kPhoneFormat);
    // A valid number in the argument does not repair a stored one that cannot be used; that takes
    // update_whatsapp_phone.
    EXPECT_EQ(phone_of(3), "12345");
    // Returned, not yet due and unknown loans: nothing is launched.
    for (std::int64_t loan : {14, 13, 999}) EXPECT_EQ(open_link(loan, "05550000000").error(), kNoNotification) << loan;
    // Only loans 11 and 10 reached the launcher; the refused calls added nothing.
    EXPECT_EQ(launcher->opened.size(), 2u);
    EXPECT_EQ(launcher->opened[1], added.value["url"]);
}

TEST_F(WhatsApp, ALauncherThatCannotStartKeepsTheStoredPhone) {
    // The platform holds the same launcher object, so the flag takes effect for the next command.
    launcher->fails = true;
    EXPECT_EQ(open_link(15, "0555 444 33 22").error(), "WhatsApp bağlantısı işletim sisteminde açılamadı.");
    // The phone is stored before the launch is tried and is not rolled back when the launch fails.
    EXPECT_EQ(phone_of(5), "0555 444 33 22");
    // A real program that cannot start behaves the same.
    platform.launcher = std::make_shared<ProgramLauncher>("sorvek-no-such-opener");
    // A blank phone is enough now, because the first attempt stored one; without it the call would
    // stop at the missing-phone error before reaching the launcher.
    EXPECT_EQ(open_link(15, "").error(), "WhatsApp bağlantısı işletim sisteminde açılamadı.");
}

TEST_F(WhatsApp, GuardsAndArguments) {
    // Argument errors are checked while logged in, and the login errors after logout(), so each
    // refusal has one cause.
    EXPECT_EQ(call("open_whatsapp_notification", R"({"loanId":10})").error(),
              "command open_whatsapp_notification missing required key phone");
    EXPECT_EQ(call("open_whatsapp_notification", R"({"loanId":"10","phone":""})").error(),
              "invalid args `loanId` for command `open_whatsapp_notification`: invalid type: string \"10\", expected i64");
    logout();
    const auto before = backups();
    EXPECT_EQ(open_link(10, "0555 000 00 00").error(), "Bu işlem için yönetici girişi gereklidir.");
    EXPECT_EQ(call("update_whatsapp_phone", R"({"studentId":1,"phone":"0555 000 00 00"})").error(),
              "Bu işlem için yönetici girişi gereklidir.");
    // Both refused commands would have stored a phone; the unchanged count shows that they stopped
    // before a backup was made.
    EXPECT_EQ(backups(), before);
    EXPECT_TRUE(launcher->opened.empty());
}

}  // namespace
}  // namespace sorvek
