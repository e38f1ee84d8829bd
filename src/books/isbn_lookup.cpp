/*
 * Answers an ISBN from the database if a copy is there and goes online only when none matches.
 * lookup_book_metadata opens the database once and uses it for both the local walk and the online
 * query. combine_lookup_outcomes then merges two hits, passes on a single one unchanged, or
 * chooses the sentence that explains why there is none. Failures on the way there return at once
 * with their own message.
 */
#include "books/isbn_lookup.h"

#include <algorithm>

#include "books/book_text.h"
#include "books/isbn.h"

namespace sorvek {

namespace {

// The ten columns stand in the order in which find_local_copy fills BookMetadata, so both must
// change together. Rows without a kayit_tarihi sort last, and kitap_id settles ties.
constexpr const char* kLocalCopies =
    "SELECT COALESCE(isbn, ''), kitap_adi, COALESCE(yazar, ''), COALESCE(yayinevi, ''), COALESCE(baski_yili, ''), "
    "COALESCE(kategori, ''), COALESCE(cevirmen, ''), COALESCE(sayfa_sayisi, ''), COALESCE(dil, ''), "
    "COALESCE(kapak_url, '') FROM Kitaplar ORDER BY COALESCE(kayit_tarihi, '') DESC, kitap_id";

// The newest copy of the school whose stored ISBN normalises to `isbn`; a row that cannot be read
// is passed over, and a failing step ends the walk as if the catalogue ended there.
Result<std::optional<BookMetadata>> find_local_copy(sql::Database& db, std::string_view isbn) {
    auto st = db.prepare(kLocalCopies);
    if (!st) return fail("Okuldaki ISBN kayıtları okunamadı.");
    while (true) {
        auto row = st->step();
        if (!row || !*row) break;
        std::string columns[10];
        bool readable = true;
        for (int i = 0; i < 10 && readable; ++i) {
            auto text = st->text(i);
            if (text) columns[i] = std::move(*text);
            else readable = false;
        }
        // Stored ISBNs may hold hyphens or spaces, so the match is made here and not in SQL:
        // "0-306-40615-2" is compared as "0306406152". The argument must already be normalised.
        if (!readable || normalize_isbn(columns[0]) != isbn) continue;
        BookMetadata m{columns[0], columns[1], columns[2], columns[3], columns[4], columns[5], columns[6],
                       columns[7], columns[8], force_https_url(columns[9]), std::string(kSourceExistingCopy),
                       std::string(source_label(kSourceExistingCopy))};
        return std::optional<BookMetadata>(std::move(m));
    }
    // An empty optional means that no copy matched, which is a success; only a failed prepare
    // makes the result an error.
    return std::optional<BookMetadata>();
}

// Null unless the source delivered a book. The pointer leads into the outcome and is valid only as
// long as that lives.
const BookMetadata* found(const SourceOutcome& outcome) { return std::get_if<BookMetadata>(&outcome); }

// Open Library's pieces, then Google Books', each trimmed, blanks and repeats dropped.
std::string merge_categories(std::string_view first, std::string_view second) {
    std::vector<std::string> pieces;
    for (std::string_view text : {first, second}) {
        std::size_t start = 0;
        // The bound includes text.size() so that the piece after a trailing comma gets its turn;
        // being empty, it is dropped. After the last piece start becomes size + 1, which ends the
        // loop. "Roman, Tarih" and "Tarih,Masal" give "Roman, Tarih, Masal". Repeats are compared
        // exactly, so "Roman" and "roman" both stay.
        while (start <= text.size()) {
            std::size_t end = text.find(',', start);
            if (end == std::string_view::npos) end = text.size();
            std::string piece = trimmed(text.substr(start, end - start));
            if (!piece.empty() && std::find(pieces.begin(), pieces.end(), piece) == pieces.end())
                pieces.push_back(std::move(piece));
            start = end + 1;
        }
    }
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? ", " : "") + pieces[i];
    return out;
}

// Looks at both sources, so that the caller can rank the failures without regard to which source
// reported them.
bool failed_with(const OnlineSourceResults& r, CatalogFailure failure) {
    for (const auto* outcome : {&r.open_library_outcome, &r.google_books_outcome}) {
        auto* f = std::get_if<CatalogFailure>(outcome);
        if (f && *f == failure) return true;
    }
    return false;
}

}  // namespace

std::string first_non_blank_trimmed(std::string_view first, std::string_view second) {
    std::string a = trimmed(first);
    return a.empty() ? trimmed(second) : a;
}

Result<BookMetadata> combine_lookup_outcomes(std::string_view isbn, const OnlineSourceResults& results) {
    const BookMetadata* ol = found(results.open_library_outcome);
    const BookMetadata* gb = found(results.google_books_outcome);
    if (ol && gb) {
        BookMetadata m;
        m.isbn = std::string(isbn);
        m.title = first_non_blank_trimmed(ol->title, gb->title);
        m.author = first_non_blank_trimmed(ol->author, gb->author);
        m.publisher = first_non_blank_trimmed(ol->publisher, gb->publisher);
        m.publication_year = first_non_blank_trimmed(ol->publication_year, gb->publication_year);
        m.category = merge_categories(ol->category, gb->category);
        m.page_count = first_non_blank_trimmed(ol->page_count, gb->page_count);
        // Here the preference turns round: the language comes from Google Books alone, and Open
        // Library's cover serves only when Google Books has none.
        m.language = gb->language;
        m.cover_url = gb->cover_url.empty() ? ol->cover_url : gb->cover_url;
        m.source = kSourceMerge;
        m.source_label = source_label(kSourceMerge);
        return m;
    }
    if (ol) return *ol;
    if (gb) return *gb;
    // The order of these tests is the ranking: a rejected key outranks an exceeded quota, and both
    // outrank the rest. "Not found" needs both sources to say so; if one found nothing and the
    // other was unavailable, the answer is "unavailable", since the book may still exist there.
    if (failed_with(results, CatalogFailure::KeyRejected))
        return fail(std::string(catalog_failure_sentence(CatalogFailure::KeyRejected)));
    if (failed_with(results, CatalogFailure::QuotaExceeded))
        return fail(std::string(catalog_failure_sentence(CatalogFailure::QuotaExceeded)));
    if (std::holds_alternative<NotFound>(results.open_library_outcome) &&
        std::holds_alternative<NotFound>(results.google_books_outcome))
        return fail("Eser çevrimiçi kaynaklarda bulunamadı. Bilgileri elle girebilirsiniz.");
    return fail(std::string(catalog_failure_sentence(CatalogFailure::Unavailable)));
}

Result<BookMetadata> lookup_book_metadata(const ReadOnlyOpener& open, std::string_view isbn_text,
                                          const OnlineServices& services, std::chrono::milliseconds timeout) {
    const std::string isbn = normalize_isbn(isbn_text);
    // Only the length is tested, after hyphens and spaces are gone, and before the database is
    // opened.
    if (isbn.size() != 10 && isbn.size() != 13) return fail("Geçerli bir ISBN-10 veya ISBN-13 girin.");
    auto db = open();
    if (!db) return fail(db.error());
    auto local = find_local_copy(*db, isbn);
    if (!local) return fail(local.error());
    // A local copy ends the look-up before an HTTP client is built.
    if (*local) return std::move(**local);
    auto client = build_catalog_http_client(timeout, services);
    if (!client) return fail(client.error());
    auto results = query_online_sources(*client, services, *db, isbn);
    if (!results) return fail(results.error());
    return combine_lookup_outcomes(isbn, *results);
}

}  // namespace sorvek
