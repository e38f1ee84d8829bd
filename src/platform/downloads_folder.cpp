/*
 * Finds the Downloads folder by reading user-dirs.dirs as text, without running a shell. The
 * overload without arguments collects HOME and XDG_CONFIG_HOME, the other one reads the file and
 * hands its text to the parser, and the fallback under home is tried only when the parser yields
 * nothing.
 */
#include "platform/downloads_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace sorvek {

namespace {

// A double-quoted value with the backslash escapes of the shell's double quotes.
std::optional<std::string> unquote(std::string_view text) {
    if (text.size() < 2 || text.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            auto rest = text.substr(i + 1);
            // Only blanks may follow the closing quote, so "a" # note is malformed and the line is
            // skipped.
            if (rest.find_first_not_of(" \t\r") != std::string_view::npos) return std::nullopt;
            return out;
        }
        // A backslash yields the next character as it is, so \" does not end the value. A
        // backslash at the very end of the text stands for itself.
        out += c == '\\' && i + 1 < text.size() ? text[++i] : c;
    }
    return std::nullopt;  // no closing quote
}

}  // namespace

std::optional<std::filesystem::path> parse_user_dirs_download(std::string_view file_text,
                                                              const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    std::istringstream lines{std::string(file_text)};
    for (std::string line; std::getline(lines, line);) {
        std::string_view text = line;
        text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t")));
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
        if (!text.starts_with(key)) continue;
        auto value = unquote(text.substr(key.size()));
        // A malformed line is skipped and leaves an earlier valid assignment in force, whereas a
        // later one naming the home folder resets the result to none.
        if (!value) continue;
        std::filesystem::path folder;
        if (value->starts_with("$HOME")) {
            if (home.empty()) continue;
            std::string_view rest = std::string_view(*value).substr(5);
            // With "$HOMEX/a" the rest is "X/a", which is another variable's name and not a folder
            // under home.
            if (!rest.empty() && rest.front() != '/') continue;
            // The slashes must go before joining, since home / "/Books" would drop home and give
            // "/Books". For "$HOME/" nothing is left, so the folder is home itself.
            rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of('/')));
            folder = rest.empty() ? home : home / rest;
        } else if (value->starts_with('/')) {
            folder = *value;
        } else {
            continue;
        }
        // The last assignment in the file counts, as for the shell that reads it.
        found = folder.lexically_normal() == home.lexically_normal() ? std::nullopt : std::optional(folder);
    }
    return found;
}

Result<std::filesystem::path> locate_downloads_folder(const DownloadsEnvironment& env) {
    const auto config = env.config_home.value_or(env.home / ".config");
    std::ifstream file(config / "user-dirs.dirs");
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        // A configured folder is returned without checking that it exists; only the fallback below
        // must be an existing directory.
        if (auto folder = parse_user_dirs_download(text.str(), env.home)) return *folder;
    }
    std::error_code error;
    const auto fallback = env.home / "Downloads";
    if (!env.home.empty() && std::filesystem::is_directory(fallback, error)) return fallback;
    return fail("İndirilenler klasörü bulunamadı.");
}

Result<std::filesystem::path> locate_downloads_folder() {
    DownloadsEnvironment env;
    // Relative values are dropped here, leaving home empty or config_home unset.
    if (const char* home = std::getenv("HOME"); home && *home == '/') env.home = home;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') env.config_home = config;
    return locate_downloads_folder(env);
}

}  // namespace sorvek
