/*
 * Checks how a scanned or typed code is resolved: first as a book's inventory number, then as the
 * school number of an active student. The fixture fills one library with overlapping and inactive
 * entries, and identify() turns each answer into JSON, so the tests pin field order and the
 * replacements for NULL columns as well as the match itself.
 */
#include "circulation/identify_barcode.h"

#include <gtest/gtest.h>

#include "support/desk_library.h"

namespace sorvek {
namespace {

class IdentifyBarcodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows are built to collide: 1001 is both a book and a student, 777 belongs to two
        // students in different units, and students 5 to 8 are inactive in different ways.
        lib.exec(R"(
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, raf_no, durum) VALUES
                ('SOR-1', '975', 'Çalıkuşu', 'Reşat Nuri', 'A1', 'OduncVerildi'),
                ('1001', NULL, 'Kuyucaklı Yusuf', NULL, NULL, NULL),
                ('abc-7', '1', 'Küçük Harf', 'Y', 'B', 'Rafta');
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, okul_birimi, ad, soyad, sinif) VALUES
                (1, '1001', 'Genel', 'Ada', 'Kaya', '9-A'),
                (2, '555', 'Lise', 'Ece', 'Demir', '10-B'),
                (3, '777', 'Ortaokul', 'Can', 'Ak', '7-C'),
                (4, '777', 'Lise', 'Ali', 'Su', NULL),
                (5, '888', 'Lise', 'Arşiv', 'Öğrenci', '9-A'),
                (6, '888-MEZUN-6', 'Lise', 'Mezun', 'Öğrenci', 'MEZUN / NAKİL'),
                (7, 'SILINDI-7', 'Lise', 'Silinmiş', 'Öğrenci', '9-A'),
                (8, '999', 'Lise', 'Nakil', 'Öğrenci', 'MEZUN / NAKİL');
            UPDATE Ogrenciler SET durum = 'Arsiv' WHERE ogrenci_id = 5;
        )");
    }
    // A failed lookup is recorded as a test failure and yields a null Json, so the caller's
    // comparison fails too instead of reading a missing result.
    Json identify(std::string_view code) {
        auto result = identify_barcode(lib.db, code);
        EXPECT_TRUE(result) << result.error();
        return result ? to_json(*result) : Json();
    }
    test::DeskLibrary lib;
};

TEST_F(IdentifyBarcodeTest, TheBookWinsAndTheCodeIsTrimmed) {
    // The code is wrapped in a space, a tab and a no-break space, so trimming has to cover more
    // than ASCII blanks.
    const Json book = identify(" \tSOR-1\u00a0");
    EXPECT_EQ(book.dump(), R"({"kind":"book","book":{"bookId":"SOR-1","isbn":"975","title":"Çalıkuşu",)"
                           R"("author":"Reşat Nuri","shelf":"A1","status":"OduncVerildi"}})");
    // 1001 is a school number too, but the book with that inventory number wins.
    EXPECT_EQ(identify("1001").dump(), R"({"kind":"book","book":{"bookId":"1001","isbn":"","title":"Kuyucaklı Yusuf",)"
                                       R"("author":"","shelf":"","status":"Bilinmiyor"}})");
}

TEST_F(IdentifyBarcodeTest, StudentsByTheirSchoolNumber) {
    EXPECT_EQ(identify(" 555 ").dump(),
              R"({"kind":"student","student":{"studentId":2,"schoolNumber":"555","schoolUnit":"Lise",)"
              R"("firstName":"Ece","lastName":"Demir","className":"10-B"}})");
    // A number shared by active students is not resolved by guessing; the answer lists them,
    // ordered by school unit.
    const Json choice = identify("777");
    ASSERT_EQ(choice["kind"], "student_choice");
    ASSERT_EQ(choice["students"].size(), 2u);
    EXPECT_EQ(choice["students"][0]["studentId"], 4);  // "Lise" sorts before "Ortaokul"
    EXPECT_EQ(choice["students"][0]["className"], "");
    EXPECT_EQ(choice["students"][1]["studentId"], 3);
}

TEST_F(IdentifyBarcodeTest, NotFoundForInactiveStudentsAndOtherCase) {
    // Student 5 is archived by durum, 6 has a changed number and the leaver class, 7 is marked by
    // the SILINDI- prefix alone and 8 by the class alone. ABC-7 misses book abc-7 because case
    // counts.
    for (const char* code : {"888", "888-MEZUN-6", "SILINDI-7", "999", "ABC-7", "nothing"}) {
        // The code echoed back is the trimmed one, without the two leading spaces.
        EXPECT_EQ(identify(std::string("  ") + code), (Json{{"kind", "not_found"}, {"code", code}})) << code;
    }
    for (const char* blank : {"", "   ", "\t\u3000"}) {
        EXPECT_EQ(identify_barcode(lib.db, blank).error(), "Barkod veya okul numarası boş bırakılamaz.");
    }
}

}  // namespace
}  // namespace sorvek
