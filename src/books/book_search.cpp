/*
 * Answers list queries over Kitaplar: a text search, paged or capped, and lookups by registration
 * day. The queries returning books take their column list from books_from and hand the rows to
 * read_book_rows, so select list and reader must stay in step. Both searches share one condition
 * and one order, so they agree on what matches and in which sequence. A failure while preparing or
 * reading gives an error instead of a shortened list.
 */
#include "books/book_search.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "books/book_text.h"

namespace sorvek {

namespace {

// ?1 is the bare query and ?2 the pattern, each bound once however often it appears. The OR chain
// has no brackets, so a further AND appended to it would apply to the last comparison only.
constexpr std::string_view kSearchCondition =
    "WHERE ?1 = '' OR kitap_id LIKE ?2 COLLATE NOCASE OR COALESCE(isbn, '') LIKE ?2 COLLATE NOCASE "
    "OR kitap_adi LIKE ?2 COLLATE NOCASE OR COALESCE(yazar, '') LIKE ?2 COLLATE NOCASE ";
// kitap_id settles the order of equal titles; without it LIMIT and OFFSET could show a book on two
// pages or on none. The closing space separates this text from the LIMIT that follows.
constexpr std::string_view kSearchOrder = "ORDER BY kitap_adi COLLATE NOCASE, kitap_id ";

std::string books_from(std::string_view rest) {
    return std::string(kBookSelectList) + "FROM Kitaplar " + std::string(rest);
}

struct SearchTerms {
    std::string query, pattern;
};

// "  roman " gives the query "roman" and the pattern "%roman%". A blank query gives an empty first
// term, which the condition takes as matching every row.
SearchTerms search_terms(std::string_view query) {
    auto text = trimmed(query);
    return {text, "%" + text + "%"};
}

Result<std::uint64_t> count_matches(sql::Database& db, const SearchTerms& terms) {
    constexpr const char* unreadable = "Kitap arama sonucu sayısı okunamadı.";
    auto st = db.prepare("SELECT COUNT(*) FROM Kitaplar " + std::string(kSearchCondition));
    if (!st) return fail(unreadable);
    st->bind(1, terms.query).bind(2, terms.pattern);
    auto row = st->step();
    // COUNT(*) yields one row even for an empty table, so a missing row is treated as a failure,
    // not as zero.
    if (!row || !*row) return fail(unreadable);
    auto count = st->int64(0);
    if (!count || *count < 0) return fail(unreadable);
    return static_cast<std::uint64_t>(*count);
}

// "%Y-%m-%d" with a year of one to four digits and a month and day of one or two, nothing else.
bool is_calendar_day(std::string_view text) {
    // Takes up to `max` digits off the front of `text` and reports whether there were at least
    // `min`. Four digits at most are read, so `value` cannot overflow.
    auto number = [&text](std::size_t min, std::size_t max, unsigned& value) {
        std::size_t n = 0;
        value = 0;
        while (n < text.size() && n < max && text[n] >= '0' && text[n] <= '9') value = value * 10 + unsigned(text[n++] - '0');
        text.remove_prefix(n);
        return n >= min;
    };
    auto dash = [&text] {
        if (text.empty() || text.front() != '-') return false;
        text.remove_prefix(1);
        return true;
    };
    unsigned y = 0, m = 0, d = 0;
    // Each call consumes what it matched, so the order of the tests is the format. "2024-02-29
    // 10:00" fails because text is left over; "2024-2-30" gets through here and is turned down by
    // ok(), which knows month lengths and leap years.
    if (!number(1, 4, y) || !dash() || !number(1, 2, m) || !dash() || !number(1, 2, d) || !text.empty()) return false;
    return std::chrono::year_month_day{std::chrono::year{int(y)}, std::chrono::month{m}, std::chrono::day{d}}.ok();
}

}  // namespace

Result<BookPage> search_book_page(sql::Database& db, std::string_view query, std::uint64_t page,
                                  std::uint64_t page_size) {
    const auto terms = search_terms(query);
    // The count and the page read the same rows of a substring search, every page of the book
    // table; a cache that holds the table lets the second pass skip decrypting them again.
    (void)db.exec("PRAGMA cache_size = -32768;");
    auto total = count_matches(db, terms);
    if (!total) return fail(total.error());

    // With 45 matches and a page size of 20 there are (45 + 19) / 20 = 3 pages; asking for page 9
    // gives page 3 at offset 40, the last five books. No match still counts as one page, because
    // the clamp needs an upper bound of at least 1. A size of at least 1 also keeps the division
    // valid.
    const std::uint64_t size = std::clamp<std::uint64_t>(page_size, 1, 100);
    const std::uint64_t total_pages = std::max<std::uint64_t>(1, (*total + size - 1) / size);
    const std::uint64_t current = std::clamp<std::uint64_t>(page, 1, total_pages);
    const std::uint64_t offset = (current - 1) * size;

    auto st = db.prepare(books_from(std::string(kSearchCondition) + std::string(kSearchOrder) + "LIMIT ?3 OFFSET ?4"));
    if (!st) return fail("Kitap sayfası hazırlanamadı.");
    st->bind(1, terms.query).bind(2, terms.pattern);
    st->bind(3, static_cast<std::int64_t>(size)).bind(4, static_cast<std::int64_t>(offset));
    // Carries the clamped page, which can differ from the one requested.
    BookPage answer{{}, *total, current, total_pages};
    if (!read_book_rows(*st, answer.items)) return fail("Kitap sayfasındaki kayıtlar okunamadı.");
    return answer;
}

Result<std::vector<BookRecord>> search_books(sql::Database& db, std::string_view query, std::uint64_t limit) {
    const auto terms = search_terms(query);
    auto st = db.prepare(books_from(std::string(kSearchCondition) + std::string(kSearchOrder) + "LIMIT ?3"));
    if (!st) return fail("Kitap araması hazırlanamadı.");
    st->bind(1, terms.query).bind(2, terms.pattern);
    // Clamped while still unsigned, so a huge limit becomes 500 instead of turning negative in the
    // cast; 0 becomes 1.
    st->bind(3, static_cast<std::int64_t>(std::clamp<std::uint64_t>(limit, 1, 500)));
    std::vector<BookRecord> books;
    if (!read_book_rows(*st, books)) return fail("Kitap arama sonuçları okunamadı.");
    return books;
}

Result<std::vector<BookRecord>> books_registered_between(sql::Database& db, std::string_view start,
                                                         std::string_view end) {
    const auto from = trimmed(start);
    const auto to = trimmed(end);
    // The days are compared as text, which agrees with the calendar for zero-padded, year-first
    // days: "2024-02-01" sorts before "2024-10-01".
    if (from.empty() || to.empty() || to < from) return fail("Geçerli bir başlangıç ve bitiş tarihi seçin.");
    // The day part of the stored text is compared, so a registration stored with a time of day
    // on the end day is still listed.
    auto st = db.prepare(books_from("WHERE substr(kayit_tarihi, 1, 10) BETWEEN ?1 AND ?2 ORDER BY kayit_tarihi, kitap_id"));
    if (!st) return fail("Tarih aralığındaki kitaplar hazırlanamadı.");
    st->bind(1, from).bind(2, to);
    std::vector<BookRecord> books;
    if (!read_book_rows(*st, books)) return fail("Tarih aralığındaki kitap sonuçları okunamadı.");
    return books;
}

Result<std::vector<RegistrationDayCount>> get_book_registration_dates(sql::Database& db) {
    // Stored texts shorter than ten characters hold no full day and are left out. "2024-03-05" and
    // "2024-03-05 14:20" fall into the same group.
    auto st = db.prepare(
        "SELECT substr(kayit_tarihi, 1, 10) AS kayit_gunu, COUNT(*) FROM Kitaplar "
        "WHERE kayit_tarihi IS NOT NULL AND trim(kayit_tarihi) <> '' AND length(kayit_tarihi) >= 10 "
        "GROUP BY substr(kayit_tarihi, 1, 10) ORDER BY kayit_gunu DESC");
    if (!st) return fail("Kitap kayıt günleri hazırlanamadı.");
    std::vector<RegistrationDayCount> days;
    while (true) {
        auto row = st->step();
        if (!row) return fail("Kitap kayıt günleri listelenemedi.");
        if (!*row) break;
        auto day = st->text(0);
        auto count = st->int64(1);
        // One unreadable day fails the whole list; the UTF-8 check matters because the text goes
        // on into JSON.
        if (!day || !count || !is_valid_utf8(*day)) return fail("Kitap kayıt günleri listelenemedi.");
        days.push_back({std::move(*day), static_cast<std::uint64_t>(std::max<std::int64_t>(0, *count))});
    }
    return days;
}

std::vector<std::string> trim_date_list(const std::vector<std::string>& dates) {
    std::vector<std::string> out;
    for (const auto& date : dates) {
        auto text = trimmed(date);
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

Result<std::vector<BookRecord>> books_registered_on_dates(sql::Database& db, const std::vector<std::string>& dates) {
    auto days = trim_date_list(dates);
    // Repeats must go before chunking: IN ignores a repeat within one query, but the same day in
    // two chunks would list its books twice.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    // A single invalid day rejects the request before anything is queried.
    if (days.empty() || !std::all_of(days.begin(), days.end(), [](const auto& d) { return is_calendar_day(d); })) {
        return fail("En az bir geçerli kayıt günü seçin.");
    }
    // SQLite 3.15 takes at most 999 parameters: the days go in chunks, and the rows of all chunks
    // are put back into the one order a single query would give. A row matches one day only.
    std::vector<BookRecord> books;
    for (std::size_t start = 0; start < days.size(); start += kParameterChunk) {
        // The last chunk may be shorter: kParameterChunk + 1 days make two queries, the second
        // with one placeholder.
        const std::size_t count = std::min(kParameterChunk, days.size() - start);
        auto st = db.prepare(books_from("WHERE substr(kayit_tarihi, 1, 10) IN (" + placeholders(count, ", ") +
                                        ") ORDER BY kayit_tarihi, kitap_id"));
        if (!st) return fail("Seçili kayıt günlerinin kitapları hazırlanamadı.");
        // SQLite numbers parameters from 1, the vector from 0.
        for (std::size_t i = 0; i < count; ++i) st->bind(static_cast<int>(i + 1), days[start + i]);
        // Relies on read_book_rows adding to `books`, so that earlier chunks are kept.
        if (!read_book_rows(*st, books)) return fail("Seçili kayıt günlerinin kitap sonuçları okunamadı.");
    }
    // A single chunk is already ordered by SQL. The sort key must stay the same as the ORDER BY
    // above, or the order would change with the number of days.
    if (days.size() > kParameterChunk) {
        std::stable_sort(books.begin(), books.end(), [](const BookRecord& a, const BookRecord& b) {
            return std::tie(a.registration_date, a.book_id) < std::tie(b.registration_date, b.book_id);
        });
    }
    return books;
}

Json to_json(const BookPage& page) {
    Json out = Json::object();
    out["items"] = to_json(page.items);
    out["total"] = page.total;
    out["page"] = page.page;
    out["totalPages"] = page.total_pages;
    return out;
}

Json to_json(const std::vector<RegistrationDayCount>& days) {
    // Starting from an array makes an empty result [] and not null.
    Json out = Json::array();
    for (const auto& day : days) {
        Json item = Json::object();
        item["date"] = day.date;
        item["bookCount"] = day.book_count;
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace sorvek
