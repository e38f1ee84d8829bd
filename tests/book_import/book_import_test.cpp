// The book import's preview and apply on a real encrypted library: numbering, the judgement of
// each row, warnings, the token, and the all-or-nothing write.
#include <gtest/gtest.h>

#include "books/book_import.h"
#include "books/library_fixture.h"
#include "support/library_platform.h"

namespace sorvek::test {
namespace {

using S = std::string;

// A row as the spreadsheet reader hands it over.
BookImportRow row(S book_id, S title = "Kitap", S author = "Yazar", S isbn = "", S shelf = "") {
    // The counter is shared by every call in the process and starts at 2, so a row's number
    // depends on how many rows were built before it. A test that needs the number has to read it
    // from the row instead of writing it as a constant.
    static std::uint64_t next_row = 2;
    BookImportRow r;
    r.sourceFile = "kitaplar.xlsx";
    r.rowNumber = next_row++;
    r.bookId = std::move(book_id);
    r.isbn = std::move(isbn);
    r.title = std::move(title);
    r.author = std::move(author);
    r.shelf = std::move(shelf);
    return r;
}

std::vector<S> ids_of(const BookImportPreview& preview) {
    std::vector<S> ids;
    for (const auto& r : preview.rows) ids.push_back(r.bookId);
    return ids;
}

class BookImport : public LibraryTest {
protected:
    // A failed preview is recorded as a non-fatal failure and replaced by an empty preview, so the
    // caller's own expectations still run and fail without dereferencing an outcome that holds no
    // value.
    BookImportPreview preview(std::vector<BookImportRow> rows, S prefix = "SOR") {
        auto outcome = preview_book_import(db, std::move(rows), prefix);
        EXPECT_TRUE(outcome) << outcome.error();
        return outcome ? *outcome : BookImportPreview{};
    }
    std::size_t books() { return std::stoul(value("SELECT COUNT(*) FROM Kitaplar")); }
};

// Numbers written in the file are reserved before blank rows get theirs. With 1 and 3 stored and 2
// named by the second row, the first blank row goes to 4 although it stands earlier in the file,
// and the last one to 5.
TEST_F(BookImport, NumbersRowsWithoutANumberAroundTheFileNumbers) {
    add({"SOR0001"});
    add({"SOR0003"});
    auto p = preview({row(""), row("SOR0002"), row("")});
    EXPECT_EQ(ids_of(p), (std::vector<S>{"SOR0004", "SOR0002", "SOR0005"}));
    EXPECT_TRUE(p.can_apply);
    EXPECT_EQ(p.valid_count, 3u);

    // The prefix of the setting, trimmed and upper-cased; the stored SOR numbers do not count.
    auto k = preview({row(""), row("")}, " ktp ");
    EXPECT_EQ(ids_of(k), (std::vector<S>{"KTP0001", "KTP0002"}));
}

TEST_F(BookImport, ARowWithoutTitleOrAuthorIsAnErrorAndTakesNoNumber) {
    auto blank_author = row("", "Kitap", " \t");
    // Kept from the row itself because the shared counter makes the number unpredictable here; the
    // error sentence must quote exactly this number.
    const auto line = blank_author.rowNumber;
    // The first and third rows are refused, one for a blank author and one for a blank title. The
    // row between them still gets SOR0001, which shows that the refused unnumbered row before it
    // used up no number.
    auto p = preview({blank_author, row("", "Başka"), row("X1", "  ", "Yazar")});
    EXPECT_EQ(ids_of(p), std::vector<S>{"SOR0001"});
    ASSERT_EQ(p.errors.size(), 2u);
    EXPECT_EQ(p.errors[0], "kitaplar.xlsx dosyasının " + std::to_string(line) + ". satırında kitap adı veya yazar eksik.");
    EXPECT_FALSE(p.can_apply);
}

TEST_F(BookImport, RegisteredNumbersAreWarnedTwentyByNameThenSummed) {
    std::vector<BookImportRow> rows;
    // Each turn stores one number and adds two rows, one unnumbered and one repeating the stored
    // number. The 50 rows therefore split into 25 accepted and 25 skipped.
    for (int i = 1; i <= 25; ++i) {
        const S id = "ESKI" + std::to_string(i);
        add({id});
        rows.push_back(row(""));
        rows.push_back(row(id));
    }
    auto p = preview(rows);
    EXPECT_TRUE(p.can_apply);
    EXPECT_EQ(p.valid_count, 25u);
    EXPECT_EQ(p.skipped_count, 25u);
    // Twenty skipped rows are named and one closing sentence counts the rest: 25 - 20 = 5, so 21
    // warnings. Skipped rows do not forbid the import.
    ASSERT_EQ(p.warnings.size(), 21u);
    EXPECT_EQ(p.warnings[0], "ESKI1 demirbaş numarası zaten kayıtlı olduğu için atlanacak.");
    EXPECT_EQ(p.warnings[19], "ESKI20 demirbaş numarası zaten kayıtlı olduğu için atlanacak.");
    EXPECT_EQ(p.warnings[20], "Ayrıntısı gösterilmeyen 5 kayıt daha mevcut demirbaş numarası nedeniyle atlanacak.");
    EXPECT_TRUE(p.errors.empty());
}

TEST_F(BookImport, RepeatedNumbers) {
    add({"ESKI"});
    // A registered number twice: two warnings, no error.
    auto registered = preview({row("ESKI"), row("YENI"), row("ESKI")});
    EXPECT_EQ(registered.skipped_count, 2u);
    EXPECT_EQ(registered.warnings.size(), 2u);
    EXPECT_TRUE(registered.can_apply);

    // A new number twice: the first is accepted, the second forbids the import.
    auto repeated = preview({row("YENI"), row("YENI", "İkinci")});
    // The second YENI row is left out of the accepted rows and of the count, but its error alone
    // is enough to turn can_apply off.
    EXPECT_EQ(ids_of(repeated), std::vector<S>{"YENI"});
    EXPECT_EQ(repeated.valid_count, 1u);
    EXPECT_EQ(repeated.errors, std::vector<S>{"YENI demirbaş numarası Excel dosyasında birden fazla kez bulundu."});
    EXPECT_FALSE(repeated.can_apply);
}

TEST_F(BookImport, NothingAcceptableIsTheLastError) {
    add({"ESKI"});
    // One row is skipped as registered and the other fails for its missing title, so nothing is
    // left to accept. The general sentence comes after the row's own error, and the skipped row
    // still counts.
    auto p = preview({row("ESKI"), row("", "", "")});
    ASSERT_EQ(p.errors.size(), 2u);
    EXPECT_NE(p.errors[0].find("satırında kitap adı veya yazar eksik."), S::npos);
    EXPECT_EQ(p.errors[1], "İçe aktarılabilecek yeni demirbaş bulunamadı.");
    EXPECT_FALSE(p.can_apply);
    EXPECT_TRUE(p.rows.empty());
    EXPECT_EQ(p.skipped_count, 1u);
}

TEST_F(BookImport, TheTokenSealsTheAcceptedRowsAndEveryStoredNumber) {
    BookImportRow d1 = row("D1", "T", "A", "975", "R1");
    // An accepted row is written as number, ISBN, title, author, two fields that are empty here,
    // then shelf. The stored numbers follow, each marked with E and sorted, although they are
    // passed as D2, D0.
    EXPECT_EQ(book_import_listing({d1}, {"D2", "D0"}), "D1|975|T|A|||R1;E|D0;E|D2;");
    // A fixed digest ties the token to the exact listing text, so a changed separator, field order
    // or sort order shows up as a different value below.
    EXPECT_EQ(sha256_hex("D1|975|T|A|||R1;E|D0;E|D2;"), "9cf1ccac606169170622b9c4c12aad3f7fb1fafe3daf55e2f32943b4142e49b9");
    // Byte order: a prefix first, "1" < "2" whatever follows.
    EXPECT_EQ(book_import_listing({}, {"D2", "D10", "D1"}), "E|D1;E|D10;E|D2;");

    add({"D2"});
    add({"D0"});
    EXPECT_EQ(preview({d1}).preview_token, "9cf1ccac606169170622b9c4c12aad3f7fb1fafe3daf55e2f32943b4142e49b9");
    // No accepted row: the existing numbers alone.
    EXPECT_EQ(preview({}).preview_token, sha256_hex("E|D0;E|D2;"));

    const auto first = preview({row(""), d1}).preview_token;
    // Every row("") call has a new rowNumber, so equal tokens also show that the position in the
    // sheet is not sealed.
    EXPECT_EQ(preview({row(""), d1}).preview_token, first);
    // The accepted rows stay the same and just one stored number changes from D2 to D3. The token
    // must differ all the same, because the stored numbers are part of the listing.
    exec("UPDATE Kitaplar SET kitap_id = 'D3' WHERE kitap_id = 'D2'");
    EXPECT_NE(preview({row(""), d1}).preview_token, first);
}

TEST_F(BookImport, UnreadableNumbersEndThePreview) {
    // A blob keeps its type in the number column and cannot be read as text. The preview then ends
    // with an error, since new numbers cannot be given out without knowing all the stored ones.
    exec("INSERT INTO Kitaplar (kitap_id, kitap_adi) VALUES (X'00', 'İkili')");
    auto outcome = preview_book_import(db, {row("")}, "SOR");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "Mevcut demirbaş numaraları okunamadı.");
}

TEST_F(BookImport, ApplyWritesEveryRowOnTheShelfWithTheDayOfTheApply) {
    // Long enough to reveal a length limit anywhere between the preview and the stored title.
    const S long_title(10000, 'k');
    auto p = preview({row("", "<b>Kalın</b>", "Yazar <i>", "978-975-458-902-3", " a-1 "), row("", long_title, "Uzun")});
    ASSERT_TRUE(p.can_apply);
    // Shown and sealed as read, hyphens included.
    EXPECT_EQ(p.rows[0].isbn, "978-975-458-902-3");
    EXPECT_NE(book_import_listing(p.rows, {}).find("|978-975-458-902-3|"), S::npos);

    auto result = apply_book_import(db, p, "2026-12-17");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->created_count, 2u);
    EXPECT_EQ(result->message, "2 demirbaş kitap içe aktarıldı.");
    // In SQLite, joining with NULL gives NULL, so this comparison also proves that the columns
    // without a value hold empty text. The hyphens are gone from the ISBN and the shelf " a-1 "
    // has become "A-1", so both are normalised during the apply.
    EXPECT_EQ(column("SELECT kitap_id || '|' || isbn || '|' || kitap_adi || '|' || yazar || '|' || yayinevi || '|' || "
                     "baski_yili || '|' || kategori || '|' || cevirmen || '|' || sayfa_sayisi || '|' || dil || '|' || "
                     "raf_no || '|' || durum || '|' || kapak_url || '|' || kayit_tarihi FROM Kitaplar "
                     "WHERE kitap_id = 'SOR0001'"),
              std::vector<S>{"SOR0001|9789754589023|<b>Kalın</b>|Yazar <i>|||||||A-1|Rafta||2026-12-17"});
    EXPECT_EQ(value("SELECT kitap_adi FROM Kitaplar WHERE kitap_id = 'SOR0002'"), long_title);
}

TEST_F(BookImport, RefusalsWriteNothing) {
    auto with_errors = preview({row("A1"), row("A1")});
    auto outcome = apply_book_import(db, with_errors, "2026-12-17");
    EXPECT_EQ(error_of(outcome), "Hatalı veya boş demirbaş önizlemesi uygulanamaz.");
    BookImportPreview empty;
    // Set by hand to show that the flag is not enough: a preview without rows is refused as well.
    empty.can_apply = true;
    EXPECT_EQ(error_of(apply_book_import(db, empty, "2026-12-17")), "Hatalı veya boş demirbaş önizlemesi uygulanamaz.");

    // A row that fails the book rules stops the apply before its transaction.
    auto crafted = preview({row("B1"), row("B2")});
    // The title is blanked after the preview has accepted the row, so can_apply is still true. The
    // apply has to check the row again, and the valid B1 before it must not be written either.
    crafted.rows[1].title = " ";
    EXPECT_EQ(error_of(apply_book_import(db, crafted, "2026-12-17")), "Demirbaş barkodu ve kitap adı zorunludur.");
    EXPECT_EQ(books(), 0u);
}

TEST_F(BookImport, ANumberRegisteredAfterThePreviewRefusesTheWholeApply) {
    auto p = preview({row("C1"), row("C2"), row("C3")});
    // C2 is taken between the preview and the apply. The single book counted below is this one, so
    // neither C1 nor C3 was written.
    add({"C2"});
    EXPECT_EQ(error_of(apply_book_import(db, p, "2026-12-17")),
              "C2 demirbaş numarası önizlemeden sonra kullanılmış. Lütfen dosyayı yeniden önizleyin.");
    EXPECT_EQ(books(), 1u);
    // A refusal must also end its transaction; one left open would keep its lock and get in the
    // way of the next write on this handle.
    EXPECT_FALSE(db.in_transaction());
}

TEST_F(BookImport, AnInsertFailingMidWayRollsBackEveryRow) {
    auto p = preview({row("F1"), row("F2"), row("F3")});
    // The trigger refuses just the third row, after F1 and F2 in the list, so a count of zero
    // shows that the earlier inserts are undone too. Being TEMP, it exists for this connection
    // alone. Its text returns after the colon in the error sentence.
    exec("CREATE TEMP TRIGGER refuse_f3 BEFORE INSERT ON Kitaplar WHEN NEW.kitap_id = 'F3' "
         "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    EXPECT_EQ(error_of(apply_book_import(db, p, "2026-12-17")), "F3 demirbaşı kaydedilemedi: refused by test");
    EXPECT_EQ(books(), 0u);
    EXPECT_FALSE(db.in_transaction());
}

}  // namespace
}  // namespace sorvek::test
