#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// What a loop file records about one sound it was made from. JSON keys are
// the field names; "sampleID" is left out when absent.
struct LoopExportSource {
    std::optional<std::int64_t> sampleID;
    std::string name;
    std::string path;
    std::string category;
    std::vector<std::string> tags;
    std::vector<std::string> moods;

    bool operator==(const LoopExportSource&) const = default;
};

struct LoopExportRequest {
    DrumPattern drums;
    MelodyPattern melody;
    // The file and trim of every sound used, by sample id.
    std::map<std::int64_t, SampleSource> audio;
    std::vector<LoopExportSource> sources;
    double bpm = 120;
    std::optional<std::string> key;
    double volume = 1;  // used limited to 0 ... 1
};

struct LoopExportResult {
    std::filesystem::path url;
    std::int64_t bars = 0;
    double seconds = 0;
    std::int64_t frames = 0;
    std::string category;
    std::vector<std::string> keywords;
    std::vector<LoopExportSource> sources;  // the used ones
};

class LoopExportError : public Error {
public:
    enum class Case { tooLong, cannotWrite, nothingToPlay };

    static LoopExportError tooLong(double minutes);
    static LoopExportError cannotWrite(const std::string& detail);
    static LoopExportError nothingToPlay();

    Case which() const { return which_; }

private:
    LoopExportError(Case which, const std::string& text) : Error(text), which_(which) {}
    Case which_;
};

// Bounces the drum pattern and the melody into one seamless stereo WAV loop
// of whole bars (24-bit, 44.1 kHz), rendered offline from the same step clock
// the live drum machine runs, tagged with 'id3 ', 'acid' and INFO so loop
// software and the library read its tempo, length, category and sources.
namespace LoopExporter {

inline constexpr double sampleRate = 44'100;
inline constexpr int channels = 2;
inline constexpr double minimumBPM = 20;
inline constexpr double maximumBPM = 300;
inline constexpr double longestSeconds = 600;
// The longest stretch of a trimmed sound that is read.
inline constexpr double longestTrimmedSound = 60;
inline constexpr double shortestFade = 0.003;

// Blocking: call it away from the main queue. Writes through a hidden
// ".loop-<UUID>.wav" beside the destination, which is touched only by the
// final move (or swap when a file is there). Throws LoopExportError, the
// file system's errors and the tag writer's.
LoopExportResult write(const LoopExportRequest& request, const std::filesystem::path& to);

// Whether any step of any drum track is on, mute and solo regardless.
bool anyStepOn(const DrumPattern& drums);
// Whether any melody track has a note.
bool anyNote(const MelodyPattern& melody);
// Loop length in bars: the least common multiple of the drum bars (0 when no
// step is on) and the melody's (when some track has a note); 0 when neither plays.
std::int64_t loopBars(const DrumPattern& drums, const MelodyPattern& melody);
// The 24-byte 'acid' payload of a loop: no flags, 4/4, beats and tempo.
std::vector<std::uint8_t> acidChunk(std::int64_t beats, double bpm);
// The sources as compact JSON, in order.
std::string sourcesJSON(const std::vector<LoopExportSource>& sources);

}  // namespace LoopExporter

}  // namespace velk
