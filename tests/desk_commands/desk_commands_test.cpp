// The lending-desk commands called through the real dispatcher on a real encrypted database.
#include <gtest/gtest.h>

#include "support/dispatch.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

// Commands are sent by name with JSON text to the dispatcher, against a database seeded with one
// student and two books on the shelf. The calls of a test share one AppState, so the open
// database, the administrator session and the once-only backup carry over from call to call. Dates
// follow platform.wall_now, which a test moves forward to let days pass. Besides the answers, the
// tests count backup files to see which calls were treated as changes.
constexpr const char* kAdminRequired = "Bu işlem için yönetici girişi gereklidir.";

class DeskCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.wall_now = test::fixed_local_time(2025, 3, 7, 10, 0, 0, 0);  // a Friday
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(test::create_library_database(database, *platform.compatibility_key));
        test::run_sql(database, *platform.compatibility_key, R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES (1, '101', 'Ada', 'Kaya', '9-A');
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES
                ('B1', '975', 'Çalıkuşu', 'Rafta'), ('B2', '976', 'Sefiller', 'Rafta');
        )");
        ASSERT_TRUE(activate_database(state, platform, database));
    }
    // Also checks that the dispatcher knew the command and replied exactly once, so a lost or
    // doubled reply fails under the command's name.
    test::Answer call(std::string_view name, std::string_view args = "{}") {
        auto answer = test::call(state, platform, name, args);
        EXPECT_TRUE(answer.handled) << name;
        EXPECT_EQ(answer.replies, 1) << name;
        return answer;
    }
    // A missing folder counts as zero, because directory_iterator would throw on it.
    std::size_t backups() {
        const fs::path folder = database.parent_path() / "yedekler";
        if (!fs::exists(folder)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    void login() {
        // The session is started directly in the locked slot, with no login command and no
        // password involved.
        auto slot = state.admin_session.lock();
        ASSERT_TRUE(slot);
        start_admin_session(state, *slot);
    }

    // Declaration order matters: the platform is built from this folder's path and the database
    // path from the platform. Destruction runs the other way, so the state goes before the folder.
    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    fs::path database = platform.folders.program_data / "sorvek.db";
    AppState state;
};

TEST_F(DeskCommandsTest, ADayAtTheDeskInDutyMode) {
    // The blanks around 101 must be ignored for the code to match the student's school number.
    auto found = call("identify_barcode", R"({"code":" 101 "})");
    ASSERT_TRUE(found.ok) << found.value;
    EXPECT_EQ(found.value["kind"], "student");

    // Queries take no safety backup; the first change does, once.
    EXPECT_TRUE(call("dashboard_state").ok);
    EXPECT_EQ(backups(), 0u);
    auto lent = call("checkout_book", R"({"studentId":1,"bookId":"B1"})");
    ASSERT_TRUE(lent.ok) << lent.value;
    // 7 March + 15 days is 22 March, a Saturday, so the due date moves on to Monday the 24th.
    EXPECT_EQ(lent.value["dueDate"], "2025-03-24");
    EXPECT_EQ(backups(), 1u);

    auto loans = call("active_student_loans", R"({"studentId":1})");
    ASSERT_TRUE(loans.ok) << loans.value;
    // Must stop the test on failure, since the next line reads element 0.
    ASSERT_EQ(loans.value.size(), 1u);
    auto renewed = call("renew_book", "{\"loanId\":" + loans.value[0]["loanId"].dump() + ",\"studentId\":1}");
    ASSERT_TRUE(renewed.ok) << renewed.value;
    EXPECT_EQ(renewed.value["dueDate"], "2025-04-08");  // 24 March + 15 days, a Tuesday
    auto reserved = call("reserve_book", R"({"studentId":1,"isbn":"976"})");
    EXPECT_EQ(reserved.value["code"], "reservation_complete");

    // Two days after the renewed due date of 8 April, so the return below is a late one; it still
    // completes and awards 50 points.
    platform.wall_now = test::fixed_local_time(2025, 4, 10, 9, 0, 0, 0);
    auto returned = call("return_book", R"({"bookId":"B1"})");
    ASSERT_TRUE(returned.ok) << returned.value;
    EXPECT_EQ(returned.value["code"], "return_complete");
    EXPECT_EQ(returned.value["xpAwarded"], 50);

    auto dashboard = call("dashboard_state");
    ASSERT_TRUE(dashboard.ok) << dashboard.value;
    EXPECT_EQ(dashboard.value["recentMovements"][0]["movementDate"], "2025-04-10");
    EXPECT_EQ(dashboard.value["pendingReservations"], 1);
    // Still the single backup from the checkout, although a renewal, a reservation and a return on
    // a later date followed.
    EXPECT_EQ(backups(), 1u);
}

TEST_F(DeskCommandsTest, MarkingABookLostNeedsTheAdministrator) {
    auto refused = call("mark_book_lost", R"({"bookId":"B2"})");
    EXPECT_EQ(refused.error(), kAdminRequired);
    // The administrator check refuses before a backup is taken.
    EXPECT_EQ(backups(), 0u);
    login();
    auto marked = call("mark_book_lost", R"({"bookId":"B2"})");
    ASSERT_TRUE(marked.ok) << marked.value;
    EXPECT_EQ(marked.value, "Sefiller adlı kitap kayıp olarak işaretlendi.");
    // A lost book coming back gets its own code instead of return_complete.
    auto found = call("return_book", R"({"bookId":"B2"})");
    EXPECT_EQ(found.value["code"], "lost_book_found");
}

TEST_F(DeskCommandsTest, ArgumentErrorsComeFirstAndTouchNothing) {
    auto missing = call("checkout_book", R"({"studentId":1})");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error().find("bookId"), std::string::npos) << missing.error();
    // 1.5 is a valid JSON number but no whole loan id, so it must be refused by name and not
    // rounded to loan 1.
    auto fractional = call("renew_book", R"({"loanId":1.5,"studentId":1})");
    EXPECT_FALSE(fractional.ok);
    EXPECT_NE(fractional.error().find("loanId"), std::string::npos) << fractional.error();
    // The argument is read before the administrator gate.
    auto no_book = call("mark_book_lost", "{}");
    EXPECT_NE(no_book.error().find("bookId"), std::string::npos) << no_book.error();
    EXPECT_EQ(backups(), 0u);
}

TEST_F(DeskCommandsTest, WithoutASelectedDatabase) {
    // A state in which no database was activated. The platform is the usual one and the database
    // file exists on disk, which must not be enough.
    AppState empty;
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"dashboard_state", "{}"},
             {"identify_barcode", R"({"code":"B1"})"},
             {"active_student_loans", R"({"studentId":1})"},
             {"checkout_book", R"({"studentId":1,"bookId":"B1"})"},
             {"reserve_book", R"({"studentId":1,"isbn":"975"})"},
             {"return_book", R"({"bookId":"B1"})"},
             {"renew_book", R"({"loanId":1,"studentId":1})"},
         }) {
        EXPECT_EQ(test::call(empty, platform, name, args).error(), "Sorvek veritabanı bulunamadı.") << name;
    }
    // Here the administrator check comes before the database check, so the answer differs from the
    // loop's.
    EXPECT_EQ(test::call(empty, platform, "mark_book_lost", R"({"bookId":"B1"})").error(), kAdminRequired);
}

}  // namespace
}  // namespace sorvek
