// The leaderboard through the real dispatcher, on a real encrypted database whose counters come
// from real checkouts and returns at the desk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dispatch.h"
#include "support/library_platform.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

class LeaderboardCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.wall_now = test::fixed_local_time(2025, 3, 7, 10, 0, 0, 0);
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(test::create_library_database(database, *platform.compatibility_key));
        // Two ALİs, so the last name decides between them; ÇAĞLA's first byte sorts after Z.
        sql(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
                (1, '101', 'AHMET', 'KARA', '9-A'),
                (2, '102', 'BURAK', 'SU', NULL),
                (3, '103', 'AYŞE', 'A', '9-B'),
                (4, '104', 'ALİ', 'B', '9-B'),
                (5, '105', 'ALİ', 'A', '9-B'),
                (6, '106', 'ZEYNEP', 'A', '9-B'),
                (7, '107', 'ÇAĞLA', 'A', '9-B'),
                (8, '108', 'MEZUN', 'OLAN', '12-A'),
                (9, '109', 'SİLİNECEK', 'KİŞİ', '9-C'),
                (10, '77-mezun', 'ESKİ', 'NUMARA', '9-C'),
                (11, '111', 'HİÇ', 'OKUMADI', '9-C');
        )");
        ASSERT_TRUE(activate_database(state, platform, database));
    }
    void sql(const std::string& script) { test::run_sql(database, *platform.compatibility_key, script); }
    void points(int value) {
        sql("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('okuma_xp_puani', '" +
            std::to_string(value) + "')");
    }
    test::Answer call(std::string_view name, std::string_view args = "{}") {
        auto answer = test::call(state, platform, name, args);
        EXPECT_TRUE(answer.handled) << name;
        EXPECT_EQ(answer.replies, 1) << name;
        return answer;
    }
    // One new book lent to the student and brought back the same day: a first-time return.
    void read_book(int student) {
        const std::string book = "K" + std::to_string(++books_);
        sql("INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, durum) VALUES ('" + book + "', '97" +
            std::to_string(books_) + "', 'Kitap " + std::to_string(books_) + "', 'Rafta')");
        auto lent = call("checkout_book", "{\"studentId\":" + std::to_string(student) + ",\"bookId\":\"" + book + "\"}");
        ASSERT_TRUE(lent.ok) << lent.value;
        auto back = call("return_book", "{\"bookId\":\"" + book + "\"}");
        ASSERT_TRUE(back.ok) << back.value;
        ASSERT_EQ(back.value["code"], "return_complete") << back.value;
    }
    void read_books(int student, int count) {
        for (int i = 0; i < count; ++i) read_book(student);
    }
    void login() {
        auto slot = state.admin_session.lock();
        ASSERT_TRUE(slot);
        start_admin_session(state, *slot);
    }
    std::vector<std::string> names(const Json& rows) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row["studentName"].get<std::string>());
        return out;
    }

    test::TempFolder root;
    Platform platform = test::library_platform(root.path());
    fs::path database = platform.folders.program_data / "sorvek.db";
    AppState state;
    int books_ = 0;
};

TEST_F(LeaderboardCommandTest, RanksTheSeasonsActiveReadersInDutyMode) {
    auto empty = call("get_leaderboard");
    ASSERT_TRUE(empty.ok) << empty.value;
    EXPECT_EQ(empty.value, Json::array());

    // Six books for 50 points against five for 900: books read decide first.
    points(50);
    read_book(1);
    points(0);
    read_books(1, 5);
    points(180);
    read_books(2, 5);
    points(50);
    for (int student : {3, 4, 5, 6, 7, 8, 9, 10}) read_book(student);

    // A graduated and an anonymised student keep their counters but leave the ranking.
    login();
    auto graduated = call("graduate_students", R"({"targetClass":"12-A","confirmation":"12-A SINIFINI MEZUN ET"})");
    ASSERT_TRUE(graduated.ok) << graduated.value;
    auto anonymised = call("anonymize_student", R"({"studentId":9,"confirmation":"ANONİMLEŞTİR"})");
    ASSERT_TRUE(anonymised.ok) << anonymised.value;
    ASSERT_TRUE(call("logout_admin").ok);
    // An older file may hold no badges at all rather than an empty text.
    sql("UPDATE Ogrenciler SET rozetler = NULL WHERE ogrenci_id = 2");

    auto board = call("get_leaderboard");
    ASSERT_TRUE(board.ok) << board.value;
    EXPECT_EQ(names(board.value), (std::vector<std::string>{"AHMET KARA", "BURAK SU", "ALİ A", "ALİ B", "AYŞE A",
                                                             "ZEYNEP A", "ÇAĞLA A"}));
    // Keys in order, ranks without gaps, NULL class and badges as empty texts.
    EXPECT_EQ(board.value[0].dump(),
              R"({"rank":1,"studentName":"AHMET KARA","className":"9-A","booksRead":6,"xp":50,"badges":"Bronz Okur"})");
    EXPECT_EQ(board.value[1].dump(),
              R"({"rank":2,"studentName":"BURAK SU","className":"","booksRead":5,"xp":900,"badges":""})");
    for (std::size_t i = 0; i < board.value.size(); ++i) EXPECT_EQ(board.value[i]["rank"], i + 1);
    EXPECT_EQ(board.value[6]["booksRead"], 1);
    EXPECT_EQ(board.value[6]["xp"], 50);
}

TEST_F(LeaderboardCommandTest, FailuresAnswerOneSentenceAndNoRows) {
    read_book(1);
    read_book(3);
    // A counter stored as text cannot be read as a number: the whole answer fails.
    sql("UPDATE Ogrenciler SET xp = 'çok' WHERE ogrenci_id = 3");
    EXPECT_EQ(call("get_leaderboard").error(), "Liderlik satırı okunamadı.");
    sql("UPDATE Ogrenciler SET xp = 50, okunan_kitap_sayisi = 'bir' WHERE ogrenci_id = 3");
    EXPECT_EQ(call("get_leaderboard").error(), "Liderlik satırı okunamadı.");

    AppState nothing_selected;
    EXPECT_EQ(test::call(nothing_selected, platform, "get_leaderboard").error(), "Sorvek veritabanı bulunamadı.");
}

}  // namespace
}  // namespace sorvek
