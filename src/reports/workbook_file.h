// Writing a spreadsheet the user opens later: the file under its fixed name is replaced only by a
// workbook that was written whole, so a failed export never spoils the previous one.
#pragma once

#include <xlsxwriter.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace sorvek {

// Saves `folder / name` through a temporary file in the same folder, renamed over the name only
// after libxlsxwriter closed it without error and it reached the disk; on any failure the temporary
// file is removed. `fill` adds sheets and cells and answers its own sentence when it fails; a failed
// save answers `cannot_save`. The folder is never created.
Status save_workbook_replacing(const std::filesystem::path& folder, const std::string& name,
                               const std::function<Status(lxw_workbook*)>& fill, std::string_view cannot_save);

// Each column's width in characters: the longest text of the column, header included. The library
// has no autofit, and a width in bytes would make Turkish columns too wide.
std::vector<double> fitted_column_widths(const std::vector<std::string>& headers,
                                         const std::vector<std::vector<std::string>>& rows);

// Unicode code points in a UTF-8 text: the spreadsheet's 32,767 limit counts characters.
std::size_t utf8_length(std::string_view text);

}  // namespace sorvek
