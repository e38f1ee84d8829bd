// The key envelope file beside a database: whatever it holds is read or refused, and an envelope
// that is read renders back to one that reads the same.
#include "db/key_envelope.h"
#include "support/fuzz_file.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    const fs::path envelope = sorvek::fuzz::write_input_file(sorvek::fuzz::as_text(data, size), ".sorvek-key.json");
    const fs::path database = envelope.parent_path() / "input";
    auto read = sorvek::read_key_envelope(database);
    if (!read) return 0;
    auto rendered = sorvek::render_key_envelope(*read);
    FUZZ_CHECK(rendered.has_value());
    sorvek::fuzz::write_input_file(*rendered, ".sorvek-key.json");
    auto again = sorvek::read_key_envelope(database);
    FUZZ_CHECK(again.has_value() && *again == *read);
    return 0;
}
