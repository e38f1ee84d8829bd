/*
 * Checks the pure text rules for a student's identity, without a database. One part compares names
 * word by word after Turkish upper-casing; the other turns typed input into the form that is
 * stored, or into the sentence for the first field at fault. Most tests run a table of cases
 * through one function.
 */
#include "students/student_identity.h"

#include <gtest/gtest.h>

#include "common/turkish_text.h"

namespace sorvek {
namespace {

TEST(StudentIdentity, SameNameComparesWordsAfterTurkishUpperCasing) {
    struct Case {
        std::vector<NamePair> rows;
        std::string first, last;
        bool same;
    };
    // Runs of spaces count as one, so "AYŞE  NUR" equals "Ayşe Nur", but "AYŞENUR" is a single
    // word and differs. The stored names are upper-cased for the comparison, one matching row
    // among several is enough, and an empty list matches nobody.
    const std::vector<Case> cases = {
        {{{"Ayşe Nur", "Kaya"}}, "AYŞE  NUR", "KAYA", true},
        {{{"Ayşe Nur", "Kaya"}}, "AYŞENUR", "KAYA", false},
        {{{"ayşe nur", " kaya "}}, "AYŞE NUR", "KAYA", true},
        {{{"Ayşe Nur", "Kaya"}}, "AYŞE NUR", "KAYAN", false},
        {{{"ilgın", "Işık"}}, "İLGIN", "IŞIK", true},
        {{{"ılgın", "Işık"}}, "İLGIN", "IŞIK", false},  // dotless and dotted i stay apart
        {{{"Ali", "Veli"}, {"Ayşe Nur", "Kaya"}}, "AYŞE NUR", "KAYA", true},
        {{}, "AYŞE NUR", "KAYA", false},
    };
    for (const Case& c : cases) EXPECT_EQ(has_same_name_student(c.rows, c.first, c.last), c.same) << c.first;
}

TEST(StudentIdentity, SchoolUnitsMapFromTheirFoldedSpellings) {
    struct Case {
        // An empty value here means that the typed unit must be refused.
        std::string typed;
        std::optional<std::string_view> stored;
    };
    // A blank unit becomes Genel. Outer spaces and letter case are ignored, but the double space
    // in "Ana  Sınıfı" is not reduced, unlike in the name comparison.
    const std::vector<Case> cases = {
        {"", "Genel"},          {"GENEL", "Genel"},     {" ana sınıfı ", "Anaokulu"},
        {"ANA SINIFI", "Anaokulu"}, {"Anasınıfı", "Anaokulu"}, {"Ana  Sınıfı", std::nullopt},
        {"İlkokul", "İlkokul"}, {"İO", "İlkokul"},      {"İHO", "Ortaokul"},
        {"OO", "Ortaokul"},     {"AİHL", "Lise"},       {"amp", "Lise"},
        {"lise ", "Lise"},      {"Üniversite", std::nullopt},
    };
    for (const Case& c : cases) {
        // The other required fields are filled, so only the unit can cause a refusal.
        StudentInput input{"1", c.typed, "ali", "veli", "5-a", ""};
        auto normalized = normalize_student_input(input);
        if (c.stored) {
            ASSERT_TRUE(normalized) << c.typed << ": " << normalized.error();
            EXPECT_EQ(normalized->school_unit, *c.stored) << c.typed;
        } else {
            ASSERT_FALSE(normalized) << c.typed;
            EXPECT_EQ(normalized.error(), kSchoolUnitSentence);
        }
    }
}

TEST(StudentIdentity, RequiredFieldsAreCheckedAfterTheUnitInOrder) {
    struct Case {
        StudentInput input;
        std::string sentence;
    };
    // The first row has every field wrong and gets the unit's sentence, which shows that the unit
    // is checked first. Each later row fills one more field to reach the next check; a no-break
    // space counts as blank.
    const std::vector<Case> cases = {
        {{"", "Kreş", "", "", "", ""}, kSchoolUnitSentence},
        {{" ", "", "", "", "", ""}, "Okul numarası boş bırakılamaz."},
        {{"7", "", "\u00a0", "", "", ""}, "Öğrenci adı boş bırakılamaz."},
        {{"7", "", "Ali", " ", "", ""}, "Öğrenci soyadı boş bırakılamaz."},
        {{"7", "", "Ali", "Veli", "  ", ""}, "Sınıf bilgisi boş bırakılamaz."},
    };
    for (const Case& c : cases) {
        auto normalized = normalize_student_input(c.input);
        ASSERT_FALSE(normalized) << c.sentence;
        EXPECT_EQ(normalized.error(), c.sentence);
    }
}

TEST(StudentIdentity, NormalisedFormTrimsAndUpperCases) {
    // The number is text, so "0042" keeps its zeros. Dotted i becomes İ and dotless ı becomes I,
    // and the spaces inside the phone number stay.
    auto s = normalize_student_input({" 0042 ", " io ", "  ismail ", "ılgın", "5-a", " 0532 111 22 33 "});
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->school_number, "0042");
    EXPECT_EQ(s->school_unit, "İlkokul");
    EXPECT_EQ(s->first_name, "İSMAİL");
    EXPECT_EQ(s->last_name, "ILGIN");
    EXPECT_EQ(s->class_name, "5-A");
    EXPECT_EQ(s->guardian_phone, "0532 111 22 33");
}

}  // namespace
}  // namespace sorvek
