/*
 * Saves label bytes as a new PDF and creates nothing on disk until the Downloads folder is known
 * and the bytes have passed their checks. The platform object supplies the folder, the clock and
 * the launcher. Without a folder function the save fails; without a clock the system clock serves,
 * and without a launcher the file is merely not shown.
 */
#include "books/label_pdf.h"

#include <cstring>
#include <ctime>

#include "common/new_file.h"
#include "platform/launcher.h"

namespace sorvek {

std::string local_file_stamp(std::chrono::system_clock::time_point instant) {
    const auto since_epoch = instant.time_since_epoch();
    // floor, unlike a truncating cast, keeps the milliseconds within 0 to 999 for instants before
    // 1970 too: -1 ms becomes second -1 and 999 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    char fraction[8];
    // The zero padding keeps names in time order when sorted as text: 7 ms gives "_007", which
    // stands before "_012".
    std::snprintf(fraction, sizeof fraction, "_%03d", static_cast<int>(millis));
    return std::string(text, n) + fraction;
}

Result<std::filesystem::path> save_barcode_label_pdf(std::span<const std::uint8_t> bytes, Platform& platform) {
    if (!platform.downloads_folder) return fail("İndirilenler klasörü bulunamadı.");
    auto folder = platform.downloads_folder();
    if (!folder) return fail(folder.error());

    // The shape is checked before the size, so a large file that is no PDF is called no PDF.
    if (bytes.size() < kLabelPdfMinBytes || std::memcmp(bytes.data(), "%PDF-", 5) != 0) {
        return fail("Etiket dosyası geçerli bir PDF değil.");
    }
    if (bytes.size() > kLabelPdfMaxBytes) return fail("Etiket PDF dosyası güvenli boyut sınırını aşıyor.");

    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error || !std::filesystem::is_directory(*folder, error)) return fail("İndirilenler klasörüne erişilemedi.");

    const auto now = platform.wall_now ? platform.wall_now() : std::chrono::system_clock::now();
    auto path = *folder / ("Sorvek_Barkod_Etiketleri_" + local_file_stamp(now) + ".pdf");
    if (write_new_file_verified(path, bytes) != NewFileError::none) {
        return fail("Etiket PDF dosyası İndirilenler klasörüne yazılamadı.");
    }

    // Showing the file is a courtesy: a handler that cannot start changes nothing of the answer.
    if (platform.launcher) (void)platform.launcher->open(path.string());
    return path;
}

}  // namespace sorvek
