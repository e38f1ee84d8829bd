/*
 * Stores finished PDF bytes as a new file: the bytes are checked first, then the folder, and only
 * then does the clock give the name under which the verified writer creates it.
 */
#include "inventory/inventory_pdf.h"

#include <cstring>

#include "books/label_pdf.h"
#include "common/new_file.h"

namespace sorvek {

Result<std::filesystem::path> save_inventory_pdf(std::span<const std::uint8_t> bytes,
                                                 const Result<std::filesystem::path>& downloads,
                                                 std::chrono::system_clock::time_point now) {
    // The size test stands first because memcmp reads five bytes; the minimum equals the length of
    // "%PDF-", so an empty span already ends here.
    if (bytes.size() < kInventoryPdfMinBytes || bytes.size() > kInventoryPdfMaxBytes ||
        std::memcmp(bytes.data(), "%PDF-", 5) != 0)
        return fail("Geçerli bir sayım PDF'i oluşturulamadı.");
    if (!downloads) return fail("İndirilenler klasörü bulunamadı.");

    auto path = *downloads / ("Sorvek_Demirbas_Sayimi_" + local_file_stamp(now) + ".pdf");
    switch (write_new_file_verified(path, bytes)) {
        case NewFileError::none: return path;
        case NewFileError::name_taken:
        case NewFileError::cannot_create: return fail("PDF dosyası oluşturulamadı.");
        // No sentence of its own for a file that could not be proved: it was not saved either.
        case NewFileError::cannot_write:
        case NewFileError::cannot_read_back:
        case NewFileError::content_differs: break;
    }
    return fail("PDF kaydedilemedi.");
}

}  // namespace sorvek
