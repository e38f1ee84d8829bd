// A small writer of XLS workbooks (Excel 97-2003 records in a compound file) for the tests and
// the benchmark: one worksheet of cells, including what no XLS library here writes, formulas
// with their computed results. Shared strings longer than a record go on in CONTINUE records,
// split inside a string's characters as Excel splits them. With `biff5` it writes an Excel 5/95
// workbook instead: byte strings in the given code page, no shared strings.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvek::test {

class XlsWriter {
public:
    static std::string u16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
    static std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
    static std::string f64(double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
    }
    static std::string record(std::uint16_t type, std::string_view body) {
        return u16(type) + u16(static_cast<std::uint32_t>(body.size())) + std::string(body);
    }
    // UTF-16 code units of UTF-8 text (well-formed input assumed).
    static std::u16string utf16(std::string_view text) {
        std::u16string out;
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<unsigned char>(text[i]);
            const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            char32_t c = extra == 0 ? b : b & (0x3F >> extra);
            for (int k = 1; k <= extra; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += static_cast<std::size_t>(extra) + 1;
            if (c >= 0x10000) {
                out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                out += static_cast<char16_t>(c);
            }
        }
        return out;
    }
    static bool fits_in_bytes(std::u16string_view units) {
        for (char16_t u : units)
            if (u > 0xFF) return false;
        return true;
    }
    static std::string characters(std::u16string_view units, bool wide) {
        std::string out;
        for (char16_t u : units) out += wide ? u16(u) : std::string(1, static_cast<char>(u));
        return out;
    }
    // An unformatted BIFF8 string with a 16-bit count: count, flags, characters.
    static std::string unicode_string(std::string_view utf8) {
        const auto units = utf16(utf8);
        const bool wide = !fits_in_bytes(units);
        return u16(static_cast<std::uint32_t>(units.size())) + std::string(1, wide ? '\x01' : '\x00') +
               characters(units, wide);
    }

    explicit XlsWriter(bool biff5 = false, std::uint16_t code_page = 1252) : biff5_(biff5), code_page_(code_page) {}

    // Text as a shared string (BIFF8) or a LABEL record of bytes already in the code page (BIFF5).
    void text(std::uint16_t row, std::uint16_t column, const std::string& text) {
        if (biff5_) {
            cells_ += record(0x0204, position(row, column) + u16(static_cast<std::uint32_t>(text.size())) + text);
            return;
        }
        auto [it, added] = shared_index_.try_emplace(text, static_cast<std::uint32_t>(shared_.size()));
        if (added) shared_.push_back(text);
        cells_ += record(0x00FD, position(row, column) + u32(it->second));
    }
    void number(std::uint16_t row, std::uint16_t column, double value) {
        cells_ += record(0x0203, position(row, column) + f64(value));
    }
    void rk_integer(std::uint16_t row, std::uint16_t column, std::int32_t value) {
        cells_ += record(0x027E, position(row, column) + u32(static_cast<std::uint32_t>(value) << 2 | 0x2u));
    }
    // A formula (=1 here; the reader needs only the result) with its computed result.
    void formula_number(std::uint16_t row, std::uint16_t column, double value) { formula(row, column, f64(value)); }
    void formula_text(std::uint16_t row, std::uint16_t column, const std::string& text) {
        formula(row, column, std::string("\0\0\0\0\0\0\xFF\xFF", 8));
        cells_ += record(0x0207, biff5_ ? u16(static_cast<std::uint32_t>(text.size())) + text : unicode_string(text));
    }
    void formula_bool(std::uint16_t row, std::uint16_t column, bool value) {
        formula(row, column, std::string("\x01\0", 2) + std::string(1, value ? '\x01' : '\x00') + std::string("\0\0\0\xFF\xFF", 5));
    }
    void formula_error(std::uint16_t row, std::uint16_t column, std::uint8_t code) {
        formula(row, column, std::string("\x02\0", 2) + std::string(1, static_cast<char>(code)) + std::string("\0\0\0\xFF\xFF", 5));
    }
    // Any record of the worksheet, written as given.
    void raw(const std::string& records) { cells_ += records; }
    static std::string position(std::uint16_t row, std::uint16_t column) { return u16(row) + u16(column) + u16(15); }

    // The workbook stream: globals (code page, one worksheet, shared strings), then the sheet.
    std::string workbook_stream() const {
        const std::uint16_t version = biff5_ ? 0x0500 : 0x0600;
        auto bof = [&](std::uint16_t kind) { return record(0x0809, u16(version) + u16(kind) + std::string(12, '\0')); };
        const std::string name = "Kitaplar";
        const std::string sheet_name =
            biff5_ ? std::string(1, static_cast<char>(name.size())) + name : std::string(1, static_cast<char>(name.size())) + '\0' + name;
        std::string globals = bof(0x0005) + record(0x0042, u16(biff5_ ? code_page_ : 1200));
        const std::size_t sheet_offset_at = globals.size() + 4;
        globals += record(0x0085, u32(0) + u16(0) + sheet_name);
        if (!biff5_) globals += shared_strings_records();
        globals += record(0x000A, "");
        globals.replace(sheet_offset_at, 4, u32(static_cast<std::uint32_t>(globals.size())));
        return globals + bof(0x0010) + cells_ + record(0x000A, "");
    }

    // A version 3 compound file (512-byte sectors) holding the stream as "Workbook" ("Book" for
    // BIFF5). The stream is padded to 4096 bytes so that it never lives in the mini stream.
    std::string file() const {
        std::string stream = workbook_stream();
        if (stream.size() < 4096) stream.resize(4096, '\0');
        const std::size_t stream_sectors = (stream.size() + 511) / 512;
        std::size_t fat_sectors = 1;
        while (fat_sectors * 128 < stream_sectors + 1 + fat_sectors) ++fat_sectors;
        if (fat_sectors > 109) return {};  // more than the header lists; not needed here
        // Sectors: the FAT, the directory, then the stream.
        std::string header(512, '\0');
        auto put16 = [](std::string& s, std::size_t at, std::uint32_t v) { s.replace(at, 2, u16(v)); };
        auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) { s.replace(at, 4, u32(v)); };
        header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        put16(header, 0x18, 0x3E);
        put16(header, 0x1A, 3);
        put16(header, 0x1C, 0xFFFE);
        put16(header, 0x1E, 9);
        put16(header, 0x20, 6);
        put32(header, 0x2C, static_cast<std::uint32_t>(fat_sectors));
        put32(header, 0x30, static_cast<std::uint32_t>(fat_sectors));  // the directory
        put32(header, 0x38, 4096);
        put32(header, 0x3C, 0xFFFFFFFE);  // no mini FAT
        put32(header, 0x44, 0xFFFFFFFE);  // no DIFAT sectors
        for (std::size_t i = 0; i < 109; ++i)
            put32(header, 0x4C + 4 * i, i < fat_sectors ? static_cast<std::uint32_t>(i) : 0xFFFFFFFF);
        std::string fat;
        for (std::size_t i = 0; i < fat_sectors; ++i) fat += u32(0xFFFFFFFD);
        fat += u32(0xFFFFFFFE);  // the directory: one sector
        const std::size_t first = fat_sectors + 1;
        for (std::size_t i = 0; i < stream_sectors; ++i)
            fat += u32(i + 1 < stream_sectors ? static_cast<std::uint32_t>(first + i + 1) : 0xFFFFFFFE);
        fat.resize(fat_sectors * 512, '\xFF');
        std::string directory(512, '\0');
        auto entry = [&](std::size_t at, std::u16string_view entry_name, char type, std::uint32_t start,
                         std::uint32_t size, std::uint32_t child) {
            for (std::size_t i = 0; i < entry_name.size(); ++i) put16(directory, at + 2 * i, entry_name[i]);
            put16(directory, at + 0x40, static_cast<std::uint32_t>(2 * (entry_name.size() + 1)));
            directory[at + 0x42] = type;
            directory[at + 0x43] = 1;  // black
            put32(directory, at + 0x44, 0xFFFFFFFF);
            put32(directory, at + 0x48, 0xFFFFFFFF);
            put32(directory, at + 0x4C, child);
            put32(directory, at + 0x74, start);
            put32(directory, at + 0x78, size);
        };
        for (std::size_t at = 128; at < 512; at += 128) {
            put32(directory, at + 0x44, 0xFFFFFFFF);
            put32(directory, at + 0x48, 0xFFFFFFFF);
            put32(directory, at + 0x4C, 0xFFFFFFFF);
        }
        entry(0, u"Root Entry", 5, 0xFFFFFFFE, 0, 1);
        entry(128, biff5_ ? u"Book" : u"Workbook", 2, static_cast<std::uint32_t>(first),
              static_cast<std::uint32_t>(stream.size()), 0xFFFFFFFF);
        stream.resize(stream_sectors * 512, '\0');
        return header + fat + directory + stream;
    }

private:
    void formula(std::uint16_t row, std::uint16_t column, const std::string& value) {
        const std::string tokens = std::string("\x1E", 1) + u16(1);  // the integer 1
        cells_ += record(0x0006, position(row, column) + value + u16(0) + u32(0) +
                                     u16(static_cast<std::uint32_t>(tokens.size())) + tokens);
    }

    // SST and CONTINUE records of at most 8224 bytes each. A string's count and flags stay in
    // one record; characters that do not fit go on behind a flags byte of their own.
    std::string shared_strings_records() const {
        constexpr std::size_t kLimit = 8224;
        std::vector<std::string> bodies{u32(static_cast<std::uint32_t>(shared_.size())) +
                                        u32(static_cast<std::uint32_t>(shared_.size()))};
        for (const std::string& text : shared_) {
            const auto units = utf16(text);
            const bool wide = !fits_in_bytes(units);
            const std::size_t unit = wide ? 2 : 1;
            if (bodies.back().size() + 3 + unit > kLimit) bodies.emplace_back();
            bodies.back() += u16(static_cast<std::uint32_t>(units.size())) + std::string(1, wide ? '\x01' : '\x00');
            for (std::size_t done = 0; done < units.size();) {
                std::size_t fit = (kLimit - bodies.back().size()) / unit;
                if (fit == 0) {
                    bodies.emplace_back(1, wide ? '\x01' : '\x00');
                    continue;
                }
                fit = std::min(fit, units.size() - done);
                bodies.back() += characters(std::u16string_view(units).substr(done, fit), wide);
                done += fit;
            }
        }
        std::string out = record(0x00FC, bodies.front());
        for (std::size_t i = 1; i < bodies.size(); ++i) out += record(0x003C, bodies[i]);
        return out;
    }

    bool biff5_;
    std::uint16_t code_page_;
    std::string cells_;
    std::vector<std::string> shared_;
    std::unordered_map<std::string, std::uint32_t> shared_index_;
};

}  // namespace sorvek::test
