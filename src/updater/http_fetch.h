// Small HTTP(S) GET helpers for the updater: certificate checks on, short connect time-outs,
// a size cap, redirects followed a few times.
#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"

namespace sorvek {

struct FetchLimits {
    std::size_t max_bytes;
    long total_seconds;  // 0: no overall limit (large downloads); a stalled transfer still ends
};

// The body of a 2xx answer, or `failure` for anything else.
Result<std::string> http_get(const std::string& url, const FetchLimits& limits, const std::string& failure);

}  // namespace sorvek
