// Class lists from CSV files and spreadsheets: header keys, school units, class grades, the
// CSV delimiter and record rules, and every failure sentence.
#include <gtest/gtest.h>

#include "import/csv_reader.h"
#include "import/shared_tables.h"

namespace sorvek::test {
namespace {

using student_import::StudentImportRow;
using S = std::string;

// Upper-casing by Turkish rules comes first, so i becomes İ and only ı becomes I. "Sinif" turns
// into "SİNİF", and each İ then lower-cases to i plus a combining dot that becomes a blank: "si ni
// f". "Sınıf" has no dotted letter and gives plain "sinif". In "ŞUBESİ" the blank falls at the end
// and is trimmed.
TEST(StudentHeaderKey, TurkishUpperThenFolded) {
    const std::pair<S, S> cases[] = {{"Okul Numarası", "okul numarasi"}, {"Sınıf", "sinif"},
                                     {"Öğrenci Adı", "ogrenci adi"},     {"İsim", "i si m"},
                                     {"Sinif", "si ni f"},               {"  ŞUBESİ ", "subesi"},
                                     {"Öğr. No", "ogr no"},              {"Soyadı", "soyadi"}};
    for (const auto& [header, key] : cases) EXPECT_EQ(student_import::normalize_student_header_key(header), key) << header;
}

TEST(StudentHeaderColumns, ColumnOrderDecidesAndShortAliasesMatchWhole) {
    const std::vector<std::string_view> number = {"no", "numara", "okul no", "okul numarasi", "ogrenci no", "ogr no", "school no", "id"};
    const std::vector<std::string_view> first = {"ad", "isim", "adi", "ogrenci adi", "ogr ad", "name", "first name"};
    using student_import::find_header_column;
    // Headers are walked in the outer position and aliases inside: "ogrenci no" at index 0 wins
    // although "no" comes first in the alias list.
    EXPECT_EQ(find_header_column({"ogrenci no", "no"}, number), 0u);      // earlier header wins
    // Comparing without blanks undoes the split that normalising causes: "İsim" arrives as "i si
    // m" and must still equal "isim".
    EXPECT_EQ(find_header_column({"sira", "i si m"}, first), 1u);         // equal without blanks
    EXPECT_EQ(find_header_column({"sinif", "okul numarasi 2024"}, number), 1u);  // contains "numara"
    EXPECT_EQ(find_header_column({"adres", "nokta"}, first), std::nullopt);      // "ad" only whole
    EXPECT_EQ(find_header_column({"kimlik"}, number), std::nullopt);            // "id" only whole
}

TEST(SchoolUnit, FromTheUnitTextElseFromTheClass) {
    struct Case { S unit, class_name, expected; };
    const Case cases[] = {
        {"", "9/A", "Lise"},          {"", "5-B", "Ortaokul"},     {"", "ANA/A", "Anaokulu"},
        {"", "HAZIRLIK/A", "Lise"},   {"", "13-A", "Genel"},       {"", "A", "Genel"},
        {"", "1/C", "İlkokul"},       {"", "0/A", "Genel"},        {"", "256-A", "Genel"},
        {"", "12-F", "Lise"},         {"lise", "5-B", "Lise"},     {"Lise", "1/A", "Lise"},
        {"LİSE", "", "Lise"},         {"ilkokul", "9/A", "İlkokul"}, {"LISE", "5-B", "Ortaokul"},
        {"Anadolu Lisesi", "3-A", "İlkokul"}, {"ana sınıfı", "9/A", "Anaokulu"}, {"aihl", "5/A", "Lise"},
        {"İHO", "9/A", "Ortaokul"},   {" genel ", "9/A", "Genel"}, {"io", "9/A", "İlkokul"}};
    for (const auto& c : cases)
        EXPECT_EQ(student_import::infer_school_unit(c.unit, c.class_name), c.expected) << c.unit << " " << c.class_name;
}

// The number must stand at the start and fit 0 to 255: "255" is a grade, "256-A" is not, and "A-9"
// has no leading number. HAZIRLIK in either case counts as 0, the same value that "0/A" gives,
// while ANA has no grade.
TEST(ClassGrade, LeadingNumberOrPreparatory) {
    const std::pair<S, std::optional<int>> cases[] = {
        {"HAZIRLIK/A", 0}, {"hazırlık/b", 0}, {"9-A", 9},       {"10/B", 10},        {"ANA/A", std::nullopt},
        {"1000-A", std::nullopt}, {"255", 255}, {"256-A", std::nullopt}, {"", std::nullopt}, {"A-9", std::nullopt},
        {"0/A", 0}};
    for (const auto& [label, grade] : cases) {
        const auto got = student_import::class_grade(label);
        // The grade is converted to int so that both sides of the comparison have one type, with
        // nullopt standing for no grade on each.
        EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, grade) << label;
    }
}

// Names are split at whitespace and compared word by word without regard to case, so the two
// blanks in "AYŞE  NUR" match one blank or a tab. "Ayşenur" is one word against two and fails, and
// "Kayalı" fails because a word must match whole. The number is plain text, so the leading zero of
// "01234" makes it a different one.
TEST(SameNumberAndName, NumberByteForByteNamesWordForWord) {
    const StudentImportRow row{"x.csv", "1234", "Lise", "AYŞE  NUR", "KAYA", "9/A"};
    EXPECT_TRUE(student_import::same_number_and_name(row, "1234", "Ayşe Nur", "kaya"));
    EXPECT_TRUE(student_import::same_number_and_name(row, "1234", " ayşe\tnur ", "Kaya"));
    EXPECT_FALSE(student_import::same_number_and_name(row, "1234", "Ayşenur", "Kaya"));
    EXPECT_FALSE(student_import::same_number_and_name(row, "01234", "Ayşe Nur", "Kaya"));
    EXPECT_FALSE(student_import::same_number_and_name(row, "1234", "Ayşe Nur", "Kayalı"));
}

// The most frequent candidate in the first line wins, and later lines do not count. On a tie tab
// comes before comma and comma before semicolon: "a,b,c;d;e" has two of each and gives a comma. A
// first line with no candidate, even an empty one, therefore gives a tab.
TEST(CsvDelimiter, ChosenFromTheFirstLine) {
    const std::pair<S, char> cases[] = {
        {"No;Ad;Soyad;Sınıf\n1;a;b;c", ';'}, {"No,Ad;Soyad\n", ','},   {"a\tb\tc,d,e\n", '\t'},
        {"NoAdSoyad\n", '\t'},               {"", '\t'},               {"\nNo;Ad;Soyad", '\t'},
        {"a;b\r\nc,d,e,f,g", ';'},           {"a,b,c;d;e\n", ','},     {"a\tb;c;d", ';'}};
    for (const auto& [bytes, delimiter] : cases) EXPECT_EQ(import::choose_csv_delimiter(bytes), delimiter) << bytes;
}

TEST(CsvRecords, QuotingLineEndsAndByteOrderMark) {
    const auto records = import::parse_csv(
        "\xEF\xBB\xBF" "No;\"Ad; ikinci\";\"Soyad \"\"lakap\"\"\"\r\n"
        "1;\"çok\nsatırlı\"\r"
        "\n"
        "2;a;b;c;d\n"
        "3\n",
        ';');
    // Four records come from more than four physical lines, because the line break inside the
    // quoted field of the second does not end it. Records keep their own lengths, here 3, 2, 5 and
    // 1 fields, with no padding to the width of the header.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].fields, (std::vector<S>{"No", "Ad; ikinci", "Soyad \"lakap\""}));
    EXPECT_EQ(records[1].fields, (std::vector<S>{"1", "çok\nsatırlı"}));
    EXPECT_EQ(records[2].fields, (std::vector<S>{"2", "a", "b", "c", "d"}));
    EXPECT_EQ(records[3].fields, (std::vector<S>{"3"}));
    EXPECT_TRUE(records[1].valid_utf8);
    // Broken UTF-8 does not stop the parser; it only marks the record, and the student reader
    // turns that mark into a failure.
    EXPECT_FALSE(import::parse_csv("a;b\n\xFD\xFE;x\n", ';')[1].valid_utf8);
}

// The folder is deleted on return, which is fine because the rows are complete by then. The file
// name matters to callers, since it ends up in the first field of each row.
Result<std::vector<StudentImportRow>> read_csv_text(const S& name, const S& bytes) {
    TempDir dir;
    write_file(dir / name, bytes);
    return student_import::parse_student_csv((dir / name).string());
}

// The number comes from "Öğrenci No", left of "No", so 99 is ignored and "12a" becomes "12A".
// Outer blanks go, the two inside "ayşe  nur" stay. A record of blank cells is dropped, but
// "2;;;;;;;fazla alan" is kept although each field read from it is empty, since not all its cells
// are blank. The short record "3;14" gets empty fields, and its empty class gives Genel.
TEST(StudentCsv, RowsAreTrimmedAndNormalised) {
    auto rows = read_csv_text("liste.csv",
                              "Sıra;Öğrenci No;No;İsim;Soyadı;Sınıfı;Okul Türü\n"
                              "1; 12a ; 99 ; ayşe  nur ;yılmaz;9/b;aihl\n"
                              " ; ; ;\t;;;\n"
                              "2;;;;;;;fazla alan\n"
                              "3;14\n");
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, (std::vector<StudentImportRow>{{"liste.csv", "12A", "Lise", "AYŞE  NUR", "YILMAZ", "9/B"},
                                                    {"liste.csv", "", "Genel", "", "", ""},
                                                    {"liste.csv", "14", "Genel", "", "", ""}}));
}

// An empty file lacks all the columns and reports the number, so that one is checked first. The
// first line is the header even when it is a caption. Invalid UTF-8 there means no header was
// found, while in a data row it fails the whole file instead of skipping the row. The literals are
// split after the escapes because a following "e" or "f" would be read as another hex digit.
TEST(StudentCsv, FailuresSayWhat) {
    const std::pair<S, S> cases[] = {
        {"Ad;Soyad;Sınıf\n", "CSV dosyasında okul numarası sütunu bulunamadı."},
        {"", "CSV dosyasında okul numarası sütunu bulunamadı."},
        {"No;Soyad;Sınıf\n", "CSV dosyasında öğrenci adı sütunu bulunamadı."},
        {"No;Ad;Sınıf\n", "CSV dosyasında öğrenci soyadı sütunu bulunamadı."},
        {"No;Ad;Soyad\n", "CSV dosyasında sınıf sütunu bulunamadı."},
        {"Sınıf Listesi\nNo;Ad;Soyad;Sınıf\n", "CSV dosyasında okul numarası sütunu bulunamadı."},
        // Windows-1254 bytes: in the header, and only in a data row.
        {"No;Ad;Soyad;S\xFD" "n\xFD" "f\n", "CSV dosyasında sütun başlığı bulunamadı."},
        {"No;Ad;Soyad;Sube\n1;Ay\xFE" "e;Kaya;9/A\n", "CSV dosyasında bozuk bir satır bulundu."},
    };
    for (const auto& [bytes, sentence] : cases) {
        auto rows = read_csv_text("l.csv", bytes);
        ASSERT_FALSE(rows) << bytes;
        EXPECT_EQ(rows.error(), sentence) << bytes;
    }
    auto missing = student_import::parse_student_csv("/nonexistent/liste.csv");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "CSV dosyası okunamadı.");
    // A folder is refused for what it is.
    auto folder = student_import::parse_student_csv("/tmp");
    ASSERT_FALSE(folder);
    // Only the start of the sentence is compared; what follows it is left open by this test.
    EXPECT_TRUE(folder.error().starts_with("CSV dosyası okunamadı. Seçilen öğe normal bir dosya değil")) << folder.error();
}

// Here ".0" is stripped repeatedly: the class "1.0.0" ends as "1", whereas the book reader leaves
// such a text alone. "10.05" does not end in ".0" and stays, and its leading 10 gives Lise. The
// unit text "ortaokul" overrides class 1. "Sinif" finds the class column although its key is "si
// ni f", and "Ali" gets the Turkish capital İ.
TEST(StudentWorkbook, CellTextsAndHeaders) {
    TempDir dir;
    write_xlsx(dir / "l.xlsx", {{{S("No"), S("İsim"), S("Soyad"), S("Sinif"), S("Birim")},
                                 {1234.0, S("Ali"), S("Can"), S("1.0.0"), S("ortaokul")},
                                 {S("1235.0"), S("Ece"), S("Su"), S("10.05"), S("")}}});
    auto rows = student_import::parse_student_workbook((dir / "l.xlsx").string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, (std::vector<StudentImportRow>{{"l.xlsx", "1234", "Ortaokul", "ALİ", "CAN", "1"},
                                                    {"l.xlsx", "1235", "Lise", "ECE", "SU", "10.05"}}));
}

TEST(StudentWorkbook, FailuresSayWhat) {
    // Each of the first four tables lacks one required column. In the fifth a caption sits above
    // complete headers; the reader does not search further down, so the caption row fails as the
    // header.
    const std::pair<Table, S> header_cases[] = {
        {{{S("Ad"), S("Soyad"), S("Sınıf")}}, "Excel dosyasında okul numarası sütunu bulunamadı."},
        {{{S("No"), S("Soyad"), S("Sınıf")}}, "Excel dosyasında öğrenci adı sütunu bulunamadı."},
        {{{S("No"), S("Ad"), S("Sınıf")}}, "Excel dosyasında öğrenci soyadı sütunu bulunamadı."},
        {{{S("No"), S("Ad"), S("Soyad")}}, "Excel dosyasında sınıf sütunu bulunamadı."},
        {{{S("9/A Sınıf Listesi")}, {S("No"), S("Ad"), S("Soyad"), S("Sınıf")}}, "Excel dosyasında okul numarası sütunu bulunamadı."},
    };
    for (const auto& [table, sentence] : header_cases) {
        TempDir dir;
        write_ods(dir / "l.ods", {table});
        auto rows = student_import::parse_student_workbook((dir / "l.ods").string());
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error(), sentence);
    }
    // One folder serves all the file cases below. "yok.ods" is deliberately never written, so it
    // stands for a missing file.
    TempDir dir;
    write_file(dir / "liste.xlsx", "bozuk");
    write_xlsx(dir / "bos.xlsx", {{}, student_table()});
    write_zip(dir / "sayfasiz.ods", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                     {"content.xml", "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"><office:body><office:spreadsheet/></office:body></office:document-content>"}});
    // Rows in a worksheet are numbered from 1, so r="0" makes the sheet unreadable although the
    // XML itself is well formed.
    write_raw_xlsx(dir / "kirik.xlsx", "<sheetData><row r=\"0\"/></sheetData>");
    const std::pair<S, S> file_cases[] = {
        {"liste.xlsx", "Excel dosyası açılamadı."},
        {"yok.ods", "Excel dosyası açılamadı."},
        {"sayfasiz.ods", "Excel dosyasında çalışma sayfası bulunamadı."},
        {"kirik.xlsx", "Excel çalışma sayfası okunamadı."},
        {"bos.xlsx", "Excel dosyasında sütun başlığı bulunamadı."},
    };
    for (const auto& [name, sentence] : file_cases) {
        auto rows = student_import::parse_student_workbook((dir / name).string());
        ASSERT_FALSE(rows) << name;
        EXPECT_EQ(rows.error(), sentence) << name;
    }
    // An upper-case extension must select the same reader, and the rows must carry the file name
    // in its original case.
    write_xlsx(dir / "LISTE.XLSX", {student_table()});
    auto rows = student_import::parse_student_workbook((dir / "LISTE.XLSX").string());
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ(*rows, expected_students("LISTE.XLSX"));
}

}  // namespace
}  // namespace sorvek::test
