// A cover image for the page, whose content-security policy admits only data: URLs: fetched over
// HTTPS from a trusted host, checked for status, media type and size, answered as a data: URL.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "books/public_address.h"
#include "common/result.h"
#include "platform/online_services.h"

namespace sorvek {

inline constexpr std::size_t kCoverSizeLimit = 2'097'152;
inline constexpr std::chrono::seconds kCoverTimeout{6};

// True when the lower-case host equals an exact entry or ends with a suffix entry.
bool is_trusted_cover_host(std::string_view host, const CoverHostAllowList& allow_list);

// "image/png" etc. of a Content-Type value: before the first ";", trimmed, ASCII lower case.
std::string normalize_media_type(std::string_view content_type);

Result<std::string> fetch_cover_image(std::string_view address, const OnlineServices& services,
                                      std::chrono::milliseconds timeout = kCoverTimeout);

}  // namespace sorvek
