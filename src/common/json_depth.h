// The nesting limit for JSON texts from outside (the page's messages, the harness's bodies, the
// release manifest, files beside the database). Parsing and freeing a tree recurse once per level,
// so a text nested thousands of levels deep would exhaust the stack; it is refused by a flat scan
// before any tree is built.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvek {

inline constexpr std::size_t kJsonNestingLimit = 64;

// The byte offset of the first '[' or '{' that opens level limit + 1, or none. Strings (with their
// escapes) are skipped; the text need not be valid JSON.
std::optional<std::size_t> find_excess_nesting(std::string_view text, std::size_t limit = kJsonNestingLimit);

}  // namespace sorvek
