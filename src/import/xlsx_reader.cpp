// XLSX, XLSM and XLAM: the first worksheet of an Office Open XML workbook.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "import/ooxml_package.h"
#include "import/spreadsheet.h"
#include "import/xml_reader.h"
#include "import/zip_archive.h"

namespace sorvek::import {

namespace {

// The r:id of every <sheet> of the workbook, in the workbook's sheet order.
class WorkbookHandler : public XmlHandler {
public:
    std::vector<std::string> sheet_ids;
    bool saw_workbook = false;

    void start(XmlName name, const XmlAttributes& attributes) override {
        if (name.local == "workbook") saw_workbook = true;
        if (name.local != "sheet") return;
        const char* id = attributes.find("id", "relationships");
        sheet_ids.emplace_back(id == nullptr ? "" : id);
    }
    void end(XmlName) override {}
    void text(std::string_view) override {}
};

// Collects the texts of <t> elements, leaving out phonetic runs.
class RichTextCollector {
public:
    void start(std::string_view local) {
        if (local == "rPh") ++phonetic_depth_;
        if (local == "t" && phonetic_depth_ == 0) in_text_ = true;
    }
    void end(std::string_view local) {
        if (local == "rPh" && phonetic_depth_ > 0) --phonetic_depth_;
        if (local == "t") in_text_ = false;
    }
    // False when the text grows beyond the cap.
    bool text(std::string_view chunk) {
        if (!in_text_) return true;
        value_.append(chunk);
        return value_.size() <= kMaxCellTextBytes;
    }
    std::string take() {
        in_text_ = false;
        phonetic_depth_ = 0;
        return std::move(value_);
    }
    void clear() { value_.clear(); }

private:
    std::string value_;
    bool in_text_ = false;
    int phonetic_depth_ = 0;
};

class SharedStringsHandler : public XmlHandler {
public:
    std::vector<std::string> strings;

    void start(XmlName name, const XmlAttributes&) override {
        if (name.local == "si") {
            in_item_ = true;
            collector_.clear();
        } else if (in_item_) {
            collector_.start(name.local);
        }
    }
    void end(XmlName name) override {
        if (name.local == "si") {
            strings.push_back(collector_.take());
            in_item_ = false;
        } else if (in_item_) {
            collector_.end(name.local);
        }
    }
    void text(std::string_view chunk) override {
        if (in_item_ && !collector_.text(chunk)) failed_ = true;
    }
    bool failed() const override { return failed_; }

private:
    RichTextCollector collector_;
    bool in_item_ = false;
    bool failed_ = false;
};

bool parse_unsigned(std::string_view text, std::uint64_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "BC12" → column 54 (0-based) and row 11 (0-based). A reference without a row part (not
// expected in cells) leaves the row unchanged.
bool parse_cell_reference(std::string_view ref, std::uint64_t& column, std::uint64_t& row) {
    std::size_t i = 0;
    std::uint64_t letters = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 4) {
        letters = letters * 26 + static_cast<std::uint64_t>(ref[i] - 'A' + 1);
        ++i;
    }
    if (letters == 0) return false;
    std::uint64_t number = 0;
    if (!parse_unsigned(ref.substr(i), number) || number == 0) return false;
    column = letters - 1;
    row = number - 1;
    return true;
}

std::string number_text(const std::string& raw) {
    double value = 0;
    auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    if (ec != std::errc() || end != raw.data() + raw.size()) return raw;
    return format_number(value);
}

class SheetHandler : public XmlHandler {
public:
    SheetHandler(const std::vector<std::string>& shared, SheetBuilder& builder)
        : shared_(shared), builder_(builder) {}

    void start(XmlName name, const XmlAttributes& attributes) override {
        if (name.local == "row") {
            start_row(attributes);
        } else if (name.local == "c") {
            start_cell(attributes);
        } else if (in_cell_) {
            if (name.local == "v") in_value_ = true;
            else if (name.local == "is") in_inline_ = true;
            else if (in_inline_) inline_text_.start(name.local);
        }
    }

    void end(XmlName name) override {
        if (name.local == "c" && in_cell_) {
            finish_cell();
        } else if (name.local == "v") {
            in_value_ = false;
        } else if (name.local == "is") {
            in_inline_ = false;
        } else if (in_inline_) {
            inline_text_.end(name.local);
        }
    }

    void text(std::string_view chunk) override {
        if (in_value_) {
            value_.append(chunk);
            if (value_.size() > kMaxCellTextBytes) failed_ = true;
        } else if (in_inline_ && !inline_text_.text(chunk)) {
            failed_ = true;
        }
    }

    bool failed() const override { return failed_; }

private:
    void start_row(const XmlAttributes& attributes) {
        std::uint64_t number = 0;
        const char* r = attributes.find("r");
        if (r != nullptr) {
            if (!parse_unsigned(r, number) || number == 0) {
                failed_ = true;
                return;
            }
            row_ = number - 1;
        } else {
            row_ = started_ ? row_ + 1 : 0;
        }
        started_ = true;
        column_ = -1;
    }

    void start_cell(const XmlAttributes& attributes) {
        in_cell_ = true;
        value_.clear();
        inline_text_.clear();
        const char* type = attributes.find("t");
        type_ = type == nullptr ? "n" : type;
        const char* r = attributes.find("r");
        if (r != nullptr) {
            std::uint64_t column = 0;
            std::uint64_t row = 0;
            if (!parse_cell_reference(r, column, row)) {
                failed_ = true;
                return;
            }
            column_ = static_cast<std::int64_t>(column);
            row_ = row;
        } else {
            ++column_;
        }
    }

    void finish_cell() {
        in_cell_ = false;
        std::string text;
        if (type_ == "s") {
            std::uint64_t index = 0;
            if (!value_.empty()) {
                if (!parse_unsigned(value_, index) || index >= shared_.size()) {
                    failed_ = true;
                    return;
                }
                text = shared_[index];
            }
        } else if (type_ == "inlineStr") {
            text = inline_text_.take();
        } else if (type_ == "b") {
            if (!value_.empty()) text = value_ == "0" ? "false" : "true";
        } else if (type_ == "n") {
            text = value_.empty() ? std::string() : number_text(value_);
        } else {  // str (formula text), e (error code), d (ISO 8601 text)
            text = value_;
        }
        if (!builder_.add(row_, static_cast<std::uint64_t>(column_), std::move(text))) failed_ = true;
    }

    const std::vector<std::string>& shared_;
    SheetBuilder& builder_;
    std::uint64_t row_ = 0;
    std::int64_t column_ = -1;
    bool started_ = false;
    bool in_cell_ = false;
    bool in_value_ = false;
    bool in_inline_ = false;
    bool failed_ = false;
    std::string type_;
    std::string value_;
    RichTextCollector inline_text_;
};

struct OpenedWorkbook {
    std::string sheet_part;  // empty when the workbook lists no worksheet
    std::vector<std::string> shared_strings;
};

std::optional<OpenedWorkbook> open_workbook(const ZipArchive& archive) {
    const auto workbook_part = find_workbook_part(archive);
    if (!workbook_part) return std::nullopt;
    const auto workbook_xml = archive.read(*workbook_part);
    if (!workbook_xml) return std::nullopt;
    WorkbookHandler workbook;
    if (!parse_xml(*workbook_xml, workbook) || !workbook.saw_workbook) return std::nullopt;
    const auto relationships = read_relationships(archive, *workbook_part);
    if (!relationships) return std::nullopt;

    OpenedWorkbook opened;
    for (const auto& id : workbook.sheet_ids) {
        const Relationship* r = find_relationship_by_id(*relationships, id);
        if (r != nullptr && relationship_is(*r, "worksheet")) {
            opened.sheet_part = r->target;
            break;
        }
    }
    if (const Relationship* r = find_relationship_by_kind(*relationships, "sharedStrings")) {
        const auto content = archive.read(r->target);
        if (!content) return std::nullopt;
        SharedStringsHandler strings;
        if (!parse_xml(*content, strings)) return std::nullopt;
        opened.shared_strings = std::move(strings.strings);
    }
    return opened;
}

}  // namespace

SheetResult read_xlsx_first_sheet_of_bytes(std::string_view bytes) {
    const auto archive = ZipArchive::open_bytes(bytes);
    if (!archive) return std::unexpected(SheetError::open_failed);
    const auto workbook = open_workbook(*archive);
    if (!workbook) return std::unexpected(SheetError::open_failed);
    if (workbook->sheet_part.empty()) return std::unexpected(SheetError::no_worksheet);

    SheetBuilder builder;
    SheetHandler handler(workbook->shared_strings, builder);
    XmlReader reader(handler);
    const bool ok = archive->stream(workbook->sheet_part,
                                    [&](std::string_view chunk) { return reader.feed(chunk); });
    if (!ok || !reader.finish()) return std::unexpected(SheetError::sheet_unreadable);
    return builder.finish();
}

}  // namespace sorvek::import
