/*
 * Provides the temporary folder, keys and new database on which the other fixtures are built. A
 * random key encrypts the file at creation, and the same key must be given to compatibility_keys
 * to open it again.
 */
#include "support/test_database.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "db/schema.h"

namespace sorvek::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "sorvek-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the final
    // name is read from it afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string random_key() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
    // 32 bytes make 11 groups of four characters, 44 in all. The NUL that EVP_EncodeBlock adds
    // lands on the string's own terminator.
    std::string text(44, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, sizeof bytes);
    return text;
}

DatabaseKeys compatibility_keys(std::string key) {
    DatabaseKeys keys;
    keys.read_envelope = [](const fs::path&) -> Result<std::optional<EnvelopeForOpen>> { return std::nullopt; };
    keys.read_device_key = [](const fs::path&) -> Result<KeyText> {
        return fail("Bu veritabanının cihaz anahtarı bulunamadı. Kurtarma parolasıyla erişimi geri yükleyin.");
    };
    // Copies the captured key on each call, so the function can be asked more than once.
    keys.compatibility_key = [key]() -> Result<KeyText> { return KeyText(std::string(key)); };
    return keys;
}

Status create_library_database(const fs::path& path, std::string_view key) {
    auto db = open_with_database_key(path, OpenMode::create, key);
    if (!db) return fail(db.error());
    return create_schema(*db);
}

void write_file(const fs::path& path, std::string_view bytes) {
    // Opening this way empties a file that already exists.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace sorvek::test
