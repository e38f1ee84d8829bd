// The Turkish case functions over any bytes, malformed UTF-8 included.
#include "common/turkish_text.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = sorvek::fuzz::as_text(data, size);
    const std::string trimmed = sorvek::trim_unicode(text);
    FUZZ_CHECK(trimmed.size() <= size);
    // Trimming must finish in one pass: a second one finds nothing more to remove.
    FUZZ_CHECK(sorvek::trim_unicode(trimmed) == trimmed);
    (void)sorvek::to_turkish_upper(text);
    (void)sorvek::fold_turkish_lower(text);
    // A code point takes at least one byte, so the count cannot exceed the byte count.
    FUZZ_CHECK(sorvek::code_point_length(text) <= size);
    return 0;
}
