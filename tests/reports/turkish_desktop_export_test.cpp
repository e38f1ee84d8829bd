// Every spreadsheet the program writes, written in a process that started on a Turkish desktop
// (LANG=tr_TR.UTF-8) the way the window starts: the toolkit had set every locale category from the
// desktop, then the program's own start step ran. The sheet XML is read back part by part: every
// number and numeric attribute must keep the decimal point the file format requires.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/user_locale.h"
#include "reports/reports_fixture.h"
#include "reports/xlsx_parts.h"

namespace sorvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTurkish = "tr_TR.UTF-8";

// The locale variables of the environment, put back as they were when the test ends.
class DesktopEnvironment {
public:
    DesktopEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~DesktopEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
        std::setlocale(LC_ALL, "C");
    }
    // A desktop that names its language only in LANG, as a Turkish installation does.
    void turkish() {
        for (const char* name : kNames) ::unsetenv(name);
        ::setenv("LANG", kTurkish, 1);
    }

private:
    static constexpr const char* kNames[] = {"LANG",       "LANGUAGE",   "LC_ALL",     "LC_CTYPE",
                                             "LC_NUMERIC", "LC_TIME",    "LC_COLLATE", "LC_MONETARY",
                                             "LC_MESSAGES"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

bool is_number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string where(const test::XlsxValue& value) {
    return value.part + " <" + value.element + (value.name.empty() ? ">" : " " + value.name + "=") + value.value;
}

struct NumbersSeen {
    std::size_t widths = 0;
    std::size_t margins = 0;
    std::size_t fractional_cells = 0;  // number cells with a decimal point
};

// Fails the test for any value written with a decimal comma, and for a width, page margin or cell
// value that is not a number as the file format reads one.
NumbersSeen expect_point_numbers(const fs::path& file) {
    NumbersSeen seen;
    const auto values = test::read_xlsx_values(file);
    EXPECT_TRUE(values) << file;
    if (!values) return seen;
    static const std::regex decimal_comma(R"([-+]?[0-9]*,[0-9]+([eE][-+]?[0-9]+)?)");
    for (const auto& value : *values) {
        EXPECT_FALSE(std::regex_match(value.value, decimal_comma)) << file.filename() << ": " << where(value);
        const bool sheet = value.part.starts_with("xl/worksheets/");
        if (sheet && value.element == "col" && value.name == "width") {
            ++seen.widths;
            EXPECT_TRUE(is_number(value.value)) << where(value);
        } else if (sheet && value.element == "pageMargins") {
            ++seen.margins;
            EXPECT_TRUE(is_number(value.value)) << where(value);
        } else if (sheet && value.element == "v") {
            EXPECT_TRUE(is_number(value.value)) << where(value);
            if (value.value.find('.') != std::string::npos) ++seen.fractional_cells;
        }
    }
    return seen;
}

std::string path_in(const std::string& answer) {
    const auto at = answer.find(": ");
    return at == std::string::npos ? std::string() : answer.substr(at + 2);
}

class TurkishDesktopExports : public test::ReportsFixture {
protected:
    void SetUp() override {
        desktop.turkish();
        // What the toolkit's start did to the window's process: every category from the desktop.
        if (!std::setlocale(LC_ALL, kTurkish))
            GTEST_SKIP() << "The tr_TR.UTF-8 locale is not generated here; scripts/install-deps.sh makes it.";
        take_user_locale();
        ReportsFixture::SetUp();
        sql(R"(
            INSERT INTO Ogrenciler (ogrenci_id, okul_no, okul_birimi, ad, soyad, sinif, veli_telefon, durum) VALUES
                (1, '101', 'Lise', 'Işıl', 'Kaya', '9-A', '05321234567', 'Aktif'),
                (2, '102', 'Lise', 'İlker', 'Er', '9-A', NULL, 'Aktif'),
                (3, '103', 'Lise', 'Ece', 'Su', '10-B', '', 'Aktif');
            INSERT INTO Kitaplar (kitap_id, isbn, kitap_adi, yazar, kategori, raf_no, durum) VALUES
                ('SOR1', '975', 'Aylak Adam', 'Yusuf Atılgan', 'Roman', 'A-1', 'Rafta'),
                ('SOR2', '976', 'Çalıkuşu', 'Reşat Nuri', 'Roman', 'A-2', 'Rafta'),
                ('SOR3', '977', 'Şiirler', 'Orhan Veli', 'Şiir', 'B-1', 'Rafta');
        )");
        login();
        // Two of three loans from 9-A, one late return with its fine, one waiting reservation.
        checkout(1, "SOR1");
        lend_and_return(2, "SOR2", 2, 3, 3, 4);
        checkout(3, "SOR3");
        ok("reserve_book", R"({"studentId":2,"isbn":"975"})");
    }

    DesktopEnvironment desktop;
};

TEST_F(TurkishDesktopExports, TheStartStepKeepsTheDesktopsLanguageAndWritesNumbersWithAPoint) {
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), kTurkish);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), kTurkish);
    EXPECT_STREQ(std::setlocale(LC_COLLATE, nullptr), kTurkish);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 66.5);
    EXPECT_STREQ(text, "66.50");
}

TEST_F(TurkishDesktopExports, EverySpreadsheetKeepsTheDecimalPointInItsNumbers) {
    const Json count = ok("inventory_request", Json{{"action", "start"}, {"data", {{"name", "Yıl sonu"}}}}.dump());
    struct Case {
        const char* what;
        const char* command;
        Json args;
        bool fractional_cells;  // the sheet holds numbers with a fraction
    };
    const auto list = [](const char* kind) { return Json{{"kind", kind}, {"startDate", ""}, {"endDate", ""}}; };
    const Case cases[] = {
        {"books", "export_report", list("books"), false},
        {"students", "export_report", list("students"), false},
        {"reservations", "export_report", list("reservations"), false},
        {"discipline and cash", "export_report", list("discipline"), false},
        {"graphical analysis", "export_graphical_analysis", Json::object(), true},
        {"missing books of a count", "export_inventory_xlsx", Json{{"session", count["session"]["id"]}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json answer = ok(c.command, c.args.dump());
        ASSERT_TRUE(answer.is_string()) << answer.dump();
        const fs::path file = path_in(answer.get<std::string>());
        ASSERT_TRUE(fs::is_regular_file(file)) << answer.dump();
        const NumbersSeen seen = expect_point_numbers(file);
        EXPECT_GT(seen.widths, 0u);
        EXPECT_GE(seen.margins, 6u);
        if (c.fractional_cells) EXPECT_GT(seen.fractional_cells, 0u);
    }
}

}  // namespace
}  // namespace sorvek
