#include "books/cover_url.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <unicode/uidna.h>

namespace sorvek {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// OR with 0x20 turns "A" to "F" into lower case, so "F" gives 'f' - 'a' + 10 = 15. Callers must
// test is_hex first; other characters give a meaningless number.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Also decides which schemes are parsed in full: parse_absolute_url stops after the scheme when no
// port is found here, so a scheme added to this list gets its authority, path and query read too.
std::optional<int> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist, else the "%" is copied as it stands. Decoding is a single pass:
        // "%2541" becomes "%41", not "A". A "%" left over in a host is refused later by
        // is_forbidden_domain_byte.
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Percent-encodes bytes of the C0 set, non-ASCII bytes and those in `extra`.
std::string percent_encode(std::string_view text, std::string_view extra) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: bytes from 0x80 up must compare above 0x7E and give a table index
    // of 0 to 15. The UTF-8 bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E || extra.find(char(c)) != std::string_view::npos) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// None of the three sets holds "%", so escapes already in the text survive: "%20" stays "%20" and
// does not turn into "%2520".
constexpr std::string_view kPathSet = " \"#<>?`{}";
constexpr std::string_view kSpecialQuerySet = " \"#<>'";
constexpr std::string_view kUserinfoSet = " \"#<>?`{}/:;=@[\\]^|";

// A number of an IPv4 part (decimal, 0x hexadecimal or 0 octal); nothing when it is not one.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    // Only a bare "0x" gets here empty, and it counts as zero. A single "0" was left decimal,
    // while "08" is read as octal and fails on the 8.
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int d;
        if (radix == 16 && is_hex(c)) d = hex_value(c);
        else if (radix == 10 && is_digit(c)) d = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
        else return std::nullopt;
        value = value * radix + d;
        // Testing inside the loop keeps the value below 2^40 before it is next multiplied by at
        // most 16, so 64 bits cannot wrap however long the part is. parse_ipv4 applies the exact
        // range.
        if (value > 0xFFFFFFFFFFull) return std::nullopt;  // far beyond any valid part
    }
    return value;
}

// Yields at least one part, an empty one for an empty host, so callers may use back() unchecked. A
// trailing dot adds an empty last part. The views point into the host's text, which must outlive
// them.
std::vector<std::string_view> split_dots(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Looks at the last label only, past one trailing dot. A yes commits parse_host to IPv4, so
// "example.09" is refused outright instead of being kept as a domain. A last label of just "0x"
// counts as a number too.
bool ends_in_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
        return std::all_of(last.begin() + 2, last.end(), is_hex);
    return false;
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<std::string> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> pieces{};
    int piece = 0;
    // Index of the first piece after "::", or -1 while none was seen. The piece index also moves
    // on by one at "::", which therefore stands for at least one zero piece; a second "::" is
    // refused.
    int compress = -1;
    std::size_t p = 0;
    // Reads past the end give NUL, which is no hex digit, colon or dot, so the lookahead below
    // needs no bounds checks of its own.
    auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < input.size()) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        int value = 0, length = 0;
        while (length < 4 && is_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < input.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    const int n = at(p) - '0';
                    // -1 means no digit yet. A zero followed by another digit is refused, so "0"
                    // passes and "01" does not.
                    if (ipv4_piece == -1) ipv4_piece = n;
                    else if (ipv4_piece == 0) return std::nullopt;
                    else ipv4_piece = ipv4_piece * 10 + n;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                pieces[piece] = std::uint16_t(pieces[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end is an error, as in "1:". With "1::" the second colon is
            // still unread here, so the next round takes it as the compression.
            if (p >= input.size()) return std::nullopt;
        } else if (p < input.size()) {
            return std::nullopt;
        }
        pieces[piece++] = std::uint16_t(value);
    }
    if (compress != -1) {
        // The pieces after "::" were stored right behind it; swapping them to the end, last one
        // first, leaves the zeros in the gap. For "::1", compress is 1 and piece is 2, so one swap
        // moves pieces[1] to pieces[7].
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(pieces[piece], pieces[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    // The longest run of two or more zero pieces is written "::".
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        // The strict comparison keeps the first of equally long runs: 1:0:0:2:0:0:3:4 is written
        // "1::2:0:0:3:4".
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && pieces[i] == 0) continue;
        ignore0 = false;
        if (best == i) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::"; at the start both are needed.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string h;
        std::uint16_t v = pieces[i];
        do {
            h.insert(h.begin(), kHex[v & 15]);
            v >>= 4;
        } while (v);
        out += h;
        if (i != 7) out += ':';
    }
    return out + "]";
}

bool is_forbidden_domain_byte(unsigned char c) {
    return c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(char(c)) != std::string_view::npos;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // Room for the ASCII form to outgrow the UTF-8 input. If it still does not fit, ICU reports a
    // failure status and the host is refused; there is no second attempt with a larger buffer.
    std::string out(domain.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), out.data(),
                                                  int32_t(out.size()), &info, &status);
    uidna_close(idna);
    if (U_FAILURE(status)) return std::nullopt;
    // Hyphen placement and DNS lengths are not checked by the standard's "be lenient" mode.
    const uint32_t tolerated = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                               UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                               UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    // ICU reports faults of the name itself in info.errors and not in the status, so both have to
    // be tested.
    if (info.errors & ~tolerated) return std::nullopt;
    out.resize(std::size_t(length));
    if (out.empty()) return std::nullopt;
    // ICU lets ASCII symbols through unless asked for the STD3 rules, and percent-decoding can
    // bring them in: "a%2Fb" arrives as "a/b" and is refused here.
    for (unsigned char c : out)
        if (is_forbidden_domain_byte(c)) return std::nullopt;
    return out;
}

// The host of a special URL: IPv6 in brackets, else a domain turned to ASCII or an IPv4 address.
std::optional<std::string> parse_host(std::string_view input, bool& is_ip) {
    is_ip = false;
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']') return std::nullopt;
        is_ip = true;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    // Decoding and IDNA mapping must come before the IPv4 test, because both can produce digits:
    // "%31%32%37.1" turns into "127.1" and is then read as an address.
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return std::nullopt;
    if (ends_in_number(*ascii)) {
        is_ip = true;
        return parse_ipv4(*ascii);
    }
    return ascii;
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
    if (s == "..") return true;
    if (s.size() == 4 && (s.substr(0, 3) == ".%2" || s.substr(0, 3) == "%2e" || s.substr(0, 3) == "%2E"))
        return s == ".%2e" || s == ".%2E" || s == "%2e." || s == "%2E.";
    return s == "%2e%2e" || s == "%2E%2E" || s == "%2e%2E" || s == "%2E%2e";
}

// The path of a special URL with "\" read as "/" and the dot segments resolved.
std::string parse_path(std::string_view input) {
    std::vector<std::string> segments;
    if (!input.empty() && (input.front() == '/' || input.front() == '\\')) input.remove_prefix(1);
    std::size_t start = 0;
    while (true) {
        std::size_t end = input.find_first_of("/\\", start);
        const bool last = end == std::string_view::npos;
        std::string_view segment = input.substr(start, last ? std::string_view::npos : end - start);
        // A ".." with nothing left to remove is ignored, so the path cannot climb above its root.
        // A dot segment in last place leaves an empty segment, which keeps the closing slash:
        // "/a/b/.." becomes "/a/".
        if (is_double_dot(segment)) {
            if (!segments.empty()) segments.pop_back();
            if (last) segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(percent_encode(segment, kPathSet));
        }
        if (last) break;
        start = end + 1;
    }
    std::string path;
    for (const auto& s : segments) path += "/" + s;
    return path.empty() ? "/" : path;
}

}  // namespace

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
    // Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string input;
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    if (input.empty() || !is_alpha(input[0])) return std::nullopt;
    std::size_t colon = 1;
    while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
                                    input[colon] == '-' || input[colon] == '.'))
        ++colon;
    if (colon >= input.size() || input[colon] != ':') return std::nullopt;
    ParsedUrl url;
    for (std::size_t i = 0; i < colon; ++i) url.scheme += lower(input[i]);
    const auto port_default = default_port(url.scheme);
    if (!port_default) return url;  // file: and every non-special scheme: only the scheme matters
    url.special = true;

    std::string_view rest = std::string_view(input).substr(colon + 1);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    const std::size_t authority_end = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        auto sep = userinfo.find(':');
        url.username = percent_encode(userinfo.substr(0, sep), kUserinfoSet);
        if (sep != std::string_view::npos) url.password = percent_encode(userinfo.substr(sep + 1), kUserinfoSet);
        // '@' in the credentials themselves was read as part of them; encode it like the standard.
    }
    std::string_view host_text = authority;
    std::string_view port_text;
    bool has_port = false;
    {
        // Colons inside brackets belong to the IPv6 address, so "[::1]:8080" splits into "[::1]"
        // and "8080".
        bool in_brackets = false;
        for (std::size_t i = 0; i < authority.size(); ++i) {
            if (authority[i] == '[') in_brackets = true;
            else if (authority[i] == ']') in_brackets = false;
            else if (authority[i] == ':' && !in_brackets) {
                host_text = authority.substr(0, i);
                port_text = authority.substr(i + 1);
                has_port = true;
                break;
            }
        }
    }
    if (host_text.empty()) return std::nullopt;
    auto host = parse_host(host_text, url.host_is_ip);
    if (!host) return std::nullopt;
    url.host = std::move(*host);
    if (has_port && !port_text.empty()) {
        long port = 0;
        for (char c : port_text) {
            if (!is_digit(c)) return std::nullopt;
            port = port * 10 + (c - '0');
            if (port > 65535) return std::nullopt;
        }
        if (port != *port_default) url.port = int(port);
    }

    // The fragment is cut first, since a "?" behind "#" starts no query: "/a#b?c" has the path
    // "/a" and no query.
    const std::size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
    const std::size_t question = rest.find('?');
    url.path = parse_path(rest.substr(0, question));
    // A bare "?" gives a query that is present but empty, and serialize_url writes the "?" again.
    if (question != std::string_view::npos) url.query = percent_encode(rest.substr(question + 1), kSpecialQuerySet);
    return url;
}

std::string serialize_url(const ParsedUrl& url) {
    std::string out = url.scheme + "://";
    if (!url.username.empty() || !url.password.empty()) {
        out += url.username;
        if (!url.password.empty()) out += ":" + url.password;
        out += "@";
    }
    out += url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
    out += url.path;
    if (url.query) out += "?" + *url.query;
    return out;
}

}  // namespace sorvek
