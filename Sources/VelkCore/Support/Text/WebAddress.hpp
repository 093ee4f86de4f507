#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

// Absolute web addresses as the program checks them before fetching
// anything: the generic form of RFC 3986, restricted to its own characters
// (no spaces, no backslashes, no characters outside ASCII).
struct WebAddress {
    std::string scheme;                    // as written; empty for a relative reference
    std::optional<std::string> authority;  // after "//"
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Nothing when the text holds a character addresses may not hold, a bad
    // "%" escape, a bad scheme, or an http(s) address without a host.
    static std::optional<WebAddress> parse(std::string_view text);
    // `reference` resolved against the absolute `base` (RFC 3986 section 5.2).
    static std::optional<WebAddress> resolved(std::string_view reference, std::string_view base);

    // The host of the authority, percent-decoded; empty when there is none.
    std::string host() const;
    std::string text() const;

    // Whether a download from `address` may be made: https always; with
    // `allowLocal` also file addresses and http(s) on localhost or 127.0.0.1.
    static bool isAllowed(std::string_view address, bool allowLocal);

    bool operator==(const WebAddress&) const = default;
};

}  // namespace velk
