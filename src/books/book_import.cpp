#include "books/book_import.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>
#include <unordered_set>

#include <openssl/evp.h>

#include "books/book_input.h"
#include "books/inventory_numbers.h"
#include "common/unicode_text.h"

namespace sorvek {

namespace {

constexpr std::size_t kShownRegisteredNumbers = 20;

// One row of the number listing: its inventory number as text.
sql::Expected<std::string> map_book_id_row(const sql::Statement& row) { return row.text(0); }

// Every stored inventory number; a part-way failure fails the whole read, since a partial list
// would let a registered number through and seal the wrong state.
Result<std::vector<std::string>> existing_book_ids(sql::Database& db) {
    constexpr const char* kUnreadable = "Mevcut demirbaş numaraları okunamadı.";
    auto st = db.prepare("SELECT kitap_id FROM Kitaplar");
    if (!st) return fail(kUnreadable);
    std::vector<std::string> ids;
    while (true) {
        auto row = st->step();
        if (!row) return fail(kUnreadable);
        if (!*row) return ids;
        auto id = map_book_id_row(*st);
        if (!id) return fail(kUnreadable);
        ids.push_back(std::move(*id));
    }
}

bool blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

}  // namespace


namespace {

// The listing over numbers already in byte order.
std::string listing_of_sorted(const std::vector<BookImportRow>& accepted, const std::vector<std::string>& sorted) {
    // Sized up front: the listing of a large sheet is as long as its texts, and growing it by
    // doubling would hold up to three times that for a moment.
    std::size_t size = 0;
    for (const auto& row : accepted)
        size += 7 + row.bookId.size() + row.isbn.size() + row.title.size() + row.author.size() + row.publisher.size() +
                row.category.size() + row.shelf.size();
    for (const auto& id : sorted) size += 3 + id.size();
    std::string listing;
    listing.reserve(size);
    for (const auto& row : accepted) {
        for (const std::string* field : {&row.bookId, &row.isbn, &row.title, &row.author, &row.publisher, &row.category}) {
            listing += *field;
            listing += '|';
        }
        listing += row.shelf;
        listing += ';';
    }
    for (const auto& id : sorted) {
        listing += "E|";
        listing += id;
        listing += ';';
    }
    return listing;
}

}  // namespace

std::string book_import_listing(const std::vector<BookImportRow>& accepted, std::vector<std::string> existing) {
    // std::string compares by unsigned bytes, and a prefix sorts before the longer text.
    std::sort(existing.begin(), existing.end());
    return listing_of_sorted(accepted, existing);
}

Result<BookImportPreview> preview_book_import(sql::Database& db, std::vector<BookImportRow> rows,
                                              std::string_view prefix) {
    auto existing_list = existing_book_ids(db);
    if (!existing_list) return fail(existing_list.error());
    // Sorted once for the token; the set looks into the sorted list, which stays unchanged.
    std::sort(existing_list->begin(), existing_list->end());
    std::unordered_set<std::string_view> existing;
    existing.reserve(existing_list->size());
    for (const auto& id : *existing_list) existing.insert(id);

    // Numbers written anywhere in the file, rows that will be refused included, so that no
    // generated number can collide with one of them.
    std::vector<std::string> queue;
    std::size_t without_number = 0;
    {
        std::unordered_set<std::string_view> file_numbers;  // views into the rows, before any moves
        for (const auto& row : rows) {
            if (row.bookId.empty()) {
                ++without_number;
            } else {
                file_numbers.insert(row.bookId);
            }
        }
        auto allocated = allocate_inventory_numbers(db, prefix, without_number + file_numbers.size());
        if (!allocated) return fail(allocated.error());
        queue.reserve(without_number);
        for (auto& number : *allocated) {
            if (!file_numbers.contains(number)) queue.push_back(std::move(number));
        }
    }
    std::size_t next = 0;

    BookImportPreview preview;
    // Reserved in full, so the accepted rows never move and `taken` can look into them.
    preview.rows.reserve(rows.size());
    std::unordered_set<std::string_view> taken;
    taken.reserve(rows.size());
    std::vector<std::string> registered;
    for (auto& row : rows) {
        if (blank(row.title) || blank(row.author)) {
            preview.errors.push_back(row.sourceFile + " dosyasının " + std::to_string(row.rowNumber) +
                                     ". satırında kitap adı veya yazar eksik.");
            continue;
        }
        if (row.bookId.empty()) {
            if (next == queue.size()) return fail("Demirbaş numarası üretilemedi.");
            row.bookId = queue[next++];
        }
        if (existing.contains(row.bookId)) {
            registered.push_back(row.bookId);
            continue;
        }
        if (taken.contains(row.bookId)) {
            preview.errors.push_back(row.bookId + " demirbaş numarası Excel dosyasında birden fazla kez bulundu.");
            continue;
        }
        preview.rows.push_back(std::move(row));
        taken.insert(preview.rows.back().bookId);
    }

    for (std::size_t i = 0; i < registered.size() && i < kShownRegisteredNumbers; ++i) {
        preview.warnings.push_back(registered[i] + " demirbaş numarası zaten kayıtlı olduğu için atlanacak.");
    }
    if (registered.size() > kShownRegisteredNumbers) {
        preview.warnings.push_back("Ayrıntısı gösterilmeyen " + std::to_string(registered.size() - kShownRegisteredNumbers) +
                                   " kayıt daha mevcut demirbaş numarası nedeniyle atlanacak.");
    }
    if (preview.rows.empty()) preview.errors.push_back("İçe aktarılabilecek yeni demirbaş bulunamadı.");

    preview.preview_token = sha256_hex(listing_of_sorted(preview.rows, *existing_list));
    preview.can_apply = preview.errors.empty();
    preview.valid_count = preview.rows.size();
    preview.skipped_count = registered.size();
    return preview;
}

Result<std::vector<BookInput>> validate_book_import_rows(const std::vector<BookImportRow>& rows) {
    std::vector<BookInput> inputs;
    inputs.reserve(rows.size());
    for (const auto& row : rows) {
        BookInput input;
        input.book_id = row.bookId;
        input.isbn = row.isbn;
        input.title = row.title;
        input.author = row.author;
        input.publisher = row.publisher;
        input.category = row.category;
        input.shelf = row.shelf;
        auto valid = validate_book_input(std::move(input));
        if (!valid) return fail(valid.error());
        inputs.push_back(std::move(*valid));
    }
    return inputs;
}

Result<BookImportResult> apply_book_import(sql::Database& db, const BookImportPreview& preview,
                                           std::string_view today) {
    if (!preview.can_apply || preview.rows.empty()) return fail("Hatalı veya boş demirbaş önizlemesi uygulanamaz.");
    auto inputs = validate_book_import_rows(preview.rows);
    if (!inputs) return fail(inputs.error());

    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Demirbaş içe aktarma işlemi başlatılamadı.");
    auto count = db.prepare("SELECT COUNT(*) FROM Kitaplar WHERE kitap_id=?1");
    auto insert = db.prepare(
        "INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, yayinevi, baski_yili, kategori, cevirmen, "
        "sayfa_sayisi, dil, raf_no, durum, kapak_url, kayit_tarihi) "
        "VALUES (?1, ?2, ?3, ?4, ?5, '', ?6, '', '', '', ?7, 'Rafta', '', ?8)");
    // Leaving by any return below drops the transaction, which sends ROLLBACK while one is open.
    for (const auto& b : *inputs) {
        if (!count) return fail("Demirbaş çakışması denetlenemedi.");
        count->bind(1, b.book_id);
        auto row = count->step();
        auto found = row && *row ? count->int64(0) : sql::Expected<std::int64_t>(std::unexpected(sql::Error{}));
        count->reset();
        if (!found) return fail("Demirbaş çakışması denetlenemedi.");
        if (*found > 0) {
            return fail(b.book_id + " demirbaş numarası önizlemeden sonra kullanılmış. Lütfen dosyayı yeniden önizleyin.");
        }

        if (!insert) return fail(b.book_id + " demirbaşı kaydedilemedi: " + insert.error().message);
        insert->bind(1, b.book_id).bind(2, b.isbn).bind(3, b.title).bind(4, b.author).bind(5, b.publisher);
        insert->bind(6, b.category).bind(7, b.shelf).bind(8, today);
        auto inserted = insert->run();
        insert->reset();
        if (!inserted) return fail(b.book_id + " demirbaşı kaydedilemedi: " + inserted.error().message);
    }
    if (!tx->commit()) return fail("Demirbaş paketi kaydedilemedi; hiçbir satır uygulanmadı.");

    const auto created = static_cast<std::uint64_t>(inputs->size());
    return BookImportResult{created, std::to_string(created) + " demirbaş kitap içe aktarıldı."};
}

BookImportPreview clone_book_import_preview(const BookImportPreview& preview) { return preview; }

namespace {

// Row objects are the bulk of a large preview's answer: each is written straight into its
// reserved member list (the keys are distinct, so no look-up is needed), moving the texts.
template <class Row>
Json row_json(Row&& row) {
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(9);
    members.emplace_back("sourceFile", std::forward<Row>(row).sourceFile);
    members.emplace_back("rowNumber", row.rowNumber);
    members.emplace_back("bookId", std::forward<Row>(row).bookId);
    members.emplace_back("isbn", std::forward<Row>(row).isbn);
    members.emplace_back("title", std::forward<Row>(row).title);
    members.emplace_back("author", std::forward<Row>(row).author);
    members.emplace_back("publisher", std::forward<Row>(row).publisher);
    members.emplace_back("category", std::forward<Row>(row).category);
    members.emplace_back("shelf", std::forward<Row>(row).shelf);
    return out;
}

template <class Preview>
Json preview_json(Preview&& preview) {
    Json rows = Json::array();
    auto& list = rows.get_ref<Json::array_t&>();
    list.reserve(preview.rows.size());
    for (auto& row : preview.rows) {
        if constexpr (std::is_rvalue_reference_v<Preview&&>) {
            list.push_back(row_json(std::move(row)));
        } else {
            list.push_back(row_json(row));
        }
    }
    Json out = Json::object();
    // The member list must never grow once the rows are in it: an ordered object copies its
    // members when it grows (their keys are constant), and the rows with them.
    out.get_ref<Json::object_t&>().reserve(7);
    out["previewToken"] = std::forward<Preview>(preview).preview_token;
    out["canApply"] = preview.can_apply;
    out["rows"] = std::move(rows);
    out["validCount"] = preview.valid_count;
    out["skippedCount"] = preview.skipped_count;
    out["errors"] = std::forward<Preview>(preview).errors;
    out["warnings"] = std::forward<Preview>(preview).warnings;
    return out;
}

}  // namespace

Json to_json(const BookImportRow& row) { return row_json(row); }
Json to_json(const BookImportPreview& preview) { return preview_json(preview); }
Json to_json(BookImportPreview&& preview) { return preview_json(std::move(preview)); }

Json to_json(const BookImportResult& result) {
    Json out = Json::object();
    out["createdCount"] = result.created_count;
    out["message"] = result.message;
    return out;
}

}  // namespace sorvek
