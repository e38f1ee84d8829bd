#include "game/season_reset.h"

#include <cstring>
#include <limits>

#include "common/new_file.h"
#include "game/season_archive.h"

namespace sorvek {

namespace {

constexpr std::string_view kPdfStart = "%PDF-";
constexpr std::string_view kPdfEnd = "%%EOF";

bool has_bytes_at(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view mark) {
    return at + mark.size() <= bytes.size() && std::memcmp(bytes.data() + at, mark.data(), mark.size()) == 0;
}

// A whole decimal integer in the signed 64-bit range: an optional sign and at least one digit.
std::optional<std::int64_t> whole_integer(std::string_view text) {
    bool negative = false;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at == text.size()) return std::nullopt;
    // Accumulated as a negative number, whose range is one larger, so the minimum fits.
    std::int64_t value = 0;
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == kMin) return std::nullopt;
    return -value;
}

// The stored season, untrimmed; "1" when there is no row or it cannot be read, as the close reads it.
std::string stored_season(sql::Database& db) {
    auto st = db.prepare(
        "SELECT COALESCE(ayar_degeri, '1') FROM SistemAyarlari WHERE ayar_adi='oyunlastirma_sezonu'");
    if (!st) return "1";
    auto row = st->step();
    if (!row || !*row) return "1";
    auto text = st->text(0);
    return text ? *text : "1";
}

}  // namespace

bool is_acceptable_season_pdf(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (n < kPdfStart.size() || n > kSeasonPdfMaxBytes) return false;
    if (!has_bytes_at(bytes, 0, kPdfStart)) return false;
    // The end mark may not reach into the start mark, so ten bytes is the shortest file.
    const std::size_t least_end = kPdfStart.size();
    if (n >= least_end + kPdfEnd.size() && has_bytes_at(bytes, n - kPdfEnd.size(), kPdfEnd)) return true;
    return bytes[n - 1] == '\n' && n >= least_end + kPdfEnd.size() + 1 &&
           has_bytes_at(bytes, n - 1 - kPdfEnd.size(), kPdfEnd);
}

std::optional<std::string> next_season_text(std::string_view stored) {
    auto season = whole_integer(stored).value_or(1);
    if (season < 1) season = 1;
    if (season == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return std::to_string(season + 1);
}

std::string season_pdf_name(std::string_view today, std::int64_t unix_milliseconds) {
    return std::string(today) + "_Sezon_Liderlik_Tablosu_" + std::to_string(unix_milliseconds) + ".pdf";
}

Result<GamificationFileResult> reset_gamification_season(sql::Database& db, std::string_view today,
                                                         const std::filesystem::path& downloads,
                                                         std::string_view fingerprint,
                                                         std::span<const std::uint8_t> pdf,
                                                         std::string_view database_path,
                                                         std::chrono::system_clock::time_point now) {
    if (!is_acceptable_season_pdf(pdf)) return fail("Geçerli bir sezon PDF'i oluşturulamadı; sıfırlama yapılmadı.");

    // The write lock comes before the archive is recomputed, so nothing can change the counters
    // between the comparison and the zeroing.
    auto tx = sql::Transaction::begin(db, sql::Begin::immediate);
    if (!tx) return fail("Sezon sıfırlama işlemi başlatılamadı.");
    auto archive = prepare_gamification_season_pdf(db, today, database_path);
    if (!archive) return fail(std::move(archive.error()));
    if (archive->fingerprint != fingerprint) {
        return fail("Sezon verileri değişti. PDF hazırlığını yeniden başlatın; sıfırlama yapılmadı.");
    }

    const auto millis = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
    if (millis < 0) return fail("Arşiv tarihi doğrulanamadı.");
    const auto path = downloads / season_pdf_name(today, millis);
    // The store removes a file it created but could not finish or prove, so only a verified PDF
    // stays behind; that one stays even when a later step below fails.
    switch (write_new_file_verified(path, pdf)) {
        case NewFileError::none: break;
        case NewFileError::name_taken:
        case NewFileError::cannot_create:
        case NewFileError::cannot_write: return fail("Sezon PDF'i kaydedilemedi; sıfırlama yapılmadı.");
        case NewFileError::cannot_read_back:
        case NewFileError::content_differs: return fail("Sezon PDF'i doğrulanamadı; sıfırlama yapılmadı.");
    }

    if (!db.exec("UPDATE Ogrenciler SET xp=0, okunan_kitap_sayisi=0, rozetler='', basilan_sertifikalar=''")) {
        return fail("Öğrenci sezon sayaçları sıfırlanamadı.");
    }
    const auto next = next_season_text(stored_season(db));
    if (!next) return fail("Yeni sezon numarası kaydedilemedi.");
    auto store = db.prepare(
        "INSERT OR REPLACE INTO SistemAyarlari (ayar_adi, ayar_degeri) VALUES ('oyunlastirma_sezonu', ?1)");
    if (!store) return fail("Yeni sezon numarası kaydedilemedi.");
    store->bind(1, *next);
    if (!store->run()) return fail("Yeni sezon numarası kaydedilemedi.");
    if (!tx->commit()) return fail("Sezon sıfırlama işlemi tamamlanamadı.");

    GamificationFileResult result;
    result.path = path_as_text(path);
    result.student_count = archive->rows.size();
    result.item_count = archive->rows.size();
    result.message = std::to_string(result.student_count) +
                     " öğrencinin PDF sezon arşivi kaydedildi ve yeni sezon başlatıldı.";
    return result;
}

}  // namespace sorvek
