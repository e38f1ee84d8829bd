/*
 * Picks the badge a reader has newly earned and adds it to the stored list text. Both functions
 * work on plain text and touch no database, so the caller has to store the result.
 */
#include "circulation/badges.h"

namespace sorvek {

std::optional<std::string> choose_new_badge(std::int64_t books_read, std::string_view badges,
                                            const BadgeThresholds& thresholds) {
    struct Level {
        std::int64_t threshold;
        std::string_view word;
        std::string_view name;
    };
    const Level levels[] = {{thresholds.diamond, "Elmas", "Elmas Okur"},
                            {thresholds.gold, "Altın", "Altın Okur"},
                            {thresholds.silver, "Gümüş", "Gümüş Okur"},
                            {thresholds.bronze, "Bronz", "Bronz Okur"}};
    // Highest level first: with the default thresholds, 12 books and an empty list give "Gümüş
    // Okur"; at 13 books, with that one held, the search falls through to "Bronz Okur".
    for (const Level& level : levels) {
        if (level.threshold > 0 && books_read >= level.threshold && badges.find(level.word) == std::string_view::npos) {
            return std::string(level.name);
        }
    }
    return std::nullopt;
}

std::string append_badge(std::string_view badges, std::string_view badge) {
    std::string joined = std::string(badges) + ", " + std::string(badge);
    // An empty list would otherwise start with the separator: ", Bronz Okur" is trimmed to "Bronz
    // Okur".
    const auto first = joined.find_first_not_of(" ,");
    if (first == std::string::npos) return {};
    const auto last = joined.find_last_not_of(" ,");
    return joined.substr(first, last - first + 1);
}

}  // namespace sorvek
