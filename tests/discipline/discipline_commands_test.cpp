// Manual discipline, the pardon and the register, called through the real dispatcher on a real
// encrypted database whose debts come from late returns under the penalty engine.
#include <sqlite3.h>

#include <limits>

#include "circulation/discipline.h"
#include "discipline/discipline_fixture.h"
#include "support/desk_library.h"

namespace sorvek {
namespace {

constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";
constexpr const char* kNegative = "Ceza ve ödeme değerleri negatif olamaz.";
constexpr const char* kNoActive = "Aktif öğrenci bulunamadı.";

// Starts each test from the same state: five students who each owe 12.5, on 10 April 2025, with an
// admin logged in. The debts come from real checkouts and returns, so the tests depend on the
// penalty settings made in the base SetUp(), which must run first. The returns finish before
// login().
class Discipline : public test::DisciplineFixture {
protected:
    void SetUp() override {
        DisciplineFixture::SetUp();
        sql(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
                (1, '101', 'Ada', 'Kaya', '9-A'), (2, '102', 'Can', 'Er', '9-A'), (3, '103', 'Ece', 'Su', '9-B'),
                (4, '104', 'Deniz', 'Ak', '9-B'), (5, '105', 'Elif', 'Tan', '10-A');
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
                ('B1', '1', 'Çalıkuşu', 'Rafta'), ('B2', '2', 'Sefiller', 'Rafta'), ('B3', '3', 'Kuyucaklı Yusuf', 'Rafta'),
                ('B4', '4', 'Dokuzuncu Hariciye Koğuşu', 'Rafta'), ('B5', '5', 'Saatleri Ayarlama Enstitüsü', 'Rafta');
        )");
        // Five late days (22 → 27 March, weekends counted) at 2.5 each: a debt of 12.5 apiece.
        for (int student = 1; student <= 5; ++student) late_return(student, "B" + std::to_string(student), 3, 27);
        // late_return() puts the clock back to 7 March after each loan, so the test day has to be
        // set after the loop. Suspension ends are counted from this day: two days give 2025-04-12.
        at(2025, 4, 10);
        login();
    }
    // Splices `input` into the arguments as raw JSON, so a test can send the object form, the
    // array form or a value of the wrong kind unchanged.
    test::Answer apply(int student, std::string_view input) {
        return call("apply_discipline", "{\"studentId\":" + std::to_string(student) + ",\"input\":" + std::string(input) + "}");
    }
    std::int64_t register_rows() { return integer("SELECT COUNT(*) FROM DisiplinKayitlari"); }
    // Packs debt, points and suspension end into one string, so a single comparison shows that
    // none of the three moved. A missing end reads as '-', and the debt is rounded to four
    // decimals: "12.5000|50|-" is a student after the late return alone.
    std::string student_row(int id) {
        return text("SELECT printf('%.4f|%d|%s', COALESCE(ceza_borcu, 0), COALESCE(xp, 0), COALESCE(mahrumiyet_bitis, '-'))"
                    " FROM Ogrenciler WHERE ogrenci_id = " + std::to_string(id));
    }
};

TEST_F(Discipline, ADebtFromLateReturnsIsPaidPenalisedAndSuspended) {
    // The amounts expected below are all worked out from 12.5, so the test stops here if the
    // penalty engine charged something else.
    ASSERT_DOUBLE_EQ(real("SELECT ceza_borcu FROM Ogrenciler WHERE ogrenci_id = 1"), 12.5);
    // Replaces the 50 points the returns left with 20, so that the 30-point penalty in the second
    // case is larger than what the student has.
    sql("UPDATE Ogrenciler SET xp = 20");

    struct Case {
        int student;
        const char* input;
        double debt;
        std::int64_t xp;
        const char* row;  // kind | note | tl_degeri | xp_degeri
    };
    // Each case uses its own student, starting at debt 12.5 and 20 points. A payment is subtracted
    // (12.5 - 10 = 2.5), and a penalty above the points stops at 0 (20 - 30). The second case has
    // no payment and still ends with debt 0, while the third pays 5 and keeps 7.5. A blank note
    // becomes the default text, other notes are trimmed, and the kinds are joined with " + " in a
    // fixed order whatever the order of the keys.
    const Case cases[] = {
        {1, R"({"payment":10,"xpPenalty":0,"suspensionDays":0,"description":"   "})", 2.5, 20,
         "Ödeme Alındı|Manuel disiplin yönetimi|10.0|0"},
        {2, R"({"payment":0,"xpPenalty":30,"suspensionDays":0,"description":"kitap yırtıldı"})", 0, 0,
         "XP Silindi|kitap yırtıldı|0.0|30"},
        {3, R"([5, 10, 0, " geç iade "])", 7.5, 10, "Ödeme Alındı + XP Silindi|geç iade|5.0|10"},
        {4, R"({"description":"","suspensionDays":2,"xpPenalty":1,"payment":1})", 11.5, 19,
         "Ödeme Alındı + XP Silindi + Uzaklaştırma|Manuel disiplin yönetimi|1.0|1"},
    };
    // Running totals of one shared cash box: 10, then 10 + 0, + 5 and + 1. The cases therefore
    // depend on their order.
    const double cash_after[] = {10, 10, 15, 16};  // the payment-free action leaves the box alone
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.input);
        auto done = apply(c.student, c.input);
        ASSERT_TRUE(done.ok) << done.value;
        EXPECT_DOUBLE_EQ(done.value["debt"].get<double>(), c.debt);
        EXPECT_EQ(done.value["xp"], c.xp);
        EXPECT_DOUBLE_EQ(done.value["cashBalance"].get<double>(), cash_after[i]);
        EXPECT_EQ(done.value["message"], "İşlem başarıyla disiplin siciline işlendi.");
        // The row with the highest id is the one this action has just written. The money column
        // prints as a real number, "10.0", unlike the balance setting, which holds "10".
        EXPECT_EQ(text("SELECT islem_tipi || '|' || aciklama || '|' || tl_degeri || '|' || xp_degeri FROM "
                       "DisiplinKayitlari ORDER BY id DESC LIMIT 1"),
                  c.row);
        if (i == 1) {
            EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "10");
        }
    }
    // Whole amounts are written without a fraction.
    EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "16");
    // Student 4 after the last case: 12.5 - 1, 20 - 1, and 10 April plus two days.
    EXPECT_EQ(student_row(4), "11.5000|19|2025-04-12");
    // The answer's keys in their order, the suspension empty when there is none.
    auto first = apply(1, R"({"payment":2.5,"xpPenalty":0,"suspensionDays":0,"description":""})");
    ASSERT_TRUE(first.ok) << first.value;
    std::vector<std::string> keys;
    for (const auto& [key, value] : first.value.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"debt", "xp", "suspensionUntil", "cashBalance", "message"}));
    EXPECT_EQ(first.value["suspensionUntil"], "");
    // 16 from the cases plus this 2.5, so a fraction is kept in the stored text when there is one.
    EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "18.5");

    // A payment up to a tenth of a kuruş above the debt is taken whole; more is refused.
    auto over = apply(5, R"({"payment":12.502,"xpPenalty":0,"suspensionDays":0,"description":""})");
    // 12.502 is 0.002 above the debt, beyond the 0.001 allowed; 12.5005 below is only 0.0005 above
    // it. The message rounds the debt to two decimals.
    EXPECT_EQ(over.error(), "Tahsilat güncel 12.50 TL borcu aşamaz.");
    auto edge = apply(5, R"({"payment":12.5005,"xpPenalty":0,"suspensionDays":0,"description":""})");
    ASSERT_TRUE(edge.ok) << edge.value;
    // The debt stops at exactly 0 instead of -0.0005, while the cash box receives the full
    // 12.5005.
    EXPECT_EQ(edge.value["debt"], 0.0);
    EXPECT_DOUBLE_EQ(edge.value["cashBalance"].get<double>(), 18.5 + 12.5005);
    // The stored text is the shortest that reads back as the same sum.
    EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "31.000500000000002");
    // The allowance does not make up for a settled debt: with 0 owed, a payment of 1 is refused.
    EXPECT_EQ(apply(5, R"({"payment":1,"xpPenalty":0,"suspensionDays":0,"description":""})").error(),
              "Tahsilat güncel 0.00 TL borcu aşamaz.");
}

TEST_F(Discipline, SuspensionExtendsALaterEndAndKeepsTheStoredOne) {
    // One end three days ahead of the test day and two already past, to separate the two starting
    // points an extension can have.
    sql(R"(UPDATE Ogrenciler SET mahrumiyet_bitis = '2025-04-13' WHERE ogrenci_id = 1;
           UPDATE Ogrenciler SET mahrumiyet_bitis = '2025-03-01' WHERE ogrenci_id IN (2, 3);
           UPDATE Ogrenciler SET xp = 5;)");
    // 13 April plus 5 days is 18 April. Counting from today would give 15 April and shorten the
    // combined suspension.
    auto later = apply(1, R"({"payment":0,"xpPenalty":0,"suspensionDays":5,"description":""})");
    ASSERT_TRUE(later.ok) << later.value;
    EXPECT_EQ(later.value["suspensionUntil"], "2025-04-18");  // from the stored end, three days ahead
    auto past = apply(2, R"({"payment":0,"xpPenalty":0,"suspensionDays":5,"description":""})");
    EXPECT_EQ(past.value["suspensionUntil"], "2025-04-15");  // from today
    // With zero days the stored end is answered as it is, even though it has passed; it is neither
    // cleared nor moved to today.
    auto kept = apply(3, R"({"payment":0,"xpPenalty":1,"suspensionDays":0,"description":""})");
    EXPECT_EQ(kept.value["suspensionUntil"], "2025-03-01");
    EXPECT_EQ(student_row(3), "0.0000|4|2025-03-01");  // points without a payment settle the debt
    EXPECT_EQ(text("SELECT islem_tipi FROM DisiplinKayitlari ORDER BY id DESC LIMIT 1"), "XP Silindi");

    // Beyond the last storable day: refused, nothing written.
    const auto rows = register_rows();
    // The largest i64 as a day count, sent with a valid payment of 1. The refusal must also stop
    // the payment, which the debt and cash checks below confirm.
    auto far = apply(4, R"({"payment":1,"xpPenalty":0,"suspensionDays":9223372036854775807,"description":""})");
    EXPECT_EQ(far.error(), "Mahrumiyet süresi desteklenen tarih aralığını aşıyor.");
    // 3,000,000 days are about 8,213 years, so the end falls after the year 9999. Unlike the count
    // before it, this one is small enough to add without overflowing an i64.
    auto just = apply(4, R"({"payment":0,"xpPenalty":0,"suspensionDays":3000000,"description":""})");
    EXPECT_EQ(just.error(), "Mahrumiyet süresi desteklenen tarih aralığını aşıyor.");
    EXPECT_EQ(register_rows(), rows);
    // Still the full 12.5 and 5 points, with no suspension: the payment of 1 in the first refused
    // action was not taken.
    EXPECT_EQ(student_row(4), "12.5000|5|-");
    EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "0.0");
}

TEST_F(Discipline, CheckedArithmeticRefusesOrClampsWithoutWriting) {
    // Points at the bottom of the range: a penalty at or above them gives 0, never an overflow.
    sql("UPDATE Ogrenciler SET xp = -9223372036854775807 - 1 WHERE ogrenci_id = 1");
    // The lowest i64 minus the highest does not fit in an i64, so a plain subtraction would be
    // undefined in C++. The expected answer is the floor of 0, which here raises the points.
    auto clamped = apply(1, R"({"payment":0,"xpPenalty":9223372036854775807,"suspensionDays":0,"description":""})");
    ASSERT_TRUE(clamped.ok) << clamped.value;
    EXPECT_EQ(clamped.value["xp"], 0);

    // A balance that would leave the finite numbers is refused whole.
    sql(R"(UPDATE Ogrenciler SET ceza_borcu = 1e308 WHERE ogrenci_id = 2;
           UPDATE SistemAyarlari SET ayar_degeri = '1.7e308' WHERE ayar_adi = 'kasa_bakiye';)");
    // Counted only now, because the clamped penalty above succeeded and added its own row.
    const auto rows = register_rows();
    // The debt was raised to 1e308 so that the payment passes the debt limit and reaches the cash
    // sum. 1.7e308 + 1e308 is above the largest double, about 1.8e308, and would become infinity.
    auto overflow = apply(2, R"({"payment":1e308,"xpPenalty":0,"suspensionDays":0,"description":""})");
    EXPECT_EQ(overflow.error(), "Tahsilat kasa bakiyesine işlenemedi.");
    EXPECT_EQ(register_rows(), rows);
    EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "1.7e308");
    // The debt is checked as well as the cash box, since an action that failed halfway could have
    // cleared one and not the other.
    EXPECT_DOUBLE_EQ(real("SELECT ceza_borcu FROM Ogrenciler WHERE ogrenci_id = 2"), 1e308);

    // An unreadable balance counts as nothing; the payment alone is written.
    sql("UPDATE SistemAyarlari SET ayar_degeri = '1,5' WHERE ayar_adi = 'kasa_bakiye'");
    // '1,5' has a decimal comma. If its leading 1 were read as a number the balance would be 13.5;
    // the expected 12.5 shows that the text is dropped as a whole.
    auto fresh = apply(3, R"({"payment":12.5,"xpPenalty":0,"suspensionDays":0,"description":""})");
    EXPECT_EQ(fresh.value["cashBalance"], 12.5);
    EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "12.5");
}

TEST_F(Discipline, RefusalsWriteNothing) {
    // Student 5 still exists and still owes 12.5, so the refusal below comes from the archived
    // state and not from a missing row.
    sql("UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 5");
    struct Case {
        int student;
        const char* input;
        const char* error;  // a prefix of the answer
    };
    // The first three put a negative number in one field each. -0.0 is not less than zero, so it
    // passes the negative check and counts as no value, and a note alone is not enough for an
    // action. An archived student and an unknown number get the same answer.
    const Case cases[] = {
        {1, R"({"payment":-1,"xpPenalty":0,"suspensionDays":0,"description":""})", kNegative},
        {1, R"({"payment":1,"xpPenalty":-1,"suspensionDays":0,"description":""})", kNegative},
        {1, R"({"payment":0,"xpPenalty":0,"suspensionDays":-3,"description":""})", kNegative},
        {1, R"({"payment":-0.0,"xpPenalty":0,"suspensionDays":0,"description":"x"})",
         "Nakit, XP veya mahrumiyet için en az bir değer girin."},
        {5, R"({"payment":1,"xpPenalty":0,"suspensionDays":0,"description":""})", kNoActive},
        {99, R"({"payment":0,"xpPenalty":1,"suspensionDays":0,"description":""})", kNoActive},
    };
    const auto rows = register_rows();
    for (const auto& c : cases) {
        EXPECT_EQ(apply(c.student, c.input).error(), c.error) << c.input;
    }
    // The page's JSON cannot carry them, but the operation refuses numbers that are not finite.
    {
        // Calls the operation directly on its own connection, past the dispatcher and its JSON.
        // The block closes that connection before the checks below open theirs.
        auto db = open();
        // NaN compares false with everything, so a plain `payment < 0` would let it through; both
        // values need a test for finiteness.
        for (double payment : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
            EXPECT_EQ(test::error_of(apply_discipline(db, 1, DisciplineInput{payment, 0, 0, ""}, test::day(2025, 4, 10))),
                      kNegative);
        }
    }
    EXPECT_EQ(register_rows(), rows);
    // Student 1 was the target of every refused negative, empty and non-finite input, and still
    // has the row the late return left.
    EXPECT_EQ(student_row(1), "12.5000|50|-");  // the return's reading points stay
    EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "0.0");
}

TEST_F(Discipline, ArgumentErrorsComeBeforeAnyGuard) {
    // Logged out on purpose: an argument error that still appears must have been found before the
    // admin check.
    logout();
    const auto before = backups();
    struct Case {
        const char* args;
        const char* names;
    };
    // Whole numbers are accepted for the f64 payment, but 10.0 is not accepted for an i64. The
    // array form needs exactly four elements, and too few and too many are worded differently. The
    // last case leaves out a whole argument, which gives the "missing required key" form instead
    // of "invalid args".
    const Case cases[] = {
        {R"({"studentId":1,"input":{"payment":5,"xpPenalty":10.0,"suspensionDays":0,"description":""}})",
         "invalid args `input` for command `apply_discipline`: invalid type: floating point `10.0`, expected i64"},
        {R"({"studentId":1,"input":{"payment":"5","xpPenalty":0,"suspensionDays":0,"description":""}})",
         "invalid args `input` for command `apply_discipline`: invalid type: string \"5\", expected f64"},
        {R"({"studentId":1,"input":[5, 0, 0]})",
         "invalid args `input` for command `apply_discipline`: invalid length 3, expected struct DisciplineInput with 4 elements"},
        {R"({"studentId":1,"input":[5, 0, 0, "", 1]})",
         "invalid args `input` for command `apply_discipline`: invalid length 5, expected fewer elements in array"},
        {R"({"studentId":1,"input":{"payment":5,"xpPenalty":0,"suspensionDays":0}})",
         "invalid args `input` for command `apply_discipline`: missing field `description`"},
        {R"({"studentId":1,"input":"5"})",
         "invalid args `input` for command `apply_discipline`: invalid type: string \"5\", expected struct DisciplineInput"},
        {R"({"input":[5, 0, 0, ""]})", "command apply_discipline missing required key studentId"},
    };
    for (const auto& c : cases) EXPECT_EQ(call("apply_discipline", c.args).error(), c.names) << c.args;
    // The same call with well-formed arguments gets past the parsing and stops at the admin check,
    // which fixes the order of the two.
    EXPECT_EQ(apply(1, "[5, 0, 0, \"\"]").error(), kAdminRequired);
    // Neither the bad arguments nor the missing login got as far as making a backup.
    EXPECT_EQ(backups(), before);
}

TEST_F(Discipline, APardonNeedsTheExactWordAndLeavesPointsAndCash) {
    // Points, suspension and cash all get values that are neither zero nor empty, so a pardon that
    // touched the wrong one would show.
    sql(R"(UPDATE Ogrenciler SET xp = 40, mahrumiyet_bitis = '2025-05-01' WHERE ogrenci_id = 1;
           UPDATE SistemAyarlari SET ayar_degeri = '7.5' WHERE ayar_adi = 'kasa_bakiye';)");
    const auto before = backups();
    const auto rows = register_rows();
    // Puts both texts between quotes without escaping, so a word or description passed here must
    // not contain quotes or backslashes.
    auto pardon = [&](int student, std::string_view word, std::string_view description = "") {
        return call("forgive_student", "{\"studentId\":" + std::to_string(student) + ",\"description\":\"" +
                                           std::string(description) + "\",\"confirmation\":\"" + std::string(word) + "\"}");
    };
    // Near misses in case, in a space on either side, in length, and an empty word. Unlike the
    // description, the word is compared without trimming.
    for (const char* word : {"affet", " AFFET", "AFFET ", "AFFETT", ""}) {
        EXPECT_EQ(pardon(1, word).error(), "Af işlemi için AFFET yazılmalıdır.") << word;
    }
    EXPECT_EQ(backups(), before);  // refused before the safety backup
    logout();
    // The word is wrong as well, yet the login error is the one answered: the admin check comes
    // before the word check.
    EXPECT_EQ(pardon(1, "affet").error(), kAdminRequired);
    login();

    auto done = pardon(1, "AFFET");
    ASSERT_TRUE(done.ok) << done.value;
    // The whole answer is compared: the debt and the end are cleared, while 40 points and the
    // balance of 7.5 come back unchanged.
    EXPECT_EQ(done.value, (Json{{"debt", 0.0}, {"xp", 40}, {"suspensionUntil", ""}, {"cashBalance", 7.5},
                                {"message", "Öğrencinin borcu ve mahrumiyeti temizlendi; kasaya veya XP'ye dokunulmadı."}}));
    EXPECT_EQ(student_row(1), "0.0000|40|-");
    EXPECT_EQ(text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'"), "7.5");
    // The empty description was replaced by the default text. Both amounts are zero, so the row
    // does not record the 12.5 that was forgiven.
    EXPECT_EQ(text("SELECT islem_tipi || '|' || aciklama || '|' || xp_degeri || '|' || tl_degeri FROM DisiplinKayitlari "
                   "ORDER BY id DESC LIMIT 1"),
              "Cezalar Affedildi|Yönetici inisiyatifiyle affedildi|0|0.0");
    // A pardon with nothing to pardon is still recorded.
    ASSERT_TRUE(pardon(1, "AFFET", "  ikinci kez ").ok);
    // One row for each of the two successful pardons; the refused attempts added none.
    EXPECT_EQ(register_rows(), rows + 2);
    EXPECT_EQ(text("SELECT aciklama FROM DisiplinKayitlari ORDER BY id DESC LIMIT 1"), "ikinci kez");

    sql("UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 2");
    EXPECT_EQ(pardon(2, "AFFET").error(), kNoActive);
    EXPECT_EQ(pardon(42, "AFFET").error(), kNoActive);
    // The archived student keeps debt and points, so the refusal came before any change.
    EXPECT_EQ(student_row(2), "12.5000|50|-");
    EXPECT_EQ(register_rows(), rows + 2);
}

TEST_F(Discipline, HistoryIsNewestFirstWithTheHigherNumberBetweenEqualTimes) {
    ASSERT_TRUE(apply(1, R"({"payment":2,"xpPenalty":0,"suspensionDays":0,"description":"nakit"})").ok);
    // One row gets exactly the time of student 1's late-return fine, to force a tie, and has NULL
    // in its optional columns. The other is dated 2099 so that it must come first although it is
    // not today's. Student 2 is archived for the check on the full list further down.
    sql(R"(UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 2;
           INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, tl_degeri) VALUES
               (1, '2025-03-27 00:00:00', 'Otomatik Ceza', NULL, NULL, NULL),
               (1, '2099-01-01 00:00:00', 'Tahsilat', 'eski kayıt', 0, 3);)");
    auto one = call("get_discipline_history", R"({"studentId":1})");
    ASSERT_TRUE(one.ok) << one.value;
    // The fine from the late return, the payment above and the two inserted rows.
    ASSERT_EQ(one.value.size(), 4u);
    EXPECT_EQ(one.value[0]["action"], "Tahsilat");
    // 'Tahsilat' counts as a payment as well as 'Ödeme Alındı' below, so rows with either wording
    // are marked alike.
    EXPECT_EQ(one.value[0]["isPayment"], true);
    EXPECT_EQ(one.value[1]["action"], "Ödeme Alındı");
    EXPECT_EQ(one.value[1]["isPayment"], true);
    EXPECT_EQ(one.value[1]["studentName"], "Ada Kaya");
    EXPECT_EQ(one.value[1]["schoolNumber"], "101");
    // The late return's fine and the later-inserted row share one day: the higher number first.
    EXPECT_EQ(one.value[2]["date"], "2025-03-27 00:00:00");
    // The NULL columns come back as an empty text and zeros, so the page gets no null in these
    // fields.
    EXPECT_EQ(one.value[2]["description"], "");
    EXPECT_EQ(one.value[2]["xpValue"], 0);
    EXPECT_EQ(one.value[2]["moneyValue"], 0.0);
    EXPECT_EQ(one.value[2]["isPayment"], false);
    EXPECT_EQ(one.value[3]["action"], "Otomatik Ceza");
    EXPECT_EQ(one.value[3]["moneyValue"], 12.5);
    EXPECT_GT(one.value[2]["id"].get<std::int64_t>(), one.value[3]["id"].get<std::int64_t>());
    std::vector<std::string> keys;
    for (const auto& [key, value] : one.value[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "date", "schoolNumber", "studentName", "action", "description",
                                              "xpValue", "moneyValue", "isPayment"}));

    // A missing studentId and an explicit null both ask for the register of all students.
    for (const char* args : {"{}", R"({"studentId":null})"}) {
        auto all = call("get_discipline_history", args);
        ASSERT_TRUE(all.ok) << all.value;
        EXPECT_EQ(all.value.size(), 8u) << args;  // five fines, the payment and two fixture rows
        bool archived = false;
        // "Can Er" is the archived student 2, whose rows must stay in the full register.
        for (const auto& entry : all.value) archived |= entry["studentName"] == "Can Er";
        EXPECT_TRUE(archived);
    }
    // An unknown student gives an empty list and not an error.
    EXPECT_EQ(call("get_discipline_history", R"({"studentId":77})").value, Json::array());
    EXPECT_EQ(call("get_discipline_history", R"({"studentId":1.5})").error(),
              "invalid args `studentId` for command `get_discipline_history`: invalid type: floating point `1.5`, expected i64");

    // A time stored as a number fails the whole list.
    sql("INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi) VALUES (3, 20250101, 'Otomatik Ceza')");
    EXPECT_EQ(call("get_discipline_history", "{}").error(), "Disiplin sicili satırı okunamadı.");
    logout();
    // The unreadable row is still there, so getting the login error shows that the admin check
    // comes before the register is read.
    EXPECT_EQ(call("get_discipline_history", "{}").error(), kAdminRequired);
}

// A fine committed by another connection while the action waits for the write lock is part of
// the debt the action starts from: the student is read only once the lock is held.
TEST_F(Discipline, AFineCommittedWhileWaitingForTheLockIsKept) {
    // `body` runs the action and `other` plays the competing writer. They must be separate
    // connections, because one connection does not wait for its own lock.
    auto body = open();
    auto other = open();
    // BEGIN IMMEDIATE takes the write lock at once. Until the COMMIT in the handler, the debt of
    // 17.5 is visible only to `other`.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE; UPDATE Ogrenciler SET ceza_borcu = ceza_borcu + 5 WHERE ogrenci_id = 1;"));
    // State for the busy handler. SQLite takes a plain function pointer, so the lambda cannot
    // capture and gets this through the data pointer. It has to live as long as `body` may call
    // the handler.
    struct Waiter {
        sql::Database* other;
        int calls = 0;
    } waiter{&other};
    // The first time the action finds the lock taken, the other connection commits its fine.
    sqlite3_busy_handler(
        body.raw(),
        [](void* data, int) -> int {
            auto* w = static_cast<Waiter*>(data);
            // Commits on the first call only, as there is no open transaction left to commit after
            // that.
            if (w->calls++ == 0) (void)w->other->exec("COMMIT;");
            // A nonzero result tells SQLite to try again. The limit of 50 calls makes a lock that
            // is not released end as an error instead of hanging the test.
            return w->calls < 50;
        },
        &waiter);
    auto done = apply_discipline(body, 1, DisciplineInput{10, 0, 0, ""}, test::day(2025, 4, 10));
    ASSERT_TRUE(done) << done.error();
    // Shows that the action really met the lock. Without a call the fine would not have been
    // committed, and the result would say nothing about waiting.
    EXPECT_GE(waiter.calls, 1);
    // A debt read before the lock was held would give 12.5 - 10 = 2.5 and lose the fine.
    EXPECT_DOUBLE_EQ(done->debt, 7.5);  // 12.5 + 5 - 10
    EXPECT_EQ(student_row(1), "7.5000|50|-");
}

}  // namespace
}  // namespace sorvek
