// Peak memory of the two import previews on files at the import file cap, through the
// dispatcher on the school-size library: preview_student_import on CSV class lists and
// preview_book_import on XLSX book lists, each against its file's size. Every case runs in a
// child process of its own whose peak resident memory is reset before the command (Linux
// clear_refs), so the figure is what the command itself added: reading, parsing, the preview, the
// answer as a JSON value and as text.
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "common/json.h"
#include "import/import_file.h"
#include "support/bench_library.h"

namespace fs = std::filesystem;
using namespace sorvek;

namespace {

constexpr std::uint64_t kCap = import::kMaxImportFileBytes;
constexpr std::size_t kRowCap = import::kMaxImportRows;

// Writes the class list `row(i)` for i = 1, 2, … after the header and, when `pad_to` is set,
// blank lines up to exactly that size (a blank line yields no record).
std::uint64_t write_csv(const fs::path& path, std::size_t rows, const std::function<std::string(std::size_t)>& row,
                        std::uint64_t pad_to = 0) {
    std::ofstream out(path, std::ios::binary);
    std::string text = "Okul No;Ad;Soyad;Sınıf\n";
    std::uint64_t size = 0;
    for (std::size_t i = 1; i <= rows; ++i) {
        std::string line = row(i);
        if (pad_to != 0 && size + text.size() + line.size() > pad_to) break;
        text += line;
        if (text.size() > (1u << 20)) {
            out << text;
            size += text.size();
            text.clear();
        }
    }
    out << text;
    size += text.size();
    if (size < pad_to) {
        out << std::string(pad_to - size, '\n');
        size = pad_to;
    }
    return size;
}

// The shortest plausible class-list line: `N;ADIN;SOYADIN;7-A`.
std::string short_line(std::size_t i) { return std::to_string(100000 + i) + ";ADIN;SOYADIN;7-A\n"; }

std::string letters(std::mt19937& random, std::size_t length) {
    static const char kAlphabet[] = "abcdefghijklmnoprstuvyz ";
    std::string out;
    out.reserve(length);
    std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
    while (out.size() < length) out += kAlphabet[pick(random)];
    return out;
}

// A book list: `rows` rows whose title, author and publisher hold `text` random letters in all.
std::uint64_t write_books(const fs::path& path, std::size_t rows, std::size_t text) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const char* header[] = {"Demirbaş", "ISBN", "Kitap Adı", "Yazar", "Yayınevi", "Kategori", "Raf"};
    for (int c = 0; c < 7; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    std::mt19937 random(29);
    for (std::size_t i = 1; i <= rows; ++i) {
        const auto r = static_cast<lxw_row_t>(i);
        const std::string n = std::to_string(i);
        worksheet_write_string(sheet, r, 0, ("YEN" + n).c_str(), nullptr);
        worksheet_write_number(sheet, r, 1, 9786050000000.0 + static_cast<double>(i), nullptr);
        if (text == 0) {
            worksheet_write_string(sheet, r, 2, ("Yeni Kitap " + n).c_str(), nullptr);
            worksheet_write_string(sheet, r, 3, ("Yazar " + std::to_string(i % 700)).c_str(), nullptr);
            worksheet_write_string(sheet, r, 4, "Yayınevi", nullptr);
        } else {
            worksheet_write_string(sheet, r, 2, letters(random, text / 2).c_str(), nullptr);
            worksheet_write_string(sheet, r, 3, letters(random, text / 4).c_str(), nullptr);
            worksheet_write_string(sheet, r, 4, letters(random, text / 4).c_str(), nullptr);
        }
        worksheet_write_string(sheet, r, 5, "Roman", nullptr);
        worksheet_write_string(sheet, r, 6, ("R-" + std::to_string(i % 40)).c_str(), nullptr);
    }
    workbook_close(workbook);
    return fs::file_size(path);
}

// The answer in a few words: the rows of a preview and its last error, or the refusal.
std::string describe(bool ok, const std::string& reply) {
    const Json value = Json::parse(reply, nullptr, false);
    if (!ok || !value.is_object()) return value.is_string() ? value.get<std::string>() : reply.substr(0, 120);
    std::string out = std::to_string(value["rows"].size()) + " rows, " + std::to_string(reply.size() >> 10) + " KiB answer";
    if (!value["errors"].empty()) out += "; " + value["errors"].back().get<std::string>().substr(0, 160);
    return out;
}

// Rows of `write(rows)` that bring its file just under the cap, from the size of a sample.
std::size_t rows_near_cap(const fs::path& sample, const std::function<std::uint64_t(std::size_t)>& write) {
    constexpr std::size_t kSample = 20'000;
    const std::uint64_t size = write(kSample);
    fs::remove(sample);
    return static_cast<std::size_t>(static_cast<double>(kCap) * 0.97 / (static_cast<double>(size) / kSample));
}

struct Case {
    std::string label;
    std::string command;
    std::string args;
    fs::path file;
};

// Runs the command in a child and prints one table row.
void measure(bench::BenchLibrary& library, const Case& c) {
    std::fflush(stdout);
    int channel[2];
    if (pipe(channel) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The peak starts at the present, so the peak read after the command is its own.
        bench::reset_peak();
        const long before = bench::status_kilobytes("VmRSS");
        std::string reply;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = bench::dispatch(library.state(), library.platform(), c.command, c.args, &reply);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long peak = bench::status_kilobytes("VmHWM");
        const std::string answer = describe(ok, reply);
        const std::string line = std::to_string(peak - before) + "\n" + std::to_string(seconds) + "\n" + answer;
        (void)!write(channel[1], line.data(), line.size());
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    const auto first = text.find('\n');
    const auto second = text.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        std::printf("  %-52s the child gave no figures\n", c.label.c_str());
        return;
    }
    const double peak_mib = std::stod(text.substr(0, first)) / 1024.0;
    const double file_mib = static_cast<double>(fs::file_size(c.file)) / (1024.0 * 1024.0);
    std::printf("  %-52s %8.2f %9.1f %7.1fx %7.2f s  %s\n", c.label.c_str(), file_mib, peak_mib, peak_mib / file_mib,
                std::stod(text.substr(first + 1, second - first - 1)), text.substr(second + 1).c_str());
}

std::string student_args(const fs::path& path) {
    return R"({"paths": [")" + path.string() + R"("], "fileType": "excel"})";
}

std::string book_args(const fs::path& path) { return R"({"path": ")" + path.string() + R"("})"; }

}  // namespace

int main() {
    bench::BenchLibrary library("import_memory");
    if (!library.ok() || !library.sign_in_admin()) return 1;
    const fs::path root = library.root();

    // Class lists. At the cap in short lines (many more rows than the row limit), at the cap
    // with about the row limit's rows (long names, or a long note in a column the import ignores),
    // and the largest list of short lines the limit lets through.
    const fs::path short_at_cap = root / "kisa-satirlar.csv";
    write_csv(short_at_cap, kCap, short_line, kCap);
    const std::size_t name_bytes = (kCap / kRowCap - 24) / 2;
    const fs::path long_names = root / "uzun-adlar.csv";
    write_csv(long_names, kRowCap, [&](std::size_t i) {
        return std::to_string(100000 + i) + ";" + std::string(name_bytes, 'A') + ";" + std::string(name_bytes, 'B') + ";7-A\n";
    }, kCap);
    const fs::path noted = root / "notlu.csv";
    write_csv(noted, kRowCap, [&](std::size_t i) {
        return std::to_string(100000 + i) + ";AYŞE NUR;YILMAZ;7-A;" + std::string(kCap / kRowCap - 40, 'x') + "\n";
    }, kCap);
    const fs::path most_short = root / "en-cok-kisa-satir.csv";
    write_csv(most_short, kRowCap, short_line);

    // Book lists: the book import benchmark's rows up to the cap (more rows than the limit), and
    // the row limit's rows with random titles, authors and publishers that bring it near the cap.
    const fs::path many_books = root / "cok-kitap.xlsx";
    write_books(many_books, rows_near_cap(many_books, [&](std::size_t rows) { return write_books(many_books, rows, 0); }), 0);
    // The text per row that brings the file to between 95 and 100 percent of the cap, found by
    // scaling it to the size of the last try.
    const fs::path long_books = root / "uzun-kitap.xlsx";
    std::size_t text = 500;
    for (int tries = 0; tries < 5; ++tries) {
        const auto size = static_cast<double>(write_books(long_books, kRowCap, text));
        if (size <= static_cast<double>(kCap) && size >= 0.95 * static_cast<double>(kCap)) break;
        text = static_cast<std::size_t>(static_cast<double>(text) * 0.975 * static_cast<double>(kCap) / size);
    }

    std::printf("import_memory: peak memory the preview adds, against the file (cap %llu MiB, %zu rows)\n",
                static_cast<unsigned long long>(kCap >> 20), kRowCap);
    std::printf("  %-52s %8s %9s %8s %9s  %s\n", "file", "MiB", "peak MiB", "ratio", "time", "answer");
    const Case cases[] = {
        {"class list CSV at the cap, N;ADIN;SOYADIN;7-A lines", "preview_student_import", student_args(short_at_cap), short_at_cap},
        {"class list CSV at the cap, row limit, long names", "preview_student_import", student_args(long_names), long_names},
        {"class list CSV at the cap, row limit, a long note", "preview_student_import", student_args(noted), noted},
        {"class list CSV, row limit of short lines", "preview_student_import", student_args(most_short), most_short},
        {"book list XLSX, short rows past the row limit", "preview_book_import", book_args(many_books), many_books},
        {"book list XLSX near the cap, row limit, long texts", "preview_book_import", book_args(long_books), long_books},
    };
    for (const auto& c : cases) measure(library, c);
    return 0;
}
