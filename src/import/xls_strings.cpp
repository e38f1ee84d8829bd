#include "import/xls_strings.h"

#include <unicode/unistr.h>

namespace sorvek::import {

namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_of_utf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // an unpaired surrogate
        }
        append_utf8(out, c);
    }
    return out;
}

std::string code_page_name(std::uint16_t code_page) {
    if ((code_page >= 1250 && code_page <= 1258) || code_page == 874 || code_page == 932 || code_page == 936 ||
        code_page == 949 || code_page == 950)
        return "windows-" + std::to_string(code_page);
    if (code_page == 10000 || code_page == 0x8000) return "macintosh";
    if (code_page == 367) return "US-ASCII";
    if (code_page >= 437 && code_page <= 869) return "ibm-" + std::to_string(code_page);
    return "windows-1252";  // also 0x8001, the code page of the oldest files
}

}  // namespace

bool XlsRecordReader::next_part_if_used_up() {
    while (part_ < parts_.size() && at_ >= parts_[part_].size()) {
        ++part_;
        at_ = 0;
    }
    return part_ < parts_.size();
}

bool XlsRecordReader::at_end() { return !next_part_if_used_up(); }

bool XlsRecordReader::skip(std::size_t count) {
    while (count > 0) {
        if (!next_part_if_used_up()) return false;
        const std::size_t step = std::min(count, parts_[part_].size() - at_);
        at_ += step;
        count -= step;
    }
    return true;
}

bool XlsRecordReader::u8(std::uint8_t& out) {
    if (!next_part_if_used_up()) return false;
    out = static_cast<std::uint8_t>(parts_[part_][at_++]);
    return true;
}

bool XlsRecordReader::u16(std::uint16_t& out) {
    std::uint8_t lo = 0, hi = 0;
    if (!u8(lo) || !u8(hi)) return false;
    out = static_cast<std::uint16_t>(lo | hi << 8);
    return true;
}

bool XlsRecordReader::u32(std::uint32_t& out) {
    std::uint16_t lo = 0, hi = 0;
    if (!u16(lo) || !u16(hi)) return false;
    out = static_cast<std::uint32_t>(lo) | static_cast<std::uint32_t>(hi) << 16;
    return true;
}

bool XlsRecordReader::unicode_string(bool short_count, std::string& out) {
    std::uint16_t count = 0;
    std::uint8_t count8 = 0, flags = 0;
    if (short_count ? !u8(count8) : !u16(count)) return false;
    if (short_count) count = count8;
    if (!u8(flags)) return false;
    std::uint16_t runs = 0;
    std::uint32_t phonetic_bytes = 0;
    if ((flags & 0x08) && !u16(runs)) return false;
    if ((flags & 0x04) && !u32(phonetic_bytes)) return false;
    std::u16string units;
    units.reserve(count);
    bool wide = flags & 0x01;
    while (units.size() < count) {
        if (part_ < parts_.size() && at_ >= parts_[part_].size()) {
            // The characters go on in the next CONTINUE record, behind a flags byte of their own.
            if (++part_ >= parts_.size()) return false;
            at_ = 0;
            std::uint8_t continued = 0;
            if (!u8(continued)) return false;
            wide = continued & 0x01;
            continue;
        }
        if (part_ >= parts_.size()) return false;
        const std::string_view part = parts_[part_];
        const std::size_t unit = wide ? 2 : 1;
        const std::size_t fit = std::min<std::size_t>(count - units.size(), (part.size() - at_) / unit);
        if (fit == 0) return false;  // half a character before the record's end
        for (std::size_t i = 0; i < fit; ++i, at_ += unit) {
            const auto lo = static_cast<unsigned char>(part[at_]);
            const auto hi = wide ? static_cast<unsigned char>(part[at_ + 1]) : 0u;
            units += static_cast<char16_t>(lo | hi << 8);
        }
    }
    if (!skip(4u * runs) || !skip(phonetic_bytes)) return false;
    out = utf8_of_utf16(units);
    return true;
}

bool XlsRecordReader::byte_string(bool short_count, std::uint16_t code_page, std::string& out) {
    std::uint16_t count = 0;
    std::uint8_t count8 = 0;
    if (short_count ? !u8(count8) : !u16(count)) return false;
    if (short_count) count = count8;
    std::string bytes;
    bytes.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint8_t b = 0;
        if (!u8(b)) return false;
        bytes += static_cast<char>(b);
    }
    out = code_page_text(bytes, code_page);
    return true;
}

std::optional<std::vector<std::string>> read_xls_shared_strings(std::vector<std::string_view> parts) {
    XlsRecordReader reader(std::move(parts));
    std::uint32_t total = 0, unique = 0;
    if (!reader.u32(total) || !reader.u32(unique)) return std::nullopt;
    // The declared count only bounds the loop: the strings must be there.
    std::vector<std::string> strings;
    while (strings.size() < unique && !reader.at_end()) {
        std::string text;
        if (!reader.unicode_string(false, text)) return std::nullopt;
        strings.push_back(std::move(text));
    }
    return strings;
}

std::string code_page_text(std::string_view bytes, std::uint16_t code_page) {
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(bytes);
    const std::string name = code_page_name(code_page);
    icu::UnicodeString text(bytes.data(), static_cast<std::int32_t>(bytes.size()), name.c_str());
    if (text.isBogus()) text = icu::UnicodeString(bytes.data(), static_cast<std::int32_t>(bytes.size()), "windows-1252");
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace sorvek::import
