// The flat nesting scan that guards every JSON parse of outside text.
#include "common/json_depth.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = sorvek::fuzz::as_text(data, size);
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}, sorvek::kJsonNestingLimit}) {
        if (auto at = sorvek::find_excess_nesting(text, limit)) {
            FUZZ_CHECK(*at < size);
            FUZZ_CHECK(text[*at] == '[' || text[*at] == '{');
        }
    }
    return 0;
}
