/*
 * Checks the school calendar from holiday text to late-day count. Small helpers turn each result,
 * success or failure, into one text, so a single table can compare normal forms, dates, counts and
 * error sentences alike. Two calendars, one skipping weekends and one counting them, are shared by
 * the table's closures, which run only in the loop after it. Later tests cover building a calendar
 * from settings text, compare the late-day count with a plain walk over the days, and push both
 * calculations to the ends of the year range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "calendar/holiday_list.h"
#include "calendar/school_calendar.h"

namespace sorvek {
namespace {

using namespace std::chrono;

// The parts are combined without a validity check, so d(2025, 2, 30) yields a date that does not
// exist. The test of refused due days relies on this.
CalendarDate d(int y, unsigned m, unsigned day) { return CalendarDate{year{y}, month{m}, std::chrono::day{day}}; }

// With no second argument the calendar has no holidays, so only the weekend flag can remove days.
SchoolCalendar calendar(bool skip_weekends, HolidaySet holidays = {}) {
    return SchoolCalendar{std::move(holidays), skip_weekends};
}

// Callers name T explicitly, because it cannot be deduced from a lambda passed where a
// std::function is expected.
template <class T>
std::string text_of(const Result<T>& result, std::function<std::string(const T&)> show) {
    // The prefix keeps a failure apart from a success with the same text. The empty list, for
    // instance, succeeds with an empty string, while a failure begins with "error: ".
    return result ? show(*result) : "error: " + result.error();
}

// The normal form is already a string, so the lambda hands it on unchanged and the table sees its
// exact separators and padding.
std::string normal(std::string_view list) {
    return text_of<std::string>(normalize_holiday_list(list), [](const std::string& s) { return s; });
}

// The loan period runs in plain calendar days, and only its last day is moved off closed days. An
// issue on Friday 3 January 2025 with 15 days lands on Saturday the 18th and moves to Monday the
// 20th when weekends are skipped.
std::string due(const SchoolCalendar& cal, CalendarDate issue, std::int64_t loan_days) {
    return text_of<CalendarDate>(compute_due_date(cal, issue, loan_days), format_dotted_date);
}

// The due day itself is not late, but the end day is. From Monday 20 to Monday 27 January 2025
// with weekends skipped, the 21st to 24th and the 27th count, which gives 5.
std::string late(const SchoolCalendar& cal, CalendarDate due_day, CalendarDate end_day) {
    return std::to_string(count_late_days(cal, due_day, end_day));
}

// Formatting the parsed date again shows which day, month and year were understood: 2025-4-28
// comes back as 28.04.2025.
std::string parsed(std::string_view text) {
    return text_of<CalendarDate>(parse_calendar_date(text), format_dotted_date);
}

struct Example {
    const char* what;
    // Holds the call rather than its answer, so nothing is computed while the table is being
    // built.
    std::function<std::string()> actual;
    std::string expected;
};

// Every worked example of the school calendar, with the failure sentences of the holiday list.
TEST(SchoolCalendar, Examples) {
    // Both calendars must outlive the table, because its closures capture them by reference.
    const SchoolCalendar weekdays = calendar(true);
    const SchoolCalendar all_days = calendar(false);
    // The hyphen has two roles here, date separator and range mark: 2025-04-28-2025-04-30 must
    // split into two ISO dates. Ranges may run backward or overlap, and the result is still sorted
    // with each day once. In the failure rows the quoted piece matters to the character: a side of
    // an en-dash range keeps its blank, while a side of a spaced hyphen loses it.
    const std::vector<Example> examples = {
        // Holiday lists and their normal form.
        {"empty list", [] { return normal(""); }, ""},
        {"only separators and blanks", [] { return normal(" , \n \r\n,, \t "); }, ""},
        {"date with a range", [] { return normal("23.04.2025, 28.04.2025 - 30.04.2025"); },
         "23.04.2025, 28.04.2025, 29.04.2025, 30.04.2025"},
        {"same date twice", [] { return normal("23.04.2025, 23.04.2025"); }, "23.04.2025"},
        {"backward en-dash range", [] { return normal("30.04.2025–28.04.2025"); },
         "28.04.2025, 29.04.2025, 30.04.2025"},
        {"en dash with blanks", [] { return normal("30.04.2025 – 28.04.2025"); },
         "28.04.2025, 29.04.2025, 30.04.2025"},
        {"range of one day", [] { return normal("28.04.2025 - 28.04.2025"); }, "28.04.2025"},
        {"ISO range without blanks", [] { return normal("2025-04-28-2025-04-30"); },
         "28.04.2025, 29.04.2025, 30.04.2025"},
        {"dotted range without blanks", [] { return normal("01.01.2025-03.01.2025"); },
         "01.01.2025, 02.01.2025, 03.01.2025"},
        {"ISO date alone", [] { return normal("2025-04-28"); }, "28.04.2025"},
        {"slashes", [] { return normal("28/04/2025"); }, "28.04.2025"},
        {"CR LF lines", [] { return normal("23.04.2025\r\n28.04.2025 - 29.04.2025\r\n"); },
         "23.04.2025, 28.04.2025, 29.04.2025"},
        {"LF lines", [] { return normal("23.04.2025\n28.04.2025 - 29.04.2025\n"); },
         "23.04.2025, 28.04.2025, 29.04.2025"},
        {"sorted and padded", [] { return normal("1.5.2025,\n30.04.2025"); }, "30.04.2025, 01.05.2025"},
        {"two-digit year", [] { return normal("1.5.25"); }, "01.05.0025"},
        {"overlapping ranges", [] { return normal("2.1.2025 - 4.1.2025, 1.1.2025–3.1.2025"); },
         "01.01.2025, 02.01.2025, 03.01.2025, 04.01.2025"},
        {"range across a year end", [] { return normal("31.12.2024 - 1.1.2025"); }, "31.12.2024, 01.01.2025"},
        {"29 February in a leap year", [] { return normal("29.02.2024"); }, "29.02.2024"},

        // Failure sentences.
        {"blank between two dates", [] { return normal("28.04.2025 30.04.2025"); },
         "error: Geçersiz tatil tarihi: 28.04.2025 30.04.2025"},
        {"semicolon between two dates", [] { return normal("28.04.2025;30.04.2025"); },
         "error: Geçersiz tatil tarihi: 28.04.2025;30.04.2025"},
        {"day that does not exist", [] { return normal("31.02.2025"); },
         "error: Geçersiz tatil tarihi: 31.02.2025"},
        {"29 February outside a leap year", [] { return normal("2025-02-29"); },
         "error: Geçersiz tatil tarihi: 2025-02-29"},
        {"single date is reported trimmed", [] { return normal("1.1.2025,  32.01.2025 \n"); },
         "error: Geçersiz tatil tarihi: 32.01.2025"},
        {"en-dash side keeps its blank", [] { return normal("01.13.2025 – 05.01.2025"); },
         "error: Geçersiz tatil tarihi: 01.13.2025 "},
        {"spaced-hyphen sides lose the blanks", [] { return normal("01.01.2025 - 2025-13-01"); },
         "error: Geçersiz tatil tarihi: 2025-13-01"},
        {"left side reported before right", [] { return normal("x - y"); }, "error: Geçersiz tatil tarihi: x"},
        {"first failure in the text", [] { return normal("1.1.2025, bad, worse"); },
         "error: Geçersiz tatil tarihi: bad"},
        {"empty right side", [] { return normal("01.01.2025-"); }, "error: Geçersiz tatil tarihi: "},
        {"hyphen after a multi-byte letter", [] { return normal("01.01.202Ş-05.01.2025"); },
         "error: Geçersiz tatil tarihi: 01.01.202Ş"},
        {"five-digit year", [] { return normal("01.01.20250"); }, "error: Geçersiz tatil tarihi: 01.01.20250"},
        {"three-digit day", [] { return normal("001.01.2025"); }, "error: Geçersiz tatil tarihi: 001.01.2025"},
        {"signed year", [] { return normal("2025-01-01 - +2025-01-02"); },
         "error: Geçersiz tatil tarihi: +2025-01-02"},
        {"mixed separators", [] { return normal("01.01/2025"); }, "error: Geçersiz tatil tarihi: 01.01/2025"},
        {"date names the text as passed", [] { return parsed(" 31.02.2025\t"); },
         "error: Geçersiz tatil tarihi:  31.02.2025\t"},
        {"date trims Unicode white space", [] { return parsed("\u00a0 2025-4-28\u2003"); }, "28.04.2025"},

        // Due days.
        {"due on Saturday, weekends skipped", [&] { return due(weekdays, d(2025, 1, 3), 15); }, "20.01.2025"},
        {"due on Saturday, weekends counted", [&] { return due(all_days, d(2025, 1, 3), 15); }, "18.01.2025"},
        {"weekend then holiday",
         [] { return due(calendar(true, {d(2025, 1, 20)}), d(2025, 1, 3), 15); }, "21.01.2025"},
        {"two holidays after the loan period",
         [] { return due(calendar(true, {d(2025, 4, 28), d(2025, 4, 29)}), d(2025, 4, 11), 15); },
         "30.04.2025"},
        {"holiday on a counted weekend",
         [] { return due(calendar(false, {d(2025, 1, 18)}), d(2025, 1, 3), 15); }, "19.01.2025"},
        {"holidays inside the period do not count",
         [] { return due(calendar(true, {d(2025, 1, 6), d(2025, 1, 7)}), d(2025, 1, 3), 7); }, "10.01.2025"},
        {"due on a school day stays", [&] { return due(weekdays, d(2025, 1, 6), 1); }, "07.01.2025"},

        // Late days.
        {"late, weekends skipped", [&] { return late(weekdays, d(2025, 1, 20), d(2025, 1, 27)); }, "5"},
        {"late, weekends counted", [&] { return late(all_days, d(2025, 1, 20), d(2025, 1, 27)); }, "7"},
        {"late, with a weekday holiday",
         [] { return late(calendar(true, {d(2025, 1, 22)}), d(2025, 1, 20), d(2025, 1, 27)); }, "4"},
        {"late, holiday on a skipped Saturday",
         [] { return late(calendar(true, {d(2025, 1, 25)}), d(2025, 1, 20), d(2025, 1, 27)); }, "5"},
        {"late, holidays on the due and return days",
         [] { return late(calendar(false, {d(2025, 1, 20), d(2025, 1, 27)}), d(2025, 1, 20), d(2025, 1, 27)); },
         "6"},
        {"return on the due day", [&] { return late(weekdays, d(2025, 1, 20), d(2025, 1, 20)); }, "0"},
        {"return before the due day", [&] { return late(all_days, d(2025, 1, 20), d(2024, 12, 1)); }, "0"},
        {"Sunday after a Friday due day", [&] { return late(weekdays, d(2025, 1, 17), d(2025, 1, 19)); }, "0"},
        {"Monday after a Friday due day", [&] { return late(weekdays, d(2025, 1, 17), d(2025, 1, 20)); }, "1"},
    };
    for (const Example& example : examples) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
        // label tells which one failed.
        EXPECT_EQ(example.actual(), example.expected) << example.what;
    }
}

// The stored flag has the opposite sense of skip_weekends: the exact text "1" means weekends
// count, and the other texts tried here mean they are skipped.
TEST(SchoolCalendar, WeekendFlagAndListBuildTheCalendar) {
    struct Case {
        std::string flag;
        bool skip_weekends;
    };
    // The flag is compared without trimming, so " 1" and "1 " act like "0". An empty flag also
    // leaves weekends skipped.
    for (const Case& c : std::vector<Case>{{"1", false}, {"0", true}, {"", true}, {" 1", true}, {"1 ", true},
                                           {"true", true}}) {
        auto built = build_school_calendar(c.flag, "1.5.2025");
        // Stops the test on a refusal, since the next lines look inside the result.
        ASSERT_TRUE(built) << c.flag;
        // The quotes around the flag make a leading or trailing blank visible in the failure
        // message.
        EXPECT_EQ(built->skip_weekends, c.skip_weekends) << '"' << c.flag << '"';
        // Comparing the whole set shows that the list gave one holiday and nothing more.
        EXPECT_EQ(built->holiday_dates, HolidaySet{d(2025, 5, 1)});
    }
    // One bad entry refuses the whole calendar, although 1.5.2025 before it is valid. The sentence
    // has no "error: " in front here, because it is read straight from the result and not through
    // text_of.
    auto refused = build_school_calendar("0", "1.5.2025, 35.5.2025");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Geçersiz tatil tarihi: 35.5.2025");
}

// The late-day count is arithmetic; it must agree with walking the days one by one.
TEST(SchoolCalendar, LateDaysAgreeWithADayByDayCount) {
    // The dates mix weekday holidays (1, 13 and 14 January) with weekend ones (Saturday 4 January
    // and Sunday 2 February). With weekends skipped, a holiday on a weekend must not be subtracted
    // a second time.
    const HolidaySet holidays{d(2025, 1, 1), d(2025, 1, 4), d(2025, 1, 13), d(2025, 1, 14), d(2025, 2, 2)};
    for (const bool skip : {true, false}) {
        const SchoolCalendar cal = calendar(skip, holidays);
        // 28 December 2024 is a Saturday, so the ranges cross a year end and begin on a weekend.
        const sys_days start{d(2024, 12, 28)};
        // Fourteen due days in a row put the due day on each weekday twice, from 28 December to 10
        // January.
        for (int from = 0; from < 14; ++from) {
            // End days reach 15 February, beyond the last holiday. Where to is not greater than
            // from, the return is on or before the due day and the count must be 0.
            for (int to = 0; to < 50; ++to) {
                const sys_days due_day = start + days{from};
                const sys_days end_day = start + days{to};
                std::int64_t expected = 0;
                // Starts one day after the due day and includes the end day, the same bounds the
                // count under test must keep. For an end day on or before the due day the loop
                // does not run and expected stays 0.
                for (sys_days day = due_day + days{1}; day <= end_day; day += days{1}) {
                    const weekday wd{day};
                    const bool weekend = wd == Saturday || wd == Sunday;
                    // A holiday is left out under either flag, a weekend day only when skip is
                    // set. Joining both conditions drops a day that is both just once.
                    if (!holidays.contains(CalendarDate{day}) && !(skip && weekend)) ++expected;
                }
                EXPECT_EQ(count_late_days(cal, CalendarDate{due_day}, CalendarDate{end_day}), expected)
                    << "skip " << skip << " from " << from << " to " << to;
            }
        }
    }
}

// Uses the widest span the year type can hold, tens of millions of days, to show that the count
// neither overflows nor loses days.
TEST(SchoolCalendar, LateDaysOverTheWholeDateRange) {
    const CalendarDate first = year::min() / January / 1;
    const CalendarDate last = year::max() / December / 31;
    // The difference of two day numbers leaves out the first day and includes the last, just as
    // late days do, so it can serve directly as the expected count.
    const std::int64_t span = (sys_days{last} - sys_days{first}).count();
    EXPECT_EQ(count_late_days(calendar(false), first, last), span);
    // The holiday on the due day changes nothing, because that day is never counted. The one on
    // the end day removes a single day, hence span - 1.
    EXPECT_EQ(count_late_days(calendar(false, {first, last}), first, last), span - 1);
}

TEST(SchoolCalendar, DueDaysBeyondTheDateRangeAreRefused) {
    // Includes the prefix that text_of adds, since the rows are compared through due().
    const std::string refused = "error: Teslim tarihi hesaplanamadı: tarih desteklenen aralığın dışında.";
    const CalendarDate last = year::max() / December / 31;
    // With the two extreme loan periods, simply adding to the issue day could overflow, so both
    // must end in the ordinary refusal.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* what;
        SchoolCalendar cal;
        CalendarDate issue;
        std::int64_t loan_days;
        std::string expected;
    };
    // The limit applies to the final day, not just to issue day plus loan period: 30 December plus
    // 1 is still in range, but 31 December is a holiday there and the next day no longer exists. A
    // loan of 0 days on the last day is accepted. An invalid issue day gets the same sentence as a
    // date out of range.
    const std::vector<Case> cases = {
        {"last day reached", calendar(false), last, 0, format_dotted_date(last)},
        {"one past the last day", calendar(true), last, 1, refused},
        {"pushed past the last day", calendar(false, {last}), year::max() / December / 30, 1, refused},
        {"largest loan period", calendar(true), d(2025, 1, 1), max, refused},
        {"smallest loan period", calendar(true), d(2025, 1, 1), min, refused},
        {"before the first day", calendar(false), year::min() / January / 1, -1, refused},
        {"invalid issue day", calendar(false), d(2025, 2, 30), 1, refused},
    };
    for (const Case& c : cases) EXPECT_EQ(due(c.cal, c.issue, c.loan_days), c.expected) << c.what;
}

}  // namespace
}  // namespace sorvek
