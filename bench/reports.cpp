// The reports on a school-size library (50,000 copies, 2,000 students, 200,000 loans, 200
// reservations, 20,000 discipline records): each report kind and a school year's loan history
// through the dispatcher, beside the same bodies on the plain copy; the book list's export; and the
// storing of a 100,000,000-byte loan-history PDF with the process's peak memory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/command_args.h"
#include "app/dispatcher.h"
#include "reports/loan_history.h"
#include "settings/school_name.h"
#include "reports/report_tables.h"
#include "support/bench_library.h"

using namespace sorvek;
using namespace sorvek::bench;
namespace fs = std::filesystem;

namespace {

// With 20 samples median() takes values[10] after sorting, the eleventh smallest, and does not
// average the middle two.
constexpr int kRounds = 20;

// Discipline records spread over the students and five years: fines, payments and points taken.
constexpr const char* kDisciplineRows = R"sql(
BEGIN;
UPDATE SistemAyarlari SET ayar_degeri = 'Atatürk Anadolu Lisesi' WHERE ayar_adi = 'okul_adi';
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)
INSERT INTO DisiplinKayitlari (ogrenci_id, islem_tarihi, islem_tipi, aciklama, xp_degeri, tl_degeri)
SELECT (i * 7919) % 2000 + 1, datetime('2020-09-01', '+' || ((i * 31337) % 157680000) || ' seconds'),
       CASE i % 3 WHEN 0 THEN 'Otomatik Ceza' WHEN 1 THEN 'Ödeme Alındı' ELSE 'XP Silindi' END,
       'Kayıt ' || i, CASE WHEN i % 3 = 2 THEN 20 ELSE 0 END, CASE WHEN i % 3 = 2 THEN 0 ELSE 2.5 END FROM n;
COMMIT;
)sql";

}  // namespace

// Returns 1 when the library or the administrator session could not be set up. The goals are
// printed text that nothing compares, and a measured call that fails is reported on stderr while
// its time still enters the median.
int main() {
    // The discipline rows refer to student ids 1 to 2000, which the library's own script has
    // inserted by then. 7919 shares no factor with 2000, so the 20,000 rows give each student ten;
    // row 1, for example, goes to student 7919 % 2000 + 1 = 1920.
    BenchLibrary library("reports", kDisciplineRows);
    if (!library.ok()) return 1;
    AppState& state = library.state();
    Platform& platform = library.platform();
    if (!library.sign_in_admin()) return 1;
    // The zero padding gives the ten-character YYYY-MM-DD form that get_report is handed. It is
    // worked out once, so the plain side keeps this day even if the run passes midnight.
    const std::string today = [&] {
        const auto day = local_today(platform);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                      static_cast<unsigned>(day.day()));
        return std::string(text);
    }();
    // Opens a new connection for each call, so the plain figure includes opening the plain file
    // and starts without pages cached by an earlier round.
    auto plain = [&](const std::function<bool(sql::Database&)>& body) {
        auto db = library.open_plain();
        return db && body(*db);
    };
    auto open = [&] { return library.open_encrypted(); };

    print_table_header();
    for (const char* kind : {"overdue", "due_today", "active_loans", "reservations", "penalized", "popular",
                             "class_stats", "discipline"}) {
        // Joining the text by hand works because the kinds above hold no character that JSON would
        // need escaped.
        const std::string args = std::string(R"({"kind":")") + kind + "\"}";
        const Figures f = measure_interleaved(
            kRounds, [&](int) { return dispatch(state, platform, "get_report", args); },
            [&](int) { return plain([&](sql::Database& db) { return get_report(db, kind, today).has_value(); }); }, open);
        // The command opens the encrypted file itself, so its fair counterpart is open plus plain:
        // with ours 60, open 40 and plain 10 the ratio is 60 / 50 = 1.2, within the goal.
        print_table_row(std::string("get_report ") + kind, f, f.ours / (f.open + f.plain), "<= 1.5 x (open + plain)");
    }

    // One school year of movements (the library's loans span September 2020 to 2025).
    std::string year_reply;
    const Figures history = measure_interleaved(
        kRounds,
        [&](int) {
            return dispatch(state, platform, "prepare_loan_history_pdf",
                            R"({"startDate":"2021-09-01","endDate":"2022-08-31"})", &year_reply);
        },
        [&](int) {
            // Both bodies run on one connection and both must give a value, otherwise the round is
            // reported as failed.
            return plain([&](sql::Database& db) {
                return prepare_loan_history_pdf(db, "2021-09-01", "2022-08-31").has_value() &&
                       document_school_name(db).has_value();
            });
        },
        open);
    print_table_row("prepare_loan_history_pdf", history, history.ours / (history.open + history.plain),
                    "<= 1.5 x (open + plain)");
    // Each round overwrites year_reply, so the movements and the size are those of the last one.
    // MB means a million bytes here, not 1,048,576.
    std::printf("  (a school year: %zu movements, %.1f MB of JSON)\n", Json::parse(year_reply)["rows"].size(),
                year_reply.size() / 1e6);

    std::vector<double> exports;
    for (int round = 0; round < 5; ++round)
        exports.push_back(milliseconds([&] {
            return dispatch(state, platform, "export_report", R"({"kind":"books","startDate":"","endDate":""})");
        }));
    // Looked up after the last export; a missing workbook prints as 0.0 MB instead of throwing
    // from file_size.
    const fs::path workbook = library.root() / "Downloads" / "Sorvek_books.xlsx";
    std::printf("  %-28s %10.2f ms median of 5, %.1f MB file (goal <= 2000 ms)\n", "export_report books", median(exports),
                fs::exists(workbook) ? fs::file_size(workbook) / 1e6 : 0.0);

    // The PDF as the bridge hands it over: the bytes already in a vector, the dates in the object.
    const long before_file = status_kilobytes("VmRSS");
    // before_file is read while no PDF buffer exists yet, so the peak reported below counts the
    // input buffer as well as what the command adds.
    std::vector<double> saves;
    long peak = 0;
    for (int round = 0; round < 3; ++round) {
        // Built anew in each round because the call below moves the arguments away.
        CommandArgs args;
        args.object = Json{{"startDate", "2021-09-01"}, {"endDate", "2022-08-31"}, {"pdfBytes", Json::array()}};
        // Spaces fill the buffer between a nine-byte PDF header and a six-byte end marker placed
        // in the last six bytes. It has the look of a PDF at both ends only, with no pages
        // between.
        Bytes pdf(kLoanHistoryPdfMaxBytes, ' ');
        std::memcpy(pdf.data(), "%PDF-1.7\n", 9);
        std::memcpy(pdf.data() + pdf.size() - 6, "%%EOF\n", 6);
        args.byte_lists["pdfBytes"].bytes = std::move(pdf);
        // Comes after the buffer is filled and before the clock starts, so the new peak begins at
        // a resident size that already holds the PDF.
        reset_peak();
        bool ok = false;
        saves.push_back(milliseconds([&] {
            // dispatch() takes its arguments as JSON text, so the byte list has to go through
            // dispatch_command directly. The callback writes to the local ok, which is read as
            // soon as the call returns: the answer must have arrived by then.
            dispatch_command(state, platform,
                             CommandCall{"save_loan_history_pdf", std::move(args), [&](bool answered, std::string reply) {
                                             ok = answered;
                                             if (!ok) std::fprintf(stderr, "%s\n", reply.c_str());
                                         }});
            return ok;
        }));
        peak = std::max(peak, status_kilobytes("VmHWM") - before_file);
        // Removes the saved PDF so that files of this size do not pile up over the rounds; the
        // exported workbook stays.
        for (const auto& entry : fs::directory_iterator(library.root() / "Downloads"))
            if (entry.path().extension() == ".pdf") fs::remove(entry.path());
    }
    // peak is in units of 1024 bytes: 200,000 prints as 195 MB, and 200,000 * 1024 / 100,000,000
    // gives 2.05 x the file.
    std::printf("  %-28s %10.2f ms median of 3 (goal <= 3000 ms); peak memory %.0f MB = %.2f x the file (goal <= 3 x)\n",
                "save_loan_history_pdf 100 MB", median(saves), peak / 1024.0, peak * 1024.0 / kLoanHistoryPdfMaxBytes);
    std::printf("  (ours: through the dispatcher, key derivation, contract check and connection included)\n");
    return 0;
}
