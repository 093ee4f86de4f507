/*
 * Fills a MapAddresses from the stored preferences, taking each value that has no setting from a
 * macro that the build may define beforehand.
 */
#include "VelkCore/Features/Places/MapAddresses.hpp"

#include "VelkCore/Support/State/Preferences.hpp"

#ifndef VELK_MAP_TILE_ADDRESS
#define VELK_MAP_TILE_ADDRESS "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
#endif
#ifndef VELK_PLACE_SEARCH_ADDRESS
#define VELK_PLACE_SEARCH_ADDRESS "https://nominatim.openstreetmap.org/search?q={query}&format=jsonv2&limit=10"
#endif
#ifndef VELK_MAP_ATTRIBUTION
#define VELK_MAP_ATTRIBUTION "\u00A9 OpenStreetMap contributors"
#endif

namespace velk {

std::string_view MapAddresses::defaultTileAddress() { return VELK_MAP_TILE_ADDRESS; }
std::string_view MapAddresses::defaultSearchAddress() { return VELK_PLACE_SEARCH_ADDRESS; }
std::string_view MapAddresses::defaultAttribution() { return VELK_MAP_ATTRIBUTION; }

namespace {

std::optional<std::string> address(const Preferences& preferences, std::string_view key, std::string_view fallback) {
    // The fallback applies only when the key holds no string. A stored empty string gets past
    // value_or and becomes nothing in the next test, so it can't turn back into the default.
    std::string text = preferences.string(key).value_or(std::string(fallback));
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

MapAddresses MapAddresses::read(const Preferences& preferences) {
    return {address(preferences, tileAddressKey, defaultTileAddress()),
            address(preferences, searchAddressKey, defaultSearchAddress()),
            preferences.string(attributionKey).value_or(std::string(defaultAttribution()))};
}

}  // namespace velk
