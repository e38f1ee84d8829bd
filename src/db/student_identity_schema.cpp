/*
 * Rewrites a CREATE TABLE text for Ogrenciler so that okul_no is no longer unique, alone or
 * together with okul_birimi, and finds the unique indexes over those same columns.
 * rewrite_students_table_sql matches the header, splits the column list at its outer commas, then
 * drops, trims or copies each item and joins the rest again. All of this works on tokens: views
 * with byte offsets, valid only against the very text they were cut from. A statement whose header
 * or list cannot be followed gives nothing rather than a partial rewrite.
 */
#include "db/student_identity_schema.h"

// Must stand before the include: it maps the unsuffixed pcre2_ names to the 8-bit library, which
// the UTF-8 texts here need.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include <unicode/uchar.h>

#include "common/unicode_text.h"

namespace sorvek {

namespace {

// The order of the alternatives matters. Quoted texts and comments come before words and single
// characters, so a comma or parenthesis inside them never becomes a token of its own. A quote that
// is never closed falls through to the last alternative and is a token of one character.
constexpr std::string_view kTokenPattern =
    R"re((?s)'(?:''|[^'])*'|"(?:""|[^"])*"|`(?:``|[^`])*`|\[[^\]]*\]|--[^\r\n]*|/\*.*?\*/|[\pL\pN_$]+|[^\s])re";
// The match ends just after the opening parenthesis of the column list, which is where the rewrite
// starts reading.
constexpr std::string_view kHeaderPattern =
    R"re((?i)^CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?(?:Ogrenciler|"Ogrenciler"|\[Ogrenciler\]|`Ogrenciler`)\s*\()re";

// Schema texts are short; the limit only stops a pathological statement from running away.
constexpr std::uint32_t kMatchLimit = 1'000'000;

struct CompiledPattern {
    std::shared_ptr<pcre2_code> code;
    std::shared_ptr<pcre2_match_context> context;
};

// A pattern that does not compile leaves `code` null, and match_at then answers nothing for every
// text. Without a context, matching runs under PCRE2's default limits.
CompiledPattern compile(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    if (context) pcre2_set_match_limit(context, kMatchLimit);
    return {std::shared_ptr<pcre2_code>(code, pcre2_code_free), std::shared_ptr<pcre2_match_context>(context, pcre2_match_context_free)};
}

const CompiledPattern& token_pattern() {
    static const CompiledPattern pattern = compile(kTokenPattern);
    return pattern;
}

const CompiledPattern& header_pattern() {
    static const CompiledPattern pattern = compile(kHeaderPattern);
    return pattern;
}

// The byte range of the first match at or after `from`; nothing when there is none.
std::optional<std::pair<std::size_t, std::size_t>> match_at(const CompiledPattern& pattern, std::string_view text,
                                                            std::size_t from) {
    if (!pattern.code) return std::nullopt;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(pattern.code.get(), nullptr), pcre2_match_data_free);
    if (!data) return std::nullopt;
    const int rc = pcre2_match(pattern.code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                               data.get(), pattern.context.get());
    // A negative code stands for no match, the match limit reached and ill-formed UTF-8 alike, so
    // callers cannot tell these apart.
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    return std::make_pair(static_cast<std::size_t>(ovector[0]), static_cast<std::size_t>(ovector[1]));
}

// Folds only A to Z, as SQLite does for names; other letters must be equal byte for byte.
bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_word(const SqlToken& token, std::string_view word) { return ascii_iequals(token.text, word); }

// Accepts the same characters as the word alternative of the token pattern, so an unquoted word
// token passes whole.
bool is_identifier_char(std::int32_t c) {
    return c == '_' || c == '$' || (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// Takes the text between the quotes and turns each doubled quote into one: a""b gives a"b, because
// the second quote of the pair is skipped after the first is copied.
std::string undouble(std::string_view inner, char quote) {
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
    }
    return out;
}

bool names_column(const SqlToken& token, std::string_view column) {
    auto name = unquote_sql_identifier(token.text);
    return name && ascii_iequals(*name, column);
}

}  // namespace

// Comments are left out of the result but stay in the text, so the gap between two tokens' offsets
// may hold one. The tokens are views, and the text must outlive them.
std::vector<SqlToken> tokenize_sql(std::string_view text) {
    std::vector<SqlToken> tokens;
    std::size_t from = 0;
    while (from < text.size()) {
        auto found = match_at(token_pattern(), text, from);
        if (!found) break;
        const auto [start, end] = *found;
        // Guarantees progress: even an empty match would move the start by one byte instead of
        // looping forever.
        from = end > start ? end : start + 1;
        const std::string_view piece = text.substr(start, end - start);
        if (piece.size() >= 2 && (piece.starts_with("--") || piece.starts_with("/*"))) continue;
        tokens.push_back({piece, start, end});
    }
    return tokens;
}

// Gives the bare name for the three quoting styles SQLite accepts, or the word itself when it is
// unquoted. A string in single quotes, an operator or a parenthesis gives nothing, since its first
// character cannot belong to an identifier.
std::optional<std::string> unquote_sql_identifier(std::string_view token) {
    if (token.empty()) return std::string();
    if (token.size() >= 2) {
        const char first = token.front(), last = token.back();
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (first == '`' && last == '`') return undouble(inner, '`');
        // Brackets have no way to escape a closing bracket, so nothing is undoubled here.
        if (first == '[' && last == ']') return std::string(inner);
        if (first == '"' && last == '"') return undouble(inner, '"');
    }
    std::size_t at = 0;
    while (at < token.size()) {
        const auto [code_point, length] = code_point_at(token, at);
        if (code_point < 0 || !is_identifier_char(code_point)) return std::nullopt;
        at += length;
    }
    return std::string(token);
}

// The inverse of the double-quote case above: a"b becomes "a""b", so a quote in a name cannot end
// the identifier early.
std::string quote_sql_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// Takes the tokens between the parentheses and returns the names without their COLLATE and ASC or
// DESC parts: okul_birimi COLLATE NOCASE, okul_no DESC gives okul_birimi and okul_no. An empty
// list starts as one empty entry and so gives nothing, as a trailing comma does.
std::optional<std::vector<std::string>> parse_unique_column_list(const std::vector<SqlToken>& tokens) {
    std::vector<std::vector<SqlToken>> entries(1);
    for (const auto& token : tokens) {
        if (token.text == ",") {
            entries.emplace_back();
        } else {
            entries.back().push_back(token);
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        if (entry.empty()) return std::nullopt;
        auto name = unquote_sql_identifier(entry[0].text);
        if (!name) return std::nullopt;
        std::size_t at = 1;
        if (at < entry.size() && is_word(entry[at], "COLLATE")) {
            if (at + 1 >= entry.size() || !unquote_sql_identifier(entry[at + 1].text)) return std::nullopt;
            at += 2;
        }
        if (at < entry.size() && (is_word(entry[at], "ASC") || is_word(entry[at], "DESC"))) ++at;
        // Anything left over means the entry is more than a column: in lower(okul_no) the name is
        // followed by a parenthesis, and the whole list is refused.
        if (at != entry.size()) return std::nullopt;
        names.push_back(std::move(*name));
    }
    return names;
}

namespace {

// Whether a table-level UNIQUE item is over okul_no (with okul_birimi at most): it is dropped.
// Nothing when its column list is broken.
std::optional<bool> drops_unique_item(const std::vector<SqlToken>& tokens, std::size_t paren) {
    if (paren + 1 >= tokens.size()) return std::nullopt;
    std::size_t close = paren + 1;
    while (close < tokens.size() && tokens[close].text != ")") ++close;
    if (close >= tokens.size()) return std::nullopt;
    auto names = parse_unique_column_list(
        std::vector<SqlToken>(tokens.begin() + static_cast<std::ptrdiff_t>(paren) + 1,
                              tokens.begin() + static_cast<std::ptrdiff_t>(close)));
    // A list that cannot be read as plain columns, or that names three or more, counts as a
    // different constraint and is kept. Only a missing closing parenthesis gives nothing.
    if (!names || names->empty() || names->size() > 2) return false;
    bool number = false;
    for (const auto& name : *names) {
        if (ascii_iequals(name, "okul_no")) {
            number = true;
        } else if (!ascii_iequals(name, "okul_birimi")) {
            return false;
        }
    }
    // Still false for UNIQUE(okul_birimi), which passes the loop without naming the number;
    // UNIQUE(okul_no, okul_birimi) gives true in either order.
    return number;
}

// The okul_no definition with every depth-0 UNIQUE clause cut out; nothing for a broken clause.
std::optional<std::string> cut_unique_clauses(std::string_view item, const std::vector<SqlToken>& tokens) {
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    int depth = 0;
    // Starts at 1 because token 0 is the column's own name. The depth keeps a word inside
    // CHECK(...) or a type's parentheses from being taken for a clause.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].text == "(") ++depth;
        else if (tokens[i].text == ")") --depth;
        if (depth != 0 || !is_word(tokens[i], "UNIQUE")) continue;
        std::size_t first = i;
        // A named constraint is cut together with its name. In okul_no TEXT CONSTRAINT u UNIQUE ON
        // CONFLICT IGNORE, UNIQUE is token 4, so the cut runs from token 2 to token 7 and leaves
        // "okul_no TEXT ".
        if (i >= 3 && is_word(tokens[i - 2], "CONSTRAINT")) first = i - 2;
        std::size_t last = i;
        if (i + 1 < tokens.size() && is_word(tokens[i + 1], "ON")) {
            if (i + 3 >= tokens.size() || !is_word(tokens[i + 2], "CONFLICT")) return std::nullopt;
            const auto& word = tokens[i + 3];
            if (!is_word(word, "ROLLBACK") && !is_word(word, "ABORT") && !is_word(word, "FAIL") &&
                !is_word(word, "IGNORE") && !is_word(word, "REPLACE"))
                return std::nullopt;
            last = i + 3;
        }
        cuts.emplace_back(tokens[first].start, tokens[last].end);
    }
    std::string out;
    std::size_t from = 0;
    for (const auto& [start, end] : cuts) {
        // Skips a cut that begins inside the previous one; the unsigned length below would
        // otherwise wrap around.
        if (start < from) continue;
        out.append(item.substr(from, start - from));
        from = end;
    }
    out.append(item.substr(from));
    return out;
}

}  // namespace

// Traced on a list of okul_no TEXT UNIQUE, ad TEXT, UNIQUE(okul_no): the first item loses its
// clause, the second is copied, the third is dropped, and the new list reads (okul_no TEXT , ad
// TEXT).
std::optional<std::string> rewrite_students_table_sql(std::string_view statement) {
    auto header = match_at(header_pattern(), statement, 0);
    if (!header || header->first != 0) return std::nullopt;
    const std::size_t list_start = header->second;
    const std::string_view rest = statement.substr(list_start);
    const auto tokens = tokenize_sql(rest);

    std::vector<std::string_view> items;
    std::size_t item_start = 0;
    std::optional<std::size_t> list_end;
    // The header has already consumed the opening parenthesis, so the list ends where the depth
    // returns to 0. Commas at a greater depth, as in DECIMAL(10,2), do not split an item.
    int depth = 1;
    for (const auto& token : tokens) {
        if (token.text == "(") {
            ++depth;
        } else if (token.text == ")") {
            if (--depth == 0) {
                items.push_back(rest.substr(item_start, token.start - item_start));
                list_end = token.start;
                break;
            }
        } else if (token.text == "," && depth == 1) {
            items.push_back(rest.substr(item_start, token.start - item_start));
            item_start = token.end;
        }
    }
    if (!list_end) return std::nullopt;

    std::vector<std::string> kept;
    for (const auto item : items) {
        // Tokenized again from the item alone, because cut_unique_clauses applies the offsets to
        // the item and not to the whole list.
        const auto item_tokens = tokenize_sql(item);
        // Skips the word CONSTRAINT and the name after it, so named and unnamed table constraints
        // are tested in the same way.
        const std::size_t k = !item_tokens.empty() && is_word(item_tokens[0], "CONSTRAINT") ? 2 : 0;
        if (k + 1 < item_tokens.size() && is_word(item_tokens[k], "UNIQUE") && item_tokens[k + 1].text == "(") {
            auto drop = drops_unique_item(item_tokens, k + 1);
            if (!drop) return std::nullopt;
            if (*drop) continue;
        }
        if (!item_tokens.empty() && names_column(item_tokens[0], "okul_no")) {
            auto cut = cut_unique_clauses(item, item_tokens);
            if (!cut) return std::nullopt;
            kept.push_back(std::move(*cut));
            continue;
        }
        kept.emplace_back(item);
    }
    std::string out = "CREATE TABLE sorvek_student_identity_upgrade (";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += ",";
        out += kept[i];
    }
    // Continues from the closing parenthesis itself, which keeps whatever follows the list, such
    // as WITHOUT ROWID.
    out.append(rest.substr(*list_end));
    return out;
}

// Works in two passes: the unique indexes are listed first, then the columns of each are read. An
// index over okul_no, alone or with okul_birimi, is returned; one that also covers another column
// is not. Any failed read ends the search with its error, so a partial list is never returned.
sql::Expected<std::vector<std::string>> find_student_number_unique_indexes(sql::Database& db) {
    auto list = db.prepare("PRAGMA index_list('Ogrenciler')");
    if (!list) return std::unexpected(list.error());
    std::vector<std::string> unique;
    while (true) {
        auto row = list->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        auto name = list->text(1);
        auto flag = list->int64(2);
        if (!name) return std::unexpected(name.error());
        if (!flag) return std::unexpected(flag.error());
        // Columns 1 and 2 of index_list are the index's name and its unique flag; ordinary indexes
        // are passed over here.
        if (*flag != 0) unique.push_back(std::move(*name));
    }
    std::vector<std::string> found;
    for (const auto& name : unique) {
        auto info = db.prepare("PRAGMA index_info(" + quote_sql_identifier(name) + ")");
        if (!info) return std::unexpected(info.error());
        bool number = false, others = false;
        while (true) {
            auto row = info->step();
            if (!row) return std::unexpected(row.error());
            if (!*row) break;
            auto column = info->text(2);
            if (!column) return std::unexpected(column.error());
            if (ascii_iequals(*column, "okul_no")) number = true;
            else if (!ascii_iequals(*column, "okul_birimi")) others = true;
        }
        if (number && !others) found.push_back(name);
    }
    return found;
}

}  // namespace sorvek
