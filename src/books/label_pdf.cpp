#include "books/label_pdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/launcher.h"

namespace sorvek {

namespace {

constexpr const char* kWriteFailed = "Etiket PDF dosyası İndirilenler klasörüne yazılamadı.";

bool write_whole(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fsync(fd) == 0;
}

// Creates the file exclusively and writes it; a file it created but could not finish is removed.
Status write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(kWriteFailed);
    const bool written = write_whole(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (written && closed) return {};
    ::unlink(path.c_str());
    return fail(kWriteFailed);
}

}  // namespace

std::string local_file_stamp(std::chrono::system_clock::time_point instant) {
    const auto since_epoch = instant.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    char fraction[8];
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
    if (auto written = write_new_file(path, bytes); !written) return fail(written.error());

    // Showing the file is a courtesy: a handler that cannot start changes nothing of the answer.
    if (platform.launcher) (void)platform.launcher->open(path.string());
    return path;
}

}  // namespace sorvek
