// The pair of days that bounds the loan and return history: both canonical "%Y-%m-%d" days, the
// first not after the second.
#pragma once

#include <string_view>

#include "common/result.h"

namespace sorvek {

inline constexpr const char* kDateRangeRefused = "Geçerli bir başlangıç ve bitiş tarihi seçin.";

// Only the canonical form passes (2025-9-1, " 2025-09-01" and 2025-09-31 do not); equal days do.
Status check_date_range(std::string_view start, std::string_view end);

}  // namespace sorvek
