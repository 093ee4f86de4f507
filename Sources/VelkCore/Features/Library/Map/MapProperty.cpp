/*
 * Names the sound properties and reads each one's value from a sample record. Lookup by text
 * compares against the same toString that produces the texts, so both directions agree.
 */
#include "VelkCore/Features/Library/Map/MapProperty.hpp"

#include <cmath>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

std::string_view toString(MapProperty property) {
    switch (property) {
        case MapProperty::brightness: return "Brightness";
        case MapProperty::loudness: return "Loudness";
        case MapProperty::punch: return "Punch";
        case MapProperty::length: return "Length";
        case MapProperty::tempo: return "Tempo";
        case MapProperty::pitch: return "Pitch";
    }
    return "";
}

std::optional<MapProperty> mapPropertyFrom(std::string_view text) {
    for (MapProperty property : allMapProperties)
        if (toString(property) == text) return property;
    return std::nullopt;
}

namespace {
std::optional<double> positiveLog2(std::optional<double> v) {
    // Written as a negated comparison so that not-a-number is refused along with zero and
    // negatives. On the log scale equal ratios are equal steps: 220 to 440 spans 1, as does 440 to
    // 880.
    if (!v || !(*v > 0)) return std::nullopt;
    return std::log2(*v);
}
}  // namespace

std::optional<double> value(MapProperty property, const SampleRecord& record) {
    switch (property) {
        case MapProperty::brightness: return positiveLog2(record.centroidHz);
        case MapProperty::loudness:
            // Exactly -90 counts as no measurement, and so does not-a-number, which fails the
            // comparison.
            if (record.loudnessDB && *record.loudnessDB > -90) return record.loudnessDB;
            return std::nullopt;
        case MapProperty::punch: return record.crestDB;
        case MapProperty::length: return positiveLog2(record.duration);
        case MapProperty::tempo:
            if (record.isLoop != true) return std::nullopt;
            // A tempo set by hand wins over the other one, but only for loops.
            return record.bpmManual ? record.bpmManual : record.bpm;
        case MapProperty::pitch: return positiveLog2(record.pitchHz);
    }
    return std::nullopt;
}

}  // namespace velk
