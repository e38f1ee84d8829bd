// freexl builds a dense cell table for every sheet of an XLS file from the sheet's declared
// dimensions when it opens the file. Before handing a file to it we read the declared
// dimensions ourselves (from the workbook stream of the compound file) so that a file declaring
// huge sheets is refused instead of exhausting memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvek::import {

// Largest sum over all sheets of declared rows × columns that we let freexl allocate.
inline constexpr std::uint64_t kMaxXlsDeclaredCells = 8'388'608;

// The named stream of a compound (OLE2) file, or nothing when the file is no such container,
// is damaged, or the stream is missing or larger than the member cap.
std::optional<std::string> read_compound_stream(const std::string& file, std::u16string_view name);

// Sum of rows × columns over every DIMENSIONS record of an XLS workbook stream.
std::uint64_t declared_xls_cells(std::string_view workbook_stream);

// The declared cells of an XLS file's workbook; nothing when it is no compound file with a
// workbook stream.
std::optional<std::uint64_t> declared_xls_cells_of_file(const std::filesystem::path& path);

}  // namespace sorvek::import
