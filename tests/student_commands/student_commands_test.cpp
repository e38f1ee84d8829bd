// The five student commands called through the real dispatcher on a selected encrypted database.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dispatcher.h"
#include "db/connection.h"
#include "support/dispatch.h"
#include "support/fake_clock.h"
#include "support/student_rows.h"
#include "support/test_database.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";

class StudentCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::create_library_database(database, key));
        platform.wall_now = [] { return std::chrono::system_clock::now(); };
        platform.compatibility_key = key;
        auto selected = activate_database(state, platform, database);
        ASSERT_TRUE(selected) << selected.error();
    }

    void sign_in() {
        auto session = state.admin_session.lock();
        ASSERT_TRUE(session);
        start_admin_session(state, *session);
    }

    sql::Database open() {
        auto db = open_database_read_write(database, test::compatibility_keys(key));
        EXPECT_TRUE(db) << db.error();
        return std::move(*db);
    }

    test::Answer call(std::string_view name, std::string_view args) { return test::call(state, platform, name, args); }

    std::size_t safety_backups() {
        const fs::path folder = this->folder / "yedekler";
        if (!fs::exists(folder)) return 0;
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".db") ++count;
        return count;
    }

    test::TempFolder folder;
    fs::path database = folder / "sorvek.db";
    std::string key = test::random_key();
    test::FakeClock clock;
    AppState state{clock.source()};
    Platform platform;
};

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

const std::vector<std::string> kStudentKeys = {"studentId", "schoolNumber", "schoolUnit", "firstName", "lastName",
                                               "className", "guardianPhone", "debt", "suspensionUntil", "status",
                                               "xp", "booksRead", "badges"};

TEST_F(StudentCommandsTest, GetStudentAnswersTheRecordOrNullWithoutASession) {
    {
        auto db = open();
        test::insert_student(db, {.id = 57, .number = "1234-MEZUN-57", .class_name = "MEZUN / NAKİL",
                                  .debt = 2.5, .status = "Arsiv"});
    }
    auto unknown = call("get_student", R"({"studentId": 9})");
    ASSERT_TRUE(unknown.ok) << unknown.value;
    EXPECT_TRUE(unknown.value.is_null());

    auto archived = call("get_student", R"({"studentId": 57})");
    ASSERT_TRUE(archived.ok) << archived.value;
    EXPECT_EQ(keys_of(archived.value), kStudentKeys);
    EXPECT_EQ(archived.value["schoolNumber"], "1234-MEZUN-57");
    EXPECT_EQ(archived.value["status"], "Arsiv");
    EXPECT_EQ(archived.value["debt"], 2.5);
    EXPECT_EQ(safety_backups(), 0u);
}

TEST_F(StudentCommandsTest, SaveStudentCreatesThenEditsTheNormalisedRecord) {
    sign_in();
    auto created = call("save_student", R"({"studentId": null, "input": {"schoolNumber": " 1234 ",
        "schoolUnit": " ana sınıfı ", "firstName": "ismail", "lastName": "ılgın", "className": "5-a",
        "guardianPhone": " 0532 111 22 33 "}})");
    ASSERT_TRUE(created.ok) << created.value;
    EXPECT_EQ(keys_of(created.value), kStudentKeys);
    EXPECT_EQ(created.value["schoolNumber"], "1234");
    EXPECT_EQ(created.value["schoolUnit"], "Anaokulu");
    EXPECT_EQ(created.value["firstName"], "İSMAİL");
    EXPECT_EQ(created.value["lastName"], "ILGIN");
    EXPECT_EQ(created.value["className"], "5-A");
    EXPECT_EQ(created.value["guardianPhone"], "0532 111 22 33");
    EXPECT_EQ(created.value["status"], "Aktif");
    const auto id = created.value["studentId"].get<std::int64_t>();

    // The array form of the record is accepted too.
    auto edited = call("save_student", R"({"studentId": )" + std::to_string(id) +
                                           R"(, "input": ["1234", "İO", "İsmail", "Ilgın", " 6-b ", ""]})");
    ASSERT_TRUE(edited.ok) << edited.value;
    EXPECT_EQ(edited.value["studentId"], id);
    EXPECT_EQ(edited.value["schoolUnit"], "İlkokul");
    EXPECT_EQ(edited.value["lastName"], "ILGIN");
    EXPECT_EQ(edited.value["className"], "6-B");
    EXPECT_EQ(edited.value["guardianPhone"], "");
    EXPECT_EQ(safety_backups(), 1u);
}

TEST_F(StudentCommandsTest, SaveStudentGuardsComeBeforeTheInputChecks) {
    const std::string unknown_unit =
        R"({"input": {"schoolNumber": "", "schoolUnit": "Kreş", "firstName": "", "lastName": "",
            "className": "", "guardianPhone": ""}})";
    auto no_session = call("save_student", unknown_unit);
    EXPECT_EQ(no_session.error(), kAdminRequired);
    EXPECT_EQ(safety_backups(), 0u);

    sign_in();
    auto refused = call("save_student", unknown_unit);
    EXPECT_EQ(refused.error(), "Okul birimi Genel, Anaokulu, İlkokul, Lise veya Ortaokul olmalıdır.");
    // The first save of a selection takes the safety backup even when its input is refused.
    EXPECT_EQ(safety_backups(), 1u);

    auto malformed = call("save_student", R"({"input": "1"})");
    EXPECT_FALSE(malformed.ok);
    EXPECT_NE(malformed.error().find("struct StudentInput"), std::string::npos) << malformed.error();
}

TEST_F(StudentCommandsTest, SearchStudentsListsMatchesWithoutASession) {
    {
        auto db = open();
        test::insert_student(db, {.number = "1", .first_name = "ISIL", .last_name = "KAYA", .class_name = "5A"});
        test::insert_student(db, {.number = "2", .first_name = "IŞIK", .last_name = "ALİ", .class_name = "5A"});
        test::insert_student(db, {.number = "3", .first_name = "ALİ", .class_name = "MEZUN / NAKİL", .status = "Arsiv"});
    }
    auto found = call("search_students", R"({"query": "ısıl"})");
    ASSERT_TRUE(found.ok) << found.value;
    ASSERT_EQ(found.value.size(), 1u);
    EXPECT_EQ(keys_of(found.value[0]), kStudentKeys);
    EXPECT_EQ(found.value[0]["schoolNumber"], "1");

    auto none = call("search_students", R"({"query": "isik"})");
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.value, Json::array());

    auto class_and_name = call("search_students", R"({"query": "5a ali"})");
    ASSERT_EQ(class_and_name.value.size(), 1u);
    EXPECT_EQ(class_and_name.value[0]["schoolNumber"], "2");
}

TEST_F(StudentCommandsTest, AnonymizeNeedsTheSessionThenTheExactWord) {
    {
        auto db = open();
        test::insert_student(db, {.id = 57, .debt = 3.0, .xp = 40});
    }
    auto no_session = call("anonymize_student", R"({"studentId": 57, "confirmation": "yanlış"})");
    EXPECT_EQ(no_session.error(), kAdminRequired);

    sign_in();
    for (const char* word : {"anonimleştir", " ANONİMLEŞTİR", "ANONİMLEŞTİR ", "ANONIMLEŞTIR"}) {
        auto refused = call("anonymize_student", Json{{"studentId", 57}, {"confirmation", word}}.dump());
        EXPECT_EQ(refused.error(), "Anonimleştirme için açık onay alınmadı.") << word;
    }
    EXPECT_EQ(safety_backups(), 0u);

    auto done = call("anonymize_student", R"({"studentId": 57, "confirmation": "ANONİMLEŞTİR"})");
    ASSERT_TRUE(done.ok) << done.value;
    EXPECT_EQ(keys_of(done.value), kStudentKeys);
    EXPECT_EQ(done.value["schoolNumber"], "SILINDI-57");
    EXPECT_EQ(done.value["firstName"], "SİLİNMİŞ");
    EXPECT_EQ(done.value["lastName"], "ÖĞRENCİ");
    EXPECT_EQ(done.value["className"], "BİLİNMİYOR");
    EXPECT_EQ(done.value["debt"], 3.0);
    EXPECT_EQ(done.value["xp"], 40);

    auto again = call("anonymize_student", R"({"studentId": 57, "confirmation": "ANONİMLEŞTİR"})");
    EXPECT_EQ(again.error(), "Anonimleştirilecek aktif öğrenci bulunamadı.");
}

TEST_F(StudentCommandsTest, GraduationPhraseIsTheTrimmedClassAsTyped) {
    {
        auto db = open();
        test::insert_student(db, {.number = "1", .class_name = "12-B"});
        test::insert_student(db, {.number = "2", .class_name = "9-A"});
    }
    sign_in();
    struct Case {
        std::string args;
        std::string sentence;
    };
    const std::vector<Case> refused = {
        {R"({"targetClass": " 12-b ", "confirmation": "12-B SINIFINI MEZUN ET"})",
         "Mezuniyet onayı geçersiz. İstenen ifade: 12-b SINIFINI MEZUN ET"},
        {R"({"targetClass": "12-b", "confirmation": "12-b sınıfını mezun et"})",
         "Mezuniyet onayı geçersiz. İstenen ifade: 12-b SINIFINI MEZUN ET"},
        {R"({"targetClass": "  ", "confirmation": "12-b SINIFINI MEZUN ET"})",
         "Mezuniyet onayı geçersiz. İstenen ifade: TÜM OKULU MEZUN ET"},
        {R"({"confirmation": "tüm okulu mezun et"})", "Mezuniyet onayı geçersiz. İstenen ifade: TÜM OKULU MEZUN ET"},
    };
    for (const Case& c : refused) EXPECT_EQ(call("graduate_students", c.args).error(), c.sentence) << c.args;
    EXPECT_EQ(safety_backups(), 0u);

    auto one_class = call("graduate_students", R"({"targetClass": " 12-b ", "confirmation": " 12-b SINIFINI MEZUN ET "})");
    ASSERT_TRUE(one_class.ok) << one_class.value;
    EXPECT_EQ(one_class.value["graduatedCount"], 1);

    auto school = call("graduate_students", R"({"targetClass": null, "confirmation": "  TÜM OKULU MEZUN ET "})");
    ASSERT_TRUE(school.ok) << school.value;
    EXPECT_EQ(school.value["targetCount"], 1);
    EXPECT_EQ(safety_backups(), 1u);
}

TEST_F(StudentCommandsTest, GraduationKeepsTheStudentWithABookAndCountsThem) {
    {
        auto db = open();
        test::insert_student(db, {.number = "1", .class_name = "9-a"});
        const auto holder = test::insert_student(db, {.number = "2", .class_name = "9-A"});
        test::insert_student(db, {.number = "3", .class_name = "9-A"});
        test::insert_loan(db, holder, "K1");
    }
    auto no_session = call("graduate_students", R"({"targetClass": "9-A", "confirmation": "9-A SINIFINI MEZUN ET"})");
    EXPECT_EQ(no_session.error(), kAdminRequired);

    sign_in();
    auto result = call("graduate_students", R"({"targetClass": "9-A", "confirmation": "9-A SINIFINI MEZUN ET"})");
    ASSERT_TRUE(result.ok) << result.value;
    EXPECT_EQ(result.value, (Json{{"targetCount", 3}, {"graduatedCount", 2}, {"skippedActiveLoanCount", 1},
                                  {"message", "Mezuniyet tamamlandı. 2 öğrenci arşivlendi, 1 öğrenci aktif ödünç "
                                              "nedeniyle korundu."}}));
    EXPECT_EQ(keys_of(result.value),
              (std::vector<std::string>{"targetCount", "graduatedCount", "skippedActiveLoanCount", "message"}));
}

TEST_F(StudentCommandsTest, WithoutASelectedDatabaseEveryCommandSaysSo) {
    AppState fresh{clock.source()};
    {
        auto session = fresh.admin_session.lock();
        start_admin_session(fresh, *session);
    }
    const std::pair<const char*, const char*> calls[] = {
        {"get_student", R"({"studentId": 1})"},
        {"search_students", R"({"query": ""})"},
        {"save_student", R"({"input": ["1", "", "a", "b", "c", ""]})"},
        {"anonymize_student", R"({"studentId": 1, "confirmation": "ANONİMLEŞTİR"})"},
        {"graduate_students", R"({"confirmation": "TÜM OKULU MEZUN ET"})"},
    };
    for (const auto& [name, args] : calls)
        EXPECT_EQ(test::call(fresh, platform, name, args).error(), "Sorvek veritabanı bulunamadı.") << name;
}

}  // namespace
}  // namespace sorvek
