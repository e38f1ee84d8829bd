// XLSB: the first worksheet of an Excel binary workbook, read from its binary records
// (workbook.bin for the sheet list, sharedStrings.bin, and the sheet's own records).
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "import/ooxml_package.h"
#include "import/spreadsheet.h"
#include "import/zip_archive.h"

namespace sorvek::import {

namespace {

// Record types used here.
enum : std::uint32_t {
    kRowHeader = 0,
    kCellBlank = 1,
    kCellRk = 2,
    kCellError = 3,
    kCellBool = 4,
    kCellReal = 5,
    kCellString = 6,
    kCellSharedString = 7,
    kFormulaString = 8,
    kFormulaNumber = 9,
    kFormulaBool = 10,
    kFormulaError = 11,
    kSharedStringItem = 19,
    kCellRichString = 62,
    kBundleSheet = 156,
};

struct Record {
    std::uint32_t type = 0;
    std::string_view body;
};

// Walks the records of a binary part: a type of one or two 7-bit groups, then a size of up
// to four 7-bit groups, then the body.
class RecordReader {
public:
    explicit RecordReader(std::string_view data) : data_(data) {}

    // Nothing at the clean end; `damaged` tells a truncated record apart.
    std::optional<Record> next() {
        if (position_ >= data_.size()) return std::nullopt;
        Record record;
        if (!varint(2, record.type) || !varint_size(record)) {
            damaged = true;
            return std::nullopt;
        }
        return record;
    }

    bool damaged = false;

private:
    bool varint(int max_bytes, std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < max_bytes; ++i) {
            if (position_ >= data_.size()) return false;
            const auto byte = static_cast<std::uint8_t>(data_[position_++]);
            out |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
            if ((byte & 0x80) == 0) return true;
        }
        return true;
    }
    bool varint_size(Record& record) {
        std::uint32_t size = 0;
        if (!varint(4, size) || size > data_.size() - position_) return false;
        record.body = data_.substr(position_, size);
        position_ += size;
        return true;
    }

    std::string_view data_;
    std::size_t position_ = 0;
};

bool read_u32(std::string_view body, std::size_t offset, std::uint32_t& out) {
    if (offset > body.size() || body.size() - offset < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(body.data() + offset);
    out = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return true;
}

bool read_double(std::string_view body, std::size_t offset, double& out) {
    if (offset > body.size() || body.size() - offset < 8) return false;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | static_cast<unsigned char>(body[offset + static_cast<std::size_t>(i)]);
    out = std::bit_cast<double>(bits);
    return true;
}

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// An XLWideString at `offset`: a 32-bit count of UTF-16 units, then the units. The all-ones
// count of a nullable string reads as empty.
bool read_wide_string(std::string_view body, std::size_t offset, std::string& out) {
    std::uint32_t units = 0;
    if (!read_u32(body, offset, units)) return false;
    out.clear();
    if (units == 0xFFFFFFFFu) return true;
    offset += 4;
    if (units > (body.size() - offset) / 2 || units * 2ull > kMaxCellTextBytes) return false;
    auto unit = [&](std::uint32_t i) {
        const std::size_t at = offset + 2ull * i;
        return static_cast<std::uint32_t>(static_cast<unsigned char>(body[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(body[at + 1])) << 8;
    };
    for (std::uint32_t i = 0; i < units; ++i) {
        std::uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // an unpaired surrogate
        }
        append_utf8(out, c);
    }
    return true;
}

std::string error_text(std::uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        case 0x2B: return "#DATA!";
        default: return "";
    }
}

double rk_value(std::uint32_t rk) {
    double value = 0;
    if (rk & 0x2u) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
    }
    return (rk & 0x1u) ? value / 100 : value;
}

std::optional<std::vector<std::string>> read_sheet_relation_ids(const std::string& workbook) {
    std::vector<std::string> ids;
    RecordReader reader(workbook);
    while (auto record = reader.next()) {
        if (record->type != kBundleSheet) continue;
        std::string id;
        if (!read_wide_string(record->body, 8, id)) return std::nullopt;
        ids.push_back(std::move(id));
    }
    if (reader.damaged) return std::nullopt;
    return ids;
}

std::optional<std::vector<std::string>> read_shared_strings(const std::string& part) {
    std::vector<std::string> strings;
    RecordReader reader(part);
    while (auto record = reader.next()) {
        if (record->type != kSharedStringItem) continue;
        std::string text;
        if (!read_wide_string(record->body, 1, text)) return std::nullopt;  // after the flags byte
        strings.push_back(std::move(text));
    }
    if (reader.damaged) return std::nullopt;
    return strings;
}

// The text of one cell record; nothing when the record is damaged.
std::optional<std::string> cell_text(const Record& record, const std::vector<std::string>& shared) {
    std::string text;
    std::uint32_t u = 0;
    double number = 0;
    constexpr std::size_t kPayload = 8;  // column (4 bytes), style and flags (4 bytes)
    switch (record.type) {
        case kCellBlank: return text;
        case kCellRk:
            if (!read_u32(record.body, kPayload, u)) return std::nullopt;
            return format_number(rk_value(u));
        case kCellReal:
        case kFormulaNumber:
            if (!read_double(record.body, kPayload, number)) return std::nullopt;
            return format_number(number);
        case kCellError:
        case kFormulaError:
            if (record.body.size() <= kPayload) return std::nullopt;
            return error_text(static_cast<std::uint8_t>(record.body[kPayload]));
        case kCellBool:
        case kFormulaBool:
            if (record.body.size() <= kPayload) return std::nullopt;
            return std::string(record.body[kPayload] != 0 ? "true" : "false");
        case kCellString:
        case kFormulaString:
            if (!read_wide_string(record.body, kPayload, text)) return std::nullopt;
            return text;
        case kCellRichString:
            if (!read_wide_string(record.body, kPayload + 1, text)) return std::nullopt;
            return text;
        case kCellSharedString:
            if (!read_u32(record.body, kPayload, u) || u >= shared.size()) return std::nullopt;
            return shared[u];
        default: return std::nullopt;
    }
}

bool is_cell_record(std::uint32_t type) {
    return (type >= kCellBlank && type <= kFormulaError) || type == kCellRichString;
}

bool read_sheet(const std::string& part, const std::vector<std::string>& shared, SheetBuilder& builder) {
    RecordReader reader(part);
    std::uint64_t row = 0;
    while (auto record = reader.next()) {
        if (record->type == kRowHeader) {
            std::uint32_t index = 0;
            if (!read_u32(record->body, 0, index)) return false;
            row = index;
        } else if (is_cell_record(record->type)) {
            std::uint32_t column = 0;
            if (!read_u32(record->body, 0, column)) return false;
            auto text = cell_text(*record, shared);
            if (!text || !builder.add(row, column, std::move(*text))) return false;
        }
    }
    return !reader.damaged;
}

bool ends_with_bin(std::string_view name) {
    return name.size() > 4 && (name.ends_with(".bin") || name.ends_with(".BIN"));
}

}  // namespace

SheetResult read_xlsb_first_sheet_of_bytes(std::string_view bytes) {
    const auto archive = ZipArchive::open_bytes(bytes);
    if (!archive) return std::unexpected(SheetError::open_failed);
    const auto workbook_part = find_workbook_part(*archive);
    if (!workbook_part || !ends_with_bin(*workbook_part)) return std::unexpected(SheetError::open_failed);
    const auto workbook = archive->read(*workbook_part);
    if (!workbook) return std::unexpected(SheetError::open_failed);
    const auto ids = read_sheet_relation_ids(*workbook);
    const auto relationships = read_relationships(*archive, *workbook_part);
    if (!ids || !relationships) return std::unexpected(SheetError::open_failed);

    std::vector<std::string> shared;
    if (const Relationship* r = find_relationship_by_kind(*relationships, "sharedStrings")) {
        const auto content = archive->read(r->target);
        auto strings = content ? read_shared_strings(*content) : std::nullopt;
        if (!strings) return std::unexpected(SheetError::open_failed);
        shared = std::move(*strings);
    }

    std::string sheet_part;
    for (const auto& id : *ids) {
        const Relationship* r = find_relationship_by_id(*relationships, id);
        if (r != nullptr && relationship_is(*r, "worksheet")) {
            sheet_part = r->target;
            break;
        }
    }
    if (sheet_part.empty()) return std::unexpected(SheetError::no_worksheet);

    const auto sheet = archive->read(sheet_part);
    SheetBuilder builder;
    if (!sheet || !read_sheet(*sheet, shared, builder)) return std::unexpected(SheetError::sheet_unreadable);
    return builder.finish();
}

}  // namespace sorvek::import
