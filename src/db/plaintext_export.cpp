#include "db/plaintext_export.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <optional>
#include <system_error>
#include <utility>

#include "common/unicode_text.h"
#include "db/schema.h"

namespace sorvek {

namespace fs = std::filesystem;

namespace {

// The tables whose row counts must be equal in the source and the copy, in this order.
constexpr std::array<std::string_view, 4> kVerifiedTables = {"Ogrenciler", "Kitaplar", "Odunc_Islemleri", "SistemAyarlari"};

bool same_ascii_insensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

using TableCounts = std::vector<std::pair<std::string_view, std::int64_t>>;

Result<TableCounts> count_verified_tables(sql::Database& db) {
    TableCounts counts;
    for (auto table : kVerifiedTables) {
        auto count = count_table_rows(db, table);
        if (!count) return fail(count.error());
        counts.emplace_back(table, *count);
    }
    return counts;
}

// Runs the export function to its end; its statement is finalised when this returns, so that the
// attached file can be detached.
std::optional<sql::Error> run_sqlcipher_export(sql::Database& source) {
    auto exported = source.prepare("SELECT sqlcipher_export('plaintext')");
    if (!exported) return exported.error();
    while (true) {
        auto row = exported->step();
        if (!row) return row.error();
        if (!*row) return std::nullopt;
    }
}

// SQLCipher's export on the source connection. The path and the empty key go in as parameters:
// the connection reads file names as URIs, and a path must never change what the statement does.
Status export_into(sql::Database& source, const fs::path& target) {
    auto failed = [](const sql::Error& error) {
        return fail("Şifreli veritabanı düz metin kopyaya aktarılamadı: " + error.message);
    };
    {
        auto attach = source.prepare("ATTACH DATABASE ?1 AS plaintext KEY ?2");
        if (!attach) return failed(attach.error());
        attach->bind(1, target.string()).bind(2, "");
        if (auto done = attach->run(); !done) return failed(done.error());
    }
    const auto export_error = run_sqlcipher_export(source);
    auto detached = source.exec("DETACH DATABASE plaintext");
    if (export_error) return failed(*export_error);
    if (!detached) return failed(detached.error());
    return {};
}

Status verify_copy(const fs::path& target, const TableCounts& expected) {
    auto copy = sql::Database::open(target.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                                          SQLITE_OPEN_NOMUTEX);
    if (!copy) return fail("Düz metin veritabanı doğrulama için açılamadı.");
    if (auto contract = check_schema_contract(*copy); !contract) return fail(contract.error());
    auto integrity = copy->prepare("PRAGMA integrity_check");
    if (!integrity) return fail("Düz metin veritabanı bütünlük denetimi çalıştırılamadı.");
    auto row = integrity->step();
    if (!row || !*row) return fail("Düz metin veritabanı bütünlük denetimi çalıştırılamadı.");
    auto answer = integrity->text(0);
    if (!answer) return fail("Düz metin veritabanı bütünlük denetimi çalıştırılamadı.");
    if (!same_ascii_insensitive(*answer, "ok")) return fail("Düz metin veritabanı bütünlük denetiminden geçemedi.");
    for (const auto& [table, count] : expected) {
        auto copied = count_table_rows(*copy, table);
        if (!copied) return fail(copied.error());
        if (*copied != count) return fail(std::string(table) + " tablosunun satır sayısı eşleşmedi.");
    }
    return {};
}

}  // namespace

Result<fs::path> check_export_target(const fs::path& target, std::string_view extension) {
    std::error_code error;
    const auto status = fs::symlink_status(target, error);
    if (!error && fs::exists(status)) return fail(std::string(kTargetExists));

    const std::string name = target.filename().string();
    const auto dot = name.rfind('.');
    const std::string_view found = dot == std::string::npos ? std::string_view{} : std::string_view(name).substr(dot + 1);
    if (dot == std::string::npos || !is_valid_utf8(found) || !same_ascii_insensitive(found, extension))
        return fail("Hedef dosyanın uzantısı ." + std::string(extension) + " olmalıdır.");

    // Only an absolute path: a relative one would land wherever the program happens to run, and
    // a "file:" text would be read as a URI with parameters by the connection.
    if (!target.is_absolute() || !target.has_parent_path()) return fail("Hedef klasör belirlenemedi.");
    return target.parent_path();
}

Result<std::int64_t> count_table_rows(sql::Database& db, std::string_view table) {
    const std::string sentence = std::string(table) + " tablosunun satır sayısı doğrulanamadı.";
    auto count = db.prepare("SELECT COUNT(*) FROM " + sql::quote_identifier(table));
    if (!count) return fail(sentence);
    auto row = count->step();
    if (!row || !*row) return fail(sentence);
    auto value = count->int64(0);
    if (!value) return fail(sentence);
    return *value;
}

Result<std::uint64_t> publish_export(PartialFile& partial, std::string_view size_unreadable, std::string_view cannot_create) {
    // The size is read from the finished file before it takes its name, so nothing can fail after.
    struct stat info {};
    if (::fstat(partial.fd(), &info) != 0) return fail(std::string(size_unreadable));
    switch (partial.publish()) {
        case PublishOutcome::published: return static_cast<std::uint64_t>(info.st_size);
        case PublishOutcome::name_taken: return fail(std::string(kTargetExists));
        case PublishOutcome::failed: break;
    }
    return fail(std::string(cannot_create));
}

Result<ExportedFileResult> export_plaintext_copy(const fs::path& database, const fs::path& target, const DatabaseKeys& keys,
                                                 const AfterPlaintextExport& after_export) {
    if (auto checked = check_export_target(target, "db"); !checked) return fail(checked.error());
    // The copy takes the chosen name only once it is verified: a run cut short leaves a hidden
    // partial, which the next export to the same name removes, never a file that looks finished.
    auto partial = PartialFile::create(target);
    if (!partial) return fail("Düz metin veritabanı hedef dosyası oluşturulamadı.");

    TableCounts counts;
    {
        auto source = open_database_read_write(database, keys);
        if (!source) return fail(source.error());
        auto counted = count_verified_tables(*source);
        if (!counted) return fail(counted.error());
        counts = std::move(*counted);
        if (auto exported = export_into(*source, partial->path()); !exported) return fail(exported.error());
    }
    if (after_export) after_export(partial->path());
    if (auto verified = verify_copy(partial->path(), counts); !verified) return fail(verified.error());

    auto size = publish_export(*partial, "Dışa aktarılan dosyanın boyutu okunamadı.",
                               "Düz metin veritabanı hedef dosyası oluşturulamadı.");
    if (!size) return fail(size.error());
    const std::string shown = target.string();
    return ExportedFileResult{target, *size,
                              "Düz metin veritabanı oluşturuldu ve doğrulandı: " + shown +
                                  ". Bu hassas dosyayı aktarım tamamlanınca silin."};
}

}  // namespace sorvek
