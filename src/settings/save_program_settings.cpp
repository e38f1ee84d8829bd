/*
 * Saves the settings record and brings the open loans into line with it. The record is first
 * normalised and checked, then the backup folder is tried on disk, and only after that does an
 * immediate transaction begin. Inside it all keys are written and the due day of each open loan
 * with a readable issue day is worked out again from the new loan period and calendar. One commit
 * covers both, so stored rules and due days change together; the answer carries the normalised
 * record and the number of loans updated.
 */
#include "settings/save_program_settings.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "calendar/school_calendar.h"
#include "calendar/stored_day.h"
#include "common/unicode_text.h"
#include "db/private_folder.h"
#include "db/verified_copy.h"
#include "settings/setting_readers.h"

namespace sorvek {

// A threshold of 0 or less takes no part in the order check: 3, 0, 25, 50 gives 3, 25, 50.
std::vector<std::int64_t> collect_active_badge_thresholds(const ProgramSettings& s) {
    std::vector<std::int64_t> active;
    for (std::int64_t t : {s.bronze_threshold, s.silver_threshold, s.gold_threshold, s.diamond_threshold})
        if (t > 0) active.push_back(t);
    return active;
}

// Searches for a neighbouring pair where the first is not smaller than the second, so 3, 10, 10 is
// refused. An empty list or a single threshold has no such pair and passes.
bool thresholds_strictly_increasing(const std::vector<std::int64_t>& thresholds) {
    return std::adjacent_find(thresholds.begin(), thresholds.end(),
                              [](std::int64_t a, std::int64_t b) { return a >= b; }) == thresholds.end();
}

// Both kinds of slash count on every platform, so a backslash is refused even where it is an
// ordinary character in file names.
bool contains_path_separator(std::string_view text) { return text.find_first_of("\\/") != std::string_view::npos; }

namespace {

// Both ends belong to the range.
bool in_range(std::int64_t v, std::int64_t low, std::int64_t high) { return v >= low && v <= high; }

// The length test has to refuse the empty prefix, because all_of is true for an empty text. Only
// ASCII letters, digits and the hyphen pass, so "ŞUBE" fails.
bool valid_prefix(std::string_view prefix) {
    const std::size_t length = count_code_points(prefix);
    if (length < 1 || length > 12) return false;
    return std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace

// Texts are cleaned before they are measured, so the limits apply to what will be stored. On a
// failure the record may already be partly changed; save_program_settings works on its own copy
// for that reason.
Status normalize_program_settings(ProgramSettings& s) {
    s.school_name = std::string(trim_unicode_whitespace(s.school_name));
    s.google_books_api_key = std::string(trim_unicode_whitespace(s.google_books_api_key));
    if (count_code_points(s.school_name) > 200) return fail("Okul adı en fazla 200 karakter olabilir.");
    if (!in_range(s.loan_days, 1, 90)) return fail("Ödünç süresi 1 ile 90 gün arasında olmalıdır.");
    if (!in_range(s.extension_limit, 0, 10)) return fail("Uzatma hakkı 0 ile 10 arasında olmalıdır.");
    if (!in_range(s.active_book_limit, 1, 10)) return fail("Kitap kotası 1 ile 10 arasında olmalıdır.");
    // Trimming and upper-casing come before the check, so " sor-1 " is judged and stored as
    // "SOR-1".
    s.inventory_prefix = upper_case_root(trim_unicode_whitespace(s.inventory_prefix));
    if (!valid_prefix(s.inventory_prefix))
        return fail("Demirbaş ön eki 1-12 karakter uzunluğunda; harf, rakam veya kısa çizgi içermelidir.");
    s.backup_directory = std::string(trim_unicode_whitespace(s.backup_directory));
    // The name must be one path component. The two dot names contain no separator but would point
    // at the database's own folder or its parent, so they are refused separately.
    if (s.backup_directory.empty() || contains_path_separator(s.backup_directory) || s.backup_directory == "." ||
        s.backup_directory == "..")
        return fail("Yedekleme klasörü yalnız güvenli bir klasör adı olmalıdır.");
    // Zero is allowed here, and for a badge threshold it means the order check below leaves it
    // out.
    for (std::int64_t v : {s.diamond_threshold, s.gold_threshold, s.silver_threshold, s.bronze_threshold,
                           s.xp_per_unique_book})
        if (!in_range(v, 0, 1000)) return fail("Oyunlaştırma değerleri 0 ile 1000 arasında olmalıdır.");
    // Must follow the range check: a negative threshold would be dropped from the list and go
    // unnoticed here.
    if (!thresholds_strictly_increasing(collect_active_badge_thresholds(s)))
        return fail("Etkin rozet eşikleri küçükten büyüğe ve birbirinden farklı olmalıdır.");
    // The comparison is exact, so "para" in lower case is refused.
    const std::string_view scenario = s.penalty_scenario;
    if (scenario != "Para" && scenario != "Hibrit" && scenario != "Ambargo" && scenario != "Mahrumiyet")
        return fail("Geçerli bir ceza senaryosu seçin.");
    // NaN fails both comparisons, so it is refused too.
    if (!in_range(s.penalty_tolerance_days, 0, 30) || !(s.daily_penalty >= 0.0 && s.daily_penalty <= 100.0))
        return fail("Ceza toleransı veya günlük ceza bedeli geçerli aralıkta değil.");
    // The list is replaced by its normalised form, which is both stored and used to build the
    // calendar for the loans.
    auto holidays = normalize_holiday_list(s.holidays);
    if (!holidays) return fail(holidays.error());
    s.holidays = std::move(*holidays);
    return {};
}

namespace {

// Runs inside the caller's transaction: a failure halfway returns without a commit, so the caller
// must not commit after it.
Status store_settings(sql::Database& db, const ProgramSettings& s) {
    auto st = db.prepare("INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES (?1, ?2)");
    if (!st) return fail("Program ayarı kaydedilemedi.");
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    // The inventory prefix goes under both of its keys, so the fall-back key agrees with the first
    // one. cloud_okul_adi is read as a fall-back when loading but is not written here, so saving
    // an empty school name lets the cloud name show again.
    const std::pair<const char*, std::string> rows[] = {
        {"okul_adi", s.school_name},
        {"odunc_gun_sayisi", std::to_string(s.loan_days)},
        {"uzatma_limiti", std::to_string(s.extension_limit)},
        {"gunluk_kitap_limiti", std::to_string(s.active_book_limit)},
        {"google_books_api_key", s.google_books_api_key},
        {"yedekleme_klasoru", s.backup_directory},
        {"demirbas_prefix", s.inventory_prefix},
        {"demirbas_on_eki", s.inventory_prefix},
        {"hizli_islem_bildirimi_sabit", flag(s.pin_notifications)},
        {"okuma_xp_puani", std::to_string(s.xp_per_unique_book)},
        {"bronz_rozet_esigi", std::to_string(s.bronze_threshold)},
        {"gumus_rozet_esigi", std::to_string(s.silver_threshold)},
        {"altin_rozet_esigi", std::to_string(s.gold_threshold)},
        {"elmas_rozet_esigi", std::to_string(s.diamond_threshold)},
        {"ceza_master_switch", flag(s.penalty_enabled)},
        {"ceza_senaryo", s.penalty_scenario},
        {"ceza_tolerans_gun", std::to_string(s.penalty_tolerance_days)},
        {"ceza_gunluk_bedel", format_setting_decimal(s.daily_penalty)},
        {"ceza_haftasonu_dahil", flag(s.include_weekends)},
        {"ceza_tatiller", s.holidays},
    };
    for (const auto& [key, value] : rows) {
        // One prepared statement serves all rows, and it must be reset before new values can be
        // bound.
        st->reset();
        st->bind(1, key).bind(2, value);
        if (!st->run()) return fail("Program ayarı kaydedilemedi.");
    }
    return {};
}

// The issue day stays as the stored text and is parsed later, so one unreadable date does not end
// the reading of the list.
struct OpenLoan {
    std::int64_t id;
    std::string issue_day;
    std::int64_t renewals;
};

// All open loans are collected before any is changed, so the SELECT is finished when the updates
// on the same table start.
Result<std::vector<OpenLoan>> read_open_loans(sql::Database& db) {
    auto st = db.prepare(
        "SELECT islem_id, alis_tarihi, COALESCE(uzatma_sayisi, 0) FROM Odunc_Islemleri WHERE teslim_tarihi IS NULL");
    if (!st) return fail("Aktif ödünçler teslim takvimi için okunamadı.");
    std::vector<OpenLoan> loans;
    // The flag only chooses the sentence: a failure on the first step is reported for the query, a
    // later one for a row.
    for (bool first = true;; first = false) {
        auto row = st->step();
        if (!row) return fail(first ? "Aktif ödünç tarihleri okunamadı." : "Aktif ödünç satırı okunamadı.");
        if (!*row) return loans;
        auto id = st->int64(0);
        auto issue = st->text(1);
        auto renewals = st->int64(2);
        if (!id || !issue || !renewals) return fail("Aktif ödünç satırı okunamadı.");
        loans.push_back({*id, std::move(*issue), *renewals});
    }
}

// The due day the loan would have now: the loan period from its issue day, then one loan period
// more from each previous due day for every renewal it already had.
Result<CalendarDate> rescheduled_due_day(const SchoolCalendar& calendar, CalendarDate issue,
                                         std::int64_t loan_days, std::int64_t renewals) {
    auto due = compute_due_date(calendar, issue, loan_days);
    // With a loan period of 15 and two renewals there are three spans, each starting from the due
    // day before it. A span that fails ends the loop and its error is returned.
    for (std::int64_t i = 0; due && i < renewals; ++i) due = compute_due_date(calendar, *due, loan_days);
    return due;
}

Result<std::uint64_t> reschedule_open_loans(sql::Database& db, const ProgramSettings& s) {
    // The builder takes the weekend switch in its stored text form, the same "1" or "0" that
    // store_settings writes.
    auto calendar = build_school_calendar(s.include_weekends ? "1" : "0", s.holidays);
    if (!calendar) return fail(calendar.error());
    auto loans = read_open_loans(db);
    if (!loans) return fail(loans.error());
    auto update = db.prepare("UPDATE Odunc_Islemleri SET son_teslim_tarihi=?1 WHERE islem_id=?2");
    if (!update) return fail("Aktif ödünç teslim tarihi güncellenemedi.");
    std::uint64_t count = 0;
    for (const auto& loan : *loans) {
        auto issue = parse_stored_day(loan.issue_day);
        if (!issue) continue;  // an unreadable issue day keeps its due day
        // A negative renewal count is treated as 0, giving one plain loan period.
        auto due = rescheduled_due_day(*calendar, *issue, s.loan_days, std::max<std::int64_t>(loan.renewals, 0));
        if (!due) return fail("Aktif ödünç teslim tarihi güncellenemedi.");
        update->reset();
        update->bind(1, format_stored_day(*due)).bind(2, loan.id);
        if (!update->run()) return fail("Aktif ödünç teslim tarihi güncellenemedi.");
        // Counts the loans written, including those whose due day came out the same; the skipped
        // ones are left out.
        ++count;
    }
    return count;
}

// Tries the folder beside the database file and turns each outcome into a sentence for the user.
// It touches the disk, so it runs before the write lock is taken.
Status check_backup_folder(sql::Database& db, const std::string& name) {
    const std::string file = db.file_name();
    if (file.empty()) return {};  // a database without a file has no folder beside it
    const std::filesystem::path database(file);
    // A NUL byte would cut the name short in the system calls, and the folder used would differ
    // from the name stored.
    if (name.find('\0') != std::string::npos) return fail("Yedekleme klasörü yalnız güvenli bir klasör adı olmalıdır.");
    if (names_a_database_companion(name, database))
        return fail("Yedekleme klasörü veritabanı dosyalarıyla aynı adı taşıyamaz.");
    switch (use_private_folder(database.parent_path() / name)) {
        case FolderUse::ready: return {};
        case FolderUse::name_too_long: return fail("Yedekleme klasörünün adı en fazla 255 bayt olabilir.");
        case FolderUse::not_a_folder: return fail("Yedekleme klasörü adında bir dosya zaten var; başka bir ad seçin.");
        case FolderUse::not_ours: return fail("Yedekleme klasörü başka bir kullanıcıya ait; başka bir ad seçin.");
        // Leaves the switch for the general sentence below it.
        case FolderUse::cannot_create: break;
    }
    return fail("Yedekleme klasörü oluşturulamadı; başka bir ad seçin.");
}

}  // namespace

// The record is taken by value, so normalising does not alter the caller's copy and the result can
// take it over by move.
Result<SaveProgramSettingsResult> save_program_settings(sql::Database& db, ProgramSettings settings) {
    if (auto checked = normalize_program_settings(settings); !checked) return fail(checked.error());
    // A folder the backups could not use would refuse every later change: it is never stored.
    if (auto usable = check_backup_folder(db, settings.backup_directory); !usable) return fail(usable.error());
    // The write lock first, so another process's pending write is waited for, not run into.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Ayar değişikliği başlatılamadı.");
    // From here each early return leaves the transaction uncommitted, so neither the settings nor
    // the due days are kept.
    if (auto stored = store_settings(db, settings); !stored) return fail(stored.error());
    auto count = reschedule_open_loans(db, settings);
    if (!count) return fail(count.error());
    if (!tx->commit()) return fail("Program ayarları tamamlanamadı.");
    // The record is moved only now, after its last use in rescheduling; the message is filled in
    // afterwards.
    SaveProgramSettingsResult result{std::move(settings), *count, ""};
    result.message = "Program ayarları kaydedildi. " + std::to_string(*count) +
                     " aktif ödüncün teslim tarihi okul takvimine göre güncellendi.";
    return result;
}

Json to_json(const SaveProgramSettingsResult& r) {
    Json out = Json::object();
    out["settings"] = to_json(r.settings);
    out["rescheduledLoanCount"] = r.rescheduled_loan_count;
    out["message"] = r.message;
    return out;
}

}  // namespace sorvek
