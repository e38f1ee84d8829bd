// The small book list and class list that every format must read alike. The committed XLS
// fixtures (tests/fixtures/import/*.xls, made by tests/fixtures/make_import_xls.py) hold the
// same cells.
#pragma once

#include "import/book_sheet_reader.h"
#include "import/class_list_reader.h"
#include "import/fixture_writers.h"

#include <ostream>

namespace sorvek::book_import {
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of the
// row type; elsewhere a failed comparison would not use it.
inline void PrintTo(const BookImportRow& r, std::ostream* os) {
    *os << "{" << r.sourceFile << ", " << r.rowNumber << ", " << r.bookId << ", " << r.isbn << ", " << r.title
        << ", " << r.author << ", " << r.publisher << ", " << r.category << ", " << r.shelf << "}";
}
}  // namespace sorvek::book_import

namespace sorvek::student_import {
inline void PrintTo(const StudentImportRow& r, std::ostream* os) {
    *os << "{" << r.sourceFile << ", " << r.schoolNumber << ", " << r.schoolUnit << ", " << r.firstName << ", "
        << r.lastName << ", " << r.className << "}";
}
}  // namespace sorvek::student_import

namespace sorvek::test {

inline Table book_table() {
    using S = std::string;
    // A default CellValue holds monostate, which stands for an empty cell.
    const CellValue _;
    // Numbers and text are mixed on purpose within columns: the ISBN comes once as a double, which
    // holds its 13 digits exactly, and once as hyphenated text. One row is entirely empty and one
    // has nothing but a note.
    return {
        {S("Demirbaş No"), S("ISBN"), S("Kitap Adı"), S("Yazar"), S("Yayınevi"), S("Kategori"), S("Raf No"), S("Notlar")},
        {S("sor0007"), 9789750719387.0, S("Sürüm 2.0"), S("Orhan Pamuk"), S("YKY"), S("Roman"), S("a-1"), _},
        {_, _, _, _, _, _, _, _},
        {_, S("978-975-07-1938-7"), S("Kuyucaklı Yusuf"), S("Sabahattin Ali"), S("2019.0"), S("Roman"), S("b2"), _},
        {12.0, _, S("Şiirler"), S("Nazım Hikmet"), S("YKY"), 2019.0, S("ç-3"), _},
        {_, _, _, _, _, _, _, S("yalnız not")},
        {S("SOR0010"), _, S("Çocuk Kalbi"), S("Edmondo De Amicis"), _, S("Öykü"), _, 12.5},
    };
}

inline std::vector<book_import::BookImportRow> expected_books(const std::string& source) {
    return {
        {source, 2, "SOR0007", "9789750719387", "Sürüm 2.0", "Orhan Pamuk", "YKY", "Roman", "A-1"},
        {source, 4, "", "978-975-07-1938-7", "Kuyucaklı Yusuf", "Sabahattin Ali", "2019", "Roman", "B2"},
        {source, 5, "12", "", "Şiirler", "Nazım Hikmet", "YKY", "2019", "Ç-3"},
        {source, 6, "", "", "", "", "", "", ""},
        {source, 7, "SOR0010", "", "Çocuk Kalbi", "Edmondo De Amicis", "", "Öykü", ""},
    };
}

inline Table student_table() {
    using S = std::string;
    const CellValue _;
    return {
        {S("Okul Numarası"), S("Adı"), S("Soyadı"), S("Şubesi")},
        {1234.0, S("Ayşe Nur"), S("kaya"), S("9/a")},
        {S("1235"), S("ismail"), S("ışık"), S("5-b")},
        {_, _, _, _},
        {S("a12"), S("Çiğdem"), S("Öz"), S("ANA/A")},
        {77.0, S(" Ali "), S("Veli"), S("HAZIRLIK/A")},
        {S("78"), S("Can"), S("Er"), S("13-A")},
    };
}

// The unit follows from the class: 9 gives Lise, 5 Ortaokul, ANA Anaokulu, HAZIRLIK Lise, and 13
// falls back to Genel. Upper-casing is Turkish, so ismail becomes İSMAİL and ışık IŞIK. Blanks
// around Ali are trimmed, and the empty row gives no record.
inline std::vector<student_import::StudentImportRow> expected_students(const std::string& source) {
    return {
        {source, "1234", "Lise", "AYŞE NUR", "KAYA", "9/A"},
        {source, "1235", "Ortaokul", "İSMAİL", "IŞIK", "5-B"},
        {source, "A12", "Anaokulu", "ÇİĞDEM", "ÖZ", "ANA/A"},
        {source, "77", "Lise", "ALİ", "VELİ", "HAZIRLIK/A"},
        {source, "78", "Genel", "CAN", "ER", "13-A"},
    };
}

}  // namespace sorvek::test
