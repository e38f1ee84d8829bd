// The built page, compiled into the executable: lookup of one file by its request path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

namespace sorvek {

struct PageAsset {
    GBytes* bytes;  // owned by the caller
    std::string content_type;
};

// Registers the embedded page; called once before the window loads it.
void register_page_assets();

// The file for a request path such as "/index.html" or "/assets/index-abc.js"; "/" is the document.
std::optional<PageAsset> find_page_asset(std::string_view path);

// The content type sent for a file name, by its extension.
std::string content_type_for(std::string_view path);

}  // namespace sorvek
