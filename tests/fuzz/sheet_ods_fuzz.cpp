// A .ods import file through its sheet reader and the book and class-list readers.
#include "support/sheet_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return sorvek::fuzz::fuzz_sheet(data, size, ".ods", sorvek::import::read_ods_first_sheet);
}
