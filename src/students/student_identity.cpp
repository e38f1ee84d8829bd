/*
 * Cleans up what was typed for a student and checks a list of names for the same person's name.
 * normalize_student_input trims or upper-cases the fields and maps the school unit to its stored
 * spelling; has_same_name_student expects its names in that upper-cased form.
 */
#include "students/student_identity.h"

#include <array>
#include <utility>

#include "common/turkish_text.h"
#include "common/unicode_text.h"

namespace sorvek {

namespace {

// Folded spellings the librarians use, each with its stored unit. A key with a blank needs
// exactly one blank.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kUnitKeys{{
    {"", "Genel"},
    {"genel", "Genel"},
    {"anaokulu", "Anaokulu"},
    {"anasinifi", "Anaokulu"},
    {"ana sinifi", "Anaokulu"},
    {"ilkokul", "İlkokul"},
    {"io", "İlkokul"},
    {"ortaokul", "Ortaokul"},
    {"oo", "Ortaokul"},
    {"iho", "Ortaokul"},
    {"lise", "Lise"},
    {"al", "Lise"},
    {"amp", "Lise"},
    {"ihl", "Lise"},
    {"aihl", "Lise"},
}};

// Only the stored name is upper-cased here, so `given` must be already. Comparing word lists makes
// the amount of blank space irrelevant: "ALI  CAN" equals "ALI CAN".
bool same_words(std::string_view upper_stored, std::string_view given) {
    return split_unicode_whitespace(to_turkish_upper(upper_stored)) == split_unicode_whitespace(given);
}

}  // namespace

std::optional<std::string_view> normalize_school_unit(std::string_view folded_unit) {
    // Keys are compared whole, so the caller must trim and fold first. The returned view points at
    // static text and stays valid.
    for (const auto& [key, unit] : kUnitKeys)
        if (key == folded_unit) return unit;
    return std::nullopt;
}

Result<NormalizedStudent> normalize_student_input(const StudentInput& input) {
    // For example, " OO " is trimmed and folded to "oo", which gives "Ortaokul".
    auto unit = normalize_school_unit(fold_turkish_lower(trim_unicode_whitespace(input.school_unit)));
    if (!unit) return fail(kSchoolUnitSentence);
    NormalizedStudent s{
        std::string(trim_unicode_whitespace(input.school_number)),
        std::string(*unit),
        to_turkish_upper(input.first_name),
        to_turkish_upper(input.last_name),
        to_turkish_upper(input.class_name),
        std::string(trim_unicode_whitespace(input.guardian_phone)),
    };
    // The first empty field decides the message; the guardian's phone may be empty.
    if (s.school_number.empty()) return fail("Okul numarası boş bırakılamaz.");
    if (s.first_name.empty()) return fail("Öğrenci adı boş bırakılamaz.");
    if (s.last_name.empty()) return fail("Öğrenci soyadı boş bırakılamaz.");
    if (s.class_name.empty()) return fail("Sınıf bilgisi boş bırakılamaz.");
    return s;
}

sql::Expected<NamePair> map_name_pair_row(const sql::Statement& row) {
    // The query behind the row must select the first name before the last name.
    auto first = row.text(0);
    if (!first) return std::unexpected(first.error());
    auto last = row.text(1);
    if (!last) return std::unexpected(last.error());
    return NamePair{std::move(*first), std::move(*last)};
}

bool has_same_name_student(const std::vector<NamePair>& rows, std::string_view first_name,
                           std::string_view last_name) {
    for (const NamePair& row : rows) {
        // Both names must match in the same row; a first name from one row and a last name from
        // another don't count.
        if (same_words(row.first_name, first_name) && same_words(row.last_name, last_name)) return true;
    }
    return false;
}

}  // namespace sorvek
