#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

class Preferences;

// Where map tiles and place searches come from: settings of the preferences
// file with build-time defaults (OpenStreetMap's tile server and its
// Nominatim search). No settings tab shows them; an empty stored address
// turns that service off.
struct MapAddresses {
    static constexpr std::string_view tileAddressKey = "places.tileAddress";
    static constexpr std::string_view searchAddressKey = "places.searchAddress";
    static constexpr std::string_view attributionKey = "places.attribution";

    static std::string_view defaultTileAddress();
    static std::string_view defaultSearchAddress();
    static std::string_view defaultAttribution();

    // A template holding {z}, {x} and {y}; nothing when tiles are off.
    std::optional<std::string> tileAddress;
    // A template holding {query}; nothing when search is off.
    std::optional<std::string> searchAddress;
    std::string attribution;

    static MapAddresses read(const Preferences& preferences);

    bool operator==(const MapAddresses&) const = default;
};

}  // namespace velk
