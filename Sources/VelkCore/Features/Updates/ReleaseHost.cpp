/*
 * Builds the release server's addresses and decides whether an address found elsewhere names one
 * given archive. The builders add one encoded path segment at a time to a base, so text with a
 * slash in it cannot add a path level. The check builds the expected address with the same builder
 * and compares the parsed parts, so a change to the encoding changes both the addresses made and
 * those accepted.
 */
#include "VelkCore/Features/Updates/ReleaseHost.hpp"

#include <optional>

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk::ReleaseHost {

namespace {

bool isSegmentByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // Neither '/' nor '%' is in this set: a slash inside a component becomes %2F, and text that is
    // already encoded is encoded again, "%20" becoming "%2520".
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

// The parts of an authority "user:password@host:port" the asset check compares.
struct Authority {
    bool hasUser = false;
    std::string host;
    std::optional<std::string> port;
};

Authority splitAuthority(std::string_view authority) {
    Authority parts;
    // The last '@' ends the user part, so the host is what follows it. An empty user, as in
    // "@host", still counts as one.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        parts.hasUser = true;
        authority.remove_prefix(at + 1);
    }
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon inside the brackets of an IPv6 host starts no port: "[::1]" keeps its whole text as
    // host, while "[::1]:8443" gives host "[::1]" and port "8443".
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        // A colon with nothing after it leaves the port absent, so "host:" compares equal to
        // "host".
        if (colon + 1 < authority.size()) parts.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
    }
    parts.host = UnicodeText::lowercased(authority);
    return parts;
}

}  // namespace

std::string appendingPathComponent(std::string_view base, std::string_view component) {
    std::string out(base);
    // A base with or without its final slash gives the same address.
    if (!out.ends_with('/')) out += '/';
    constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : component) {
        // Unsigned, because a negative char would make the shift below index before the table. The
        // UTF-8 bytes C3 A9 come out as "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (isSegmentByte(byte)) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::string url() { return HostingURLs::releases(); }

std::string host() {
    const auto address = WebAddress::parse(url());
    return address ? address->host() : std::string();
}

std::string feedURL(const std::string& base) { return appendingPathComponent(base, "release-feed.json"); }

std::string assetURL(std::string_view tag, std::string_view name, const std::string& base) {
    return appendingPathComponent(appendingPathComponent(base, tag), name);
}

std::string demoArchiveURL(int version, const std::string& base) {
    return appendingPathComponent(appendingPathComponent(base, "demo"), "DemoSounds-v" + std::to_string(version) + ".zip");
}

std::string latestDownloadURL(const std::string& base) {
    return appendingPathComponent(appendingPathComponent(base, "latest"), std::string(ProductIdentity::name) +
                                                                              "-linux-" +
                                                                              std::string(ProductIdentity::machine()) +
                                                                              ".zip");
}

bool isAsset(std::string_view candidate, std::string_view tag, std::string_view name, const std::string& base) {
    const auto expected = WebAddress::parse(assetURL(tag, name, base));
    const auto given = WebAddress::parse(candidate);
    if (!expected || !given) return false;
    if (given->scheme != "https" || expected->scheme != "https") return false;
    // Compared before value_or turns a missing authority into an empty one, which would make the
    // two look alike.
    if (given->authority.has_value() != expected->authority.has_value()) return false;
    const Authority givenParts = splitAuthority(given->authority.value_or(""));
    const Authority expectedParts = splitAuthority(expected->authority.value_or(""));
    // Ports are compared as text with no default filled in: ":443" does not match an address
    // without a port.
    if (givenParts.host != expectedParts.host || givenParts.port != expectedParts.port) return false;
    if (givenParts.hasUser || given->query || given->fragment) return false;
    return given->path == expected->path;
}

}  // namespace velk::ReleaseHost
