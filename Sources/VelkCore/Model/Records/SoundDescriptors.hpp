#pragma once

#include <optional>
#include <string>

namespace velk {

// What the measuring step learned about one sound's signal.
struct SoundDescriptors {
    // Version of the measuring method; samples measured with another version are measured again.
    static constexpr int version = 2;

    double loudnessDB;
    double peakDB;
    double crestDB;
    double centroidHz;
    bool isLoop;
    std::optional<double> bpm{};
    double bpmConfidence;
    std::optional<double> pitchHz{};
    std::optional<std::string> keyName{};

    // Plain floating-point comparison: a not-a-number field is never equal.
    bool operator==(const SoundDescriptors&) const = default;
};

// Note names for keys, the piano roll and spoken descriptions (sharps only).
namespace NoteNames {

inline constexpr const char* pitchClasses[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                 "F#", "G",  "G#", "A",  "A#", "B"};

// Nearest MIDI note of a frequency strictly between 20 Hz and 8 kHz.
std::optional<int> midiNote(double hz);
// Pitch-class name and octave of a note clamped to 0...127: 60 is "C4".
std::string name(int midi);
std::optional<std::string> name(double hz) = delete;
std::optional<std::string> nameForHz(double hz);
bool isBlackKey(int note);

}  // namespace NoteNames

}  // namespace velk
