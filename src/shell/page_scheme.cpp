/*
 * Requests for the page's scheme are answered from the embedded resources, with the security
 * policy added to each successful response. Registration ties the serving callback to a WebKit
 * context, and must come before that context loads the page.
 */
#include "shell/page_scheme.h"

#include <cstring>
#include <string>

#include "shell/page_assets.h"
#include "shell/page_policy.h"

namespace sorvek {

namespace {
void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = find_page_asset(path ? path : "/");
    if (!asset) {
        // A missing file fails the request itself, without a response body; WebKit copies the
        // error, so it is freed here.
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(asset->bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(asset->bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kPageContentSecurityPolicy);
    soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request holds its own references by now, so these release only ours, including the bytes
    // handed over by find_page_asset.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(asset->bytes);
}
}  // namespace

void register_page_scheme(WebKitWebContext* context) {
    register_page_assets();
    webkit_web_context_register_uri_scheme(context, kPageScheme, serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

bool is_page_address(const char* uri) {
    return uri && std::strncmp(uri, "sorvek://app/", std::strlen("sorvek://app/")) == 0;
}

}  // namespace sorvek
