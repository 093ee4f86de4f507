#include "VelkCore/Features/Library/Scanning/MovePairing.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::MovePairing {

namespace {

struct SortedPath {
    std::string composed;  // NFC; its UTF-8 byte order is the scalar-value order
    const std::string* original;
};

// Paths in scalar-value order of their composed forms; equal forms (or
// undecodable bytes) fall back to the raw bytes so the order is always total.
std::vector<SortedPath> sorted(const std::vector<std::string>& paths) {
    std::vector<SortedPath> out;
    out.reserve(paths.size());
    for (const auto& path : paths) out.push_back({UnicodeText::normalizedNFC(path), &path});
    std::sort(out.begin(), out.end(), [](const SortedPath& a, const SortedPath& b) {
        if (a.composed != b.composed) return a.composed < b.composed;
        return *a.original < *b.original;
    });
    return out;
}

std::string_view fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unordered_map<std::string, std::string> pair(const PathGroups& vanished, const PathGroups& newPaths) {
    std::unordered_map<std::string, std::string> result;
    for (const auto& [key, found] : newPaths) {
        const auto group = vanished.find(key);
        if (group == vanished.end() || group->second.empty() || found.empty()) continue;
        const auto old = sorted(group->second);

        // Positions of each file name in ascending order, and how many of
        // them are already taken (the head is the first untaken one).
        struct Positions {
            std::vector<std::size_t> at;
            std::size_t head = 0;
        };
        std::unordered_map<std::string_view, Positions> byName;
        for (std::size_t i = 0; i < old.size(); ++i) byName[fileName(old[i].composed)].at.push_back(i);

        std::vector<bool> taken(old.size(), false);
        std::vector<const std::string*> leftovers;
        for (const auto& path : sorted(found)) {
            auto positions = byName.find(fileName(path.composed));
            if (positions == byName.end() || positions->second.head == positions->second.at.size()) {
                leftovers.push_back(path.original);
                continue;
            }
            const std::size_t position = positions->second.at[positions->second.head++];
            taken[position] = true;
            result.emplace(*path.original, *old[position].original);
        }

        std::size_t next = 0;
        for (const std::string* path : leftovers) {
            while (next < old.size() && taken[next]) ++next;
            if (next == old.size()) break;
            taken[next] = true;
            result.emplace(*path, *old[next].original);
        }
    }
    return result;
}

}  // namespace velk::MovePairing
