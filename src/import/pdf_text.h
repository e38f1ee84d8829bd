// The text of a whole PDF through poppler: pages in order, each in reading order with one text
// line per line. A failure answers the extractor's own description of what went wrong. The
// extractor gets the bytes an import already read, never a path of its own to open.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace sorvek::import {

std::expected<std::string, std::string> extract_pdf_text_from_bytes(std::string_view bytes);

}  // namespace sorvek::import
