/*
 * Builds the ZIP package and the totals shown before it is made. create_migration_package trims
 * and checks the form, opens a locked work folder and hands over to write_migration_package, which
 * exports the database there, counts the totals, renders the manifest and lets write_archive pack
 * the three entries. The library's bytes go from the copy on disk into one string, then deflated
 * into libzip's memory buffer, then into a partial file beside which nothing is visible until
 * publish_export. Failures travel back as Turkish sentences in Status or Result, so the first one
 * ends the run.
 */
#include "db/migration_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "common/file_name_part.h"
#include "common/json.h"
#include "common/unicode_text.h"
#include "db/database_info.h"
#include "db/migration_work_folder.h"

namespace sorvek {

namespace fs = std::filesystem;

// Goes into the archive byte for byte as README.txt. Its list repeats the entry names that
// write_archive uses, so renaming an entry means editing this text too.
const std::string_view kMigrationReadme =
    "SORVEK CLOUD GÖÇ HAZIRLIK PAKETİ\n"
    "\n"
    "Bu paket okul tarafından doğrudan buluta yüklenmez.\n"
    "Kurumsal onay sonrasında Sorvek platform süper yöneticisine güvenli kanaldan iletilir.\n"
    "\n"
    "İçerik:\n"
    "- sorvek_plaintext.db\n"
    "- manifest.json\n"
    "- README.txt\n";

namespace {

// Serves both as the file name in the work folder and as the entry name in the archive.
constexpr std::string_view kPlaintextEntry = "sorvek_plaintext.db";
// Measured in bytes, while the note's limit below is in code points: "ğ" takes two of these bytes
// in UTF-8 but counts as one character of a note.
constexpr std::size_t kMaxEmailBytes = 254;
constexpr std::size_t kMaxNoteCharacters = 1000;
// Without the ZIP64 option an entry holds at most this many bytes.
constexpr std::uint64_t kMaxEntryBytes = 0xFFFFFFFFull;
// 1980-01-01 in the MS-DOS date form: (year - 1980) << 9 | month << 5 | day; the time 00:00:00 is 0.
constexpr zip_uint16_t kDosDate1980 = (1 << 5) | 1;
// Octal 0100000 marks a regular file and 0644 is its permissions. For a Unix entry, ZIP keeps this
// mode in the upper 16 bits of the external attributes, hence the shift by 16 in add().
constexpr zip_uint32_t kRegularFileMode = 0100644u;

// Every failing step, from prepare to reading the column, ends in 0, so a table the database lacks
// does not stop the summary. The price is that callers cannot tell an empty table from a failed
// query.
std::int64_t count_or_zero(sql::Database& db, std::string_view query, std::optional<std::string_view> parameter = {}) {
    auto st = db.prepare(query);
    if (!st) return 0;
    if (parameter) st->bind(1, *parameter);
    auto row = st->step();
    if (!row || !*row) return 0;
    auto value = st->int64(0);
    return value ? *value : 0;
}

std::string trimmed(std::string_view text) { return std::string(trim_unicode_whitespace(text)); }

// Expects texts that are already trimmed: a field of spaces counts as missing only because
// create_migration_package trims first. The e-mail may be empty; if given, it needs an "@" and at
// most 254 bytes. The note may be empty too.
Status check_institution(const MigrationInstitution& input) {
    if (input.school_name.empty() || input.institution_code.empty() || input.authorized_person.empty())
        return fail("Okul adı, kurum kodu ve yetkili ad soyad zorunludur.");
    if (!input.authorized_email.empty() &&
        (input.authorized_email.find('@') == std::string::npos || input.authorized_email.size() > kMaxEmailBytes))
        return fail("Yetkili e-posta adresi geçerli değil.");
    if (count_code_points(input.note) > kMaxNoteCharacters) return fail("Ek not en fazla 1000 karakter olabilir.");
    return {};
}

std::int64_t epoch_milliseconds(std::chrono::system_clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch()).count();
}

// write() may take fewer bytes than offered, so the loop moves on by what was taken: with 1000
// bytes and a first write of 600, the second call offers the remaining 400. An interrupted call is
// repeated with nothing advanced.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The whole file in one buffer of exactly its size: the copy is as large as the library, so the
// buffer must not grow (and briefly double) while it is read.
std::optional<std::string> read_plaintext_copy(const fs::path& path) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, and the
    // fstat check below then accepts only a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string buffer(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        char extra;
        // The copy counts only if its length still equals what fstat reported. A file that shrank
        // leaves `done` short, and one that grew yields a byte here instead of end of file; both
        // give nullopt rather than a cut database.
        if (done == buffer.size() && ::read(fd, &extra, 1) == 0) bytes = std::move(buffer);
    }
    ::close(fd);
    return bytes;
}

// zip_source_free drops one reference, and the source goes away with the last one. This lets
// buffer_ hold its own reference next to the archive's.
struct ZipSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;

// An archive built in memory: libzip writes the finished archive into a buffer source, whose bytes
// then go into our own file. (Closing an archive opened on a path would rename a temporary file
// over the destination instead.)
class MemoryArchive {
public:
    // Reference counts: creating the buffer gives one, zip_source_keep makes two, and a successful
    // zip_open_from_source takes over one of them. That leaves buffer_ with one of its own, so
    // copy_to can still read after zip_close has released the archive's.
    bool open() {
        zip_error_t error;
        zip_error_init(&error);
        buffer_.reset(zip_source_buffer_create(nullptr, 0, 0, &error));
        zip_error_fini(&error);
        if (!buffer_) return false;
        zip_source_keep(buffer_.get());  // the buffer outlives the archive
        zip_error_init(&error);
        archive_ = zip_open_from_source(buffer_.get(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_error_fini(&error);
        if (!archive_) {
            zip_source_free(buffer_.get());  // the reference zip_open_from_source did not take
            return false;
        }
        return true;
    }
    // Reached with an open archive only when finish() was not called, as after a failed add().
    // This body runs before the members are destroyed, so the archive is dropped while buffer_
    // still holds its source.
    ~MemoryArchive() {
        if (archive_) zip_discard(archive_);
    }
    // Adds an entry over bytes that must stay alive until finish(): deflate level 6, dated
    // 1980-01-01 00:00, a regular file rw-r--r--.
    bool add(std::string_view name, std::string_view bytes) {
        // The last argument, 0, tells libzip not to free the bytes; it only keeps the pointer and
        // reads them during zip_close.
        zip_source_t* source = zip_source_buffer(archive_, bytes.data(), bytes.size(), 0);
        if (!source) return false;
        const zip_int64_t index = zip_file_add(archive_, std::string(name).c_str(), source, 0);
        if (index < 0) {
            // The archive owns the source only once zip_file_add succeeds, so after a failure it
            // must be freed here, and after a success it must not be.
            zip_source_free(source);
            return false;
        }
        const auto entry = static_cast<zip_uint64_t>(index);
        return zip_set_file_compression(archive_, entry, ZIP_CM_DEFLATE, 6) == 0 &&
               zip_file_set_dostime(archive_, entry, 0, kDosDate1980, 0) == 0 &&
               zip_file_set_external_attributes(archive_, entry, 0, ZIP_OPSYS_UNIX, kRegularFileMode << 16) == 0;
    }
    // Compresses every entry and writes the central directory into the buffer.
    bool finish() {
        // zip_close frees the archive when it succeeds but leaves it allocated when it fails.
        // Clearing the member first keeps the destructor from discarding it a second time in
        // either case.
        zip_t* archive = archive_;
        archive_ = nullptr;
        if (zip_close(archive) != 0) {
            zip_discard(archive);
            return false;
        }
        return true;
    }
    // The finished archive's bytes, written to `fd` in chunks.
    bool copy_to(int fd) {
        // Call it only after finish() returned true, since the buffer gets the archive's bytes in
        // zip_close. Reading in pieces of 1 MiB avoids a second full-size copy of the archive in
        // memory.
        zip_source_t* source = buffer_.get();
        if (zip_source_open(source) != 0) return false;
        std::vector<char> chunk(1 << 20);
        bool ok = true;
        while (true) {
            const zip_int64_t got = zip_source_read(source, chunk.data(), chunk.size());
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0) break;
            if (!write_all(fd, chunk.data(), static_cast<std::size_t>(got))) {
                ok = false;
                break;
            }
        }
        // Reached after a read or write error as well, so each successful open is paired with a
        // close.
        zip_source_close(source);
        return ok;
    }

private:
    ZipSource buffer_;
    zip_t* archive_ = nullptr;
};

// The archive's three entries into the package file.
Status write_archive(int package, const fs::path& plaintext_copy, const std::string& manifest) {
    // `copy` and `manifest` must both stay unchanged until finish() returns, because add() hands
    // over pointers and the compression happens there.
    MemoryArchive archive;
    std::optional<std::string> copy;
    {
        if (!archive.open()) return fail("Göç paketine veritabanı eklenemedi.");
        copy = read_plaintext_copy(plaintext_copy);
        if (!copy) return fail("Geçici düz metin veritabanı okunamadı.");
        // libzip would switch to the ZIP64 form by itself past this size.
        if (copy->size() > kMaxEntryBytes) return fail("Göç paketine veritabanı yazılamadı.");
        if (!archive.add(kPlaintextEntry, *copy)) return fail("Göç paketine veritabanı eklenemedi.");
        if (!archive.add("manifest.json", manifest)) return fail("Göç paketine manifest yazılamadı.");
        if (!archive.add("README.txt", kMigrationReadme)) return fail("Göç paketine açıklama yazılamadı.");
        if (!archive.finish()) return fail("Bulut göç paketi kapatılamadı.");
    }
    copy.reset();  // the plaintext bytes go before the archive's bytes are copied out
    // fsync reports write errors the kernel had put off and gets the data to disk before the
    // caller gives the package its final name.
    if (!archive.copy_to(package) || ::fsync(package) != 0) return fail("Bulut göç paketi kapatılamadı.");
    return {};
}

// Stores four of the five form texts under the keys that get_cloud_migration_summary reads back;
// the note is not kept. They share one transaction, and commit is reached only after all four rows
// have run, so a half-updated set is not committed.
Status remember_institution(sql::Database& db, const MigrationInstitution& input) {
    constexpr std::string_view failed = "Bulut göçü kurum bilgileri kaydedilemedi.";
    auto tx = sql::Transaction::begin(db, sql::Begin::deferred);
    if (!tx) return fail(std::string(failed));
    auto insert = db.prepare(
        "INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri)\n"
        "                VALUES (?1, ?2)");
    if (!insert) return fail(std::string(failed));
    for (auto [key, value] : {std::pair{"cloud_okul_adi", &input.school_name},
                              std::pair{"cloud_kurum_kodu", &input.institution_code},
                              std::pair{"cloud_yetkili_ad", &input.authorized_person},
                              std::pair{"cloud_yetkili_eposta", &input.authorized_email}}) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset comes before the binds. On the first pass it has nothing to undo.
        insert->reset();
        insert->bind(1, key).bind(2, *value);
        if (!insert->run()) return fail(std::string(failed));
    }
    if (!tx->commit()) return fail(std::string(failed));
    return {};
}

// Zero padding matters because the overdue query compares dates as text: "2024-09-30" sorts before
// "2024-10-01", whereas "2024-9-30" would sort after it.
std::string today_text(const Platform& platform) {
    const auto today = local_today(platform);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(today.year()), static_cast<unsigned>(today.month()),
                  static_cast<unsigned>(today.day()));
    return text;
}

Result<ExportedFileResult> write_migration_package(const Platform& platform, const fs::path& database,
                                                   const fs::path& plaintext_copy, const MigrationInstitution& input,
                                                   const fs::path& destination, const DatabaseKeys& keys,
                                                   std::string_view app_version, const AfterPackageWritten& after_written) {
    // The copy is exported before remember_institution runs, so the database inside the package
    // does not hold the settings stored by this run.
    if (auto copy = export_plaintext_copy(database, plaintext_copy, keys); !copy) return fail(copy.error());
    auto db = open_database_read_write(database, keys);
    if (!db) return fail(db.error());
    auto summary = get_cloud_migration_summary(*db, today_text(platform));
    if (!summary) return fail(summary.error());

    std::string manifest;
    // The other steps here report errors through Result, so an exception from building the JSON or
    // the time text is turned into a failure at this point instead of leaving the function.
    try {
        manifest = migration_manifest(input, summary->totals, format_local_rfc3339(platform.wall_now()), app_version);
    } catch (const std::exception&) {
        return fail("Göç paketi manifesti oluşturulamadı.");
    }
    // Written under a hidden name and given the chosen one only when whole, as the plaintext copy
    // is: a run cut short never leaves a half archive that looks like a package.
    auto package = PartialFile::create(destination);
    if (!package) return fail("Bulut göç paketi hedef dosyası oluşturulamadı.");
    if (auto written = write_archive(package->fd(), plaintext_copy, manifest); !written) return fail(written.error());
    if (after_written) after_written(package->path());
    // Committed before the package gets its name, so a failure here stops the package from
    // appearing. If publish_export fails afterwards, the new settings stay stored.
    if (auto remembered = remember_institution(*db, input); !remembered) return fail(remembered.error());

    auto size =
        publish_export(*package, "Bulut göç paketinin boyutu okunamadı.", "Bulut göç paketi hedef dosyası oluşturulamadı.");
    if (!size) return fail(size.error());
    const std::string shown = destination.string();
    return ExportedFileResult{destination, *size,
                              "Bulut göç hazırlık paketi oluşturuldu: " + shown +
                                  ". Paketi doğrudan yüklemeyin; Sorvek süper yöneticisine iletin."};
}

}  // namespace

Result<CloudMigrationSummary> get_cloud_migration_summary(sql::Database& db, std::string_view today) {
    CloudMigrationSummary summary;
    std::optional<std::string> values[5];
    // The order is tied to the indexes used below. Slot 1, "okul_adi", is only the fallback for
    // slot 0, so a library that has not made a package yet still gets its school name filled in.
    const char* keys[5] = {"cloud_okul_adi", "okul_adi", "cloud_kurum_kodu", "cloud_yetkili_ad", "cloud_yetkili_eposta"};
    for (int i = 0; i < 5; ++i) {
        auto value = read_system_setting(db, keys[i]);
        if (!value) return fail(value.error());
        values[i] = std::move(*value);
    }
    // A remembered school name wins even when it is empty.
    summary.school_name = values[0] ? *values[0] : values[1].value_or("");
    summary.institution_code = values[2].value_or("");
    summary.authorized_person = values[3].value_or("");
    summary.authorized_email = values[4].value_or("");

    auto& t = summary.totals;
    t.books = count_or_zero(db, "SELECT COUNT(*) FROM Kitaplar");
    t.students = count_or_zero(db, "SELECT COUNT(*) FROM Ogrenciler WHERE durum='Aktif'");
    t.active_loans = count_or_zero(db, "SELECT COUNT(*) FROM Odunc_Islemleri WHERE teslim_tarihi IS NULL");
    // Overdue loans are a part of active_loans, not an addition to it: of 10 unreturned loans with
    // 3 due before today, the totals say 10 and 3. A loan without a due date is not counted, since
    // comparing NULL is never true.
    t.overdue_loans =
        count_or_zero(db, "SELECT COUNT(*) FROM Odunc_Islemleri WHERE teslim_tarihi IS NULL AND son_teslim_tarihi < ?1", today);
    t.pending_reservations = count_or_zero(db, "SELECT COUNT(*) FROM Rezervasyonlar WHERE durum IN ('Bekliyor', 'Hazir')");
    t.discipline_records = count_rows_if_table_exists(db, "DisiplinKayitlari");
    t.cash_records = count_rows_if_table_exists(db, "KasaIslemleri");
    // The sentence leaves out the discipline and cash counts; they are still in the totals and go
    // into the manifest.
    summary.description = "Paket özeti: " + std::to_string(t.books) + " kitap, " + std::to_string(t.students) +
                          " aktif öğrenci, " + std::to_string(t.active_loans) + " aktif ödünç, " +
                          std::to_string(t.overdue_loans) + " geciken kitap, " + std::to_string(t.pending_reservations) +
                          " aktif rezervasyon.";
    return summary;
}

// A table name can be bound as a value when searching sqlite_master, but not in a FROM clause, so
// the second query quotes it as an identifier. Views do not match type='table' and give 0.
std::int64_t count_rows_if_table_exists(sql::Database& db, std::string_view table) {
    if (count_or_zero(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1", table) == 0) return 0;
    return count_or_zero(db, "SELECT COUNT(*) FROM " + sql::quote_identifier(table));
}

// Each pass erases one underscore of a pair, so a run of three takes two passes. A sanitized
// "__ab___c_" folds to "_ab_c_", where first is 1 and last is 4, giving "ab_c".
std::string migration_folder_code(std::string_view institution_code) {
    std::string code = sanitize_file_name_part(institution_code);
    for (auto at = code.find("__"); at != std::string::npos; at = code.find("__")) code.erase(at, 1);
    const auto first = code.find_first_not_of('_');
    // The fallback keeps the code from being empty. is_migration_work_folder_name rejects a name
    // without a code, so such a folder would not be cleaned up after a killed run.
    if (first == std::string::npos) return "okul";
    const auto last = code.find_last_not_of('_');
    return code.substr(first, last - first + 1);
}

std::string format_local_rfc3339(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    // floor rounds towards the past, so the remainder is never negative, even before 1970: -1.5 s
    // becomes -2 s plus 500000000 ns.
    const auto whole = floor<seconds>(moment);
    const auto nanos = duration_cast<nanoseconds>(moment - whole).count();
    const std::time_t t = system_clock::to_time_t(whole);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out = text;
    // Picks the shortest of the three widths that loses nothing: 250000000 ns gives ".250", while
    // 500000 ns is no whole number of milliseconds and gives ".000500".
    if (nanos != 0) {
        char fraction[16];
        if (nanos % 1'000'000 == 0)
            std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(nanos / 1'000'000));
        else if (nanos % 1'000 == 0)
            std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(nanos / 1'000));
        else
            std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanos));
        out += fraction;
    }
    const long offset = local.tm_gmtoff;
    // Hours and minutes are taken from the absolute value and the sign is printed on its own. An
    // offset of -12600 s gives 210 minutes and "-03:30"; at -1800 s the hour is 0 and could not
    // carry the sign.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return out + zone;
}

// Does no checking or trimming of its own, so it relies on the caller having prepared `input`.
// This is the only place where the form's note ends up.
std::string migration_manifest(const MigrationInstitution& input, const MigrationTotals& totals, std::string_view moment,
                               std::string_view app_version) {
    Json manifest = Json::object();
    manifest["paket_tipi"] = "sorvek_cloud_goc_hazirlik_paketi";
    manifest["paket_surumu"] = "2.0";
    manifest["olusturulma_tarihi"] = std::string(moment);
    manifest["masaustu_surum"] = std::string(app_version);
    manifest["okul"] = Json{{"okul_adi", input.school_name}, {"kurum_kodu", input.institution_code}};
    manifest["yetkili"] = Json{{"ad_soyad", input.authorized_person}, {"eposta", input.authorized_email}};
    manifest["ozet"] = Json{{"toplam_kitap", totals.books},
                            {"toplam_ogrenci", totals.students},
                            {"oduncte_olan", totals.active_loans},
                            {"geciken_kitaplar", totals.overdue_loans},
                            {"aktif_rezervasyon", totals.pending_reservations},
                            {"disiplin_kaydi", totals.discipline_records},
                            {"kasa_islemi", totals.cash_records}};
    manifest["notlar"] = Json{{"ek_not", input.note},
                              {"politik_not",
                               "Bu paket doğrudan buluta yüklenmez. Kurumsal onay sonrasında Sorvek platform süper "
                               "yöneticisine iletilir."}};
    return manifest.dump(2);
}

Result<ExportedFileResult> create_migration_package(const Platform& platform, const fs::path& database,
                                                    const fs::path& destination, MigrationInstitution input,
                                                    const DatabaseKeys& keys, std::string_view app_version,
                                                    const AfterPackageWritten& after_written) {
    // Checked before any work, so an unsuitable destination is refused before a plaintext copy of
    // the library exists.
    if (auto checked = check_export_target(destination, "zip"); !checked) return fail(checked.error());
    // `input` was taken by value, so trimming changes only this function's copy. The manifest, the
    // stored settings and the folder code all use the trimmed texts.
    for (auto* text : {&input.school_name, &input.institution_code, &input.authorized_person, &input.authorized_email,
                       &input.note})
        *text = trimmed(*text);
    if (auto valid = check_institution(input); !valid) return fail(valid.error());

    // `work` must live until write_migration_package has returned, because the archive is built
    // from the file inside it. Its destructor then removes the folder and the plaintext copy,
    // after success and failure alike.
    auto work = MigrationWorkFolder::create(migration_folder_code(input.institution_code),
                                            epoch_milliseconds(platform.wall_now()));
    if (!work) return fail("Geçici göç paketi klasörü oluşturulamadı.");
    auto result = write_migration_package(platform, database, work->path() / kPlaintextEntry, input, destination, keys,
                                          app_version, after_written);
    if (!result) return fail(result.error());
    return result;
}

}  // namespace sorvek
