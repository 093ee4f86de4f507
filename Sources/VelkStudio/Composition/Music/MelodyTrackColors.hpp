#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velk {

// The four melody track colours, shared by the track tabs, the piano roll
// and its bars: the track at position i is drawn in entry i mod 4.
enum class MelodyTrackColor { accent, orange, green, pink };

inline constexpr std::array<MelodyTrackColor, 4> melodyTrackColors{
    MelodyTrackColor::accent, MelodyTrackColor::orange, MelodyTrackColor::green, MelodyTrackColor::pink};

// The colour of the track at `position` in the pattern.
MelodyTrackColor melodyTrackColor(std::size_t position);
// "accent", "orange", "green", "pink".
std::string_view toString(MelodyTrackColor color);

struct MelodyTrackRgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const MelodyTrackRgb&) const = default;
};
// The fixed colours; none for the accent, which is the desktop's highlight
// and so only the view can resolve.
std::optional<MelodyTrackRgb> fixedRgb(MelodyTrackColor color);

}  // namespace velk
