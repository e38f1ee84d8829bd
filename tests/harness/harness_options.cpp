/*
 * Turns the command line into a HarnessOptions value and holds the help text that goes with it.
 * The parser walks the arguments once: two switches stand alone, and every other flag takes the
 * argument after it. The first bad argument ends the walk with an error text, which main prints
 * before the help. Only the form of values is examined here; whether the page folder exists or the
 * port is free shows when the server starts.
 */
#include "harness_options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace sorvek {

// A const pointer at namespace scope is private to its source file by default; the extern
// declaration in the included header is what lets main link to it. Nothing ties this text to the
// parser, so a new flag has to be added in both places.
const char* const kHarnessHelp =
    "sorvek-harness: the page's command bridge over loopback HTTP, for browser tests.\n"
    "\n"
    "  --port N            listen on 127.0.0.1:N (0 picks a free port; default 0)\n"
    "  --page DIR          folder of the built page served at / (default: the project's web/dist)\n"
    "  --today YYYY-MM-DD  the local date every command sees (the time of day runs on)\n"
    "  --opener PROGRAM    what the launcher runs for a saved file or a link (default xdg-open;\n"
    "                      tests pass a program that records or ignores it)\n"
    "  --clock-control     also answer POST /clock {\"advanceSeconds\": N}: the monotonic clock of\n"
    "                      the administrator session and the login lock-out moves N seconds ahead\n"
    "  --catalogue-base URL          one base for Open Library, its covers and Google Books\n"
    "                                (e.g. http://127.0.0.1:PORT; paths and queries stay the real ones)\n"
    "  --catalogue-ca FILE           PEM certificates the catalogue client and the cover fetch trust\n"
    "                                instead of the system's\n"
    "  --resolve HOST:PORT:ADDRESS   a fixed name resolution for both (repeatable)\n"
    "  --cover-allow-address ADDRESS a non-public address the cover fetch may reach (repeatable);\n"
    "                                all others stay refused\n"
    "  --help              this text\n"
    "\n"
    "First line on stdout: listening on http://127.0.0.1:PORT\n"
    "POST /call with {\"service\": \"cmd\", \"name\": NAME, \"args\": {...}} answers {\"ok\": value} or\n"
    "{\"err\": value}, as the window's bridge does. Folders come from HOME and the XDG variables;\n"
    "secrets from the Secret Service of the session bus. Runs until SIGTERM.\n";

namespace {
std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
    int y = 0;
    unsigned m = 0, d = 0;
    // The length test comes first, which keeps the two index reads and the three number reads
    // below inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // std::from_chars stops quietly at the first character it cannot use, so success also requires
    // that the whole field was consumed: "1x" as a month reads 1 but ends early and is refused.
    auto number = [&](std::size_t at, std::size_t len, auto& out) {
        auto [end, error] = std::from_chars(text.data() + at, text.data() + at + len, out);
        return error == std::errc() && end == text.data() + at + len;
    };
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    // Numbers that parse may still name no real day: 2026-02-30 is refused here, while 2024-02-29
    // passes.
    if (!date.ok()) return std::nullopt;
    return date;
}
}  // namespace

// Repeating a single-valued flag keeps the last value, while --resolve and --cover-allow-address
// append to their lists.
Result<HarnessOptions> parse_harness_options(int argc, char** argv) {
    HarnessOptions options;
    // The default is fixed at build time and stands unless --page replaces it.
    options.page = SORVEK_PAGE_DIR;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--help") {
            // The walk goes on after --help, so a later bad argument still turns the result into
            // an error.
            options.help = true;
            continue;
        }
        if (flag == "--clock-control") {
            options.clock_control = true;
            continue;
        }
        // This runs before the flag's name is looked at, so an unknown flag in last place is
        // reported as missing its value.
        if (i + 1 >= argc) return fail("missing value for " + std::string(flag));
        std::string_view value = argv[++i];
        if (flag == "--port") {
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), options.port);
            // Requiring the end of the text refuses "80x", and the range test refuses 70000, which
            // an int can hold. Zero passes and later means any free port.
            if (error != std::errc() || end != value.data() + value.size() || options.port < 0 || options.port > 65535)
                return fail("bad port: " + std::string(value));
        } else if (flag == "--opener") {
            options.opener = std::string(value);
        } else if (flag == "--page") {
            options.page = std::string(value);
        } else if (flag == "--catalogue-base") {
            options.catalogue_base = std::string(value);
        } else if (flag == "--catalogue-ca") {
            options.catalogue_ca = std::string(value);
        } else if (flag == "--resolve") {
            options.resolve.emplace_back(value);
        } else if (flag == "--cover-allow-address") {
            options.cover_allowed_addresses.emplace_back(value);
        } else if (flag == "--today") {
            options.today = parse_date(value);
            // An empty optional would otherwise look the same as --today not being given, and the
            // real date would be used silently.
            if (!options.today) return fail("bad date: " + std::string(value));
        } else {
            return fail("unknown flag: " + std::string(flag));
        }
    }
    return options;
}

}  // namespace sorvek
