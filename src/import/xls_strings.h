// Strings of an XLS workbook stream. A record longer than its size field allows goes on in the
// CONTINUE records after it; a string whose characters cross into a CONTINUE record restarts
// there with a new flags byte (its characters may switch between one and two bytes), while its
// formatting runs and phonetic data simply go on. Excel 97-2003 (BIFF8) stores UTF-16 text,
// one byte per character when every high byte is zero; Excel 5/95 (BIFF5) stores bytes in the
// workbook's code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvek::import {

// The body of one record followed by the bodies of its CONTINUE records, read as one sequence.
class XlsRecordReader {
public:
    explicit XlsRecordReader(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

    bool skip(std::size_t count);
    bool u8(std::uint8_t& out);
    bool u16(std::uint16_t& out);
    bool u32(std::uint32_t& out);
    bool at_end();

    // A BIFF8 string from its character count on (a 16-bit count, or an 8-bit one as in sheet
    // names): the flags, the characters across CONTINUE records, then the formatting runs and
    // the phonetic block that rich and extended strings carry, which are skipped.
    bool unicode_string(bool short_count, std::string& out);

    // A BIFF5 string: a 16-bit (or 8-bit) byte count and the bytes, in `code_page`.
    bool byte_string(bool short_count, std::uint16_t code_page, std::string& out);

private:
    // Moves on to the next part when the current one is used up; false at the end of the last.
    bool next_part_if_used_up();

    std::vector<std::string_view> parts_;
    std::size_t part_ = 0;
    std::size_t at_ = 0;
};

// The shared string table of a BIFF8 workbook: the SST record and its CONTINUE records. Nothing
// when a string is cut short.
std::optional<std::vector<std::string>> read_xls_shared_strings(std::vector<std::string_view> parts);

// UTF-8 of bytes in a Windows code page as the CODEPAGE record names it (1252 when unknown).
std::string code_page_text(std::string_view bytes, std::uint16_t code_page);

}  // namespace sorvek::import
