// Fuzz inputs for readers that take a path: the bytes are written to one file per process and
// extension, in a private temporary folder removed at exit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvek::fuzz {

// The path of a file that now holds exactly `bytes`; its name ends with `extension` (".xlsx").
std::filesystem::path write_input_file(std::string_view bytes, std::string_view extension);

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the run with a report when an invariant of the code under test does not hold.
[[noreturn]] void invariant_failed(const char* what);
#define FUZZ_CHECK(condition) \
    do { if (!(condition)) ::sorvek::fuzz::invariant_failed(#condition); } while (0)

}  // namespace sorvek::fuzz
