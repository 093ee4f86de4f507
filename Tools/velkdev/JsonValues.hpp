/*
 * Turns records into JSON with fixed key names, using null for values that are absent or not
 * finite. The ordered JSON type keeps keys in the order written here, so reordering the entries
 * changes the printed output.
 */
#pragma once

// JSON forms of the core's records shared by several commands.

#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"

namespace velkdev::json {

using Json = nlohmann::ordered_json;

template <typename T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A number, or null when it is not finite (JSON has no NaN or infinity).
inline Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// Plain measurements go through number and optional ones through orNull, so every key is present:
// a loudness of minus infinity and a missing tempo both appear as null.
inline Json descriptors(const velk::SoundDescriptors& d) {
    return Json{{"loudnessDB", number(d.loudnessDB)}, {"peakDB", number(d.peakDB)},
                {"crestDB", number(d.crestDB)},       {"centroidHz", number(d.centroidHz)},
                {"isLoop", d.isLoop},                 {"bpm", orNull(d.bpm)},
                {"bpmConfidence", number(d.bpmConfidence)}, {"pitchHz", orNull(d.pitchHz)},
                {"keyName", orNull(d.keyName)}};
}

inline Json fileMetadata(const velk::FileMetadata& m) {
    return Json{{"title", m.title},         {"description", m.description}, {"keywords", m.keywords},
                {"category", m.category},   {"subcategory", m.subcategory}, {"ucsID", m.ucsID},
                {"creator", m.creator},     {"source", m.source},           {"originator", m.originator},
                {"date", m.date}};
}

// A missing place is null as a whole, not an object with null coordinates.
inline Json location(const std::optional<velk::GeoPoint>& place) {
    if (!place) return Json(nullptr);
    return Json{{"latitude", place->latitude()}, {"longitude", place->longitude()}};
}

}  // namespace velkdev::json
