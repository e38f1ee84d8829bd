/*
 * Moves the settings record between three forms: rows of the settings table, JSON from the page,
 * and the struct in memory. Loading goes key by key through the setting readers, which supply a
 * default for a key without a row. The JSON reader first has read_record match the value against
 * the field table and then picks the values by position, while the JSON writer uses the same
 * camelCase names, so its output can be read back. Ranges are not checked in any of these paths.
 */
#include "settings/program_settings.h"

#include <array>

#include "common/record_reader.h"
#include "common/unicode_text.h"
#include "settings/setting_readers.h"

namespace sorvek {

namespace {

using enum FieldKind;

// The position of an entry is its index in deserialize_program_settings, so a field added in the
// middle shifts every later index there. The kind matters as well: std::get throws when the value
// held is of another type than the one asked for.
constexpr std::array<FieldSpec, 19> kFields{{
    {"schoolName", Text},       {"loanDays", WholeNumber},         {"extensionLimit", WholeNumber},
    {"activeBookLimit", WholeNumber}, {"googleBooksApiKey", Text}, {"backupDirectory", Text},
    {"inventoryPrefix", Text},  {"pinNotifications", Switch},      {"xpPerUniqueBook", WholeNumber},
    {"bronzeThreshold", WholeNumber}, {"silverThreshold", WholeNumber}, {"goldThreshold", WholeNumber},
    {"diamondThreshold", WholeNumber}, {"penaltyEnabled", Switch}, {"penaltyScenario", Text},
    {"penaltyToleranceDays", WholeNumber}, {"dailyPenalty", Number}, {"includeWeekends", Switch},
    {"holidays", Text},
}};

// A value of white space alone counts as missing, just like an empty one.
bool blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

}  // namespace

Result<ProgramSettings> get_program_settings(sql::Database& db) {
    ProgramSettings s;
    // Each read in order; the first failure ends the load and no partial record is returned.
#define READ(target, expr)                        \
    do {                                          \
        auto value = (expr);                      \
        if (!value) return fail(value.error());   \
        target = std::move(*value);               \
    } while (false)

    // The default is empty so that a missing row and a blank one both lead on to the second key.
    READ(s.school_name, read_program_setting(db, "okul_adi", ""));
    // The do/while form makes READ a single statement, so it can stand under an if; its return
    // leaves the whole function.
    if (blank(s.school_name)) READ(s.school_name, read_program_setting(db, "cloud_okul_adi", ""));
    READ(s.inventory_prefix, read_program_setting(db, "demirbas_prefix", ""));
    // SOR applies only when this second key has no row: a blank demirbas_prefix with "KTP" stored
    // here gives "KTP". The second key is not read at all when the first holds text.
    if (blank(s.inventory_prefix)) READ(s.inventory_prefix, read_program_setting(db, "demirbas_on_eki", "SOR"));
    // A stored text that is not a whole number also gives the default, so "abc" loads as 15,
    // whereas "500" loads as 500 although saving would refuse it.
    READ(s.loan_days, read_integer_setting(db, "odunc_gun_sayisi", 15));
    READ(s.extension_limit, read_integer_setting(db, "uzatma_limiti", 1));
    READ(s.active_book_limit, read_integer_setting(db, "gunluk_kitap_limiti", 2));
    READ(s.google_books_api_key, read_program_setting(db, "google_books_api_key", ""));
    READ(s.backup_directory, read_program_setting(db, "yedekleme_klasoru", "yedekler"));
    READ(s.pin_notifications, read_switch_setting(db, "hizli_islem_bildirimi_sabit"));
    READ(s.xp_per_unique_book, read_integer_setting(db, "okuma_xp_puani", 50));
    READ(s.bronze_threshold, read_integer_setting(db, "bronz_rozet_esigi", 3));
    READ(s.silver_threshold, read_integer_setting(db, "gumus_rozet_esigi", 10));
    READ(s.gold_threshold, read_integer_setting(db, "altin_rozet_esigi", 25));
    READ(s.diamond_threshold, read_integer_setting(db, "elmas_rozet_esigi", 50));
    READ(s.penalty_enabled, read_switch_setting(db, "ceza_master_switch"));
    READ(s.penalty_scenario, read_program_setting(db, "ceza_senaryo", "Para"));
    READ(s.penalty_tolerance_days, read_integer_setting(db, "ceza_tolerans_gun", 0));
    // The key and its default of 1 are fixed inside the reader, which also accepts a decimal
    // comma.
    READ(s.daily_penalty, read_decimal_setting(db));
    READ(s.include_weekends, read_switch_setting(db, "ceza_haftasonu_dahil"));
    READ(s.holidays, read_program_setting(db, "ceza_tatiller", ""));
#undef READ
    return s;
}

Result<ProgramSettings> deserialize_program_settings(const Json& value) {
    auto f = read_record(value, {"ProgramSettings", kFields});
    if (!f) return fail(f.error());
    auto& v = *f;
    // Moves the string out of the record, so each text index may be used only once.
    auto text = [&](int i) { return std::move(std::get<std::string>(v[i])); };
    auto whole = [&](int i) { return std::get<std::int64_t>(v[i]); };
    auto on = [&](int i) { return std::get<bool>(v[i]); };
    ProgramSettings s;
    // The indexes below follow kFields, not the order of the struct: inventory_prefix is 6 here
    // but is declared before pin_notifications and after backup_directory.
    s.school_name = text(0);
    s.loan_days = whole(1);
    s.extension_limit = whole(2);
    s.active_book_limit = whole(3);
    s.google_books_api_key = text(4);
    s.backup_directory = text(5);
    s.inventory_prefix = text(6);
    s.pin_notifications = on(7);
    s.xp_per_unique_book = whole(8);
    s.bronze_threshold = whole(9);
    s.silver_threshold = whole(10);
    s.gold_threshold = whole(11);
    s.diamond_threshold = whole(12);
    s.penalty_enabled = on(13);
    s.penalty_scenario = text(14);
    s.penalty_tolerance_days = whole(15);
    // The one field of kind Number, held as a double; the whole numbers around it are
    // std::int64_t.
    s.daily_penalty = std::get<double>(v[16]);
    s.include_weekends = on(17);
    s.holidays = text(18);
    return s;
}

Json to_json(const ProgramSettings& s) {
    Json out = Json::object();
    // These names must stay equal to those in kFields, or a page that sends the object back would
    // no longer match the reader.
    out["schoolName"] = s.school_name;
    out["loanDays"] = s.loan_days;
    out["extensionLimit"] = s.extension_limit;
    out["activeBookLimit"] = s.active_book_limit;
    out["googleBooksApiKey"] = s.google_books_api_key;
    out["backupDirectory"] = s.backup_directory;
    out["inventoryPrefix"] = s.inventory_prefix;
    out["pinNotifications"] = s.pin_notifications;
    out["xpPerUniqueBook"] = s.xp_per_unique_book;
    out["bronzeThreshold"] = s.bronze_threshold;
    out["silverThreshold"] = s.silver_threshold;
    out["goldThreshold"] = s.gold_threshold;
    out["diamondThreshold"] = s.diamond_threshold;
    out["penaltyEnabled"] = s.penalty_enabled;
    out["penaltyScenario"] = s.penalty_scenario;
    out["penaltyToleranceDays"] = s.penalty_tolerance_days;
    out["dailyPenalty"] = s.daily_penalty;
    out["includeWeekends"] = s.include_weekends;
    out["holidays"] = s.holidays;
    return out;
}

}  // namespace sorvek
