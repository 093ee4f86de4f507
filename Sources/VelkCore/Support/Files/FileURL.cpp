#include "VelkCore/Support/Files/FileURL.hpp"

#include <stdexcept>

namespace velk::FileURL {

namespace {

bool keptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr std::string_view scheme = "file://";
constexpr std::string_view localHost = "localhost";

}  // namespace

std::string encode(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.front() != '/') throw std::invalid_argument("A file address needs an absolute path.");
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(scheme);
    out.reserve(scheme.size() + text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptAsIs(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::filesystem::path> decode(std::string_view text) {
    if (!text.starts_with(scheme)) return std::nullopt;
    text.remove_prefix(scheme.size());
    if (text.starts_with(localHost)) text.remove_prefix(localHost.size());
    if (text.empty() || text.front() != '/') return std::nullopt;
    std::string path;
    path.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
            path += static_cast<char>(high << 4 | low);
            i += 2;
        } else if (static_cast<unsigned char>(c) <= 0x20 || c == '?' || c == '#' || c == 0x7f) {
            // Query, fragment and bare control characters or spaces are no part of a file path.
            return std::nullopt;
        } else {
            path += c;
        }
    }
    return std::filesystem::path(std::move(path));
}

}  // namespace velk::FileURL
