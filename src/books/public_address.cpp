/*
 * Decides whether an address is public by parsing its text to bytes and searching a table of
 * refused ranges, one table per family. is_public_address tries IPv4 first, then IPv6. An IPv4
 * address is public when no row holds it, so the order of those rows does not matter. For IPv6 the
 * first matching row decides, and its verdict may hand the last four bytes to the IPv4 check. Each
 * table is parsed at its first use and then kept.
 */
#include "books/public_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace sorvek {

namespace {

// Only the IPv6 check reads the verdict. is_public_ipv4 refuses on any matching row, so
// judge_embedded_ipv4 would have no effect in the IPv4 table.
enum class Verdict { refused, judge_embedded_ipv4 };

struct Range {
    const char* prefix;  // the first address, in its family's text form
    int length;          // bits
    Verdict verdict;
    const char* what;
};

// Every row refuses its whole range; the rows may nest, as the registry's do.
constexpr Range kIpv4Ranges[] = {
    {"0.0.0.0", 8, Verdict::refused, "this network"},
    {"10.0.0.0", 8, Verdict::refused, "private use"},
    {"100.64.0.0", 10, Verdict::refused, "shared address space (carrier-grade NAT)"},
    {"127.0.0.0", 8, Verdict::refused, "loopback"},
    {"169.254.0.0", 16, Verdict::refused, "link-local"},
    {"172.16.0.0", 12, Verdict::refused, "private use"},
    {"192.0.0.0", 24, Verdict::refused, "IETF protocol assignments (DS-Lite, PCP and TURN anycast, NAT64 discovery)"},
    {"192.0.2.0", 24, Verdict::refused, "documentation (TEST-NET-1)"},
    {"192.31.196.0", 24, Verdict::refused, "AS112 service"},
    {"192.52.193.0", 24, Verdict::refused, "automatic multicast tunnelling"},
    {"192.88.99.0", 24, Verdict::refused, "6to4 relay anycast"},
    {"192.168.0.0", 16, Verdict::refused, "private use"},
    {"192.175.48.0", 24, Verdict::refused, "AS112 direct delegation"},
    {"198.18.0.0", 15, Verdict::refused, "benchmarking"},
    {"198.51.100.0", 24, Verdict::refused, "documentation (TEST-NET-2)"},
    {"203.0.113.0", 24, Verdict::refused, "documentation (TEST-NET-3)"},
    {"224.0.0.0", 4, Verdict::refused, "multicast"},
    {"240.0.0.0", 4, Verdict::refused, "reserved"},
    {"255.255.255.255", 32, Verdict::refused, "limited broadcast"},
};

// The first row holding the address decides, so the mapped form comes before the reserved space
// around it. Of the whole IPv6 space only 2000::/3 is handed out for global unicast.
constexpr Range kIpv6Ranges[] = {
    {"::ffff:0:0", 96, Verdict::judge_embedded_ipv4, "IPv4-mapped: an IPv4 connection to the last 32 bits"},
    {"::", 128, Verdict::refused, "unspecified"},
    {"::1", 128, Verdict::refused, "loopback"},
    {"::", 96, Verdict::refused, "IPv4-compatible (deprecated)"},
    {"64:ff9b::", 96, Verdict::refused, "IPv4-IPv6 translation (NAT64), whatever it carries"},
    {"64:ff9b:1::", 48, Verdict::refused, "local-use IPv4-IPv6 translation"},
    {"100::", 64, Verdict::refused, "discard-only"},
    {"100:0:0:1::", 64, Verdict::refused, "dummy prefix"},
    {"2001::", 23, Verdict::refused, "IETF protocol assignments (PCP, TURN and DNS-SD anycast among them)"},
    {"2001::", 32, Verdict::refused, "Teredo tunnelling, whatever it carries"},
    {"2001:2::", 48, Verdict::refused, "benchmarking"},
    {"2001:3::", 32, Verdict::refused, "automatic multicast tunnelling"},
    {"2001:4:112::", 48, Verdict::refused, "AS112 service"},
    {"2001:10::", 28, Verdict::refused, "ORCHID (deprecated)"},
    {"2001:20::", 28, Verdict::refused, "ORCHIDv2"},
    {"2001:30::", 28, Verdict::refused, "drone remote identification tags"},
    {"2001:db8::", 32, Verdict::refused, "documentation"},
    {"2002::", 16, Verdict::refused, "6to4 tunnelling, whatever it carries"},
    {"2620:4f:8000::", 48, Verdict::refused, "AS112 direct delegation"},
    {"3fff::", 20, Verdict::refused, "documentation"},
    {"5f00::", 16, Verdict::refused, "segment routing identifiers"},
    {"fc00::", 7, Verdict::refused, "unique local"},
    {"fe80::", 10, Verdict::refused, "link-local"},
    {"fec0::", 10, Verdict::refused, "site-local (deprecated)"},
    {"ff00::", 8, Verdict::refused, "multicast"},
    {"::", 3, Verdict::refused, "reserved, outside global unicast"},
    {"4000::", 2, Verdict::refused, "reserved, outside global unicast"},
    {"8000::", 1, Verdict::refused, "reserved, outside global unicast"},
};

// A row in binary form, in network byte order, with N bytes per address: 4 for IPv4, 16 for IPv6.
template <std::size_t N>
struct Prefix {
    std::array<std::uint8_t, N> bytes{};
    int length = 0;
    Verdict verdict = Verdict::refused;
};

// The family must agree with N, because inet_pton writes 4 bytes for AF_INET and 16 for AF_INET6
// into the array. The rows keep their order, on which the IPv6 check depends.
template <std::size_t N, std::size_t Rows>
std::vector<Prefix<N>> parsed(int family, const Range (&rows)[Rows]) {
    std::vector<Prefix<N>> out;
    for (const Range& row : rows) {
        Prefix<N> prefix;
        // The rows are this file's own constants; one that does not parse is a mistake of the table.
        if (inet_pton(family, row.prefix, prefix.bytes.data()) != 1) std::abort();
        prefix.length = row.length;
        prefix.verdict = row.verdict;
        out.push_back(prefix);
    }
    return out;
}

template <std::size_t N>
bool starts_with(const std::array<std::uint8_t, N>& address, const Prefix<N>& prefix) {
    for (int bit = 0; bit < prefix.length; ++bit) {
        const int mask = 0x80 >> (bit % 8);
        if ((address[bit / 8] & mask) != (prefix.bytes[bit / 8] & mask)) return false;
    }
    return true;
}

// Null when no row holds the address. The pointer leads into `table`, which must outlive it; both
// callers pass a static one.
template <std::size_t N>
const Prefix<N>* first_range_holding(const std::array<std::uint8_t, N>& address, const std::vector<Prefix<N>>& table) {
    for (const auto& prefix : table)
        if (starts_with(address, prefix)) return &prefix;
    return nullptr;
}

bool is_public_ipv4(const std::array<std::uint8_t, 4>& address) {
    // The language runs a static local's initialiser once, even when several threads arrive
    // together.
    static const auto table = parsed<4>(AF_INET, kIpv4Ranges);
    return first_range_holding(address, table) == nullptr;
}

bool is_public_ipv6(const std::array<std::uint8_t, 16>& address) {
    static const auto table = parsed<16>(AF_INET6, kIpv6Ranges);
    const auto* range = first_range_holding(address, table);
    // No row matched, which leaves only addresses in 2000::/3 outside the special ranges listed
    // within it.
    if (!range) return true;
    if (range->verdict == Verdict::refused) return false;
    return is_public_ipv4({address[12], address[13], address[14], address[15]});
}

}  // namespace

bool is_public_address(std::string_view address) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(address);
    std::array<std::uint8_t, 4> v4{};
    // Only the full form of four decimal numbers parses as IPv4. A short form such as "127.1" or a
    // host name fails both parses and ends in the refusal below.
    if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return is_public_ipv4(v4);
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) return is_public_ipv6(v6);
    return false;
}

}  // namespace sorvek
