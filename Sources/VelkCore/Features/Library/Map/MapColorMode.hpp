#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"

namespace velk {

// How the map's dots are coloured. The raw text is the stable identifier.
enum class MapColorMode : std::uint8_t { cluster, category, kind, usage, tempo, loudness, brightness };
inline constexpr MapColorMode allMapColorModes[] = {MapColorMode::cluster, MapColorMode::category,
                                                    MapColorMode::kind,    MapColorMode::usage,
                                                    MapColorMode::tempo,   MapColorMode::loudness,
                                                    MapColorMode::brightness};
std::string_view toString(MapColorMode mode);
// Exactly the raw texts; anything else gives none.
std::optional<MapColorMode> mapColorModeFrom(std::string_view text);
// The property a gradient mode reads; none for the other modes.
std::optional<MapProperty> property(MapColorMode mode);
// The record fields the colouring reads, so that only edits of them recolour.
LibraryField fields(MapColorMode mode);

}  // namespace velk
