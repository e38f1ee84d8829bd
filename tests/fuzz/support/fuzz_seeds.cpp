// Writes the binary seeds of the fuzz targets into <folder>/<target>/: the class-list and book
// tables of the import tests as XLSX, XLSM, ODS and XLSB, CSV files, and PDF class lists, all made
// by the import tests' own fixture writers. The XLS seeds are the checked-in fixtures.
#include "import/fixture_writers.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sorvek::test::Table;
using S = std::string;

std::vector<Table> tables() {
    return {
        {{S("No"), S("İsim"), S("Soyad"), S("Sinif"), S("Birim")},
         {1234.0, S("Ali"), S("Can"), S("1.0.0"), S("ortaokul")},
         {S("1235.0"), S("Ece"), S("Su"), S("10.05"), S("")}},
        {{S("Demirbaş"), S("ISBN"), S("Kitap Adı"), S("Yazar"), S("Yayınevi"), S("Tür"), S("Raf")},
         {S("D-1"), S("978-975-0-12345-6"), S("Şeker Portakalı"), S("J. M. de Vasconcelos"), S("Can"), S("Roman"), S("A1")},
         {42.0, {}, S("İnce Memed"), S("Yaşar Kemal"), S("YKY"), {}, S("b2")}},
        {{S("9/A Sınıf Listesi")}, {S("Okul No"), S("Adı"), S("Soyadı"), S("Sınıfı")}, {7.5, S("Işıl"), S("Öz"), S("9-A")}},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    // Creates the target's folder on first use, so each writer finds it in place; a repeated call
    // is harmless.
    const auto folder = [&](const char* target) {
        fs::create_directories(root / target);
        return root / target;
    };
    int n = 0;
    for (const Table& table : tables()) {
        // n is raised here, before the writers use it, so the three tables get n % 2 and n % 3 as
        // 1 and 1, 0 and 2, then 1 and 0.
        const std::string name = "seed" + std::to_string(n++);
        sorvek::test::write_xlsx(folder("sheet_xlsx_fuzz") / (name + ".xlsx"), {table}, n % 2, n % 3);
        sorvek::test::write_xlsx(folder("sheet_xlsm_fuzz") / (name + ".xlsm"), {table, table});
        sorvek::test::write_ods(folder("sheet_ods_fuzz") / (name + ".ods"), {table}, n % 2, n % 3);
        sorvek::test::write_xlsb(folder("sheet_xlsb_fuzz") / (name + ".xlsb"), {table}, n % 2, n % 3);
        sorvek::test::write_csv(folder("csv_fuzz") / (name + ".csv"), table, ';');
        // The "t" in the name keeps the tab-separated copy from overwriting the semicolon one.
        sorvek::test::write_csv(folder("csv_fuzz") / (name + "t.csv"), table, '\t');
    }
    // Hand-written cells in three forms: an index into the shared strings, where 0 is "No", an
    // inline string, and a plain number. The data starts at B2, so row 1 and column A are absent.
    sorvek::test::write_raw_xlsx(folder("sheet_xlsx_fuzz") / "raw.xlsx",
                                 "<sheetData><row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"inlineStr\">"
                                 "<is><t>Ayşe</t></is></c><c r=\"D2\"><v>12.50</v></c></row></sheetData>",
                                 {"No"});
    const std::vector<std::vector<std::string>> pdfs = {
        {"T.C. ÖRNEK ORTAOKULU", "ÖĞRENCİ LİSTESİ", "5. Sınıf / B Şubesi", "1234 AHMET ALİ ErkekYILMAZ 1 Türkçe",
         "12 1235 Ayşe Nur Kaya Kız", "LİSE - 9. Sınıf / A Şubesi", "1236 Şule Çağ Kız"},
        {"9. Sınıf / A Şubesi", "1 Ali Veli Erkek"},
        {"Bu belgede öğrenci yok"},
    };
    n = 0;
    for (const auto& lines : pdfs) {
        const std::string pdf = sorvek::test::make_pdf(lines);
        const std::string name = "seed" + std::to_string(n++) + ".pdf";
        sorvek::test::write_file(folder("pdf_text_fuzz") / name, pdf);
        sorvek::test::write_file(folder("pdf_class_list_fuzz") / name, pdf);
        // The same lines as plain text reach the line patterns directly, since that target runs
        // them over its raw input as well as over extracted PDF text.
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        sorvek::test::write_file(folder("pdf_class_list_fuzz") / (name + ".txt"), text);
    }
    const std::string head = "%PDF-1.4\n";
    // The keyword lines "xref " and "trailer " end in a blank, which gives the keyword-line repair
    // something to work on. The startxref value is head.size(), 9, the offset where xref begins.
    sorvek::test::write_file(folder("pdf_class_list_fuzz") / "repair.pdf",
                             head + "xref \n0 1\n0000000000 65535 f \ntrailer \n<< /Size 1 >>\nstartxref\n" +
                                 std::to_string(head.size()) + "\n%%EOF\n");
    return 0;
}
