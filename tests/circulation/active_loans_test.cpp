/*
 * Checks which loans are listed for one student and in what order, by seeding a few loans and
 * comparing the JSON of the answer as text.
 */
#include "circulation/active_loans.h"

#include <gtest/gtest.h>

#include "support/desk_library.h"

namespace sorvek {
namespace {

TEST(ActiveLoansTest, OpenLoansOfAStudentByDueDayThenLoanId) {
    test::DeskLibrary lib;
    // Loans 4, 3 and 5 are inserted out of order, so the expected 5, 3, 4 can only come from
    // sorting. Loan 6 is returned and loan 7 belongs to someone else, so both stay out. The
    // graduate class does not hide student 1, and a NULL renewal count reads as 0.
    lib.exec(R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad, sinif) VALUES
            (1, '101', 'Ada', 'Kaya', 'MEZUN / NAKİL'), (2, '102', 'Ece', 'Demir', '9-A');
        INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES ('A', 'Bir'), ('B', 'İki'), ('C', 'Üç'), ('D', 'Dört');
        INSERT INTO Odunc_Islemleri (islem_id, kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi, teslim_tarihi, uzatma_sayisi) VALUES
            (4, 'A', 1, '2025-03-01', '2025-03-20', NULL, 2),
            (3, 'B', 1, '2025-03-01', '2025-03-20', NULL, 0),
            (5, 'C', 1, '2025-03-01', '2025-03-17', NULL, NULL),
            (6, 'D', 1, '2025-02-01', '2025-02-17', '2025-02-10', 0),
            (7, 'D', 2, '2025-03-01', '2025-03-17', NULL, 0);
    )");
    auto loans = active_student_loans(lib.db, 1);
    ASSERT_TRUE(loans) << loans.error();
    Json list = Json::array();
    for (const auto& loan : *loans) list.push_back(to_json(loan));
    EXPECT_EQ(list.dump(),
              R"([{"loanId":5,"bookId":"C","title":"Üç","dueDate":"2025-03-17","renewalCount":0},)"
              R"({"loanId":3,"bookId":"B","title":"İki","dueDate":"2025-03-20","renewalCount":0},)"
              R"({"loanId":4,"bookId":"A","title":"Bir","dueDate":"2025-03-20","renewalCount":2}])");

    // An unknown student gives an empty list, not an error.
    EXPECT_TRUE(active_student_loans(lib.db, 999)->empty());
    // Loan 7 is still open; archiving its student is enough to hide it.
    lib.exec("UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 2");
    EXPECT_TRUE(active_student_loans(lib.db, 2)->empty());
}

}  // namespace
}  // namespace sorvek
