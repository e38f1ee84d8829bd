// The container of an XLS file: the workbook stream inside a compound (OLE2) file, and the
// sheet sizes the workbook declares. A file declaring huge sheets is refused before any of its
// cells are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvek::import {

// Largest sum over all sheets of declared rows × columns.
inline constexpr std::uint64_t kMaxXlsDeclaredCells = 8'388'608;

// The named stream of a compound (OLE2) file, or nothing when the file is no such container,
// is damaged, or the stream is missing or larger than the member cap.
std::optional<std::string> read_compound_stream(std::string_view file, std::u16string_view name);

// Sum of rows × columns over every DIMENSIONS record of an XLS workbook stream.
std::uint64_t declared_xls_cells(std::string_view workbook_stream);

// The workbook stream of an XLS file's bytes ("Workbook", or "Book" as Excel 5/95 names it);
// nothing when they are no compound file with such a stream.
std::optional<std::string> read_xls_workbook_stream(std::string_view file);

}  // namespace sorvek::import
