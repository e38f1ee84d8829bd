// ODS: the first table of an OpenDocument spreadsheet (content.xml), with repeated rows and
// columns expanded only where they hold text.
#include <algorithm>
#include <charconv>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "import/spreadsheet.h"
#include "import/xml_reader.h"
#include "import/zip_archive.h"

namespace sorvek::import {

namespace {

// Compared with the whole mimetype member, so a longer type that merely begins with this one is
// refused.
constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// The three namespace tests look for a piece of the URI, so they hold whatever prefix the document
// binds to it and whatever version number ends it.
bool is_table_ns(XmlName name) { return name.ns.find(":table:") != std::string_view::npos; }
bool is_text_ns(XmlName name) { return name.ns.find(":text:") != std::string_view::npos; }
bool is_office_ns(XmlName name) { return name.ns.find(":office:") != std::string_view::npos; }

// The result is at least 1. A missing, zero, signed, overflowing or partly numeric value counts as
// one: "3" gives 3, while "0", "-2" and "3x" give 1.
std::uint64_t repeat_count(const char* value) {
    if (value == nullptr) return 1;
    std::uint64_t count = 0;
    const std::string_view text(value);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (ec != std::errc() || end != text.data() + text.size() || count == 0) return 1;
    return count;
}

// Text that is not a number from end to end, or that a double cannot hold, comes back unchanged:
// "12abc" stays "12abc". A missing attribute gives an empty string.
std::string number_text(const char* raw) {
    if (raw == nullptr) return {};
    const std::string_view text(raw);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::string(text);
    return format_number(value);
}

// Turns XML events into cells in three stages. A cell gathers its typed value or its paragraphs,
// its end copies the text into row_cells_ once for each repeated column, and the row's end hands
// those cells to the builder once for each repeated row. A broken limit sets failed_, which
// nothing clears again.
class ContentHandler : public XmlHandler {
public:
    explicit ContentHandler(SheetBuilder& builder) : builder_(builder) {}

    // The caller reads these three flags after streaming to tell a wrong document, a missing table
    // and a finished table apart.
    bool saw_document = false;
    bool saw_table = false;
    bool table_done = false;

    void start(XmlName name, const XmlAttributes& attributes) override {
        if (name.local == "document-content" && is_office_ns(name)) saw_document = true;
        if (table_done) return;
        if (is_table_ns(name) && name.local == "table") {
            // A table nested inside a cell of the first table is no part of it.
            if (table_depth_++ == 0) saw_table = true;
            return;
        }
        // Depth 1 is the first table itself. Content before it, and content of a table nested in
        // one of its cells, is skipped here.
        if (table_depth_ != 1) return;
        // Once inside a comment every start tag counts up and every end tag counts down, so the
        // count is 0 again at the comment's own end. A comment holding one paragraph goes 1, 2, 1,
        // 0, and its words stay out of the cell.
        if (annotation_depth_ > 0 || (is_office_ns(name) && name.local == "annotation")) {
            ++annotation_depth_;
            return;
        }
        if (is_table_ns(name) && name.local == "table-row") {
            // The repeat is known at the start tag but used in finish_row, once the row's cells
            // have been gathered.
            row_repeat_ = repeat_count(attributes.find("number-rows-repeated", ":table:"));
            row_cells_.clear();
            column_ = 0;
        } else if (is_table_ns(name) &&
                   (name.local == "table-cell" || name.local == "covered-table-cell")) {
            start_cell(attributes);
        } else if (in_cell_ && is_text_ns(name)) {
            start_text_element(name, attributes);
        }
    }

    void end(XmlName name) override {
        if (table_done) return;
        if (is_table_ns(name) && name.local == "table") {
            // Only the end of the outermost table finishes the work; from then on start and end
            // return early.
            if (--table_depth_ == 0) table_done = true;
            return;
        }
        if (table_depth_ != 1) return;
        if (annotation_depth_ > 0) {
            --annotation_depth_;
            return;
        }
        if (is_table_ns(name) && name.local == "table-row") {
            finish_row();
        } else if (is_table_ns(name) &&
                   (name.local == "table-cell" || name.local == "covered-table-cell")) {
            finish_cell();
        } else if (in_cell_ && is_text_ns(name) && name.local == "p") {
            in_paragraph_ = false;
        }
    }

    void text(std::string_view chunk) override {
        // Characters between elements, such as indentation, lie outside a paragraph and are
        // dropped.
        if (table_depth_ != 1 || annotation_depth_ > 0 || !in_paragraph_) return;
        append(chunk);
    }

    bool failed() const override { return failed_; }

private:
    // Resets everything the previous cell left behind, then picks the typed value. While value_
    // stays unset, finish_cell falls back on the paragraphs' text.
    void start_cell(const XmlAttributes& attributes) {
        in_cell_ = true;
        paragraphs_ = 0;
        cell_text_.clear();
        column_repeat_ = repeat_count(attributes.find("number-columns-repeated", ":table:"));
        value_.reset();
        const char* type = attributes.find("value-type", ":office:");
        const char* extended = attributes.find("value-type", "calcext");
        // An untyped cell or a formula error leaves value_ unset, so the displayed text is what
        // gets imported.
        if (type == nullptr || (extended != nullptr && std::string_view(extended) == "error")) return;
        const std::string_view kind(type);
        if (kind == "float" || kind == "percentage" || kind == "currency") {
            value_ = number_text(attributes.find("value", ":office:"));
        } else if (kind == "date") {
            value_ = text_or_empty(attributes.find("date-value", ":office:"));
        } else if (kind == "time") {
            value_ = text_or_empty(attributes.find("time-value", ":office:"));
        } else if (kind == "boolean") {
            const char* flag = attributes.find("boolean-value", ":office:");
            // Anything but "true", a missing attribute included, reads as "false".
            value_ = flag != nullptr && std::string_view(flag) == "true" ? "true" : "false";
        } else if (kind == "string") {
            // Without this attribute the string is in the paragraphs, so value_ stays unset.
            if (const char* s = attributes.find("string-value", ":office:")) value_ = s;
        }
    }

    static std::string text_or_empty(const char* value) { return value == nullptr ? "" : value; }

    void start_text_element(XmlName name, const XmlAttributes& attributes) {
        if (name.local == "p") {
            // The line break goes in front of the second and later paragraphs, so "a" and "b" give
            // "a\nb" with none at the end.
            if (paragraphs_++ > 0) append("\n");
            in_paragraph_ = true;
        } else if (!in_paragraph_) {
            return;
        } else if (name.local == "s") {
            // One element stands for a run of spaces, a single one when it has no count. The count
            // is tested before the string is built, so a huge one allocates nothing.
            const std::uint64_t spaces = repeat_count(attributes.find("c", ":text:"));
            if (spaces > kMaxCellTextBytes) failed_ = true;
            else append(std::string(spaces, ' '));
        } else if (name.local == "tab") {
            append("\t");
        } else if (name.local == "line-break") {
            append("\n");
        }
    }

    void append(std::string_view chunk) {
        cell_text_.append(chunk);
        // A text of exactly the cap still passes; the first byte beyond it fails the import.
        if (cell_text_.size() > kMaxCellTextBytes) failed_ = true;
    }

    void finish_cell() {
        in_cell_ = false;
        in_paragraph_ = false;
        std::string text = value_ ? std::move(*value_) : std::move(cell_text_);
        if (!text.empty()) {
            // Text repeated past the widest sheet is refused before anything is expanded.
            if (column_ + column_repeat_ > kMaxColumnIndex + 1) {
                failed_ = true;
                return;
            }
            // A cell at column 2 repeated 3 times is stored at columns 2, 3 and 4.
            for (std::uint64_t i = 0; i < column_repeat_; ++i) row_cells_.push_back({column_ + i, text});
        }
        // Runs for empty cells too, since they still take up columns. The inner limit keeps this
        // sum from wrapping on a huge repeat, and the outer one parks column_ one past the last
        // column.
        column_ = std::min(column_ + std::min(column_repeat_, kMaxColumnIndex + 1), kMaxColumnIndex + 1);
    }

    // A row without text adds nothing and only moves row_, so a long run of empty rows costs no
    // work.
    void finish_row() {
        if (!row_cells_.empty()) {
            // Refused before expanding when the repeats alone would pass the cell cap.
            if (row_repeat_ > kMaxSheetCells / row_cells_.size()) {
                failed_ = true;
                return;
            }
            for (std::uint64_t r = 0; r < row_repeat_ && !failed_; ++r) {
                for (const auto& [column, text] : row_cells_) {
                    if (!builder_.add(row_ + r, column, text)) {
                        // The break leaves this row, and the failed_ test in the outer loop stops
                        // the remaining repeats.
                        failed_ = true;
                        break;
                    }
                }
            }
        }
        // Saturates: text further down is refused by the builder.
        row_ = std::min(row_ + std::min(row_repeat_, kMaxRowIndex + 1), kMaxRowIndex + 1);
    }

    // Owned by the caller and must outlive the handler.
    SheetBuilder& builder_;
    int table_depth_ = 0;
    int annotation_depth_ = 0;
    std::uint64_t row_ = 0;
    std::uint64_t row_repeat_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t column_repeat_ = 1;
    // Column and text of the current row's cells that hold text, with column repeats already
    // expanded and row repeats not yet.
    std::vector<std::pair<std::uint64_t, std::string>> row_cells_;
    bool in_cell_ = false;
    bool in_paragraph_ = false;
    int paragraphs_ = 0;
    std::string cell_text_;
    // Unset means that the paragraphs decide; once set, it replaces them.
    std::optional<std::string> value_;
    bool failed_ = false;
};

}  // namespace

SheetResult read_ods_first_sheet_of_bytes(std::string_view bytes) {
    const auto archive = ZipArchive::open_bytes(bytes);
    if (!archive || !archive->has("content.xml")) return std::unexpected(SheetError::open_failed);
    if (archive->has("mimetype")) {
        const auto mime = archive->read("mimetype");
        // The member may be absent, but one that is there must be readable and name a spreadsheet.
        if (!mime || *mime != kOdsMimeType) return std::unexpected(SheetError::open_failed);
    }
    SheetBuilder builder;
    ContentHandler handler(builder);
    XmlReader reader(handler);
    const bool ok = archive->stream("content.xml", [&](std::string_view chunk) {
        // Nothing after the first table matters: stop inflating there.
        return !handler.table_done && reader.feed(chunk);
    });
    // A finished table is tested first because the input was then cut short on purpose, so neither
    // the stream's result nor the XML's completeness counts. Otherwise both must succeed.
    if (!handler.table_done && !(ok && reader.finish())) {
        // Trouble before any table means that the file did not open as a spreadsheet; trouble
        // after one began means that its sheet is unreadable.
        if (!handler.saw_table) return std::unexpected(SheetError::open_failed);
        return std::unexpected(SheetError::sheet_unreadable);
    }
    if (!handler.saw_document) return std::unexpected(SheetError::open_failed);
    // Reached with a sound document that has no table at all.
    if (!handler.saw_table) return std::unexpected(SheetError::no_worksheet);
    return builder.finish();
}

}  // namespace sorvek::import
