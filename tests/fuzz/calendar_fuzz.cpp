// The holiday list the librarian types and the days the database stores.
#include "calendar/holiday_list.h"
#include "calendar/stored_day.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = sorvek::fuzz::as_text(data, size);
    if (auto normal = sorvek::normalize_holiday_list(text)) {
        // The stored form reads back as itself.
        auto again = sorvek::normalize_holiday_list(*normal);
        FUZZ_CHECK(again.has_value() && *again == *normal);
    }
    if (auto day = sorvek::parse_stored_day(text)) {
        if (sorvek::is_storable_day(*day)) {
            FUZZ_CHECK(sorvek::parse_stored_day(sorvek::format_stored_day(*day)) == day);
            (void)sorvek::add_storable_days(*day, static_cast<std::int64_t>(size) * 40000 - 2'000'000);
        }
    }
    return 0;
}
