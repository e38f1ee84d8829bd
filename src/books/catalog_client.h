// The blocking HTTPS client of the online catalogue: one libcurl handle for one command, a fixed
// user agent, no redirects followed, certificates checked, each wait bounded by the time-out.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/online_services.h"

namespace sorvek {

inline constexpr std::string_view kCatalogUserAgent = "Sorvek-Vaduvodoz-Desktop/2.0";
inline constexpr std::chrono::seconds kLookupTimeout{6};
inline constexpr std::chrono::seconds kGoogleTestTimeout{12};

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

// What came back for one request: the status and the whole body (any status, 3xx included).
struct HttpAnswer {
    long status = 0;
    std::string body;
};

class CatalogClient {
public:
    // GET base + path + "?" + form-encoded query; nothing when no complete answer arrived in time
    // (no connection, TLS failure, time-out, broken transfer).
    std::optional<HttpAnswer> get(std::string_view base, std::string_view path, const QueryParameters& query);

    std::chrono::milliseconds timeout() const { return timeout_; }

private:
    friend Result<CatalogClient> build_catalog_http_client(std::chrono::milliseconds, const OnlineServices&);
    struct Handle;
    std::shared_ptr<Handle> handle_;
    std::chrono::milliseconds timeout_{};
};

// The client with time-out `timeout` for the head and again for the body, or
// "ISBN bağlantısı hazırlanamadı.".
Result<CatalogClient> build_catalog_http_client(std::chrono::milliseconds timeout, const OnlineServices& services);

// application/x-www-form-urlencoded text of the parameters, in order.
std::string form_encode(const QueryParameters& query);

}  // namespace sorvek
