// Result<T>: a value, or the Turkish sentence that tells the user what failed.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace sorvek {

template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string sentence) {
    return std::unexpected(std::move(sentence));
}

}  // namespace sorvek
