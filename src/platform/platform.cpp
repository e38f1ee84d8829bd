/*
 * Turns the platform's clock into a calendar date in the local time zone, using the system clock
 * when wall_now is not set.
 */
#include "platform/platform.h"

#include <ctime>

namespace sorvek {

std::chrono::year_month_day local_today(const Platform& platform) {
    const auto now = platform.wall_now ? platform.wall_now() : std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and March.
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace sorvek
