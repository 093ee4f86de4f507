#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

struct SampleRecord;

// A measured sound property the map can place dots by or colour them on.
// Its raw text is its stable identifier.
enum class MapProperty : std::uint8_t { brightness, loudness, punch, length, tempo, pitch };
inline constexpr MapProperty allMapProperties[] = {MapProperty::brightness, MapProperty::loudness,
                                                   MapProperty::punch,      MapProperty::length,
                                                   MapProperty::tempo,      MapProperty::pitch};
std::string_view toString(MapProperty property);
// Exactly the raw texts; anything else gives none.
std::optional<MapProperty> mapPropertyFrom(std::string_view text);
// The record's value on the property: log2 scales for centroid, length and
// pitch; none where the record has no usable measurement.
std::optional<double> value(MapProperty property, const SampleRecord& record);

struct MapAxes {
    // Dot positions by two properties: x then y of row i at 2i and 2i + 1,
    // (0, 0) for a row that lacks either value; `valid` marks placed rows.
    struct Layout {
        std::vector<float> xy;
        BitSet valid;

        bool operator==(const Layout&) const = default;
    };

    // Each axis as ranks in [0, 1] (equal values share their mean position),
    // spread over [-extent, extent] with a small jitter fixed by the sample
    // id. Rows lacking either value stay at (0, 0), not valid. A value that
    // is not a number counts as none.
    static Layout layout(const std::vector<std::optional<double>>& x, const std::vector<std::optional<double>>& y,
                         const std::vector<std::int64_t>& ids, float extent);
    // The same with each record's values on two properties; a missing record
    // has no values and id 0.
    static Layout layout(const std::vector<std::optional<SampleRecord>>& records, MapProperty x, MapProperty y,
                         float extent);
    static std::vector<std::optional<float>> ranks(const std::vector<std::optional<double>>& values);
    // The bin of `value` in [low, high] cut into `bins`: ends (and infinite
    // positions) clamp to the first and last bin; not a number gives 0.
    static std::int64_t bin(double value, double low, double high, std::int64_t bins);
};

}  // namespace velk
