/*
 * Turns a database file into the record the page shows, refusing a file that cannot be opened or
 * that breaks the schema contract or a foreign key. One read-only connection serves the whole
 * reading: the checks run first, then the settings and counts are queried, then the caller's extra
 * step runs. The first failure ends the reading, so a record is complete or absent. The record is
 * filled after the connection is closed, and a separate step turns it into JSON.
 */
#include "db/database_info.h"

#include <system_error>

#include "common/unicode_text.h"
#include "db/connection.h"
#include "db/key_encoding.h"
#include "db/key_vault.h"
#include "db/vault_keys.h"
#include "db/schema.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSummaryUnreadable = "Zozeduduv özeti okunamadı.";

std::string file_name_of(const fs::path& canonical) {
    std::string name = canonical.filename().native();
    // A path without a last part, or a name that is not UTF-8, falls back to the standard name, so
    // the JSON text gets valid UTF-8 from here.
    if (name.empty() || !is_valid_utf8(name)) return "sorvek.db";
    return name;
}

// okul_adi when it has a value (even an empty one), else cloud_okul_adi; blank becomes none.
std::optional<std::string> school_name_of(std::optional<std::string> school, std::optional<std::string> cloud) {
    std::optional<std::string> chosen = school ? std::move(school) : std::move(cloud);
    // The blank test comes after the choice: an okul_adi of "" with a filled cloud_okul_adi gives
    // none, not the cloud name. A name that passes is kept untrimmed.
    if (!chosen || trim_unicode_whitespace(*chosen).empty()) return std::nullopt;
    return chosen;
}

Status check_foreign_keys(sql::Database& db) {
    auto st = db.prepare("PRAGMA foreign_key_check");
    if (!st) return fail(kSummaryUnreadable);
    std::int64_t violations = 0;
    while (true) {
        // A step has three outcomes: an error, true for a row, and false for the end. The error
        // must be tested before the value is read.
        auto row = st->step();
        if (!row) return fail(kSummaryUnreadable);
        if (!*row) break;
        ++violations;
    }
    if (violations != 0) return fail("Veritabanı ilişkileri yabancı anahtar kontrolünden geçemedi.");
    return {};
}

Result<LibrarySummary> read_library_summary(sql::Database& db) {
    LibrarySummary summary;
    // Each query is paired with the field it fills. A student whose durum is NULL counts as
    // 'Aktif', and a loan is active while it has no return date.
    const std::pair<std::int64_t*, std::string_view> counts[] = {
        {&summary.books, "SELECT COUNT(*) FROM Kitaplar"},
        {&summary.students, "SELECT COUNT(*) FROM Ogrenciler WHERE COALESCE(durum, 'Aktif') = 'Aktif'"},
        {&summary.active_loans, "SELECT COUNT(*) FROM Odunc_Islemleri WHERE teslim_tarihi IS NULL"},
        {&summary.pending_reservations, "SELECT COUNT(*) FROM Rezervasyonlar WHERE durum = 'Bekliyor'"},
    };
    for (const auto& [target, query] : counts) {
        auto value = count_single_value(db, query);
        if (!value) return fail(value.error());
        *target = *value;
    }
    return summary;
}

}  // namespace

std::string schema_label() {
    std::size_t columns = 0;
    // Both numbers come from the contract, so the label follows a schema change by itself: six
    // tables with 50 columns in total give "6 tablo" and "50 sütun".
    for (const auto& table : schema_contract()) columns += table.columns.size();
    return "Sorvek " + std::string(kSchemaVersion) + " \u00b7 " + std::to_string(schema_contract().size()) +
           " tablo \u00b7 " + std::to_string(columns) + " sütun";
}

Result<std::optional<std::string>> read_system_setting(sql::Database& db, std::string_view key) {
    constexpr const char* kUnreadable = "Sistem ayarı okunamadı.";
    auto st = db.prepare("SELECT ayar_degeri FROM SistemAyarlari WHERE ayar_adi = ?1");
    if (!st) return fail(kUnreadable);
    st->bind(1, key);
    auto row = st->step();
    if (!row) return fail(kUnreadable);
    // A missing row is a success holding none, apart from the failures around it. A stored NULL
    // reaches the same answer through optional_text.
    if (!*row) return std::optional<std::string>();
    auto value = st->optional_text(0);
    if (!value) return fail(kUnreadable);
    return std::move(*value);
}

Result<std::int64_t> count_single_value(sql::Database& db, std::string_view query) {
    auto st = db.prepare(query);
    if (!st) return fail(kSummaryUnreadable);
    auto row = st->step();
    // No row is a failure here, unlike in read_system_setting, because a COUNT query always yields
    // one.
    if (!row || !*row) return fail(kSummaryUnreadable);
    return sql::or_fail(st->int64(0), kSummaryUnreadable);
}

Result<DatabaseInfo> read_database_info(const Platform& platform, const fs::path& database,
                                        const std::function<Status(sql::Database&)>& then) {
    std::error_code ec;
    // canonical needs an existing file and resolves links, so the name, the envelope lookup and
    // the stored path all refer to the real file.
    fs::path canonical = fs::canonical(database, ec);
    if (ec || canonical.empty()) return fail("Veritabanı dosya yolu doğrulanamadı.");

    auto db = open_database_read_only(canonical, vault_database_keys(platform));
    if (!db) return fail(db.error());
    // The contract is checked before the queries below, which rely on its tables and columns.
    if (auto contract = check_schema_contract(*db); !contract) return fail(contract.error());
    if (auto keys = check_foreign_keys(*db); !keys) return fail(keys.error());

    auto school = read_system_setting(*db, "okul_adi");
    if (!school) return fail(school.error());
    auto cloud = read_system_setting(*db, "cloud_okul_adi");
    if (!cloud) return fail(cloud.error());
    auto summary = read_library_summary(*db);
    if (!summary) return fail(summary.error());
    // The extra step needs the open connection, so it must run before close.
    if (then) {
        if (auto done = then(*db); !done) return fail(done.error());
    }
    db->close();

    DatabaseInfo info;
    info.file_name = file_name_of(canonical);
    info.school_name = school_name_of(std::move(*school), std::move(*cloud));
    info.schema_label = schema_label();
    info.security_mode = std::string(security_mode_of(canonical));
    info.read_only = true;
    info.summary = *summary;
    // Moved last, because file_name_of and security_mode_of above still read the path.
    info.canonical_path = std::move(canonical);
    return info;
}

Json to_json(const DatabaseInfo& r) {
    Json summary = Json::object();
    summary["books"] = r.summary.books;
    summary["students"] = r.summary.students;
    summary["activeLoans"] = r.summary.active_loans;
    summary["pendingReservations"] = r.summary.pending_reservations;
    Json out = Json::object();
    out["fileName"] = r.file_name;
    // A missing school name is sent as an explicit null, so the key is present in every record.
    out["schoolName"] = r.school_name ? Json(*r.school_name) : Json(nullptr);
    out["schemaLabel"] = r.schema_label;
    out["securityMode"] = r.security_mode;
    out["readOnly"] = r.read_only;
    out["summary"] = std::move(summary);
    return out;
}

}  // namespace sorvek
