/*
 * Turns badges that students have earned but not had printed into one printable HTML file, then
 * records them as printed. create_certificates drives it: read_candidates collects the active
 * students, new_badges picks what is left to print for each, certificate_section builds a page per
 * badge and certificate_document wraps them. The same loop prepares the new printed lists, which
 * stay in memory until the file is on disk. Only then does a transaction store them, so a run that
 * fails earlier leaves the records as they were.
 */
#include "game/certificates.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "common/new_file.h"
#include "common/unicode_text.h"
#include "game/gamification_file_result.h"

namespace sorvek {

namespace {

constexpr const char* kUnreadableRow = "Sertifika aday satırları okunamadı.";
constexpr const char* kNotSaved = "Sertifika dosyası kaydedilemedi.";
// Far more pages than one day can hold; only a folder that refuses every name gets this far.
constexpr unsigned kMaxFileAttempts = 10'000;

// Inlined into the page, so the HTML file needs no stylesheet beside it. The selectors match the
// classes and elements that certificate_section writes; a renamed class must change in both. Each
// section fills a 297 by 210 mm sheet and forces a page break after itself, except the last, which
// avoids a blank sheet at the end.
constexpr const char* kStyleLines[] = {
    "@page{size:A4 landscape;margin:0}*{box-sizing:border-box}body{margin:0;background:#525659;color:#111827}",
    ".certificate{width:297mm;height:210mm;position:relative;margin:20px auto;padding:55px 80px;background:#fffdf7;"
    "border:3px solid #1f2937;outline:10px double #1f2937;outline-offset:-24px;page-break-after:always;"
    "font-family:Georgia,serif}",
    ".certificate:last-child{page-break-after:auto}header,footer{display:flex;justify-content:space-between}"
    "header{font:800 14px Segoe UI,sans-serif;text-transform:uppercase;letter-spacing:.14em}",
    "main{text-align:center;margin:38px auto 0;max-width:850px}.eyebrow{font:900 15px Segoe UI,sans-serif;"
    "letter-spacing:.2em;text-transform:uppercase;color:#8a5a16}",
    "h1{font-size:52px;margin:10px 0 30px}main p{font-size:23px}.student{font-size:42px;font-weight:800;"
    "border-block:3px solid #1f2937;padding:9px}",
    ".class{color:#4b5563}.badge{display:inline-block;padding:9px 30px;border:3px solid #1f2937;font-size:27px;"
    "font-weight:900;color:#7c2d12}",
    "footer{position:absolute;left:90px;right:90px;bottom:28px;text-align:center;font:16px Segoe UI,sans-serif}"
    "footer span{width:42%;border-top:2px solid;padding-top:10px}",
    "@media print{body{background:white}.certificate{margin:0}}",
};

// Puts the separator only between parts, so an empty list gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// "%Y%m%d" for the file name, "%d.%m.%Y" for the page.
std::string compact_day(std::chrono::year_month_day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                  static_cast<unsigned>(day.day()));
    return text;
}

std::string shown_day(std::chrono::year_month_day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(day.day()),
                  static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
    return text;
}

// Gathers the rows before returning, so the reading statement has ended when create_certificates
// updates the same table. A student with no status counts as active.
Result<std::vector<CertificateCandidate>> read_candidates(sql::Database& db) {
    auto st = db.prepare(
        "SELECT ogrenci_id, ad, soyad, COALESCE(sinif, ''), "
        "COALESCE(rozetler, ''), COALESCE(basilan_sertifikalar, '') "
        "FROM Ogrenciler "
        "WHERE COALESCE(rozetler, '') != '' AND COALESCE(durum, 'Aktif') = 'Aktif'");
    if (!st) return fail("Sertifika adayları hazırlanamadı.");
    std::vector<CertificateCandidate> out;
    for (bool first = true;; first = false) {
        auto more = st->step();
        if (!more) return fail(first ? "Sertifika adayları okunamadı." : kUnreadableRow);
        if (!*more) break;
        auto id = st->int64(0);
        auto first_name = st->text(1);
        auto last_name = st->text(2);
        auto class_name = st->text(3);
        auto badges = st->text(4);
        auto printed = st->text(5);
        // One unreadable column ends the whole run instead of skipping the student; no file has
        // been written at this point.
        if (!id || !first_name || !last_name || !class_name || !badges || !printed) return fail(kUnreadableRow);
        out.push_back({*id, std::move(*first_name), std::move(*last_name), std::move(*class_name),
                       std::move(*badges), std::move(*printed)});
    }
    return out;
}

// The page under the first free name; an existing page is never touched.
Result<std::filesystem::path> write_certificate_page(const std::filesystem::path& downloads,
                                                     std::chrono::year_month_day today, const std::string& page) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
    for (unsigned attempt = 1; attempt <= kMaxFileAttempts; ++attempt) {
        auto path = downloads / certificate_file_name(today, attempt);
        const auto outcome = write_new_file_verified(path, bytes);
        if (outcome == NewFileError::none) return path;
        // Only a taken name leads to the next attempt; another failure ends the search at once.
        if (outcome != NewFileError::name_taken) return fail(kNotSaved);
    }
    return fail(kNotSaved);
}

// A student's complete new printed list, older badges included, since it replaces the column's
// value.
struct PrintedUpdate {
    std::int64_t student_id;
    std::string printed;
};

}  // namespace

std::vector<std::string> read_badge_list(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma find returns npos. Capping it at the text's size makes start
        // size + 1 below, which ends the loop; npos + 1 would wrap to 0 and repeat forever. For
        // "A,B", of size 3, start goes 0, 2, 4.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const auto piece = trim_unicode_whitespace(text.substr(start, comma - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = comma + 1;
    }
    return out;
}

std::vector<std::string> new_badges(std::string_view badges, std::string_view printed) {
    // Both lists go through the same parser, so different spacing around commas does not make a
    // printed badge look new; a difference in letter case does.
    const auto done = read_badge_list(printed);
    std::vector<std::string> out;
    for (auto& badge : read_badge_list(badges)) {
        if (std::find(done.begin(), done.end(), badge) == done.end()) out.push_back(std::move(badge));
    }
    return out;
}

// Works in one pass, so inserted references are not scanned again: an input of &lt; becomes
// &amp;lt; and shows as typed. The bytes of multi-byte UTF-8 characters lie above the ASCII range
// and pass through unchanged.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string certificate_section(std::string_view student_name, std::string_view class_name, std::string_view badge,
                                std::chrono::year_month_day day, std::string_view school_name) {
    // Used in the aria-label attribute as well as in the body; the attribute is why quotes need
    // escaping too.
    const std::string name = escape_html(student_name);
    std::vector<std::string> lines = {
        "<section class=\"certificate\" aria-label=\"" + name + " için başarı sertifikası\">",
        "<header><strong>Sorvek Zozeduduv</strong><span>Okuma Başarısı Belgesi</span></header>",
        "<main><p class=\"eyebrow\">Kitapla yükselen öğrenciler için</p><h1>Başarı Sertifikası</h1>",
        "<p>Bu sertifika,</p><div class=\"student\">" + name + "</div><p class=\"class\">" + escape_html(class_name) +
            " sınıfı öğrencisi</p>",
        "<p>okuma hedeflerine ulaşması, kütüphane kültürüne katkı sunması ve üstün okuma gayreti göstermesi anısına "
        "verilmiştir.</p>",
        "<div class=\"badge\">" + escape_html(badge) + "</div></main>",
        "<footer><span><strong>" + shown_day(day) + "</strong><br>Tarih</span><span><strong>" +
            escape_html(school_name) + " Yönetimi</strong><br>İmza</span></footer>",
        "</section>",
    };
    return join(lines, "\n");
}

// Inserts the sections as they are, so their texts must already be escaped, as certificate_section
// does.
std::string certificate_document(const std::vector<std::string>& sections) {
    std::string out =
        "<!doctype html><html lang=\"tr\"><head><meta charset=\"utf-8\">"
        "<title>Sorvek Zozeduduv Başarı Sertifikaları</title>\n<style>";
    out += join(std::vector<std::string>(std::begin(kStyleLines), std::end(kStyleLines)), "\n");
    out += "</style></head><body>";
    out += join(sections, "\n");
    out += "</body></html>";
    return out;
}

std::string certificate_file_name(std::chrono::year_month_day day, unsigned attempt) {
    std::string name = "Sorvek_Sertifikalar_" + compact_day(day);
    // Attempts 0 and 1 both give the plain name.
    if (attempt > 1) name += "_" + std::to_string(attempt);
    return name + ".html";
}

Result<GamificationFileResult> create_certificates(sql::Database& db, std::string_view school_name,
                                                   std::chrono::year_month_day today,
                                                   const std::filesystem::path& downloads) {
    if (trim_unicode_whitespace(school_name).empty()) return fail("Sertifika için okul adı zorunludur.");
    auto candidates = read_candidates(db);
    if (!candidates) return fail(std::move(candidates.error()));

    std::vector<std::string> sections;
    std::vector<PrintedUpdate> updates;
    for (const auto& candidate : *candidates) {
        const auto fresh = new_badges(candidate.badges, candidate.printed);
        if (fresh.empty()) continue;
        const std::string name = candidate.first_name + " " + candidate.last_name;
        // Starts from the badges already printed, because the update overwrites the column. With
        // printed "Bronz Okur" and badges "Bronz Okur, Gümüş Okur", one section is made for Gümüş
        // Okur and the stored value becomes "Bronz Okur, Gümüş Okur".
        auto printed = read_badge_list(candidate.printed);
        for (const auto& badge : fresh) {
            sections.push_back(certificate_section(name, candidate.class_name, badge, today, school_name));
            printed.push_back(badge);
        }
        updates.push_back({candidate.student_id, join(printed, ", ")});
    }
    // Stops before a file is created, so a run with nothing new leaves no empty page in the
    // folder.
    if (sections.empty()) return fail("Basılacak yeni sertifika bulunmuyor.");

    // The page comes first: when the records below fail, the badges stay unprinted and the next
    // run offers them again.
    auto path = write_certificate_page(downloads, today, certificate_document(sections));
    if (!path) return fail(std::move(path.error()));

    // The students' lists are committed together at the end; an early return below leaves before
    // the commit, while the page already written stays in the folder.
    auto tx = sql::Transaction::begin(db, sql::Begin::deferred);
    if (!tx) return fail("Sertifika kayıt işlemi başlatılamadı.");
    auto st = db.prepare("UPDATE Ogrenciler SET basilan_sertifikalar=?1 WHERE ogrenci_id=?2");
    if (!st) return fail("Basılan sertifika bilgisi güncellenemedi.");
    for (const auto& update : updates) {
        st->bind(1, update.printed).bind(2, update.student_id);
        if (!st->run()) return fail("Basılan sertifika bilgisi güncellenemedi.");
        // SQLite rejects new bindings on a statement that has run and not been reset, so the next
        // student depends on this.
        st->reset();
    }
    if (!tx->commit()) return fail("Sertifika kayıtları tamamlanamadı.");

    GamificationFileResult result;
    result.path = path_as_text(*path);
    // Students are counted by their updates and items by their pages: two students with two and
    // one new badges give 2 and 3.
    result.student_count = updates.size();
    result.item_count = sections.size();
    result.message = std::to_string(result.student_count) + " öğrenci için " + std::to_string(result.item_count) +
                     " yeni sertifika A4 yatay basıma hazırlandı. Yazdırırken Sayfaya sığdır seçeneğini kullanın.";
    return result;
}

}  // namespace sorvek
