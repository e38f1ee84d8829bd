// Reading speed of the import readers: a 20,000-row book list as XLSX and as XLS and a
// 20,000-row class list as CSV, each read a few times; prints rows per second and the process's
// peak memory.
#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "import/book_sheet_reader.h"
#include "import/class_list_reader.h"
#include "../tests/import/xls_writer.h"

namespace {

// The labels in main carry this number as text and have to be changed along with it. The XLS
// writer casts the row to 16 bits, so it must stay at or below 65,535.
constexpr int kRows = 20000;
constexpr int kRounds = 5;

// The highest value since the process started, in KiB on Linux. It never falls, so each line
// printed also covers the writing of the files and the readers measured before it.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void write_books(const std::string& path) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const char* headers[] = {"Demirbaş No", "ISBN", "Kitap Adı", "Yazar", "Yayınevi", "Kategori", "Raf No"};
    for (int c = 0; c < 7; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), headers[c], nullptr);
    for (int r = 1; r <= kRows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        const std::string n = std::to_string(r);
        worksheet_write_string(sheet, row, 0, ("SOR" + n).c_str(), nullptr);
        // The ISBN is stored as a number, not as text. Thirteen digits lie well below 2^53, so a
        // double holds each one exactly.
        worksheet_write_number(sheet, row, 1, 9789750000000.0 + r, nullptr);
        worksheet_write_string(sheet, row, 2, ("Kitap başlığı " + n).c_str(), nullptr);
        worksheet_write_string(sheet, row, 3, ("Yazar Adı " + std::to_string(r % 900)).c_str(), nullptr);
        worksheet_write_string(sheet, row, 4, ("Yayınevi " + std::to_string(r % 40)).c_str(), nullptr);
        worksheet_write_string(sheet, row, 5, r % 2 ? "Roman" : "Öykü", nullptr);
        worksheet_write_string(sheet, row, 6, ("a-" + std::to_string(r % 60)).c_str(), nullptr);
    }
    // Writes the file and frees the workbook, so neither the workbook nor its sheet may be used
    // after it.
    workbook_close(workbook);
}

// The same list as an XLS workbook, numbers in the inventory column as formulas with their
// results, as a librarian who numbers by =A2+1 saves it.
void write_books_xls(const std::string& path) {
    sorvek::test::XlsWriter xls;
    const char* headers[] = {"Demirbaş No", "ISBN", "Kitap Adı", "Yazar", "Yayınevi", "Kategori", "Raf No"};
    for (std::uint16_t c = 0; c < 7; ++c) xls.text(0, c, headers[c]);
    for (int r = 1; r <= kRows; ++r) {
        const auto row = static_cast<std::uint16_t>(r);
        const std::string n = std::to_string(r);
        xls.formula_number(row, 0, r);
        xls.number(row, 1, 9789750000000.0 + r);
        xls.text(row, 2, "Kitap başlığı " + n);
        xls.text(row, 3, "Yazar Adı " + std::to_string(r % 900));
        xls.text(row, 4, "Yayınevi " + std::to_string(r % 40));
        xls.text(row, 5, r % 2 ? "Roman" : "Öykü");
        xls.text(row, 6, "a-" + std::to_string(r % 60));
    }
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the function returns.
    std::ofstream(path, std::ios::binary) << xls.file();
}

void write_students(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "Okul Numarası;Adı;Soyadı;Sınıfı\r\n";
    // Row 1 becomes "1;ayşe nur 1;yılmaz;2/b". The cast keeps the letter a letter, as 'a' + r % 6
    // is an int and would be printed as a number.
    for (int r = 1; r <= kRows; ++r)
        out << r << ";ayşe nur " << r % 300 << ";yılmaz;" << (r % 12 + 1) << "/" << static_cast<char>('a' + r % 6) << "\r\n";
}

// Read returns the number of rows it got. Five rounds of 20,000 rows in 2 s give 50,000 rows/s and
// 400 ms per file.
template <class Read>
void measure(const char* label, Read&& read) {
    std::size_t rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) rows += read();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %8.0f rows/s  %6.1f ms per file  peak memory %ld KiB\n", label, rows / seconds,
                seconds * 1000 / kRounds, peak_rss_kib());
}

}  // namespace

int main() {
    // mkdtemp writes the folder's unique name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/sorvek-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string books = std::string(folder) + "/kitaplar.xlsx";
    const std::string books_xls = std::string(folder) + "/kitaplar.xls";
    const std::string students = std::string(folder) + "/ogrenciler.csv";
    // The three files are written before the first measurement, which keeps their cost out of the
    // reading times.
    write_books(books);
    write_books_xls(books_xls);
    write_students(students);
    measure("book list, XLSX, 20000 rows", [&] {
        // A failed read counts as 0 rows, so a reader that refuses its file shows up as 0 rows/s
        // while the run goes on.
        auto rows = sorvek::book_import::read_book_import_workbook(books);
        return rows ? rows->size() : 0;
    });
    measure("book list, XLS, 20000 rows", [&] {
        // The same function as for the XLSX file, so the two lines compare the formats through one
        // entry point.
        auto rows = sorvek::book_import::read_book_import_workbook(books_xls);
        return rows ? rows->size() : 0;
    });
    measure("class list, CSV, 20000 rows", [&] {
        auto rows = sorvek::student_import::parse_student_csv(students);
        return rows ? rows->size() : 0;
    });
    std::filesystem::remove_all(folder);
    return 0;
}
