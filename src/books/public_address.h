// Whether the cover fetch may connect to an address: only one that the internet at large reaches,
// never one of the school's own network, the machine itself or a translator into either.
#pragma once

#include <string_view>

namespace sorvek {

// True for an address (IPv4 dotted or IPv6 text) outside every special-purpose range of the IANA
// IPv4 and IPv6 special-purpose registries and every range that is not routed globally (private,
// loopback, link-local, shared, multicast, reserved, IPv6 space outside global unicast). An IPv4
// address written in IPv6 form (::ffff:a.b.c.d) is judged as that IPv4 address; the translation
// and tunnel prefixes (NAT64, 6to4, Teredo) are refused whatever they carry. Anything that is not
// an address is refused.
bool is_public_address(std::string_view address);

}  // namespace sorvek
