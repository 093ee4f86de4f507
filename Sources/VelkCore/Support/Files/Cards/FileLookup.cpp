/*
 * Resolves a relative path one component at a time, taking the spelling found on disk at each
 * level. Each part is looked up in a listing of the folder reached so far, and the entry it finds
 * becomes the folder to list for the next part. The first part without a match ends the search
 * with nothing.
 */
#include "VelkCore/Support/Files/Cards/FileLookup.hpp"

#include <unicode/unistr.h>

#include <string>
#include <system_error>
#include <vector>

namespace velk::FileLookup {

namespace fs = std::filesystem;

namespace {

// "Bank 1//Kick.wav/" gives "Bank 1" and "Kick.wav". The views point into `path`, so its text must
// outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// `folded` must be case-folded already; only the name from disk is folded here.
bool sameIgnoringCase(std::string_view a, const icu::UnicodeString& folded) {
    icu::UnicodeString other = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    return other.foldCase() == folded;
}

}  // namespace

std::optional<fs::path> caseInsensitiveURL(std::string_view relativePath, const fs::path& folder) {
    fs::path current = folder;
    for (std::string_view component : components(relativePath)) {
        icu::UnicodeString wanted = icu::UnicodeString::fromUTF8(
            icu::StringPiece(component.data(), static_cast<int32_t>(component.size())));
        wanted.foldCase();
        std::optional<fs::path> match;
        std::error_code ec;
        // A listing error ends the loop and counts as an empty listing.
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name.front() == '.') continue;
            // The byte comparison comes first, so an exact spelling needs no Unicode conversion.
            if (name == component || sameIgnoringCase(name, wanted)) {
                match = it->path();
                break;
            }
        }
        if (!match) return std::nullopt;
        current = *match;
    }
    return current;
}

}  // namespace velk::FileLookup
