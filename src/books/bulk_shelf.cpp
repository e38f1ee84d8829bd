/*
 * Puts a list of scanned books on one shelf. The numbers are normalised and split into stored and
 * missing ones before the transaction begins; then the stored ones are updated together under one
 * immediate transaction. Missing numbers do not stop the change but are named in the result,
 * unless none of the numbers is stored.
 */
#include "books/bulk_shelf.h"

#include "books/book_text.h"

namespace sorvek {

namespace {

// The separator is added once `out` has text: "A" and "B" give "A, B". An empty first entry would
// get no separator, but the numbers passed here are not empty.
std::string join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (const auto& text : texts) {
        if (!out.empty()) out += separator;
        out += text;
    }
    return out;
}

// The requested numbers that are stored. The lookup goes in chunks of parameters (SQLite 3.15
// takes at most 999), and a failure part-way fails the whole lookup rather than calling stored
// copies missing.
Result<std::unordered_set<std::string>> collect_existing_book_ids(sql::Database& db,
                                                                   const std::vector<std::string>& ids) {
    constexpr const char* unreadable = "Toplu raf kitapları okunamadı.";
    std::unordered_set<std::string> existing;
    for (std::size_t start = 0; start < ids.size(); start += kParameterChunk) {
        const std::size_t count = std::min(kParameterChunk, ids.size() - start);
        auto st = db.prepare("SELECT kitap_id FROM Kitaplar WHERE kitap_id IN (" + placeholders(count) + ")");
        if (!st) return fail(unreadable);
        for (std::size_t i = 0; i < count; ++i) st->bind(static_cast<int>(i + 1), ids[start + i]);
        while (true) {
            auto row = st->step();
            if (!row) return fail(unreadable);
            if (!*row) break;
            if (auto id = st->text(0)) existing.insert(std::move(*id));
        }
    }
    return existing;
}

}  // namespace

std::vector<std::string> normalize_book_id_list(const std::vector<std::string>& book_ids) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // insert() reports whether the number is new, so {" a1", "A1", ""} gives just {"A1"}. Dropping
    // repeats also keeps the updated count from counting a book scanned twice.
    for (const auto& id : book_ids) {
        auto normalized = normalize_book_code(id);
        if (!normalized.empty() && seen.insert(normalized).second) out.push_back(std::move(normalized));
    }
    return out;
}

Result<BulkShelfResult> bulk_update_book_shelf(sql::Database& db, const std::vector<std::string>& book_ids,
                                               std::string_view shelf_text) {
    auto shelf = normalize_book_code(shelf_text);
    if (shelf.empty()) return fail("Yeni raf numarası zorunludur.");
    const auto requested = normalize_book_id_list(book_ids);
    if (requested.empty()) return fail("Güncellenecek en az bir kitap barkodu okutun.");

    auto existing = collect_existing_book_ids(db, requested);
    if (!existing) return fail(existing.error());
    std::vector<std::string> found, missing;
    // Walking the request and not the unordered set keeps both lists in scanning order.
    for (const auto& id : requested) (existing->contains(id) ? found : missing).push_back(id);
    // Returns before the transaction, so a scan without a single stored book takes no write lock.
    if (found.empty()) return fail("Okutulan barkodlar içinde kayıtlı kitap bulunamadı.");

    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Toplu raf işlemi başlatılamadı.");
    auto st = db.prepare("UPDATE Kitaplar SET raf_no = ?1 WHERE kitap_id = ?2");
    if (!st) return fail("Raf numarası güncellenemedi.");
    // One prepared statement serves all books and is reset before each new binding. A failure
    // returns before the commit, so the shelf change is not committed for only some of them.
    for (const auto& id : found) {
        if (!st->bind(1, shelf).bind(2, id).run()) return fail("Raf numarası güncellenemedi.");
        st->reset();
    }
    if (!tx->commit()) return fail("Toplu raf işlemi kaydedilemedi.");

    // The sentence needs `shelf` and `missing`, so it must be built before both are moved into the
    // result.
    std::string message = std::to_string(found.size()) + " kitabın raf numarası " + shelf + " olarak güncellendi.";
    if (!missing.empty()) {
        message += ' ';
        message += std::to_string(missing.size());
        message += " barkod bulunamadı: ";
        message += join(missing, ", ");
        message += '.';
    }
    return BulkShelfResult{found.size(), std::move(missing), std::move(shelf), std::move(message)};
}

Json to_json(const BulkShelfResult& result) {
    Json out = Json::object();
    out["updatedCount"] = result.updated_count;
    out["missing"] = result.missing;
    out["shelf"] = result.shelf;
    out["message"] = result.message;
    return out;
}

}  // namespace sorvek
