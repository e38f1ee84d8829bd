// The reading badges: which one a first return earns, and how the badge list is written.
// The list holds badge names joined by ", " in the order earned; a level counts as held when its
// short word occurs anywhere in the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvek {

struct BadgeThresholds {
    std::int64_t bronze = 3;
    std::int64_t silver = 10;
    std::int64_t gold = 25;
    std::int64_t diamond = 50;
};

// The highest level reached and not yet held, or none; a threshold of 0 or below never gives
// its badge. At most one badge per return, so missing ones follow one per later first return.
std::optional<std::string> choose_new_badge(std::int64_t books_read, std::string_view badges,
                                            const BadgeThresholds& thresholds);

// The list with the new name after ", ", blanks and commas at both ends removed.
std::string append_badge(std::string_view badges, std::string_view badge);

}  // namespace sorvek
