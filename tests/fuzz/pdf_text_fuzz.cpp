// Any bytes as a PDF through the text extractor.
#include "import/pdf_text.h"
#include "support/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)sorvek::import::extract_pdf_text_from_bytes(sorvek::fuzz::as_text(data, size));
    return 0;
}
