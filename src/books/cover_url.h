// A small parser of absolute URLs after the WHATWG URL Standard, as far as cover addresses need:
// the scheme of any URL, and for the special schemes (http, https, ws, wss, ftp) the parsed
// authority, path and query, so the address can be judged by its host and rebuilt for the client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvek {

struct ParsedUrl {
    std::string scheme;  // lower case
    bool special = false;
    // Special schemes only:
    std::string username, password;  // percent-encoded
    std::string host;                // lower-case ASCII domain, dotted IPv4, or bracketed IPv6
    bool host_is_ip = false;
    std::optional<int> port;  // none for the scheme's default port
    std::string path;         // percent-encoded, beginning "/"
    std::optional<std::string> query;
};

// The parsed URL, or nothing when the text is not a valid absolute URL.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

// The URL written back from its parts (special schemes), without a fragment.
std::string serialize_url(const ParsedUrl& url);

}  // namespace sorvek
