/*
 * Request paths are mapped onto the resources compiled into the program, and each file found is
 * paired with a content type chosen from its extension. The resources must be registered before
 * the first lookup.
 */
#include "shell/page_assets.h"

#include <array>
#include <utility>

#include <gio/gio.h>

extern "C" GResource* sorvek_page_get_resource(void);
extern "C" void sorvek_page_register_resource(void);

namespace sorvek {

namespace {
constexpr const char* kPrefix = "/tr/sorvek/desktop/page";

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}
}  // namespace

void register_page_assets() { sorvek_page_register_resource(); }

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes = {{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
    }};
    // Matching is case-sensitive and includes the dot, so "/app.mjs" does not match ".js" and goes
    // on to its own entry. Unknown extensions are sent as plain bytes.
    for (const auto& [ext, type] : kTypes)
        if (ends_with(path, ext)) return std::string(type);
    return "application/octet-stream";
}

std::optional<PageAsset> find_page_asset(std::string_view path) {
    std::string key(path);
    if (key.empty() || key == "/") key = "/index.html";
    // Paths come from the page's own requests; ".." never names a resource, so lookups stay inside.
    if (key.front() != '/' || key.find("..") != std::string::npos) return std::nullopt;
    std::string resource = kPrefix + key;
    // The lookup returns a new reference, which passes to the caller inside PageAsset and must be
    // released there.
    GBytes* bytes = g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return std::nullopt;
    // The type comes from key, not path, so a request for "/" is typed as HTML.
    return PageAsset{bytes, content_type_for(key)};
}

}  // namespace sorvek
