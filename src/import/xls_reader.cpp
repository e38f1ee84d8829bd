// XLS and XLA (Excel 97-2003): the first worksheet through freexl.
#include <freexl.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "import/spreadsheet.h"
#include "import/xls_guard.h"

namespace sorvek::import {

namespace {

struct FreexlHandle {
    const void* handle = nullptr;
    ~FreexlHandle() {
        if (handle != nullptr) freexl_close(handle);
    }
};

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// freexl hands dates and times over as text; the workbook stored them as a serial day number
// (days since 1899-12-30, the time of day as a fraction), which is what the import shows.
std::string serial_text(const char* text, int type) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    double serial = 0;
    if (type == FREEXL_CELL_DATE && std::sscanf(text, "%d-%d-%d", &y, &mo, &d) == 3) {
        serial = static_cast<double>(days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) -
                                     days_from_civil(1899, 12, 30));
    } else if (type == FREEXL_CELL_DATETIME &&
               std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) == 6) {
        serial = static_cast<double>(days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) -
                                     days_from_civil(1899, 12, 30)) +
                 (h * 3600 + mi * 60 + s) / 86400.0;
    } else if (type == FREEXL_CELL_TIME && std::sscanf(text, "%d:%d:%d", &h, &mi, &s) == 3) {
        serial = (h * 3600 + mi * 60 + s) / 86400.0;
    } else {
        return text;
    }
    return format_number(serial);
}

std::string cell_text(const FreeXL_CellValue& value) {
    switch (value.type) {
        case FREEXL_CELL_INT: return std::to_string(value.value.int_value);
        case FREEXL_CELL_DOUBLE: return format_number(value.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return value.value.text_value == nullptr ? std::string() : value.value.text_value;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            return value.value.text_value == nullptr ? std::string()
                                                     : serial_text(value.value.text_value, value.type);
        default: return {};
    }
}

}  // namespace

SheetResult read_xls_first_sheet(const std::filesystem::path& path) {
    // A file that no compound-file reader opens is not an XLS file; one that declares huge
    // sheets is refused before freexl allocates their cells.
    const auto declared = declared_xls_cells_of_file(path);
    if (!declared) return std::unexpected(SheetError::open_failed);
    if (*declared > kMaxXlsDeclaredCells) return std::unexpected(SheetError::sheet_unreadable);
    FreexlHandle xls;
    if (freexl_open(path.c_str(), &xls.handle) != FREEXL_OK) return std::unexpected(SheetError::open_failed);
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        return std::unexpected(SheetError::open_failed);
    if (sheets == 0) return std::unexpected(SheetError::no_worksheet);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(xls.handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK) {
        return std::unexpected(SheetError::sheet_unreadable);
    }
    SheetBuilder builder;
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short column = 0; column < columns; ++column) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(xls.handle, row, column, &value) != FREEXL_OK)
                return std::unexpected(SheetError::sheet_unreadable);
            if (!builder.add(row, column, cell_text(value))) return std::unexpected(SheetError::sheet_unreadable);
        }
    }
    return builder.finish();
}

}  // namespace sorvek::import
