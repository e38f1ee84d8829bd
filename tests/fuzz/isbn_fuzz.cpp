// ISBN normalisation: pure text operations that must never fail and are stable once applied.
#include "books/isbn.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = sorvek::fuzz::as_text(data, size);
    const std::string normal = sorvek::normalize_isbn(text);
    FUZZ_CHECK(sorvek::normalize_isbn(normal) == normal);
    const std::string canonical = sorvek::canonical_isbn(text);
    FUZZ_CHECK(sorvek::canonical_isbn(canonical) == canonical);
    FUZZ_CHECK(sorvek::isbns_match(text, text));
    const auto half = text.substr(0, size / 2);
    FUZZ_CHECK(sorvek::isbns_match(half, text.substr(size / 2)) == sorvek::isbns_match(text.substr(size / 2), half));
    return 0;
}
