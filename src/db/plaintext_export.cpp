#include "db/plaintext_export.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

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

// Reserves the name: a new, empty file only for us (never through a link), closed at once.
bool reserve_target(const fs::path& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

// Deletes the reserved target on every way out unless the copy was accepted.
class ReservedTarget {
public:
    explicit ReservedTarget(fs::path path) : path_(std::move(path)) {}
    ReservedTarget(const ReservedTarget&) = delete;
    ReservedTarget& operator=(const ReservedTarget&) = delete;
    ~ReservedTarget() {
        if (!kept_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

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
    if (!error && fs::exists(status)) return fail("Hedef dosya zaten mevcut. Farklı bir ad seçin.");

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

Result<ExportedFileResult> export_plaintext_copy(const fs::path& database, const fs::path& target, const DatabaseKeys& keys,
                                                 const AfterPlaintextExport& after_export) {
    if (auto checked = check_export_target(target, "db"); !checked) return fail(checked.error());
    if (!reserve_target(target)) return fail("Düz metin veritabanı hedef dosyası oluşturulamadı.");
    ReservedTarget reserved(target);

    TableCounts counts;
    {
        auto source = open_database_read_write(database, keys);
        if (!source) return fail(source.error());
        auto counted = count_verified_tables(*source);
        if (!counted) return fail(counted.error());
        counts = std::move(*counted);
        if (auto exported = export_into(*source, target); !exported) return fail(exported.error());
    }
    if (after_export) after_export(target);
    if (auto verified = verify_copy(target, counts); !verified) return fail(verified.error());

    std::error_code error;
    const auto size = fs::file_size(target, error);
    if (error) return fail("Dışa aktarılan dosyanın boyutu okunamadı.");
    reserved.keep();
    const std::string shown = target.string();
    return ExportedFileResult{target, static_cast<std::uint64_t>(size),
                              "Düz metin veritabanı oluşturuldu ve doğrulandı: " + shown +
                                  ". Bu hassas dosyayı aktarım tamamlanınca silin."};
}

}  // namespace sorvek
