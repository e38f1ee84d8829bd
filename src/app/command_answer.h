// The answer of a command: the body's record written as JSON (a sentence of success as a JSON
// text), or the body's failure sentence passed on unchanged.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "common/json.h"
#include "common/result.h"

namespace sorvek {

template <class T>
Result<Json> answer(Result<T> outcome) {
    if (!outcome) return fail(std::move(outcome.error()));
    if constexpr (std::is_same_v<T, std::string>) {
        return Json(std::move(*outcome));
    } else {
        return Json(to_json(*outcome));
    }
}

}  // namespace sorvek
