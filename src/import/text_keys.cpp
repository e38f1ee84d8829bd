/*
 * Normalises texts for the importers, mostly by walking UTF-8 with ICU. `fold_header_key` builds
 * on `replace_non_alphanumeric_with_space` and expects text that is already lower case; the other
 * functions stand alone, and none keeps state between calls.
 */
#include "import/text_keys.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <filesystem>

namespace sorvek::import {

void replace_non_alphanumeric_with_space(std::string_view input, std::string& output) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    const auto length = static_cast<int32_t>(input.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Moves `i` past the whole sequence and makes `c` negative for malformed bytes, so those
        // become a blank and the loop still advances.
        U8_NEXT(bytes, i, length, c);
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        output += keep ? static_cast<char>(c) : ' ';
    }
}

// The root locale turns both "i" and "ı" into "I", whatever the machine's language. The result may
// be longer than the input: "ß" becomes "SS".
std::string unicode_upper(std::string_view text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    value.toUpper(icu::Locale::getRoot());
    std::string out;
    value.toUTF8String(out);
    return out;
}

// In the root locale "I" becomes "i", not "ı", and "İ" becomes "i" followed by a combining dot.
std::string unicode_lower(std::string_view text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    value.toLower(icu::Locale::getRoot());
    std::string out;
    value.toUTF8String(out);
    return out;
}

// Upper-case "Ş" or "Ö" is not in the table and would end as a blank, hence the lowered input.
// "öğrenci  no." becomes "ogrenci  no " and then "ogrenci no".
std::string fold_header_key(std::string_view lowered) {
    static constexpr std::pair<std::string_view, std::string_view> kFolds[] = {
        {"ı", "i"}, {"ö", "o"}, {"ğ", "g"}, {"ü", "u"}, {"ş", "s"}, {"ç", "c"}};
    std::string folded(lowered);
    for (const auto& [from, to] : kFolds) {
        for (auto at = folded.find(from); at != std::string::npos; at = folded.find(from, at + to.size()))
            folded.replace(at, from.size(), to);
    }
    std::string ascii;
    replace_non_alphanumeric_with_space(folded, ascii);
    std::string key;
    for (std::size_t i = 0; i < ascii.size();) {
        if (ascii[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = ascii.find(' ', i);
        // Added only between words, so the key has no blank at either end.
        if (!key.empty()) key += ' ';
        key.append(ascii, i, end == std::string::npos ? std::string::npos : end - i);
        if (end == std::string::npos) break;
        i = end;
    }
    return key;
}

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::vector<std::string> split_unicode_words(std::string_view text) {
    std::vector<std::string> words;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::string word;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Malformed bytes have a negative `c`; they are not white space and stay in the word
        // unchanged. A no-break space does split.
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string strip_whole_number_suffix(std::string text) {
    // The length test demands at least one character before ".0". "12.0" becomes "12", while ".0",
    // "-3.0" and "1.5.0" stay as they are.
    if (text.size() < 3 || !text.ends_with(".0")) return text;
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return text;
    text.resize(text.size() - 2);
    return text;
}

// What precedes the ending is not checked, so "A.0" becomes "A" and ".0" becomes empty.
std::string strip_trailing_point_zeros(std::string text) {
    while (text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

std::string source_file_name(std::string_view path, std::string_view fallback) {
    const std::string name = std::filesystem::path(path).filename().string();
    // A path ending in a separator has an empty last component, and "lists/.." has "..", neither
    // of which names a file.
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::string(fallback);
    return name;
}

}  // namespace sorvek::import
