// XLS and XLA (Excel 97-2003, and Excel 5/95 before it): the first worksheet, read from the
// records of the workbook stream. Every cell gives the value the program shows: a formula cell
// its computed result, which the file keeps beside the formula (a text result in the STRING
// record after it), and a shared string its whole text, formatting runs left out.
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "import/spreadsheet.h"
#include "import/xls_guard.h"
#include "import/xls_strings.h"

namespace sorvek::import {

namespace {

// Only the record types acted on here; the walk steps over other types by their length.
enum RecordType : std::uint16_t {
    kFormula = 0x0006,
    kEndOfFile = 0x000A,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRichString = 0x00D6,
    kSharedStrings = 0x00FC,
    kLabelSharedString = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kFormulaString = 0x0207,
    kRk = 0x027E,
    kBeginOfFile = 0x0809,
};

// The first two are kinds of substream and the third a file version, as the BOF record that opens
// a substream states them.
constexpr std::uint16_t kWorkbookGlobals = 0x0005;
constexpr std::uint16_t kWorksheet = 0x0010;
constexpr std::uint16_t kBiff5 = 0x0500;

// No bounds check here or in the two readers below: the caller must first make sure that the bytes
// are there.
std::uint16_t u16_at(std::string_view data, std::size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t u32_at(std::string_view data, std::size_t offset) {
    return static_cast<std::uint32_t>(u16_at(data, offset)) | static_cast<std::uint32_t>(u16_at(data, offset + 2)) << 16;
}

// Goes from the highest byte down, which reads the little-endian double the same way on any
// machine.
double double_at(std::string_view data, std::size_t offset) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(data[offset + static_cast<std::size_t>(i)]);
    return std::bit_cast<double>(bits);
}

// An RK value packs a number into 32 bits: bit 1 chooses between a 30-bit integer and the top 30
// bits of a double, and bit 0 asks for a division by 100. 49383 has both bits set: 49383 >> 2 is
// 12345, which gives 123.45.
double rk_value(std::uint32_t rk) {
    double value = 0;
    if (rk & 0x2u) {
        // Made signed before the shift, so that negative integers keep their sign: 0xFFFFFFFE
        // gives -1.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The flag bits are cleared and the missing low bits of the double are zero: 0x3FF00000
        // gives 1.0.
        value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
    }
    return (rk & 0x1u) ? value / 100 : value;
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
        // An unknown code gives an empty text, which the builder drops, so the cell counts as
        // empty.
        default: return "";
    }
}

std::string bool_or_error_text(std::uint8_t value, bool is_error) {
    if (is_error) return error_text(value);
    return value != 0 ? "true" : "false";
}

// The bodies are views into the workbook stream, which must outlive the record.
struct Record {
    std::uint16_t type = 0;
    std::string_view body;
    std::vector<std::string_view> continued;  // bodies of the CONTINUE records after it

    // The pieces stay separate because a BIFF8 string that runs on into a CONTINUE record repeats
    // its character-width flag there, so the string reader has to know where each piece begins.
    std::vector<std::string_view> parts() const {
        std::vector<std::string_view> all{body};
        all.insert(all.end(), continued.begin(), continued.end());
        return all;
    }
};

// Walks the records of the stream from an offset; a record cut short by the stream's end ends
// the walk as damaged.
class Records {
public:
    Records(std::string_view stream, std::size_t offset) : stream_(stream), at_(offset) {}

    // Takes the next record together with the CONTINUE records after it. If one of those is cut
    // short, the record is still returned; the position stays put, so the following call fails.
    bool next(Record& record) {
        if (!read_header(record.type, record.body)) return false;
        // Callers reuse one `Record` for the whole walk, so the pieces of the previous one must
        // go.
        record.continued.clear();
        std::uint16_t type = 0;
        std::string_view body;
        while (peek_type() == kContinue && read_header(type, body)) record.continued.push_back(body);
        return true;
    }

    bool damaged() const { return damaged_; }

private:
    std::uint16_t peek_type() const { return at_ + 4 <= stream_.size() ? u16_at(stream_, at_) : 0; }

    bool read_header(std::uint16_t& type, std::string_view& body) {
        // Running out of stream counts as damage even between two records, since a sound walk
        // stops at the end-of-file record before that.
        if (at_ + 4 > stream_.size()) {
            damaged_ = true;
            return false;
        }
        type = u16_at(stream_, at_);
        const std::size_t length = u16_at(stream_, at_ + 2);
        if (at_ + 4 + length > stream_.size()) {
            damaged_ = true;
            return false;
        }
        body = stream_.substr(at_ + 4, length);
        at_ += 4 + length;
        return true;
    }

    std::string_view stream_;
    std::size_t at_;
    bool damaged_ = false;
};

// What the workbook's opening part supplies for reading a sheet. The code page keeps its default
// of 1252 when the file has no record for it.
struct Globals {
    bool biff5 = false;
    std::uint16_t code_page = 1252;
    std::vector<std::string> shared_strings;
    std::optional<std::uint32_t> first_worksheet;  // stream offset of its BOF record
};

enum class GlobalsError { none, not_xls, damaged };

// Reads the opening substream up to its end-of-file record. `not_xls` lets the caller try other
// formats, while `damaged` means the file was recognised as XLS but cannot be read.
GlobalsError read_globals(std::string_view stream, Globals& globals) {
    Records records(stream, 0);
    Record record;
    if (!records.next(record) || record.type != kBeginOfFile || record.body.size() < 4 ||
        u16_at(record.body, 2) != kWorkbookGlobals)
        return GlobalsError::not_xls;
    globals.biff5 = u16_at(record.body, 0) == kBiff5;
    while (records.next(record)) {
        switch (record.type) {
            case kEndOfFile: return GlobalsError::none;
            case kFilePass: return GlobalsError::not_xls;  // encrypted: the records are unreadable
            case kCodePage:
                if (record.body.size() >= 2) globals.code_page = u16_at(record.body, 0);
                break;
            // The body starts with the sheet's stream offset; byte 4 holds its visibility and byte
            // 5 its type. Visibility is not tested, so a hidden worksheet can be the first.
            case kBoundSheet:
                // The first sheet of type worksheet (charts, macro sheets and modules come apart).
                if (!globals.first_worksheet && record.body.size() >= 6 && static_cast<unsigned char>(record.body[5]) == 0)
                    globals.first_worksheet = u32_at(record.body, 0);
                break;
            case kSharedStrings: {
                auto strings = read_xls_shared_strings(record.parts());
                if (!strings) return GlobalsError::damaged;
                globals.shared_strings = std::move(*strings);
                break;
            }
            default: break;
        }
    }
    // The records ran out before the end-of-file record.
    return GlobalsError::damaged;
}

struct Position {
    std::uint16_t row = 0;
    std::uint16_t column = 0;
};

// Reads the cells of the worksheet whose BOF record lies at `offset`. False when the sheet is
// damaged or over a cap.
bool read_worksheet(std::string_view stream, std::size_t offset, const Globals& globals, SheetBuilder& builder) {
    Records records(stream, offset);
    Record record;
    if (!records.next(record) || record.type != kBeginOfFile || record.body.size() < 4 ||
        u16_at(record.body, 2) != kWorksheet)
        return false;
    // Reads a string after `skip` bytes of fixed fields: 6 for row, column and style in a label
    // record, 0 in a STRING record. Excel 5/95 files store bytes in the workbook's code page,
    // later ones Unicode.
    auto text_of = [&](const Record& r, std::size_t skip, std::string& out) {
        XlsRecordReader reader(r.parts());
        if (!reader.skip(skip)) return false;
        return globals.biff5 ? reader.byte_string(false, globals.code_page, out) : reader.unicode_string(false, out);
    };
    // A formula whose result is text waits for the STRING record that follows it.
    std::optional<Position> awaiting_text;
    // Starts at 1 because the sheet's own BOF record has been read above. An embedded chart raises
    // it to 2, and its end-of-file record brings it back to 1 without ending the sheet.
    int depth = 1;  // charts embedded in the sheet come as substreams of their own
    while (records.next(record)) {
        const std::string_view body = record.body;
        if (record.type == kBeginOfFile) {
            ++depth;
            continue;
        }
        if (record.type == kEndOfFile) {
            if (--depth == 0) return true;
            continue;
        }
        // Charts keep number and label records of their own, which must not land among the sheet's
        // cells.
        if (depth != 1) continue;
        const bool cell = record.type == kNumber || record.type == kRk || record.type == kMulRk ||
                          record.type == kLabelSharedString || record.type == kLabel || record.type == kRichString ||
                          record.type == kBoolErr || record.type == kFormula;
        if (cell) {
            // A new cell ends the wait, so a later STRING record cannot be given to the wrong
            // formula. Other records between the two leave the wait in place.
            awaiting_text.reset();
            if (body.size() < 6) return false;
        }
        const std::uint16_t row = cell ? u16_at(body, 0) : 0;
        const std::uint16_t column = cell ? u16_at(body, 2) : 0;
        std::string text;
        switch (record.type) {
            case kNumber:
                if (body.size() < 14) return false;
                text = format_number(double_at(body, 6));
                break;
            case kRk:
                if (body.size() < 10) return false;
                text = format_number(rk_value(u32_at(body, 6)));
                break;
            // One record holds a run of neighbouring cells. With 18 bytes, `at` takes 4 and 10 and
            // fills `column` and the one after it; the last two bytes are the last-column field.
            // The cells are added here, so the shared `add` at the end is passed by.
            case kMulRk: {
                // First column, then six bytes (style, RK value) per cell, then the last column.
                for (std::size_t at = 4, c = column; at + 6 + 2 <= body.size(); at += 6, ++c)
                    if (!builder.add(row, c, format_number(rk_value(u32_at(body, at + 2))))) return false;
                continue;
            }
            case kLabelSharedString: {
                if (body.size() < 10) return false;
                const std::uint32_t index = u32_at(body, 6);
                // An index outside the table makes the whole sheet unreadable rather than leaving
                // one cell empty.
                if (index >= globals.shared_strings.size()) return false;
                text = globals.shared_strings[index];
                break;
            }
            case kLabel:
            case kRichString:  // the text, then its formatting runs
                if (!text_of(record, 6, text)) return false;
                break;
            case kBoolErr:
                // Byte 6 is the value or error code, and byte 7 tells which of the two it is.
                if (body.size() < 8) return false;
                text = bool_or_error_text(static_cast<std::uint8_t>(body[6]), body[7] != 0);
                break;
            case kFormula:
                if (body.size() < 14) return false;
                // The result fills bytes 6 to 13. 0xFFFF in the last two cannot belong to an
                // ordinary number, so it marks another kind of result: byte 6 then names the kind,
                // and byte 8 holds a boolean or an error code.
                if (u16_at(body, 12) != 0xFFFF) {
                    text = format_number(double_at(body, 6));
                } else if (body[6] == 0) {
                    // `text` stays empty here, so the `add` below stores nothing; the cell arrives
                    // with the STRING record.
                    awaiting_text = Position{row, column};
                } else if (body[6] == 1 || body[6] == 2) {
                    text = bool_or_error_text(static_cast<std::uint8_t>(body[8]), body[6] == 2);
                }  // 3: an empty text
                break;
            case kFormulaString:
                // A STRING record without a waiting formula has no position and is passed over.
                if (!awaiting_text) continue;
                if (!text_of(record, 0, text)) return false;
                if (!builder.add(awaiting_text->row, awaiting_text->column, std::move(text))) return false;
                awaiting_text.reset();
                continue;
            default: continue;
        }
        // Empty texts pass through without being stored, so false here means that a cap was
        // passed.
        if (!builder.add(row, column, std::move(text))) return false;
    }
    return false;  // the stream ended inside the sheet
}

}  // namespace

// Fetches the workbook stream, checks its declared size, reads the globals and then the sheet. The
// globals come first because the sheet's cells refer to the shared strings and depend on the file
// version and code page found there.
SheetResult read_xls_first_sheet_of_bytes(std::string_view bytes) {
    const auto stream = read_xls_workbook_stream(bytes);
    if (!stream) return std::unexpected(SheetError::open_failed);
    // The sum covers the whole workbook, so a huge later sheet refuses the file even though only
    // the first is read.
    if (declared_xls_cells(*stream) > kMaxXlsDeclaredCells) return std::unexpected(SheetError::sheet_unreadable);
    Globals globals;
    switch (read_globals(*stream, globals)) {
        // Also the answer for an encrypted workbook; when formats are being tried, the next one
        // gets its turn.
        case GlobalsError::not_xls: return std::unexpected(SheetError::open_failed);
        case GlobalsError::damaged: return std::unexpected(SheetError::sheet_unreadable);
        case GlobalsError::none: break;
    }
    // Reached by a workbook whose listed sheets are all charts, macro sheets or modules.
    if (!globals.first_worksheet) return std::unexpected(SheetError::no_worksheet);
    SheetBuilder builder;
    if (!read_worksheet(*stream, *globals.first_worksheet, globals, builder)) return std::unexpected(SheetError::sheet_unreadable);
    return builder.finish();
}

}  // namespace sorvek::import
