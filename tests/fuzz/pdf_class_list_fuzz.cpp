// PDF class lists: the line patterns over any extracted text, the keyword-line repair over any
// bytes, and a file that looks like a PDF through the whole reader.
#include "import/pdf_class_list.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = sorvek::fuzz::as_text(data, size);
    (void)sorvek::student_import::read_class_list_text("liste.pdf", bytes);
    if (auto repaired = sorvek::student_import::repair_pdf_keyword_lines(bytes)) {
        FUZZ_CHECK(*repaired != bytes && repaired->size() < size);
    }
    if (bytes.starts_with("%PDF")) {
        const auto path = sorvek::fuzz::write_input_file(bytes, ".pdf");
        const auto result = sorvek::student_import::parse_student_pdf_text({path.string()});
        FUZZ_CHECK(result.rows.empty() == (result.errors.size() == 1));
    }
    return 0;
}
