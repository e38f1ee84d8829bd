/*
 * Turns page JSON into BookInput values and puts them in the form Kitaplar stores. Reading and
 * checking are separate steps: the deserialize functions check the record against a field table
 * and apply no book rules, so their result must still pass through validate_book_input before it
 * is written.
 */
#include "books/book_input.h"

#include <array>

#include "books/book_text.h"
#include "books/isbn.h"
#include "common/record_reader.h"

namespace sorvek {

namespace {

using enum FieldKind;

// The order is a contract: deserialize_book_input picks values by position, so this list must
// match the member order of BookInput. Swapping two entries would still compile and would silently
// swap two columns.
constexpr std::array<FieldSpec, 12> kBookFields{{
    {"bookId", Text}, {"isbn", Text}, {"title", Text}, {"author", Text}, {"publisher", Text},
    {"publicationYear", Text}, {"category", Text}, {"translator", Text}, {"pageCount", Text},
    {"language", Text}, {"shelf", Text}, {"coverUrl", Text},
}};

std::string take_text(FieldValue& v) { return std::move(std::get<std::string>(v)); }

}  // namespace

Result<BookInput> deserialize_book_input(const Json& value) {
    auto f = read_record(value, {"BookInput", kBookFields});
    if (!f) return fail(f.error());
    auto& v = *f;
    return BookInput{take_text(v[0]), take_text(v[1]), take_text(v[2]), take_text(v[3]),
                     take_text(v[4]), take_text(v[5]), take_text(v[6]), take_text(v[7]),
                     take_text(v[8]), take_text(v[9]), take_text(v[10]), take_text(v[11])};
}

Result<std::vector<BookInput>> deserialize_book_inputs(const Json& value) {
    return read_record_list(value, deserialize_book_input);
}

Result<BookInput> validate_book_input(BookInput in) {
    in.book_id = normalize_book_code(in.book_id);
    in.isbn = normalize_isbn(in.isbn);
    for (auto* field : {&in.title, &in.author, &in.publisher, &in.publication_year, &in.category,
                        &in.translator, &in.page_count, &in.language, &in.cover_url}) {
        *field = trimmed(*field);
    }
    in.shelf = normalize_book_code(in.shelf);

    // Tested after trimming, so a title of spaces counts as missing. The author may be empty here,
    // although preview_book_import refuses such rows.
    if (in.book_id.empty() || in.title.empty()) return fail("Demirbaş barkodu ve kitap adı zorunludur.");
    // Non-ASCII digits are several bytes of 0x80 and above, so a byte test refuses them too.
    if (!is_ascii_digits(in.publication_year)) return fail("Baskı yılı yalnız rakam içerebilir.");
    if (!is_ascii_digits(in.page_count)) return fail("Sayfa sayısı yalnız rakam içerebilir.");
    if (!in.cover_url.empty() && !in.cover_url.starts_with("https://")) {
        return fail("Kapak adresi güvenli bir HTTPS bağlantısı olmalıdır.");
    }
    return in;
}

}  // namespace sorvek
