/*
 * Supplies the labels, address rule and JSON form for book data looked up by ISBN. The functions
 * are independent and keep no state; to_json copies source_label as it finds it, so whoever fills
 * the record must set it beforehand.
 */
#include "books/book_metadata.h"

#include "books/book_text.h"

namespace sorvek {

std::string_view source_label(std::string_view source) {
    if (source == kSourceExistingCopy) return "Okuldaki mevcut kopya";
    if (source == kSourceOpenLibrary || source == kSourceOpenLibrarySearch) return "Open Library";
    if (source == kSourceGoogleBooks) return "Google Books";
    if (source == kSourceMerge) return "Open Library ve Google Books";
    return {};
}

std::string force_https_url(std::string_view url) {
    auto text = trimmed(url);
    if (text.starts_with("https://")) return text;
    if (text.starts_with("http://")) return "https://" + text.substr(7);
    return {};
}

Json to_json(const BookMetadata& m) {
    Json out = Json::object();
    out["isbn"] = m.isbn;
    out["title"] = m.title;
    out["author"] = m.author;
    out["publisher"] = m.publisher;
    out["publicationYear"] = m.publication_year;
    out["category"] = m.category;
    out["translator"] = m.translator;
    out["pageCount"] = m.page_count;
    out["language"] = m.language;
    out["coverUrl"] = m.cover_url;
    out["source"] = m.source;
    out["sourceLabel"] = m.source_label;
    return out;
}

}  // namespace sorvek
