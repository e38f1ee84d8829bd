// PDF class lists: class headers and student lines from text, a real PDF made here, the
// keyword-line repair and the two error templates.
#include <gtest/gtest.h>

#include "import/pdf_class_list.h"
#include "import/pdf_text.h"
#include "import/shared_tables.h"

namespace sorvek::test {
namespace {

using student_import::read_class_list_text;
using student_import::StudentImportRow;
using S = std::string;

// Reduces rows to their class names in row order, so a test can compare one class per student
// line.
std::vector<S> classes_of(const std::vector<StudentImportRow>& rows) {
    std::vector<S> out;
    for (const auto& r : rows) out.push_back(r.className);
    return out;
}

// The title line above a header supplies the school context: grade 5 under ORTAOKUL becomes 5/B
// (OO), under İMAM HATİP 5/B (İHO), and without either plain 5/B. Grade 10 and the Ana class take
// no suffix from ORTAOKUL. LİSE inside the header line itself also adds a suffix. The last case
// mixes lower case, a missing space after the number, Sinifi with plain i, and a program name that
// the label drops.
TEST(PdfClassHeader, LabelsFromGradeSectionProgramAndContext) {
    struct Case { S title, header, label, unit; };
    const Case cases[] = {
        {"ORTAOKUL SINIF LİSTESİ", "5. Sınıf / B Şubesi", "5/B (OO)", "Ortaokul"},
        {"İMAM HATİP ORTAOKULU", "5. Sınıf / B Şubesi", "5/B (İHO)", "Ortaokul"},
        {"SINIF LİSTESİ", "5. Sınıf / B Şubesi", "5/B", "Ortaokul"},
        {"ORTAOKUL", "10. Sınıf / D Şubesi", "10/D", "Lise"},
        {"ORTAOKUL", "Ana Sınıfı / A Şubesi", "ANA/A", "Anaokulu"},
        {"", "Hazırlık Sınıfı / C Şubesi", "HAZIRLIK/C", "Lise"},
        {"", "LİSE - 9. Sınıf / A Şubesi", "9/A (LİSE)", "Lise"},
        {"imam hatip", "8.Sinifi - Sayısal / c Şubesi", "8/C (İHO)", "Ortaokul"},
    };
    for (const auto& c : cases) {
        // A label can be seen only through the className of a row, so one student line follows
        // each header.
        const auto rows = read_class_list_text("l.pdf", c.title + "\n" + c.header + "\n1234 Ayşe Kaya Kız\n");
        ASSERT_EQ(rows.size(), 1u) << c.header;
        EXPECT_EQ(rows[0].className, c.label) << c.title << " | " << c.header;
        EXPECT_EQ(rows[0].schoolUnit, c.unit) << c.header;
    }
}

// With no header in the text, each row has the unit Genel and an empty class. A gender word glued
// to the surname splits the names there, and the rest after YILMAZ is dropped. Otherwise the last
// word before the gender is the surname, unless it is the sole name. In "12 1234 ..." the second
// number is the school number.
TEST(PdfStudentLines, EachPatternInTurn) {
    struct Case { S line; StudentImportRow row; };
    const Case cases[] = {
        {"1234 AHMET ALİ ErkekYILMAZ 1 Türkçe", {"l.pdf", "1234", "Genel", "AHMET ALİ", "YILMAZ", ""}},
        {"12 1234 Ayşe Nur Kaya Kız", {"l.pdf", "1234", "Genel", "AYŞE NUR", "KAYA", ""}},
        {"1234 Ayşe Kız", {"l.pdf", "1234", "Genel", "AYŞE", "", ""}},
        {"  a55 Zeynep   Su Kiz  ", {"l.pdf", "A55", "Genel", "ZEYNEP", "SU", ""}},
        {"1234 AyşeKız", {"l.pdf", "1234", "Genel", "", "", ""}},  // names cannot be taken apart
    };
    for (const auto& c : cases) {
        const auto rows = read_class_list_text("l.pdf", c.line);
        ASSERT_EQ(rows.size(), 1u) << c.line;
        EXPECT_EQ(rows[0], c.row) << c.line;
    }
    // Column headings and totals give no row; neither line begins with a number.
    EXPECT_TRUE(read_class_list_text("l.pdf", "Sıra No Adı Soyadı Cinsiyeti\nToplam: 30").empty());
}

// A class line without a usable grade still ends the current class, so student 3 gets an empty
// class instead of inheriting 9/A. Student 1, ahead of the first header, is kept with an empty
// class too. The \r\n after student 2 checks that a carriage return does no harm.
TEST(PdfClassHeader, BoundaryEmptiesTheClassUntilTheNextHeader) {
    const auto rows = read_class_list_text("l.pdf",
                                           "1 Önce Gelen Erkek\n"
                                           "9. Sınıf / A Şubesi\n"
                                           "2 Ali Veli Erkek\r\n"
                                           "Sınıf : Özel / A Şubesi\n"
                                           "3 Can Er Erkek\n"
                                           "10. Sınıf / B Şubesi\n"
                                           "4 Ece Su Kız\n");
    EXPECT_EQ(classes_of(rows), (std::vector<S>{"", "9/A", "", "10/B"}));
}

// A title acts on the headers below it: 6/A was labelled before ORTAOKUL appeared and stays
// without a suffix, while 7/A gets (OO).
TEST(PdfClassHeader, ContextSpansTheWholeFile) {
    const auto rows = read_class_list_text("l.pdf",
                                           "6. Sınıf / A Şubesi\n1 A B Kız\n"
                                           "ORTAOKUL\n"
                                           "7. Sınıf / A Şubesi\n2 C D Kız\n");
    EXPECT_EQ(classes_of(rows), (std::vector<S>{"6/A", "7/A (OO)"}));
}

TEST(PdfPatterns, HostileLinesEndWithinTheMatchLimit) {
    // Many words before a gender word that never comes: the lazy name groups backtrack a lot.
    S line = "1234";
    for (int i = 0; i < 2000; ++i) line += " Ad";
    // The first Soyad lands directly against Erkek, the same glued form as ErkekYILMAZ above.
    line += " Erkek";
    for (int i = 0; i < 2000; ++i) line += "Soyad ";
    // One row or none both pass; what matters is that the call returns.
    EXPECT_LE(read_class_list_text("l.pdf", line).size(), 1u);
}

TEST(PdfRepair, RemovesOneTrailingBlankFromKeywordLinesAfterTheOffset) {
    const S head = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
    // head is 30 bytes long and every case puts xref right behind it, so 30 is the offset of that
    // keyword. Blanks are removed after that point, so xref does not move and the repaired bytes
    // keep the same number.
    const S offset = std::to_string(head.size());
    struct Case { S bytes; std::optional<S> repaired; };
    const Case cases[] = {
        {head + "xref \r\n0 1\ntrailer\t\n<< >>\nstartxref \n" + offset + "\n%%EOF",
         head + "xref\r\n0 1\ntrailer\n<< >>\nstartxref\n" + offset + "\n%%EOF"},
        {head + "xref  \ntrailer\nstartxref\n+" + offset + "\n", std::nullopt},  // two blanks: unchanged
        {head + "xref\ntrailer\nstartxref\n" + offset + "\n", std::nullopt},     // nothing to remove
        {head + "xref \ntrailer\n", std::nullopt},                                // no startxref
        {head + "xref \nstartxref\n" + std::to_string(head.size() - 1) + "\n", std::nullopt},  // not at xref
        {head + "xref \nstartxref\n99999999999999999999999\n", std::nullopt},    // does not fit
        {head + "xref \nstartxref\n%%EOF", std::nullopt},                         // no digits
    };
    // Input that needs no change, or cannot be repaired, gives nullopt and not an equal copy. In
    // the first case a space or a tab goes while each line keeps its own ending, \r\n or \n.
    for (const auto& c : cases) EXPECT_EQ(student_import::repair_pdf_keyword_lines(c.bytes), c.repaired) << c.bytes;
}

TEST(PdfFiles, RealPdfIsReadPageTextInOrder) {
    TempDir dir;
    const S pdf = make_pdf({"T.C. ÖRNEK ORTAOKULU", "ÖĞRENCİ LİSTESİ", "5. Sınıf / B Şubesi",
                            "1234 AHMET ALİ ErkekYILMAZ 1 Türkçe", "12 1235 Ayşe Nur Kaya Kız",
                            "LİSE - 9. Sınıf / A Şubesi", "1236 Şule Çağ Kız"});
    write_file(dir / "5B.pdf", pdf);
    // The extracted text is also streamed into the row comparison below, so a failure shows what
    // the parser was given.
    const auto text = import::extract_pdf_text_from_bytes(pdf);
    ASSERT_TRUE(text) << text.error();
    const auto result = student_import::parse_student_pdf_text({(dir / "5B.pdf").string()});
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(result.errors.empty()) << result.errors.front();
    EXPECT_EQ(result.rows, (std::vector<StudentImportRow>{
                               {"5B.pdf", "1234", "Ortaokul", "AHMET ALİ", "YILMAZ", "5/B (OO)"},
                               {"5B.pdf", "1235", "Ortaokul", "AYŞE NUR", "KAYA", "5/B (OO)"},
                               {"5B.pdf", "1236", "Lise", "ŞULE", "ÇAĞ", "9/A (LİSE)"}}))
        << *text;
}

TEST(PdfFiles, EachFailingFileAddsItsSentenceAndTheOthersAreRead) {
    TempDir dir;
    write_file(dir / "iyi.pdf", make_pdf({"9. Sınıf / A Şubesi", "1 Ali Veli Erkek"}));
    write_file(dir / "bos.pdf", make_pdf({"Bu belgede öğrenci yok"}));
    write_file(dir / "bozuk.pdf", "%PDF-1.4\n\x01\x02 bu bir PDF değil \xFF\xFE\n");
    // A broken file whose keyword lines can be repaired, but which is still no document.
    const S head = "%PDF-1.4\n";
    // The offset 9 points at xref and both keyword lines end in one blank, so the repair applies.
    // The trailer names no /Root, so the second attempt fails as well and gives the sentence for a
    // failure after the repair.
    write_file(dir / "onarim.pdf", head + "xref \n0 1\n0000000000 65535 f \ntrailer \n<< /Size 1 >>\nstartxref\n" +
                                       std::to_string(head.size()) + "\n%%EOF\n");
    const auto result = student_import::parse_student_pdf_text(
        {(dir / "bozuk.pdf").string(), (dir / "iyi.pdf").string(), (dir / "yok.pdf").string(),
         (dir / "bos.pdf").string(), (dir / "onarim.pdf").string()});
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0], (StudentImportRow{"iyi.pdf", "1", "Lise", "ALİ", "VELİ", "9/A"}));
    // Errors keep the order of the paths, with the readable iyi.pdf leaving no gap: bozuk, yok,
    // bos, onarim. yok.pdf is never written.
    ASSERT_EQ(result.errors.size(), 4u);
    EXPECT_TRUE(result.errors[0].starts_with("bozuk.pdf PDF dosyası okunamadı. PDF yapısı okunamadı: ")) << result.errors[0];
    // The reason after the prefix comes from the PDF parser, so the test asks only that it is not
    // empty.
    EXPECT_GT(result.errors[0].size(), S("bozuk.pdf PDF dosyası okunamadı. PDF yapısı okunamadı: ").size());
    EXPECT_EQ(result.errors[1], "yok.pdf PDF dosyası okunamadı. Dosya okunamadı: No such file or directory");
    EXPECT_EQ(result.errors[2], "bos.pdf dosyasından geçerli öğrenci satırı okunamadı.");
    EXPECT_TRUE(result.errors[3].starts_with("onarim.pdf PDF dosyası okunamadı. PDF yapısı onarımdan sonra okunamadı: "))
        << result.errors[3];
    EXPECT_TRUE(student_import::parse_student_pdf_text({}).rows.empty());
}

}  // namespace
}  // namespace sorvek::test
