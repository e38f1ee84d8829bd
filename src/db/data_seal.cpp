/*
 * Computes the SHA-256 digest of a file's raw bytes as 64 lower-case hex digits, for one file or
 * for two at the same time. The bytes are read as they lie on disk, without going through SQLite,
 * so no database key is needed. Failures come back as a sentence in the Result: one for a file
 * that cannot be opened, another for a read or digest error.
 */
#include "db/data_seal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <future>
#include <memory>

#include <openssl/evp.h>

#include "db/read_lock.h"

namespace sorvek {

namespace {

// Through close_file_reader: closing a database file's descriptor while a read lock is held on it
// would drop that lock.
struct FileCloser {
    int fd;
    ~FileCloser() { close_file_reader(fd); }
};

struct DigestFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

Result<std::string> compute_data_seal(const std::filesystem::path& file) {
    constexpr const char* kUnreadable = "Veritabanı dosyası doğrulama için okunamadı.";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(kSealCannotOpen);
    // Declared only once fd is known to be valid, so each later return closes it exactly once.
    FileCloser closer{fd};

    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail(kUnreadable);
    // One fixed buffer: memory does not grow with the file.
    std::array<unsigned char, 65536> buffer;
    while (true) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(kUnreadable);
        }
        if (got == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return fail(kUnreadable);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return fail(kUnreadable);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string seal;
    seal.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        seal.push_back(kHex[digest[i] >> 4]);
        seal.push_back(kHex[digest[i] & 0x0F]);
    }
    return seal;
}

Result<SealPair> compute_data_seals(const std::filesystem::path& first, const std::filesystem::path& second) {
    // The lambda holds second by reference, which works because get() waits for the other thread
    // before this function returns. When both files fail, the first one's sentence is the answer.
    auto other = std::async(std::launch::async, [&second] { return compute_data_seal(second); });
    auto a = compute_data_seal(first);
    auto b = other.get();
    if (!a) return fail(a.error());
    if (!b) return fail(b.error());
    return SealPair{std::move(*a), std::move(*b)};
}

}  // namespace sorvek
