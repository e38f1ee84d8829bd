// CSV class lists: the record parser under each delimiter, and the whole class-list reader.
#include "import/class_list_reader.h"
#include "import/csv_reader.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = sorvek::fuzz::as_text(data, size);
    const char chosen = sorvek::import::choose_csv_delimiter(bytes);
    FUZZ_CHECK(chosen == ';' || chosen == ',' || chosen == '\t');
    for (const auto& record : sorvek::import::parse_csv(bytes, chosen)) FUZZ_CHECK(!record.fields.empty());
    (void)sorvek::import::parse_csv(bytes, '"');
    (void)sorvek::student_import::parse_student_csv(sorvek::fuzz::write_input_file(bytes, ".csv").string());
    return 0;
}
