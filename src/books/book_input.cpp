#include "books/book_input.h"

#include "books/book_text.h"
#include "books/isbn.h"

namespace sorvek {

Result<BookInput> validate_book_input(BookInput in) {
    in.book_id = normalize_book_code(in.book_id);
    in.isbn = normalize_isbn(in.isbn);
    for (auto* field : {&in.title, &in.author, &in.publisher, &in.publication_year, &in.category,
                        &in.translator, &in.page_count, &in.language, &in.cover_url}) {
        *field = trimmed(*field);
    }
    in.shelf = normalize_book_code(in.shelf);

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
