// The page's message text: the streaming parser, then every argument reader on the keys the
// commands use, so a hostile message can only ever be refused.
#include "app/command_args.h"
#include "support/fuzz_file.h"

namespace {

void read_every_kind(sorvek::CommandArgs& args) {
    sorvek::ArgReader reader("fuzz", args);
    for (const char* key : {"id", "bookId", "text", "page", "count", "flag", "names", "bytes", "pdfBytes", "input"}) {
        (void)reader.text(key);
        (void)reader.optional_text(key);
        (void)reader.integer(key);
        (void)reader.optional_integer(key);
        (void)reader.non_negative_integer(key);
        (void)reader.flag(key);
        (void)reader.optional_flag(key);
        (void)reader.texts(key);
        (void)reader.json_value(key);
        (void)reader.bytes(key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = sorvek::fuzz::as_text(data, size);
    // A small cap reaches the over-cap path of the byte lists without huge inputs.
    if (auto message = sorvek::parse_bridge_message(text, 64)) read_every_kind(message->args);
    if (auto args = sorvek::parse_command_args(text)) read_every_kind(*args);
    return 0;
}
