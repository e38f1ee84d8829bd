/*
 * Writes each input over one file per extension in a folder named after the process id, and aborts
 * the process when a write or an invariant fails.
 */
#include "support/fuzz_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace sorvek::fuzz {
namespace {

namespace fs = std::filesystem;

struct InputFolder {
    fs::path path;
    InputFolder() {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        path = base / ("sorvek-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~InputFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

fs::path write_input_file(std::string_view bytes, std::string_view extension) {
    // Built on the first call and destroyed at normal exit. An abort skips that, so the folder and
    // the failing input stay behind.
    static InputFolder folder;
    fs::path file = folder.path / ("input" + std::string(extension));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error also shows in the check below.
    out.close();
    if (!out) {
        std::perror("fuzz input file");
        std::abort();
    }
    return file;
}

void invariant_failed(const char* what) {
    std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
    std::abort();
}

}  // namespace sorvek::fuzz
