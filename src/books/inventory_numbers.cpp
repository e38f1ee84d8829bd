/*
 * Finds free inventory numbers by reading the stored ones, reducing them to counters under one
 * prefix and filling the gaps from 1 upward. allocate_inventory_numbers normalises the prefix once
 * and uses that form for both the read and the formatting, so the two speak of the same numbers.
 * Nothing is written here: two calls with no store in between propose the same numbers.
 */
#include "books/inventory_numbers.h"

#include <charconv>

#include "books/book_text.h"
#include "common/unicode_text.h"
#include "db/database_info.h"

namespace sorvek {

namespace {

constexpr const char* kNumbersUnreadable = "Demirbaş numaraları okunamadı.";

// Counters of the stored numbers that carry the prefix. LIKE ignores ASCII case and takes "_"
// and "%" as wildcards, so every candidate is tested exactly afterwards. A failure part-way
// through the rows fails the whole read: a partial set could propose a number already taken.
Result<std::unordered_set<std::uint64_t>> used_counters(sql::Database& db, const std::string& prefix) {
    auto st = db.prepare("SELECT kitap_id FROM Kitaplar WHERE kitap_id LIKE ?1");
    if (!st) return fail(kNumbersUnreadable);
    st->bind(1, prefix + "%");
    std::unordered_set<std::uint64_t> used;
    while (true) {
        auto row = st->step();
        if (!row) return fail(kNumbersUnreadable);
        if (!*row) return used;
        auto id = st->text(0);
        if (!id) continue;  // not a text: cannot carry the prefix
        // With the prefix SOR, LIKE also lets "sor0007" and "SOR-7" through; inventory_counter
        // turns both away.
        if (auto counter = inventory_counter(*id, prefix)) used.insert(*counter);
    }
}

}  // namespace

std::string default_inventory_prefix() { return "SOR"; }

std::optional<std::string> non_empty_text(std::optional<std::string> text) {
    if (!text || trim_unicode_whitespace(*text).empty()) return std::nullopt;
    return text;
}

std::string normalize_inventory_prefix(std::string_view prefix) {
    auto normalized = normalize_book_code(prefix);
    return normalized.empty() ? default_inventory_prefix() : normalized;
}

Result<std::string> read_inventory_prefix(sql::Database& db) {
    auto value = read_system_setting(db, "demirbas_prefix");
    if (!value) return fail(value.error());
    return non_empty_text(std::move(*value)).value_or(default_inventory_prefix());
}

std::optional<std::uint64_t> inventory_counter(std::string_view book_id, std::string_view prefix) {
    if (!book_id.starts_with(prefix)) return std::nullopt;
    auto rest = book_id.substr(prefix.size());
    // One plus sign is dropped because from_chars does not accept it: "SOR+12" counts as 12, while
    // "SOR++12" fails the digit test.
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty() || !is_ascii_digits(rest)) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // A counter above 64 bits is reported as out of range and gives none, so it occupies no
    // number. Leading zeros carry no weight: "SOR12" and "SOR0012" both occupy 12.
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return value;
}

std::string format_inventory_number(std::string_view prefix, std::uint64_t counter) {
    auto digits = std::to_string(counter);
    // Four digits are a minimum, not a limit: 7 becomes "0007", 12345 stays whole.
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return std::string(prefix) + digits;
}

std::vector<std::string> pick_free_inventory_numbers(const std::unordered_set<std::uint64_t>& used,
                                                     std::size_t count, std::string_view prefix) {
    std::vector<std::string> numbers;
    numbers.reserve(count);
    // With 1, 2 and 4 used and a count of 3, the walk yields 3, 5 and 6. A count of 0 gives an
    // empty list.
    for (std::uint64_t n = 1; numbers.size() < count; ++n) {
        if (!used.contains(n)) numbers.push_back(format_inventory_number(prefix, n));
    }
    return numbers;
}

Result<std::string> next_inventory_number(sql::Database& db, std::string_view prefix) {
    auto numbers = allocate_inventory_numbers(db, prefix, 1);
    if (!numbers) return fail(numbers.error());
    // front() is valid here, as a successful call returns exactly the count asked for.
    return std::move(numbers->front());
}

Result<std::vector<std::string>> allocate_inventory_numbers(sql::Database& db, std::string_view prefix,
                                                            std::size_t count) {
    const auto normalized = normalize_inventory_prefix(prefix);
    auto used = used_counters(db, normalized);
    if (!used) return fail(used.error());
    return pick_free_inventory_numbers(*used, count, normalized);
}

}  // namespace sorvek
