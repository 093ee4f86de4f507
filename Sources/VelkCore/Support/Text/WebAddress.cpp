/*
 * Splits web addresses into their parts, resolves references against a base and decides which
 * addresses may be downloaded. parse first checks every character and escape, then cuts the text
 * from the outside in: fragment, query, scheme, authority, and what is left is the path. resolved
 * and isAllowed both build on parse, so the helpers behind them can rely on valid escapes. The
 * parts stay percent-encoded; host alone decodes.
 */
#include "VelkCore/Support/Text/WebAddress.hpp"

#include <cstring>
#include <vector>

namespace velk {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Unreserved, reserved and "%" (its escapes are checked separately).
bool isAddressCharacter(char c) {
    // strchr also finds the terminating zero of its list, so a zero character has to be ruled out
    // first.
    return isAlpha(c) || isDigit(c) || (c != '\0' && std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr);
}

bool validEscapes(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isAddressCharacter(text[i])) return false;
        if (text[i] == '%') {
            // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while
            // "%41" passes.
            if (i + 2 >= text.size()) return false;
            if (hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return false;
            i += 2;
        }
    }
    return true;
}

// Expects escapes that validEscapes accepted, as hexValue gives -1 for other characters. "%41"
// becomes 4 * 16 + 1 = 65, "A". Decoding happens once: "%2541" gives "%41".
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// RFC 3986 section 5.2.4.
std::string withoutDotSegments(std::string_view path) {
    std::vector<std::string_view> kept;
    const bool absolute = path.starts_with('/');
    std::size_t start = absolute ? 1 : 0;
    bool trailingSlash = false;
    // `<=` lets a path ending in "/" produce a last, empty segment, which keeps that slash in the
    // result. "/a/b/../c" keeps a and b, drops b at "..", adds c and gives "/a/c".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == ".") {
            trailingSlash = last;
        } else if (segment == "..") {
            // At the root there is nothing to drop, so "/../a" becomes "/a".
            if (!kept.empty()) kept.pop_back();
            trailingSlash = last;
        } else {
            kept.push_back(segment);
            trailingSlash = false;
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    // A final "." or ".." names a directory: "/a/b/.." gives "/a/".
    if (trailingSlash && !out.ends_with('/')) out += '/';
    return out;
}

bool isHTTP(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

std::optional<WebAddress> WebAddress::parse(std::string_view text) {
    if (!validEscapes(text)) return std::nullopt;
    WebAddress address;
    std::string_view rest = text;
    // The fragment goes first because it may itself hold "?": "a#b?c" has the fragment "b?c" and
    // no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        address.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        address.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // A colon after a slash belongs to the path, so "a/b:c" has no scheme.
    if (auto colon = rest.find(':'); colon != std::string_view::npos && rest.substr(0, colon).find('/') == std::string_view::npos) {
        const std::string_view scheme = rest.substr(0, colon);
        if (scheme.empty() || !isAlpha(scheme[0])) return std::nullopt;
        for (char c : scheme) {
            if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        }
        address.scheme = std::string(scheme);
        rest = rest.substr(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        const std::size_t slash = rest.find('/');
        // Without a slash, `slash` is npos: the authority takes everything and the path is empty.
        address.authority = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    address.path = std::string(rest);
    if (isHTTP(address.scheme) && address.host().empty()) return std::nullopt;
    return address;
}

std::optional<WebAddress> WebAddress::resolved(std::string_view reference, std::string_view base) {
    auto r = parse(reference);
    auto b = parse(base);
    if (!r || !b || b->scheme.empty()) return std::nullopt;
    WebAddress t;
    // A reference with its own scheme is complete; nothing is taken from the base.
    if (!r->scheme.empty()) {
        t = *r;
        t.path = withoutDotSegments(r->path);
        return t;
    }
    t.scheme = b->scheme;
    t.fragment = r->fragment;
    if (r->authority) {
        t.authority = r->authority;
        t.path = withoutDotSegments(r->path);
        t.query = r->query;
    } else {
        t.authority = b->authority;
        if (r->path.empty()) {
            t.path = b->path;
            // An empty path means the base document itself, so its query stays unless the
            // reference brings one. "#x" changes only the fragment.
            t.query = r->query ? r->query : b->query;
        } else {
            if (r->path.starts_with('/')) {
                t.path = withoutDotSegments(r->path);
            } else {
                std::string merged;
                // With an authority but no path, the slash has to be supplied, or the reference
                // would run into the host.
                if (b->authority && b->path.empty()) {
                    merged = "/" + r->path;
                } else {
                    const std::size_t slash = b->path.rfind('/');
                    // The base's last segment is replaced: "/a/b" with "c" gives "/a/c".
                    merged = (slash == std::string::npos ? std::string() : b->path.substr(0, slash + 1)) + r->path;
                }
                t.path = withoutDotSegments(merged);
            }
            t.query = r->query;
        }
    }
    // The parts are checked again once combined: "//" parses as a reference, but under an http
    // base it leaves no host.
    if (isHTTP(t.scheme) && t.host().empty()) return std::nullopt;
    return t;
}

std::string WebAddress::host() const {
    if (!authority) return {};
    std::string_view hostPort = *authority;
    // User information ends at the last "@", so the authority "localhost@other" has the host
    // "other".
    if (auto at = hostPort.rfind('@'); at != std::string_view::npos) hostPort = hostPort.substr(at + 1);
    // The colons inside a bracketed IPv6 address are not port separators, so it is cut at the
    // bracket, which is kept. Without a closing bracket there is no host.
    if (hostPort.starts_with('[')) {
        const std::size_t close = hostPort.find(']');
        return close == std::string_view::npos ? std::string() : std::string(hostPort.substr(0, close + 1));
    }
    if (auto colon = hostPort.rfind(':'); colon != std::string_view::npos) hostPort = hostPort.substr(0, colon);
    return percentDecoded(hostPort);
}

std::string WebAddress::text() const {
    std::string out;
    if (!scheme.empty()) out += scheme + ":";
    if (authority) out += "//" + *authority;
    out += path;
    // An empty query still writes its "?", so parsed text comes back unchanged.
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

bool WebAddress::isAllowed(std::string_view address, bool allowLocal) {
    const auto parsed = parse(address);
    if (!parsed || parsed->scheme.empty()) return false;
    if (parsed->scheme == "https") return true;
    if (!allowLocal) return false;
    if (parsed->scheme == "file") return true;
    // The comparison uses the decoded host without port or user information, so "localhost:8080"
    // passes.
    const std::string host = parsed->host();
    return isHTTP(parsed->scheme) && (host == "localhost" || host == "127.0.0.1");
}

}  // namespace velk
