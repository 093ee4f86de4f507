#include "VelkCore/Support/Files/FileURL.hpp"

#include <stdexcept>

#include "VelkCore/Support/Text/PercentEncoding.hpp"

namespace velk::FileURL {

namespace {

constexpr std::string_view fileScheme = "file://";
constexpr std::string_view localHost = "localhost";

// Spaces, controls, a query or a fragment: no part of a file address's path.
bool holdsForeignCharacter(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '?' || c == '#') return true;
    }
    return false;
}

}  // namespace

std::string encode(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text.front() != '/') throw std::invalid_argument("A file address needs an absolute path.");
    return std::string(fileScheme) + PercentEncoding::encode(text, "/");
}

std::optional<std::filesystem::path> decode(std::string_view text) {
    if (!text.starts_with(fileScheme)) return std::nullopt;
    text.remove_prefix(fileScheme.size());
    if (text.starts_with(localHost)) text.remove_prefix(localHost.size());
    if (!text.starts_with('/') || holdsForeignCharacter(text)) return std::nullopt;
    auto path = PercentEncoding::decode(text);
    // A zero byte would end the path early at every system call.
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(std::move(*path));
}

}  // namespace velk::FileURL
