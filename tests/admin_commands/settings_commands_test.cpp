/*
 * Saves whole settings records through the dispatcher and checks both the answer and what reached
 * the database. Each test copies the record loaded in SetUp, changes a few values and sends it as
 * an object or as a plain array of values in key order. A save is all or nothing: one refused
 * value must leave settings, loan due dates and folders as they were. Loans are inserted and read
 * back on connections of their own, and the backup folder tests also put files and folders beside
 * the database.
 */
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "support/admin_fixture.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// Loads the settings once for each test, so that a case can change a single value and leave the
// rest of the record valid.
class SettingsCommands : public test::AdminFixture {
protected:
    void SetUp() override {
        AdminFixture::SetUp();
        auto loaded = run("get_program_settings");
        ASSERT_TRUE(loaded.ok) << loaded.value.dump();
        defaults = loaded.value;
    }
    // Inserts an open loan: its return date is NULL, and its book and student are NULL too. The
    // due date 2000-01-01 lies far before the issue dates used here, so any rescheduling shows at
    // once.
    std::int64_t add_loan(const char* issued, int renewals) {
        auto db = open();
        auto st = db.prepare(
            "INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi, uzatma_sayisi) "
            "VALUES (NULL, NULL, ?1, '2000-01-01', NULL, ?2)");
        st->bind(1, issued).bind(2, renewals);
        EXPECT_TRUE(st->run());
        // The row id belongs to the connection that did the insert, so it must be read from this
        // same db.
        return db.last_insert_rowid();
    }
    std::string due(std::int64_t loan) {
        auto db = open();
        auto st = db.prepare("SELECT son_teslim_tarihi FROM Odunc_Islemleri WHERE islem_id = ?1");
        st->bind(1, loan);
        // A failed step and a missing row both become false and fail the expectation.
        EXPECT_TRUE(st->step().value_or(false));
        return st->text(0).value_or("");
    }
    // The same record in the array form: the nineteen values in key order.
    static Json as_array(const Json& record) {
        // Depends on Json keeping its keys in insertion order, because the array form carries no
        // names and each value is known by its position alone.
        Json values = Json::array();
        for (const auto& [key, value] : record.items()) values.push_back(value);
        return values;
    }
    test::Answer save(const Json& record) { return run("save_program_settings", Json{{"input", record}}.dump()); }

    Json defaults;
};

TEST_F(SettingsCommands, LoadsTheRecordOnlyForTheAdministrator) {
    const std::vector<std::string> keys = {
        "schoolName", "loanDays", "extensionLimit", "activeBookLimit", "googleBooksApiKey", "backupDirectory",
        "inventoryPrefix", "pinNotifications", "xpPerUniqueBook", "bronzeThreshold", "silverThreshold",
        "goldThreshold", "diamondThreshold", "penaltyEnabled", "penaltyScenario", "penaltyToleranceDays",
        "dailyPenalty", "includeWeekends", "holidays"};
    std::vector<std::string> seen;
    for (const auto& [key, value] : defaults.items()) seen.push_back(key);
    // Compared as a list, so the order counts as well as the names: the array form relies on it.
    EXPECT_EQ(seen, keys);
    EXPECT_EQ(defaults["loanDays"], 15);
    EXPECT_EQ(defaults["inventoryPrefix"], "SOR");

    end_session();
    EXPECT_EQ(run("get_program_settings").error(), "Bu işlem için yönetici girişi gereklidir.");
    // A malformed record is refused before the session is looked at.
    const auto bad = run("save_program_settings", R"({"input": "ayarlar"})");
    EXPECT_FALSE(bad.ok);
    // The message has to name both the argument and the type that was expected.
    EXPECT_NE(bad.error().find("input"), std::string::npos);
    EXPECT_NE(bad.error().find("struct ProgramSettings"), std::string::npos);
}

TEST_F(SettingsCommands, EachCheckRefusesWithItsSentenceInBothForms) {
    struct Case {
        const char* key;
        Json value;
        const char* sentence;
    };
    // Numeric rows sit just outside their range: 91 days against 90, 1001 against 1000, 100.01 for
    // the daily penalty. The badge thresholds are checked against each other, so silverThreshold 3
    // fails because of the values the record keeps from defaults. 31.02.2025 is well formed but no
    // such day exists.
    const Case cases[] = {
        {"schoolName", std::string(201, 'a'), "Okul adı en fazla 200 karakter olabilir."},
        {"loanDays", 91, "Ödünç süresi 1 ile 90 gün arasında olmalıdır."},
        {"extensionLimit", -1, "Uzatma hakkı 0 ile 10 arasında olmalıdır."},
        {"activeBookLimit", 11, "Kitap kotası 1 ile 10 arasında olmalıdır."},
        {"inventoryPrefix", "AB 1", "Demirbaş ön eki 1-12 karakter uzunluğunda; harf, rakam veya kısa çizgi içermelidir."},
        {"backupDirectory", "..", "Yedekleme klasörü yalnız güvenli bir klasör adı olmalıdır."},
        {"xpPerUniqueBook", 1001, "Oyunlaştırma değerleri 0 ile 1000 arasında olmalıdır."},
        {"silverThreshold", 3, "Etkin rozet eşikleri küçükten büyüğe ve birbirinden farklı olmalıdır."},
        {"penaltyScenario", "para", "Geçerli bir ceza senaryosu seçin."},
        {"dailyPenalty", 100.01, "Ceza toleransı veya günlük ceza bedeli geçerli aralıkta değil."},
        {"holidays", "31.02.2025", "Geçersiz tatil tarihi: 31.02.2025"},
    };
    for (const auto& c : cases) {
        // A new copy for each row, so that one wrong value never hides behind the one before.
        Json record = defaults;
        record[c.key] = c.value;
        EXPECT_EQ(save(record).error(), c.sentence) << c.key << " as an object";
        EXPECT_EQ(save(as_array(record)).error(), c.sentence) << c.key << " as an array";
    }
}

TEST_F(SettingsCommands, ASaveFailingItsLastCheckWritesNothing) {
    const auto loan = add_loan("2025-03-03", 0);
    Json record = defaults;
    record["schoolName"] = "Atatürk Ortaokulu";
    record["loanDays"] = 30;
    record["inventoryPrefix"] = "KTP";
    // The only wrong value. The three before it are valid and would be stored if the save wrote
    // settings as it checked them.
    record["holidays"] = "31.02.2025";
    EXPECT_EQ(save(record).error(), "Geçersiz tatil tarihi: 31.02.2025");
    EXPECT_EQ(setting("okul_adi"), "");
    EXPECT_EQ(setting("odunc_gun_sayisi"), "15");
    EXPECT_EQ(setting("demirbas_prefix"), "SOR");
    // Loans are part of the same save, so the due date must not have moved to the 30-day period
    // either.
    EXPECT_EQ(due(loan), "2000-01-01");
}

TEST_F(SettingsCommands, SavingReschedulesOpenLoansAndKeepsRenewals) {
    const auto fresh = add_loan("2025-03-03", 0);    // a Monday
    const auto renewed = add_loan("2025-03-03", 1);  // renewed once: one more loan period
    Json record = defaults;
    // Spaces around the prefix are trimmed and the letters turned to capitals, with the dotless ı
    // becoming I, so "KIT" is stored.
    record["inventoryPrefix"] = " kıt ";
    const auto saved = save(as_array(record));
    ASSERT_TRUE(saved.ok) << saved.value.dump();
    EXPECT_EQ(saved.value["rescheduledLoanCount"], 2);
    EXPECT_EQ(saved.value["message"],
              "Program ayarları kaydedildi. 2 aktif ödüncün teslim tarihi okul takvimine göre güncellendi.");
    EXPECT_EQ(saved.value["settings"]["inventoryPrefix"], "KIT");
    // 3 March plus 15 days is 18 March, a Tuesday. The renewed loan gets two periods, 30 days,
    // which ends on Wednesday 2 April.
    EXPECT_EQ(due(fresh), "2025-03-18");
    EXPECT_EQ(due(renewed), "2025-04-02");
    EXPECT_EQ(setting("demirbas_on_eki"), "KIT");

    // The object form stores the same way, and the next load returns what was stored.
    record["loanDays"] = 20;
    ASSERT_TRUE(save(record).ok);
    // 20 days after 3 March is the 23rd, a Sunday, so the due date moves on to Monday the 24th.
    EXPECT_EQ(due(fresh), "2025-03-24");
    EXPECT_EQ(run("get_program_settings").value["loanDays"], 20);
}

// A backup folder the backups could not use is refused at the save, and the stored setting stays.
TEST_F(SettingsCommands, ABackupFolderThatCannotBeUsedIsRefusedAndNothingIsStored) {
    const fs::path beside = selected().parent_path();
    test::write_file(beside / "notlar.txt", "a file of the school");
    fs::create_directory(beside / "baskasinin");
    // Only root can give a folder to another user, so the change of owner is tried only then; -1
    // keeps the group. When it is not possible, the loop below skips that case.
    const bool can_give_away = ::geteuid() == 0 && ::chown((beside / "baskasinin").c_str(), ::geteuid() + 1, -1) == 0;
    std::string long_name;
    for (int i = 0; i < 128; ++i) long_name += "ş";  // 256 bytes
    // The fifth name is built with an explicit length of 7, because a plain literal would end at
    // the embedded null and become the usable name "yedek".
    const std::pair<std::string, const char*> cases[] = {
        {"sorvek.db", "Yedekleme klasörü veritabanı dosyalarıyla aynı adı taşıyamaz."},
        {"sorvek.db-journal", "Yedekleme klasörü veritabanı dosyalarıyla aynı adı taşıyamaz."},
        {"notlar.txt", "Yedekleme klasörü adında bir dosya zaten var; başka bir ad seçin."},
        {long_name, "Yedekleme klasörünün adı en fazla 255 bayt olabilir."},
        {std::string("yedek\0x", 7), "Yedekleme klasörü yalnız güvenli bir klasör adı olmalıdır."},
        {"baskasinin", "Yedekleme klasörü başka bir kullanıcıya ait; başka bir ad seçin."},
    };
    for (const auto& [name, sentence] : cases) {
        if (name == "baskasinin" && !can_give_away) continue;
        Json record = defaults;
        record["backupDirectory"] = name;
        // A valid change beside the bad folder name; it must not be stored either.
        record["loanDays"] = 20;
        EXPECT_EQ(save(record).error(), sentence) << name;
        EXPECT_EQ(setting("yedekleme_klasoru"), "yedekler") << name;
        EXPECT_EQ(setting("odunc_gun_sayisi"), "15") << name;
    }
    // Neither shortened name may have been created: "yedek" is the part before the null, and 254
    // bytes are 127 whole "ş", the longest cut that fits the limit.
    EXPECT_FALSE(fs::exists(beside / "yedek"));
    EXPECT_FALSE(fs::exists(beside / long_name.substr(0, 254)));

    // A usable name is made at the save, for the owner alone.
    Json record = defaults;
    record["backupDirectory"] = "Arşiv";
    ASSERT_TRUE(save(record).ok);
    EXPECT_EQ(setting("yedekleme_klasoru"), "Arşiv");
    EXPECT_EQ(test::file_mode(beside / "Arşiv"), 0700u);
}

// A stored backup folder that became unusable afterwards (whatever stands in its way) never stops
// the desk or the save that mends it: the backups go to the default folder.
TEST_F(SettingsCommands, AStoredBackupFolderThatBecameUnusableFallsBackToTheDefaultFolder) {
    execute(R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES (1, '101', 'Ada', 'Kaya', '9-A');
        INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES ('B1', '975', 'Çalıkuşu', 'Rafta');
    )");
    const fs::path beside = selected().parent_path();
    std::string long_name;
    for (int i = 0; i < 128; ++i) long_name += "ş";
    // One stored folder name and the action that makes it unusable. Names that are unusable in
    // themselves need no action.
    struct Spoiled {
        std::string stored;
        std::function<void()> spoil;
    };
    const Spoiled cases[] = {
        {"arsiv", [&] { test::write_file(beside / "arsiv", "put in the folder's place"); }},
        {long_name, [] {}},
        {"sorvek.db", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.size() > 20 ? "a long name" : c.stored);
        // Written straight to the settings, since a save would refuse these names.
        set_setting("yedekleme_klasoru", c.stored);
        c.spoil();
        // A new start: the next change takes a new safety backup.
        ASSERT_TRUE(activate_database(state, platform, database));
        // Counted after the activation and before the loan, so that the one extra backup can only
        // come from the checkout.
        const auto before = backups("sorvek_2_0_islem_oncesi_").size();
        auto lent = run("checkout_book", R"({"studentId":1,"bookId":"B1"})");
        ASSERT_TRUE(lent.ok) << lent.value.dump();
        EXPECT_EQ(backups("sorvek_2_0_islem_oncesi_").size(), before + 1);
        // Bringing the book back also frees B1 for the next round of the loop.
        auto returned = run("return_book", R"({"bookId":"B1"})");
        ASSERT_TRUE(returned.ok) << returned.value.dump();
        auto manual = run("create_manual_backup");
        ASSERT_TRUE(manual.ok) << manual.value.dump();
        EXPECT_NE(manual.value.dump().find("yedekler"), std::string::npos);
    }

    // The save that mends the setting goes through.
    ASSERT_TRUE(activate_database(state, platform, database));
    Json record = defaults;
    record["backupDirectory"] = "yedekler";
    auto saved = save(record);
    ASSERT_TRUE(saved.ok) << saved.value.dump();
    EXPECT_EQ(setting("yedekleme_klasoru"), "yedekler");
}

}  // namespace
}  // namespace sorvek
