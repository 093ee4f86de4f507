/*
 * Converts frequencies to MIDI notes and notes to their names and key colours.
 */
#include "VelkCore/Model/Records/SoundDescriptors.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::NoteNames {

std::optional<int> midiNote(double hz) {
    // The negated form also turns away a not-a-number, which fails both comparisons.
    if (!(hz > 20.0 && hz < 8000.0)) return std::nullopt;
    // std::round rounds halves away from zero.
    return static_cast<int>(std::round(12.0 * std::log2(hz / 440.0) + 69.0));
}

std::string name(int midi) {
    const int note = std::clamp(midi, 0, 127);
    return std::string(pitchClasses[note % 12]) + NumberText::integer(note / 12 - 1);
}

std::optional<std::string> nameForHz(double hz) {
    // Accepted frequencies give notes 15 to 119, so the clamp in name never alters them.
    const auto note = midiNote(hz);
    if (!note) return std::nullopt;
    return name(*note);
}

bool isBlackKey(int note) {
    // Adding 12 brings negative remainders into 0 to 11: note -1 becomes 11, a B.
    const int pitchClass = ((note % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

}  // namespace velk::NoteNames
