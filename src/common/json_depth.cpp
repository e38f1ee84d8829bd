/*
 * Finds where bracket nesting passes a limit, using one pass and a counter; with limit 2, "[[["
 * answers offset 2.
 */
#include "common/json_depth.h"

namespace sorvek {

std::optional<std::size_t> find_excess_nesting(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A backslash skips the next character, so an escaped quote does not end the string.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

}  // namespace sorvek
