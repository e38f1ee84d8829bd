/*
 * Checks how validate_book_input cleans a book's fields and which sentence it gives when a rule is
 * broken. Each test starts from a full BookInput or from a minimal valid one with a few fields
 * changed, then looks at either the normalised copy or the error. The function needs no database,
 * so the cases stand alone and can run in any order.
 */
#include "books/book_input.h"

#include <gtest/gtest.h>

namespace sorvek {
namespace {

// The smallest book that passes: a number and a title. The fields are filled by position, so a new
// or moved member of BookInput has to be matched here.
BookInput input() {
    return BookInput{"SOR0001", "", "Kitap", "", "", "", "", "", "", "", "", ""};
}

TEST(BookInput, NormalisesEveryField) {
    // Covers tabs and the no-break space as well as plain blanks. Trimming touches the ends only,
    // so "a 3" keeps its inner space as "A 3", and the page count stays text, so "0250" keeps its
    // zero.
    BookInput in{" sor-12 ", "978-975-458-902-3", "\t Sefiller \u00A0", " Victor Hugo ", " Yapı ", " 2019 ",
                 " Roman ", " Çevirmen ", " 0250 ", " Türkçe ", " a 3 ", "  https://covers.example.org/a.jpg "};
    auto out = validate_book_input(in);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->book_id, "SOR-12");
    EXPECT_EQ(out->isbn, "9789754589023");
    EXPECT_EQ(out->title, "Sefiller");
    EXPECT_EQ(out->author, "Victor Hugo");
    EXPECT_EQ(out->publication_year, "2019");
    EXPECT_EQ(out->page_count, "0250");
    EXPECT_EQ(out->language, "Türkçe");
    EXPECT_EQ(out->shelf, "A 3");
    EXPECT_EQ(out->cover_url, "https://covers.example.org/a.jpg");
}

TEST(BookInput, UpperCasingIsTheGeneralRule) {
    // Both forms of i must give a plain I. Turkish casing would turn the dotted one into İ, and
    // the same shelf would then exist under two spellings.
    for (const char* shelf : {"i-1", "\xC4\xB1-1"}) {  // dotted and dotless i
        auto in = input();
        in.shelf = shelf;
        EXPECT_EQ(validate_book_input(in)->shelf, "I-1") << shelf;
    }
    auto in = input();
    // One letter can grow into two: ß becomes SS, so the result may be longer than the input.
    in.book_id = "straße-ş";
    EXPECT_EQ(validate_book_input(in)->book_id, "STRASSE-Ş");
}

TEST(BookInput, RulesInOrder) {
    constexpr const char* required = "Demirbaş barkodu ve kitap adı zorunludur.";
    constexpr const char* year = "Baskı yılı yalnız rakam içerebilir.";
    constexpr const char* pages = "Sayfa sayısı yalnız rakam içerebilir.";
    constexpr const char* cover = "Kapak adresi güvenli bir HTTPS bağlantısı olmalıdır.";
    struct Case {
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(BookInput&);
        const char* sentence;  // nullptr: accepted
    };
    const Case cases[] = {
        {[](BookInput& b) { b.book_id = "   "; b.publication_year = "MMXIX"; }, required},
        {[](BookInput& b) { b.title = " \t "; }, required},
        {[](BookInput& b) { b.publication_year = "2019."; b.page_count = "250 s."; }, year},
        {[](BookInput& b) { b.publication_year = "MMXIX"; }, year},
        {[](BookInput& b) { b.publication_year = "\xD9\xA2\xD9\xA0"; }, year},  // Arabic-Indic digits
        {[](BookInput& b) { b.page_count = "250 s."; b.cover_url = "http://x"; }, pages},
        {[](BookInput& b) { b.cover_url = "http://covers.example.org/a.jpg"; }, cover},
        {[](BookInput& b) { b.cover_url = "HTTPS://covers.example.org/a.jpg"; }, cover},
        {[](BookInput& b) { b.cover_url = "https:/"; }, cover},
        {[](BookInput& b) { b.cover_url = "https://"; }, nullptr},
        {[](BookInput& b) { b.publication_year = ""; b.page_count = ""; }, nullptr},
        {[](BookInput& b) { b.isbn = "yok"; }, nullptr},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto in = input();
        cases[i].change(in);
        auto out = validate_book_input(in);
        if (cases[i].sentence) {
            // The cases have no names, so the index is printed to find the one that failed.
            ASSERT_FALSE(out) << "case " << i;
            EXPECT_EQ(out.error(), cases[i].sentence) << "case " << i;
        } else {
            EXPECT_TRUE(out) << "case " << i << ": " << out.error();
        }
    }
}

}  // namespace
}  // namespace sorvek
