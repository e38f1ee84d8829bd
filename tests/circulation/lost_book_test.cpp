/*
 * Checks that a book is reported lost only from the shelf and with no open loan. One copy is
 * marked successfully, then a table of refusals runs on the same database, and a final count shows
 * that none of them changed another book.
 */
#include "circulation/lost_book.h"

#include <gtest/gtest.h>

#include "support/desk_library.h"

namespace sorvek {
namespace {

TEST(LostBookTest, OnlyAShelvedCopyWithoutAnOpenLoanBecomesLost) {
    test::DeskLibrary lib;
    lib.exec(R"(
        INSERT INTO Ogrenciler (ogrenci_id, okul_no, ad, soyad) VALUES (1, '101', 'Ada', 'Kaya');
        INSERT INTO Kitaplar (kitap_id, kitap_adi, durum) VALUES
            ('B1', 'Çalıkuşu', 'Rafta'), ('INCONSISTENT', 'Rafta Ama Ödünçte', 'Rafta'),
            ('OUT', 'Ödünçteki', 'OduncVerildi'), ('NULLS', 'Durumsuz', NULL), ('ODD', 'Ciltte', 'Ciltte');
        INSERT INTO Odunc_Islemleri (kitap_id, ogrenci_id, alis_tarihi, son_teslim_tarihi) VALUES
            ('INCONSISTENT', 1, '2025-03-01', '2025-03-17');
    )");
    // The barcode is trimmed here, whereas return_book takes " B1" literally.
    auto marked = mark_book_lost(lib.db, " B1\t");
    ASSERT_TRUE(marked) << marked.error();
    EXPECT_EQ(*marked, "Çalıkuşu adlı kitap kayıp olarak işaretlendi.");
    EXPECT_EQ(lib.text("SELECT durum FROM Kitaplar WHERE kitap_id = 'B1'"), "Kayıp");

    // B1 is refused because the call above already marked it. INCONSISTENT has the status 'Rafta'
    // but an open loan, so status alone does not decide. NULLS shows a NULL status reported as
    // 'Bilinmiyor', and b1 shows that case matters.
    const struct {
        const char* barcode;
        const char* refusal;
    } cases[] = {
        {"B1", "Bu kitap zaten kayıp olarak işaretli."},
        {"INCONSISTENT", "Kitap şu anda bir öğrencide. Önce iade almalısınız."},
        {"OUT", "Kitap şu anda bir öğrencide. Önce iade almalısınız."},
        {"NULLS", "Kitabın 'Bilinmiyor' durumu kayıp bildirimine uygun değil."},
        {"ODD", "Kitabın 'Ciltte' durumu kayıp bildirimine uygun değil."},
        {"b1", "Bu barkodla kayıtlı kitap bulunamadı."},
        {"  ", "Kayıp bildirimi için kitap barkodu gereklidir."},
    };
    for (const auto& c : cases) EXPECT_EQ(mark_book_lost(lib.db, c.barcode).error(), c.refusal) << c.barcode;
    EXPECT_EQ(lib.integer("SELECT COUNT(*) FROM Kitaplar WHERE durum = 'Kayıp'"), 1);
}

}  // namespace
}  // namespace sorvek
