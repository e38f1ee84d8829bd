/*
 * Turns PDF class lists into student import rows. Each file is read once and its text extracted,
 * with a second try on a repaired copy if the first fails. The text is then walked line by line:
 * headings set the current class, student lines become rows in that class, and other lines are
 * kept as context for naming later classes. A file that fails adds an error sentence and leaves
 * the other files' rows alone.
 */
#include "import/pdf_class_list.h"

#include <charconv>

#include "common/turkish_text.h"
#include "import/import_file.h"
#include "import/pattern.h"
#include "import/pdf_text.h"
#include "import/text_keys.h"

namespace sorvek::student_import {

namespace {

// "5. Sınıf / A Şubesi" gives grade 5 and section A, and a leading "AMP - " would give the
// program. The closing word boundary limits the section to one letter, so "/ AB" does not match.
constexpr std::string_view kClassHeader =
    R"((?i)(?:(?P<program>[A-Za-zÇĞİÖŞÜçğıöşü]+)\s*-\s*)?(?P<grade>\d{1,2}|Ana|Haz[ıiİI]rl[ıiİI]k)\.?\s*(?:Sınıf|Sinif|S\.?n\.?f)[ıiİI]?(?:\s*[-–]\s*[^/\r\n]{1,60})?\s*/\s*(?P<section>[A-Za-zÇĞİÖŞÜçğıöşü])\b)";
// Recognises headings that the pattern above cannot read, such as "5. Sınıf / AB Şubesi".
constexpr std::string_view kClassBoundary = R"((?i)(?:Sınıf|Sinif|S\.?n\.?f).*/\s*\S+\s+(?:Şubesi|Subesi))";
// For lines where the gender word stands between the names, even joined to the last name: "12 Ada
// KızSoy 3" gives number 12, first name Ada and last name Soy.
constexpr std::string_view kListStudentLine =
    R"((?i)^(?P<number>[A-Za-zÇĞİÖŞÜçğıöşü0-9]*\d[A-Za-zÇĞİÖŞÜçğıöşü0-9]*)\s+(?P<first_name>[^\d]+?)\s+(?:Kız|Kiz|Erkek)(?P<last_name>[^\d]+?)\s+\d+(?:\s+[A-Za-zÇĞİÖŞÜçğıöşü]+(?:\s+[A-Za-zÇĞİÖŞÜçğıöşü]+)*)?\s*$)";
// Here the whole name precedes the gender word, and a row counter may come first: "1 12 Ada Soy
// Kız" gives number 12 and name "Ada Soy". Without a counter, the 12 is still read as the number.
constexpr std::string_view kStudentLine =
    R"((?i)^(?:\d+\s+)?(?P<number>[A-Za-zÇĞİÖŞÜçğıöşü0-9]*\d[A-Za-zÇĞİÖŞÜçğıöşü0-9]*)\s+(?P<name>.+?)\s+(?:Kız|Kiz|Erkek)\b)";
// The loosest form: a number, and a gender word somewhere after it.
constexpr std::string_view kStudentCandidate =
    R"((?i)^(?P<number>[A-Za-zÇĞİÖŞÜçğıöşü0-9]*\d[A-Za-zÇĞİÖŞÜçğıöşü0-9]*)\s+.*(?:Kız|Kiz|Erkek))";

struct Patterns {
    import::Pattern class_header, class_boundary, list_student, student, candidate;
};

// All or nothing: a single pattern that does not compile leaves no set to work with.
std::optional<Patterns> compile_patterns() {
    auto a = import::Pattern::compile(kClassHeader);
    auto b = import::Pattern::compile(kClassBoundary);
    auto c = import::Pattern::compile(kListStudentLine);
    auto d = import::Pattern::compile(kStudentLine);
    auto e = import::Pattern::compile(kStudentCandidate);
    if (!a || !b || !c || !d || !e) return std::nullopt;
    return Patterns{*a, *b, *c, *d, *e};
}

bool is_number_5_to_8(std::string_view text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 5 && value <= 8;
}

// Builds labels such as "9/A (AMP)". A program in the heading wins; without one, grades 5 to 8
// take a school type from the context lines, and other grades stay bare.
std::string class_label(const import::Pattern::Match& header, const std::vector<std::string>& context) {
    const std::string grade_group = header.group("grade");
    const std::string grade_text = to_turkish_upper(grade_group);
    std::string grade = grade_group;
    // Brings the spellings that the heading pattern accepts to one form, so "Ana" and "ANA" share
    // a class. Grades of one or two digits are too short to get here.
    if (grade_text.size() > 2 && grade_text.starts_with("ANA")) grade = "ANA";
    else if (grade_text.size() > 2 && grade_text.starts_with("HAZ")) grade = "HAZIRLIK";
    const std::string core = grade + "/" + to_turkish_upper(header.group("section"));

    const std::string program = to_turkish_upper(header.group("program"));
    if (!program.empty()) return core + " (" + program + ")";
    if (!is_number_5_to_8(grade)) return core;
    std::string joined;
    for (const auto& line : context) {
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    const std::string upper = to_turkish_upper(joined);
    // Lines were joined first, so the two words may stand on different lines. This test precedes
    // the next one, so a text with all three words gets (İHO).
    if (upper.find("İMAM") != std::string::npos && upper.find("HATİP") != std::string::npos) return core + " (İHO)";
    if (upper.find("ORTAOKUL") != std::string::npos) return core + " (OO)";
    return core;
}

bool is_pdf_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// The file's text, or the file's sentence saying why there is none.
std::expected<std::string, std::string> pdf_text_with_repair(const std::string& path) {
    const auto bytes = import::read_import_file(path);
    // A refusal already carries a full sentence, while a system error needs the lead-in.
    if (!bytes) return std::unexpected(bytes.error().refused ? bytes.error().text : "Dosya okunamadı: " + bytes.error().text);
    auto text = import::extract_pdf_text_from_bytes(*bytes);
    if (text) return text;
    // Tried only after extraction failed, so a readable file is used unaltered. The repair works
    // on the bytes in memory, not on the file.
    const auto repaired = repair_pdf_keyword_lines(*bytes);
    if (!repaired) return std::unexpected("PDF yapısı okunamadı: " + text.error());
    auto second = import::extract_pdf_text_from_bytes(*repaired);
    if (!second) return std::unexpected("PDF yapısı onarımdan sonra okunamadı: " + second.error());
    return second;
}

}  // namespace

// Drops one trailing space or tab from lines that hold just a cross-reference keyword, so "xref "
// becomes "xref". Bytes before the table are copied unchanged, which keeps the positions of the
// objects there valid. Gives nothing when the table cannot be located or no line changed, which
// spares the caller a pointless second try.
std::optional<std::string> repair_pdf_keyword_lines(std::string_view bytes) {
    // The last one counts, because an updated PDF appends a new table and pointer at its end.
    const auto keyword = bytes.rfind("startxref");
    if (keyword == std::string_view::npos) return std::nullopt;
    std::size_t i = keyword + 9;
    while (i < bytes.size() && is_pdf_space(bytes[i])) ++i;
    // from_chars does not accept a plus sign, so it is stepped over.
    if (i < bytes.size() && bytes[i] == '+') ++i;
    std::uint64_t offset = 0;
    auto [end, ec] = std::from_chars(bytes.data() + i, bytes.data() + bytes.size(), offset);
    if (ec != std::errc() || end == bytes.data() + i) return std::nullopt;
    // The size test comes first: it keeps the subtraction from wrapping and substr from throwing
    // on an offset beyond the end.
    if (offset > bytes.size() || bytes.size() - offset < 4 || bytes.substr(offset, 4) != "xref") return std::nullopt;

    std::string repaired(bytes.substr(0, offset));
    repaired.reserve(bytes.size());
    for (std::size_t at = offset; at < bytes.size();) {
        const char c = bytes[at];
        if (c == '\r' || c == '\n') {
            repaired += c;
            ++at;
            continue;
        }
        // The last line may lack a line ending; the search then finds nothing and the end of the
        // data is used.
        const std::size_t line_end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
        std::string_view line = bytes.substr(at, line_end - at);
        std::string_view bare = line;
        if (bare.ends_with(' ') || bare.ends_with('\t')) bare.remove_suffix(1);
        repaired += (bare == "xref" || bare == "trailer" || bare == "startxref") ? bare : line;
        at = line_end;
    }
    if (repaired == bytes) return std::nullopt;
    return repaired;
}

// Tests go from the strictest meaning to the loosest, and the first match decides the line. If the
// patterns do not compile there are no rows.
std::vector<StudentImportRow> read_class_list_text(std::string_view source, std::string_view text) {
    std::vector<StudentImportRow> rows;
    const auto patterns = compile_patterns();
    if (!patterns) return rows;
    std::string current_class;
    std::vector<std::string> context;
    // Captures current_class by reference, so each row gets the class in force when it is added.
    auto add_row = [&](std::string number, std::string first, std::string last) {
        rows.push_back(normalize_import_row(
            {std::string(source), std::move(number), "", std::move(first), std::move(last), current_class}));
    };

    // The <= lets a last line without a newline through; start then becomes size + 1 and ends the
    // loop.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        const std::string line = trim_unicode(raw);
        if (line.empty()) continue;

        if (auto header = patterns->class_header.search(line)) {
            // Added before the label is built, so the heading's own words count towards the school
            // type.
            context.push_back(line);
            current_class = class_label(*header, context);
        } else if (patterns->class_boundary.search(line)) {
            // Students under a heading that cannot be read get an empty class rather than the
            // previous one.
            current_class.clear();
            context.push_back(line);
        } else if (auto m = patterns->list_student.search(line)) {
            add_row(m->group("number"), m->group("first_name"), m->group("last_name"));
        } else if (auto m = patterns->student.search(line)) {
            auto words = import::split_unicode_words(m->group("name"));
            std::string last;
            // The last word is the last name: "Ada Can Soy" splits into "Ada Can" and "Soy". A
            // single word stays the first name.
            if (words.size() > 1) {
                last = std::move(words.back());
                words.pop_back();
            }
            std::string first;
            for (const auto& word : words) {
                if (!first.empty()) first += ' ';
                first += word;
            }
            add_row(m->group("number"), std::move(first), std::move(last));
        } else if (auto m = patterns->candidate.search(line)) {
            // The number is kept with empty names, so the student still appears among the rows.
            add_row(m->group("number"), "", "");
        } else {
            context.push_back(line);
        }
    }
    return rows;
}

PdfClassListResult parse_student_pdf_text(const std::vector<std::string>& paths) {
    PdfClassListResult result;
    for (const auto& path : paths) {
        const std::string source = import::source_file_name(path, "Bilinmeyen PDF");
        auto text = pdf_text_with_repair(path);
        if (!text) {
            result.errors.push_back(source + " PDF dosyası okunamadı. " + text.error());
            continue;
        }
        auto rows = read_class_list_text(source, *text);
        // A PDF whose text was extracted but held no student line is reported as an error too.
        if (rows.empty()) {
            result.errors.push_back(source + " dosyasından geçerli öğrenci satırı okunamadı.");
            continue;
        }
        for (auto& row : rows) result.rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace sorvek::student_import
