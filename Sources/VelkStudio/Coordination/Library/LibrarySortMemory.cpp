/*
 * Turns a sort choice into one settings string and back; a string that does not parse in full
 * gives a default-constructed choice, never a half-read one.
 */
#include "VelkStudio/Coordination/Library/LibrarySortMemory.hpp"

#include <optional>
#include <string>

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk::LibrarySortMemory {

// "<column>|up" or "<column>|down".
LibrarySortChoice restored(const Preferences& preferences) {
    const std::optional<std::string> text = preferences.string(key);
    if (!text) return {};
    const std::size_t bar = text->find('|');
    if (bar == std::string::npos) return {};
    const auto column = sortColumnFrom(std::string_view(*text).substr(0, bar));
    const std::string_view direction = std::string_view(*text).substr(bar + 1);
    // The direction must match exactly. The split is at the first bar, so a text ending in
    // "|up|down" has the direction "up|down" and is refused.
    if (!column || (direction != "up" && direction != "down")) return {};
    return LibrarySortChoice{*column, direction == "up"};
}

void keep(Preferences& preferences, const LibrarySortChoice& sort) {
    preferences.set(key, std::string(toString(sort.column)) + (sort.ascending ? "|up" : "|down"));
}

}  // namespace velk::LibrarySortMemory
