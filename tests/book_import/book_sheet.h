// Book lists written as real XLSX files (libxlsxwriter) for the import tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sorvek::test {

using SheetRows = std::vector<std::vector<std::string>>;

// The rows as text cells on the first sheet, the first row at the top-left corner.
void write_book_sheet(const std::filesystem::path& path, const SheetRows& rows);

// A header "Demirbaş | ISBN | Kitap Adı | Yazar | Raf" and `count` books: even rows without a
// number, odd rows numbered `<prefix><n>` (with `numbered`).
SheetRows generated_books(std::size_t count, bool numbered = false, const std::string& prefix = "DOS");

}  // namespace sorvek::test
