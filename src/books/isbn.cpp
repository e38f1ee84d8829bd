#include "books/isbn.h"

#include <algorithm>

namespace sorvek {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int digit(char c) { return c - '0'; }
}  // namespace

std::string normalize_isbn(std::string_view text) {
    // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so a byte-wise walk keeps
    // exactly the ASCII characters wanted and drops all others.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (is_digit(c) || c == 'X') {
            out += c;
        } else if (c == 'x') {
            out += 'X';
        }
    }
    return out;
}

std::string canonical_isbn(std::string_view text) {
    std::string n = normalize_isbn(text);
    if (n.size() != 10 || !std::all_of(n.begin(), n.begin() + 9, is_digit)) return n;
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += (10 - i) * digit(n[static_cast<std::size_t>(i)]);
    sum += n[9] == 'X' ? 10 : digit(n[9]);
    if (sum % 11 != 0) return n;

    std::string isbn13 = "978" + n.substr(0, 9);
    int weighted = 0;
    for (std::size_t i = 0; i < isbn13.size(); ++i) weighted += digit(isbn13[i]) * (i % 2 == 0 ? 1 : 3);
    const int check = weighted % 10 == 0 ? 0 : 10 - weighted % 10;
    isbn13 += static_cast<char>('0' + check);
    return isbn13;
}

bool isbns_match(std::string_view a, std::string_view b) { return canonical_isbn(a) == canonical_isbn(b); }

}  // namespace sorvek
