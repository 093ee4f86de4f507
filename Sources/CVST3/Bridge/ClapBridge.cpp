/*
 * Tells from the text of a path alone, without touching the disk, whether it names a CLAP plug-in.
 */
#include "Bridge/ClapBridge.hpp"

#include <string_view>

namespace clapbridge {

bool hasClapExtension(const char* path) {
    if (!path) return false;
    std::string_view text(path);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
    constexpr std::string_view extension = ".clap";
    if (last.size() <= extension.size()) return false;
    const std::string_view end = last.substr(last.size() - extension.size());
    for (std::size_t i = 0; i < extension.size(); ++i) {
        // Folds ASCII capitals only, so the locale plays no part: "Echo.CLAP/" loses its slash,
        // then matches letter by letter.
        const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] + 32) : end[i];
        if (c != extension[i]) return false;
    }
    return true;
}

}  // namespace clapbridge
