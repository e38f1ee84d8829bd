/*
 * Checks how inventory numbers are read, formatted and handed out, and how serial book entry uses
 * them. The first tests call pure functions; the later ones store rows, ask for the lowest free
 * counters and then save whole batches through save_serial_books. A stored id blocks a counter
 * when inventory_counter can read one from it under the prefix in use, and the later expectations
 * rest on that rule.
 */
#include "books/inventory_numbers.h"

#include <gtest/gtest.h>

#include "books/serial_books.h"
#include "library_fixture.h"

namespace sorvek {
namespace {

using test::BookRow;

// Handed in as the current day, so the saved registration date does not depend on the clock.
constexpr const char* kToday = "2026-12-17";

TEST(InventoryCounter, WhatAStoredNumberCarries) {
    // An empty optional means that the id occupies no counter. Leading zeros and a plus sign are
    // accepted; a minus, a blank, a trailing letter, a lower-case prefix or digits of another
    // script are not. The largest 64-bit value still counts, and one more gives nothing instead of
    // wrapping round.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"SOR0007", 7},   {"SOR07", 7},       {"SOR+7", 7},      {"SOR0000", 0},
        {"SOR", {}},      {"SOR+", {}},       {"SOR-5", {}},     {"SOR 5", {}},
        {"SOR5A", {}},    {"SORA0001", {}},   {"sor0003", {}},   {"SOR\xD9\xA3", {}},
        {"SOR18446744073709551615", 18446744073709551615ull},   {"SOR18446744073709551616", {}},
        {"SOR0000000000000000000000042", 42},
    };
    for (auto [id, counter] : cases) EXPECT_EQ(inventory_counter(id, "SOR"), counter) << id;
}

TEST(InventoryCounter, Formatting) {
    // Four digits are a minimum width: 1 is padded to 0001, while 12345 keeps its five digits.
    EXPECT_EQ(format_inventory_number("SOR", 1), "SOR0001");
    EXPECT_EQ(format_inventory_number("SOR", 42), "SOR0042");
    EXPECT_EQ(format_inventory_number("SOR", 12345), "SOR12345");
    EXPECT_EQ(normalize_inventory_prefix(" okul- "), "OKUL-");
    EXPECT_EQ(normalize_inventory_prefix(" \t"), "SOR");
    // Text made up of blanks, a no-break space included, counts as empty, but text with content
    // comes back with its blanks untouched.
    EXPECT_EQ(non_empty_text(std::string(" \u00A0 ")), std::nullopt);
    EXPECT_EQ(non_empty_text(std::string(" x ")), " x ");
}

class InventoryNumbers : public test::LibraryTest {
protected:
    void add_ids(std::initializer_list<const char*> ids) {
        for (const char* id : ids) add({.id = id});
    }
    // The fields are filled by position, so a change to the order in BookInput must be followed
    // here. The shelf is given as " r-1 " so that a saved "R-1" proves it was normalised.
    BookInput serial(std::string title, std::string book_id = "") {
        return BookInput{std::move(book_id), "9789754589023", std::move(title), "", "", "", "", "", "", "", " r-1 ", ""};
    }
};

TEST_F(InventoryNumbers, TheLowestFreeCountersAreProposed) {
    EXPECT_EQ(next_inventory_number(db, "SOR").value(), "SOR0001");
    // SOR-9 and sor0003 carry no counter under SOR, so 3 is still free although sor0003 is stored.
    add_ids({"SOR0001", "SOR0002", "SOR0004", "SOR-9", "sor0003"});
    EXPECT_EQ(next_inventory_number(db, "SOR").value(), "SOR0003");
    // With 1, 2 and 4 taken, three numbers are 3, 5 and 6; the prefix " sor " is normalised first.
    EXPECT_EQ(allocate_inventory_numbers(db, " sor ", 3).value(),
              (std::vector<std::string>{"SOR0003", "SOR0005", "SOR0006"}));
    EXPECT_TRUE(allocate_inventory_numbers(db, "SOR", 0)->empty());
    // Under the prefix SO, the rest of SOR0001 is "R0001", which is no counter, so SO starts at 1.
    EXPECT_EQ(next_inventory_number(db, "SO").value(), "SO0001");
}

TEST_F(InventoryNumbers, AfterCounter9999Comes10000) {
    exec("BEGIN");
    // Fills every four-digit counter so that no gap is left to propose.
    for (int i = 1; i <= 9999; ++i) add({.id = format_inventory_number("SOR", static_cast<unsigned>(i))});
    exec("COMMIT");
    EXPECT_EQ(next_inventory_number(db, "SOR").value(), "SOR10000");
}

TEST_F(InventoryNumbers, PrefixSetting) {
    EXPECT_EQ(read_inventory_prefix(db).value(), "SOR");
    exec("UPDATE SistemAyarlari SET ayar_degeri = ' okul- ' WHERE ayar_adi = 'demirbas_prefix'");
    // The setting is read back with its blanks and case as stored; trimming and upper-casing
    // happen when a number is made from it.
    EXPECT_EQ(read_inventory_prefix(db).value(), " okul- ");
    EXPECT_EQ(next_inventory_number(db, *read_inventory_prefix(db)).value(), "OKUL-0001");
    // A blank setting and a deleted row both fall back to SOR.
    exec("UPDATE SistemAyarlari SET ayar_degeri = '  ' WHERE ayar_adi = 'demirbas_prefix'");
    EXPECT_EQ(read_inventory_prefix(db).value(), "SOR");
    exec("DELETE FROM SistemAyarlari WHERE ayar_adi = 'demirbas_prefix'");
    EXPECT_EQ(read_inventory_prefix(db).value(), "SOR");
}

TEST_F(InventoryNumbers, SerialEntryTakesTheFreeNumbersInInputOrder) {
    add_ids({"SOR0001", "SOR0002", "SOR0004", "SOR-9", "sor0003"});
    // The first book asks for SOR0001, which is taken; its own id is passed over and it gets the
    // first free number, SOR0003.
    auto saved = save_serial_books(db, {serial("Bir", "SOR0001"), serial("İki"), serial("Üç")}, "SOR", kToday);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->message, "3 kitap tek işlemde kaydedildi.");
    ASSERT_EQ(saved->books.size(), 3u);
    EXPECT_EQ(saved->books[0].book_id, "SOR0003");
    EXPECT_EQ(saved->books[1].book_id, "SOR0005");
    EXPECT_EQ(saved->books[2].book_id, "SOR0006");
    EXPECT_EQ(saved->books[2].title, "Üç");
    EXPECT_EQ(saved->books[2].shelf, "R-1");
    EXPECT_EQ(saved->books[2].status, "Rafta");
    EXPECT_EQ(saved->books[2].registration_date, kToday);
    // Ordering by kitap_id gives the order in which the numbers were handed out, so the titles
    // must appear in input order.
    EXPECT_EQ(column("SELECT kitap_adi FROM Kitaplar WHERE kitap_id IN ('SOR0003', 'SOR0005', 'SOR0006') ORDER BY kitap_id"),
              (std::vector<std::string>{"Bir", "İki", "Üç"}));
}

TEST_F(InventoryNumbers, SerialEntryIsAllOrNothing) {
    add_ids({"SOR0001", "SOR0002", "SOR0004", "SOR-9", "sor0003"});
    EXPECT_EQ(save_serial_books(db, {}, "SOR", kToday).error(), "Seri kayıtta en az bir kitap bulunmalıdır.");
    // The third title is only blanks, and the two sound books before it must not be stored either.
    EXPECT_EQ(save_serial_books(db, {serial("Bir"), serial("İki"), serial("  ")}, "SOR", kToday).error(),
              "Demirbaş barkodu ve kitap adı zorunludur.");
    // SOR0006 is the number of the third book, so the batch fails on its last member and the other
    // two have to be undone.
    exec("CREATE TRIGGER block BEFORE INSERT ON Kitaplar WHEN NEW.kitap_id = 'SOR0006' "
         "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    EXPECT_EQ(save_serial_books(db, {serial("Bir"), serial("İki"), serial("Üç")}, "SOR", kToday).error(),
              "SOR0006 demirbaşlı kitap kaydedilemedi; seri paketin tamamı geri alındı: blocked");
    // These are the five rows added at the start of the test.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Kitaplar"), "5");
    // A transaction left open would make the next BEGIN on this connection fail.
    EXPECT_FALSE(db.in_transaction());
}

}  // namespace
}  // namespace sorvek
