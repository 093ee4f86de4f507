/*
 * Ties each colour mode to its text, to the measured property behind it and to the record fields
 * it depends on. The text table serves both directions, since parsing compares against what
 * toString returns.
 */
#include "VelkCore/Features/Library/Map/MapColorMode.hpp"

namespace velk {

std::string_view toString(MapColorMode mode) {
    switch (mode) {
        case MapColorMode::cluster: return "Cluster";
        case MapColorMode::category: return "Category";
        case MapColorMode::kind: return "Loop or one-shot";
        case MapColorMode::usage: return "Usage";
        case MapColorMode::tempo: return "Tempo";
        case MapColorMode::loudness: return "Loudness";
        case MapColorMode::brightness: return "Brightness";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new mode lacks a case.
    return "";
}

std::optional<MapColorMode> mapColorModeFrom(std::string_view text) {
    // A mode absent from allMapColorModes would never be found, so a new one must be added there
    // too. The comparison is case-sensitive.
    for (MapColorMode mode : allMapColorModes)
        if (toString(mode) == text) return mode;
    return std::nullopt;
}

std::optional<MapProperty> property(MapColorMode mode) {
    switch (mode) {
        case MapColorMode::tempo: return MapProperty::tempo;
        case MapColorMode::loudness: return MapProperty::loudness;
        case MapColorMode::brightness: return MapProperty::brightness;
        default: return std::nullopt;
    }
}

LibraryField fields(MapColorMode mode) {
    switch (mode) {
        // No record field matters here, so the set is empty.
        case MapColorMode::cluster: return LibraryField();
        case MapColorMode::category: return LibraryField::category;
        case MapColorMode::kind: return LibraryField::descriptor | LibraryField::joined;
        case MapColorMode::usage: return LibraryField::used;
        case MapColorMode::tempo: return LibraryField::bpm;
        case MapColorMode::loudness: return LibraryField::level;
        case MapColorMode::brightness: return LibraryField::brightness;
    }
    return LibraryField();
}

}  // namespace velk
