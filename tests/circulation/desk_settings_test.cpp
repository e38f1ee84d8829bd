/*
 * Checks the rules that turn stored setting texts into numbers, days and a school calendar. The
 * first tests call the parsing functions directly; the later ones store a text in the settings
 * table and read it back, which shows where fall-back, minimum and parsing meet. A number that
 * cannot be read leads to the fall-back, while a bad holiday stops the calendar from loading.
 */
#include "circulation/desk_settings.h"

#include <limits>

#include <gtest/gtest.h>

#include "calendar/stored_day.h"
#include "support/desk_library.h"

namespace sorvek {
namespace {

TEST(DeskSettingRules, IntegerRule) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"3", 3}, {"+3", 3}, {"-3", -3}, {"0", 0}, {" 3", std::nullopt}, {"3 ", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt}, {"+-3", std::nullopt}, {"-", std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_setting_integer(c.text), c.value) << '"' << c.text << '"';
}

TEST(DeskSettingRules, DecimalRuleTakesOnlyFiniteNumbersWithAPoint) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1.0", 1.0}, {"2.5", 2.5}, {"-0.5", -0.5}, {"+2", 2.0}, {"1e2", 100.0}, {"2,5", std::nullopt},
        {" 1", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt},
        {"nan", std::nullopt}, {"1e400", std::nullopt}, {"+-1", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_setting_decimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(DeskSettingRules, StoredDays) {
    EXPECT_EQ(parse_stored_day("2025-03-07"), test::day(2025, 3, 7));
    // Month and day may lack their leading zero, but surrounding blanks, a five-digit year and a
    // day such as 30 February are refused.
    EXPECT_EQ(parse_stored_day("2025-3-7"), test::day(2025, 3, 7));
    for (const char* bad : {"", "07.03.2025", "2025-02-30", "2025-03-07 ", " 2025-03-07", "2025-03", "12025-01-01"}) {
        EXPECT_FALSE(parse_stored_day(bad)) << bad;
    }
    EXPECT_EQ(format_stored_day(test::day(812, 1, 5)), "0812-01-05");
    EXPECT_EQ(add_storable_days(test::day(2025, 12, 30), 3), test::day(2026, 1, 2));
    // Two days after 30 December 9999 is in the year 10000, which does not fit the four-digit
    // form, so there is no result.
    EXPECT_FALSE(add_storable_days(test::day(9999, 12, 30), 2));
    EXPECT_FALSE(add_storable_days(test::day(2025, 1, 1), std::numeric_limits<std::int64_t>::max()));
}

TEST(DeskSettingReader, MissingNullAndBlankGiveTheFallbackOtherTextsAsStored) {
    test::DeskLibrary lib;
    EXPECT_EQ(read_setting_or_default(lib.db, "yok_boyle_ayar", "F"), "F");
    lib.set_setting("a", std::nullopt);
    EXPECT_EQ(read_setting_or_default(lib.db, "a", "F"), "F");
    // Tab and no-break space count as blank too.
    lib.set_setting("a", " \t\u00a0");
    EXPECT_EQ(read_setting_or_default(lib.db, "a", "F"), "F");
    lib.set_setting("a", " 1");
    // The reader does not trim a text that has content. That is why " 3" below fails the integer
    // rule and yields the fall-back.
    EXPECT_EQ(read_setting_or_default(lib.db, "a", "F"), " 1");

    // The integer rule on stored texts, with the quota's fall-back 2 and minimum 1.
    const struct {
        std::optional<const char*> stored;
        // Numbers below the minimum are raised to it, so "0" and "-3" give 1; an unreadable text
        // gives the fall-back 2.
        std::int64_t limit;
    } quota[] = {{"0", 1}, {"-3", 1}, {"letters", 2}, {" 3", 2}, {"5", 5}, {std::nullopt, 2}};
    for (const auto& c : quota) {
        if (c.stored) lib.set_setting("gunluk_kitap_limiti", *c.stored);
        else lib.exec("DELETE FROM SistemAyarlari WHERE ayar_adi = 'gunluk_kitap_limiti'");
        EXPECT_EQ(read_desk_integer(lib.db, "gunluk_kitap_limiti", 2, 1), c.limit) << c.stored.value_or("(missing)");
    }
}

TEST(DeskSettingReader, CalendarFromTheStoredSwitchAndHolidays) {
    test::DeskLibrary lib;
    auto calendar = load_school_calendar(lib.db);
    ASSERT_TRUE(calendar);
    EXPECT_TRUE(calendar->skip_weekends);
    // The switch must be exactly "1" to let weekends count; with a trailing blank they are still
    // skipped.
    lib.set_setting("ceza_haftasonu_dahil", "1 ");
    EXPECT_TRUE(load_school_calendar(lib.db)->skip_weekends);
    lib.set_setting("ceza_haftasonu_dahil", "1");
    lib.set_setting("ceza_tatiller", "01.05.2025, 19.05.2025");
    calendar = load_school_calendar(lib.db);
    ASSERT_TRUE(calendar);
    EXPECT_FALSE(calendar->skip_weekends);
    EXPECT_EQ(calendar->holiday_dates.size(), 2u);
    // One impossible day fails the whole calendar instead of being left out, and the error names
    // it.
    lib.set_setting("ceza_tatiller", "01.05.2025, 31.02.2025");
    EXPECT_EQ(load_school_calendar(lib.db).error(), "Geçersiz tatil tarihi: 31.02.2025");
}

}  // namespace
}  // namespace sorvek
