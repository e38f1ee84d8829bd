// The release manifest from the update endpoint, and the version comparison it feeds.
#include "support/fuzz_file.h"
#include "updater/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = sorvek::fuzz::as_text(data, size);
    if (auto offer = sorvek::parse_update_manifest(text)) {
        (void)sorvek::is_newer_version(offer->version, "1.0.0");
    }
    const auto half = text.substr(0, size / 2);
    const auto rest = text.substr(size / 2);
    // Never later than itself, and never later both ways.
    FUZZ_CHECK(!sorvek::is_newer_version(half, half));
    FUZZ_CHECK(!(sorvek::is_newer_version(half, rest) && sorvek::is_newer_version(rest, half)));
    return 0;
}
