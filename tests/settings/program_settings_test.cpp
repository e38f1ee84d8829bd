#include <gtest/gtest.h>
#include <sqlite3.h>

#include "settings/program_settings.h"
#include "settings/save_program_settings.h"
#include "settings/setting_readers.h"
#include "common/unicode_text.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

struct SettingsTest : ::testing::Test {
    test::TempFolder folder;
    std::string key = test::random_key();
    sql::Database db;

    void SetUp() override {
        ASSERT_TRUE(test::create_library_database(folder / "sorvek.db", key));
        auto opened = open_with_database_key(folder / "sorvek.db", OpenMode::read_write, key);
        ASSERT_TRUE(opened) << opened.error();
        db = std::move(*opened);
    }
    void set(const char* key_name, std::optional<std::string> value) {
        auto st = db.prepare("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES (?1, ?2)");
        st->bind(1, key_name).bind(2, value);
        ASSERT_TRUE(st->run());
    }
    void remove(const char* key_name) {
        auto st = db.prepare("DELETE FROM SistemAyarlari WHERE ayar_adi = ?1");
        st->bind(1, key_name);
        ASSERT_TRUE(st->run());
    }
    std::string stored(const char* key_name) { return *read_program_setting(db, key_name, "<none>"); }
    std::int64_t add_loan(const char* issued, const char* returned, int renewals = 0) {
        auto st = db.prepare(
            "INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi, uzatma_sayisi) "
            "VALUES (NULL, NULL, ?1, '2000-01-01', ?2, ?3)");
        st->bind(1, issued).bind(2, returned ? std::optional<std::string>(returned) : std::nullopt).bind(3, renewals);
        EXPECT_TRUE(st->run());
        return db.last_insert_rowid();
    }
    std::string due(std::int64_t loan) {
        auto st = db.prepare("SELECT son_teslim_tarihi FROM Odunc_Islemleri WHERE islem_id = ?1");
        st->bind(1, loan);
        st->step();
        return *st->text(0);
    }
};

TEST_F(SettingsTest, NewDatabaseLoadsTheDefaults) {
    auto s = get_program_settings(db);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(to_json(*s).dump(),
              R"({"schoolName":"","loanDays":15,"extensionLimit":1,"activeBookLimit":2,"googleBooksApiKey":"",)"
              R"("backupDirectory":"yedekler","inventoryPrefix":"SOR","pinNotifications":false,"xpPerUniqueBook":50,)"
              R"("bronzeThreshold":3,"silverThreshold":10,"goldThreshold":25,"diamondThreshold":50,)"
              R"("penaltyEnabled":false,"penaltyScenario":"Para","penaltyToleranceDays":0,"dailyPenalty":1.0,)"
              R"("includeWeekends":false,"holidays":""})");
}

TEST_F(SettingsTest, LoadingFallsBackPerKey) {
    remove("demirbas_prefix");
    remove("demirbas_on_eki");
    EXPECT_EQ(get_program_settings(db)->inventory_prefix, "SOR");
    set("demirbas_prefix", "   ");
    set("demirbas_on_eki", "KTP");
    set("okul_adi", "  ");
    set("cloud_okul_adi", "Örnek Ortaokulu");
    auto s = get_program_settings(db);
    EXPECT_EQ(s->inventory_prefix, "KTP");
    EXPECT_EQ(s->school_name, "Örnek Ortaokulu");

    const std::pair<const char*, std::int64_t> loan_days[] = {{"+20", 20}, {" 20", 15}, {"20 gün", 15}, {"", 15}, {"-3", -3}, {"1.5", 15}};
    for (auto [text, want] : loan_days) {
        set("odunc_gun_sayisi", text);
        EXPECT_EQ(get_program_settings(db)->loan_days, want) << text;
    }
    const std::pair<const char*, double> fines[] = {{"2,5", 2.5}, {"abc", 1.0}, {"", 1.0}, {"inf", 1.0}, {"1e999", 1.0}, {"nan", 1.0}};
    for (auto [text, want] : fines) {
        set("ceza_gunluk_bedel", text);
        EXPECT_EQ(get_program_settings(db)->daily_penalty, want) << text;
    }
    for (const char* text : {"true", "01", " 1"}) {
        set("hizli_islem_bildirimi_sabit", text);
        EXPECT_FALSE(get_program_settings(db)->pin_notifications) << text;
    }
    set("ceza_senaryo", std::nullopt);
    EXPECT_EQ(get_program_settings(db).error(), "Program ayarı okunamadı.");
}

TEST_F(SettingsTest, SaveRefusesEachRuleWithItsSentence) {
    using Change = void (*)(ProgramSettings&);
    const std::pair<Change, const char*> cases[] = {
        {[](ProgramSettings& s) { s.school_name = std::string(201, 'a'); }, "Okul adı en fazla 200 karakter olabilir."},
        {[](ProgramSettings& s) { s.loan_days = 0; }, "Ödünç süresi 1 ile 90 gün arasında olmalıdır."},
        {[](ProgramSettings& s) { s.loan_days = 91; }, "Ödünç süresi 1 ile 90 gün arasında olmalıdır."},
        {[](ProgramSettings& s) { s.extension_limit = 11; }, "Uzatma hakkı 0 ile 10 arasında olmalıdır."},
        {[](ProgramSettings& s) { s.extension_limit = -1; }, "Uzatma hakkı 0 ile 10 arasında olmalıdır."},
        {[](ProgramSettings& s) { s.active_book_limit = 0; }, "Kitap kotası 1 ile 10 arasında olmalıdır."},
        {[](ProgramSettings& s) { s.inventory_prefix = "şube"; }, "Demirbaş ön eki 1-12 karakter uzunluğunda; harf, rakam veya kısa çizgi içermelidir."},
        {[](ProgramSettings& s) { s.inventory_prefix = "ABCDEFGHIJKLM"; }, "Demirbaş ön eki 1-12 karakter uzunluğunda; harf, rakam veya kısa çizgi içermelidir."},
        {[](ProgramSettings& s) { s.inventory_prefix = "AB_1"; }, "Demirbaş ön eki 1-12 karakter uzunluğunda; harf, rakam veya kısa çizgi içermelidir."},
        {[](ProgramSettings& s) { s.inventory_prefix = "  "; }, "Demirbaş ön eki 1-12 karakter uzunluğunda; harf, rakam veya kısa çizgi içermelidir."},
        {[](ProgramSettings& s) { s.backup_directory = "a/b"; }, "Yedekleme klasörü yalnız güvenli bir klasör adı olmalıdır."},
        {[](ProgramSettings& s) { s.backup_directory = "a\\b"; }, "Yedekleme klasörü yalnız güvenli bir klasör adı olmalıdır."},
        {[](ProgramSettings& s) { s.backup_directory = " .. "; }, "Yedekleme klasörü yalnız güvenli bir klasör adı olmalıdır."},
        {[](ProgramSettings& s) { s.backup_directory = "  "; }, "Yedekleme klasörü yalnız güvenli bir klasör adı olmalıdır."},
        {[](ProgramSettings& s) { s.xp_per_unique_book = 1001; s.bronze_threshold = 10; }, "Oyunlaştırma değerleri 0 ile 1000 arasında olmalıdır."},
        {[](ProgramSettings& s) { s.bronze_threshold = 10; }, "Etkin rozet eşikleri küçükten büyüğe ve birbirinden farklı olmalıdır."},
        {[](ProgramSettings& s) { s.bronze_threshold = 5; s.silver_threshold = 0; s.gold_threshold = 3; s.diamond_threshold = 0; }, "Etkin rozet eşikleri küçükten büyüğe ve birbirinden farklı olmalıdır."},
        {[](ProgramSettings& s) { s.penalty_scenario = "para"; }, "Geçerli bir ceza senaryosu seçin."},
        {[](ProgramSettings& s) { s.penalty_scenario = " Para"; }, "Geçerli bir ceza senaryosu seçin."},
        {[](ProgramSettings& s) { s.penalty_tolerance_days = 31; }, "Ceza toleransı veya günlük ceza bedeli geçerli aralıkta değil."},
        {[](ProgramSettings& s) { s.daily_penalty = 100.01; }, "Ceza toleransı veya günlük ceza bedeli geçerli aralıkta değil."},
        {[](ProgramSettings& s) { s.daily_penalty = -0.5; }, "Ceza toleransı veya günlük ceza bedeli geçerli aralıkta değil."},
        {[](ProgramSettings& s) { s.holidays = "31.02.2025"; }, "Geçersiz tatil tarihi: 31.02.2025"},
    };
    const std::int64_t loan = add_loan("2025-03-03", nullptr);
    for (auto [change, sentence] : cases) {
        ProgramSettings s;
        change(s);
        EXPECT_EQ(save_program_settings(db, s).error(), sentence);
    }
    // Nothing was written by any refused save.
    EXPECT_EQ(stored("odunc_gun_sayisi"), "15");
    EXPECT_EQ(due(loan), "2000-01-01");
}

// Another process holds the write lock (this handle does not wait): the save is refused as a
// change that could not start, before any setting or due day is written.
TEST_F(SettingsTest, AnotherWritersLockRefusesTheSaveBeforeItStarts) {
    auto other = open_with_database_key(folder / "sorvek.db", OpenMode::read_write, key);
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE; DELETE FROM Rezervasyonlar;"));
    sqlite3_busy_timeout(db.raw(), 0);
    ProgramSettings s;
    s.backup_directory = "yedekler";
    EXPECT_EQ(save_program_settings(db, s).error(), "Ayar değişikliği başlatılamadı.");
    ASSERT_TRUE(other->exec("ROLLBACK"));
    EXPECT_TRUE(save_program_settings(db, s));
}

TEST_F(SettingsTest, SaveNormalisesStoresAndReschedulesOpenLoans) {
    const auto monday = add_loan("2025-03-03", nullptr);
    const auto with_time = add_loan("2025-03-03 10:00:00", nullptr);
    const auto returned = add_loan("2025-03-03", "2025-03-05");
    const auto renewed_twice = add_loan("2025-03-03", nullptr, 2);

    ProgramSettings s;
    s.school_name = "  ";  // 200 letters ş (400 bytes) with blanks around them
    for (int i = 0; i < 200; ++i) s.school_name += "ş";
    s.school_name += " ";
    s.inventory_prefix = "  ab-1 ";
    s.backup_directory = " arşiv ";
    s.bronze_threshold = 3;
    s.silver_threshold = 0;
    s.gold_threshold = 25;
    s.diamond_threshold = 0;
    s.daily_penalty = 2.5;
    s.holidays = "03.01.2025, 01.01.2025 - 02.01.2025";
    auto saved = save_program_settings(db, s);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->rescheduled_loan_count, 2u);
    EXPECT_EQ(saved->message, "Program ayarları kaydedildi. 2 aktif ödüncün teslim tarihi okul takvimine göre güncellendi.");
    EXPECT_EQ(saved->settings.inventory_prefix, "AB-1");
    EXPECT_EQ(stored("demirbas_prefix"), "AB-1");
    EXPECT_EQ(stored("demirbas_on_eki"), "AB-1");
    EXPECT_EQ(stored("yedekleme_klasoru"), "arşiv");
    EXPECT_EQ(stored("ceza_gunluk_bedel"), "2.5");
    EXPECT_EQ(stored("ceza_tatiller"), "01.01.2025, 02.01.2025, 03.01.2025");
    EXPECT_EQ(count_code_points(stored("okul_adi")), 200u);

    EXPECT_EQ(due(monday), "2025-03-18");         // Monday + 15 days → Tuesday
    EXPECT_EQ(due(with_time), "2000-01-01");      // issue day with a time: left alone
    EXPECT_EQ(due(returned), "2000-01-01");       // returned loans are not touched
    EXPECT_EQ(due(renewed_twice), "2025-04-17");  // its two renewals kept: 03-18 → 04-02 → 04-17

    // Whole fines are stored without a fraction; saving twice rewrites the same loans again.
    s.daily_penalty = 1.0;
    s.inventory_prefix = "kıt";
    saved = save_program_settings(db, s);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(stored("ceza_gunluk_bedel"), "1");
    EXPECT_EQ(stored("demirbas_prefix"), "KIT");
    EXPECT_EQ(saved->rescheduled_loan_count, 2u);
}

TEST(SettingsRecord, ReadsBothFormsAndRefusesTextSwitches) {
    ProgramSettings defaults;
    Json object = to_json(defaults);
    EXPECT_EQ(to_json(*deserialize_program_settings(object)), object);
    Json array = Json::array();
    for (auto& [k, v] : object.items()) array.push_back(v);
    EXPECT_EQ(to_json(*deserialize_program_settings(array)), object);
    array[17] = "1";
    EXPECT_EQ(deserialize_program_settings(array).error(), "invalid type: string \"1\", expected a boolean");
    array[17] = 1;
    EXPECT_FALSE(deserialize_program_settings(array));
    EXPECT_EQ(deserialize_program_settings(Json("x")).error(), "invalid type: string \"x\", expected struct ProgramSettings");
    object.erase("holidays");
    EXPECT_EQ(deserialize_program_settings(object).error(), "missing field `holidays`");
}

}  // namespace
}  // namespace sorvek
