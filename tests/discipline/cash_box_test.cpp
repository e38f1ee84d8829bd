// Closing the cash box into a book purchase, through the dispatcher on a real encrypted database.
#include "discipline/discipline_fixture.h"

namespace sorvek {
namespace {

// The balance is a text value in the settings table; closing the box sets it to 0 and records the
// note and the day. The tests write that text with SQL, send the command as a logged-in
// administrator and read the settings back, so a refusal is checked by its sentence and by what
// stayed unchanged.
constexpr const char* kNoBalance = "Kasada kitap alımına dönüştürülecek pozitif bakiye yok.";

class CashBox : public test::DisciplineFixture {
protected:
    void SetUp() override {
        DisciplineFixture::SetUp();
        at(2025, 4, 10);
        login();
    }
    std::string setting(std::string_view key) {
        // The key is pasted into the SQL, so pass only plain setting names without quotes.
        return text("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = '" + std::string(key) + "'");
    }
    test::Answer close_box(std::string_view note) {
        // Building the JSON through the library escapes tabs and quotes in a note.
        return call("convert_cash_to_books", Json{{"note", note}}.dump());
    }
};

TEST_F(CashBox, ThePositiveBalanceBecomesAPurchaseOnce) {
    sql("UPDATE SistemAyarlari SET ayar_degeri = '37.5' WHERE ayar_adi = 'kasa_bakiye'");
    auto closed = close_box("  Yeni romanlar ");
    ASSERT_TRUE(closed.ok) << closed.value;
    // The stored 37.5 is shown with a comma and two decimals, and the note loses its outer blanks.
    EXPECT_EQ(closed.value, "37,50 TL kasa bakiyesi kitap alımına dönüştürüldü. Açıklama: Yeni romanlar");
    EXPECT_EQ(setting("kasa_bakiye"), "0");
    EXPECT_EQ(setting("kasa_son_kapatma_aciklama"), "Yeni romanlar");
    EXPECT_EQ(setting("kasa_son_kapatma_tarihi"), "2025-04-10");
    auto dashboard = call("dashboard_state");
    EXPECT_EQ(dashboard.value["cashBalance"], 0.0);
    // The balance is now 0, so a second close is refused and the first note must survive.
    EXPECT_EQ(close_box("ikinci").error(), kNoBalance);
    EXPECT_EQ(setting("kasa_son_kapatma_aciklama"), "Yeni romanlar");
}

TEST_F(CashBox, NothingToCloseOrNoNote) {
    sql("UPDATE SistemAyarlari SET ayar_degeri = '12' WHERE ayar_adi = 'kasa_bakiye'");
    // The session's safety backup is taken first; the blank note is refused after it and changes nothing.
    EXPECT_EQ(backups(), 0u);
    EXPECT_EQ(close_box(" \t\u3000").error(), "Kitap alımı için kısa bir açıklama yazın.");
    EXPECT_EQ(backups(), 1u);
    EXPECT_EQ(setting("kasa_bakiye"), "12");

    // Besides zero and negative amounts, text that is not a plain finite number counts as no
    // balance: "1,5" is not read as 1.5, nor " 5" as 5. "<missing>" is a marker that deletes the
    // row; it must stay last, because the UPDATE finds no row afterwards.
    for (const char* stored : {"0", "0.0", "-4", "1,5", "inf", " 5", "", "<missing>"}) {
        if (std::string_view(stored) == "<missing>") {
            sql("DELETE FROM SistemAyarlari WHERE ayar_adi = 'kasa_bakiye'");
        } else {
            sql("UPDATE SistemAyarlari SET ayar_degeri = '" + std::string(stored) + "' WHERE ayar_adi = 'kasa_bakiye'");
        }
        EXPECT_EQ(close_box("kitap").error(), kNoBalance) << stored;
        EXPECT_EQ(setting("kasa_son_kapatma_aciklama"), "<none>") << stored;
    }
    EXPECT_EQ(call("convert_cash_to_books", "{}").error(), "command convert_cash_to_books missing required key note");
    // The loop ended with the row deleted, so it is inserted anew. With 12 in the box, only the
    // missing session can explain the refusal.
    sql("INSERT OR REPLACE INTO SistemAyarlari VALUES ('kasa_bakiye', '12')");
    logout();
    EXPECT_EQ(close_box("kitap").error(), "Bu işlem için yönetici girişi gereklidir.");
    EXPECT_EQ(setting("kasa_bakiye"), "12");
}

}  // namespace
}  // namespace sorvek
