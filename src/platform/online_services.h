// Where the online catalogue and the cover fetch connect: values of the installation, so that
// production talks to the real services and tests to loopback stand-ins.
#pragma once

#include <string>
#include <vector>

namespace sorvek {

// Hosts a cover image may be fetched from: exact names, and suffixes written with their leading
// dot (a suffix trusts every host below it, never the bare domain).
struct CoverHostAllowList {
    std::vector<std::string> exact;
    std::vector<std::string> suffixes;
};

struct OnlineServices {
    // Base addresses (scheme, host and port, no path) of the three catalogue services.
    std::string open_library_base;
    std::string open_library_covers_base;
    std::string google_books_base;
    // A PEM file of certificates both clients trust instead of the system's store; empty: the system's.
    std::string trusted_certificates;
    // Fixed name resolutions "HOST:PORT:ADDRESS" for both clients (libcurl's resolve list).
    std::vector<std::string> resolve;
    // Non-public addresses the cover fetch may still connect to; every other one stays refused.
    std::vector<std::string> cover_allowed_addresses;
    CoverHostAllowList cover_hosts;
};

// The real services and the cover hosts named by `allow_list` ("name,name,.suffix", as configured
// for the installation).
OnlineServices production_online_services(const std::string& allow_list);

}  // namespace sorvek
