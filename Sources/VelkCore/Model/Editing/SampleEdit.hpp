#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

struct ClosedRange {
    double lowerBound;
    double upperBound;
    bool operator==(const ClosedRange&) const = default;
};

// The non-destructive sound edit of a sample.
struct SampleEdit {
    static constexpr ClosedRange gainRange{-24.0, 12.0};
    static constexpr ClosedRange speedRange{-24.0, 24.0};
    static constexpr ClosedRange filterRange{20.0, 20000.0};
    static constexpr ClosedRange noiseReductionRange{0.0, 1.0};

    bool reverse = false;
    double gainDB = 0;
    double speedSemitones = 0;
    std::optional<double> lowPassHz{};
    std::optional<double> highPassHz{};
    double noiseReduction = 0;

    // What renderers consume: the same six values, fixed.
    struct RenderValues {
        bool reverse;
        double gainDB;
        double speedSemitones;
        std::optional<double> lowPassHz;
        std::optional<double> highPassHz;
        double noiseReduction;

        // Playback rate factor: 12 semitones double the speed.
        double speedRatio() const;
        bool hasSpeedChange() const { return speedSemitones != 0; }
        bool isReversed() const { return reverse; }
        double gainDecibels() const { return gainDB; }
        std::optional<double> lowPassFrequency() const { return lowPassHz; }
        std::optional<double> highPassFrequency() const { return highPassHz; }
        double noiseReductionAmount() const { return noiseReduction; }
        bool isValid() const;
        bool operator==(const RenderValues&) const = default;
    };

    // A copy with every value within its range and near-zero amounts snapped to off.
    SampleEdit clamped() const;
    bool isNeutral() const;
    // Reversed or sped up: the edited sound's timeline differs from the file's.
    bool changesTiming() const { return reverse || speedSemitones != 0; }
    SampleEdit withoutNoiseReduction() const;
    void setNoiseReduction(double amount) { noiseReduction = amount; }
    RenderValues renderValues() const;

    // Short list such as "reversed, +2.0 st, and -3.0 dB"; empty for a neutral edit.
    std::string summary() const;
    // "2 kHz", "2.5 kHz", "440 Hz".
    static std::string hertz(double value);

    // JSON object with "reverse", "gainDB", "speedSemitones", "lowPassHz" and
    // "highPassHz" (only when present), "noiseReduction", in that order.
    // Throws RecordCodingError for values JSON cannot hold.
    std::string toJson() const;
    // Throws RecordCodingError when a required key is missing or mistyped; does not clamp.
    static SampleEdit fromJson(std::string_view json);

    bool operator==(const SampleEdit&) const = default;
};

// The non-destructive trim of a sample, carrying its sound edit.
struct SampleTrim {
    static constexpr double minimumLength = 0.01;
    // The shortest fade-out ever applied, so a cut never clicks.
    static constexpr double declick = 0.003;

    double start;
    double end;
    double fadeOut;
    SampleEdit edit;

    // Stores the times as given and the edit clamped.
    SampleTrim(double start, double end, double fadeOut, const SampleEdit& edit = {});

    double length() const { return end - start; }
    double effectiveFadeOut() const;
    // Fitted to a file of `duration` seconds; nothing when too little is left.
    std::optional<SampleTrim> clamped(double toDuration) const;
    bool coversWholeFile(double duration) const;

    // JSON object with "start", "end", "fadeOut" and "edit", in that order.
    std::string toJson() const;
    // Requires "start" and "end"; "fadeOut" defaults to 0 and "edit" to the neutral edit.
    static SampleTrim fromJson(std::string_view json);

    bool operator==(const SampleTrim&) const = default;
};

// The one rule of the play history: how long a play counts as recent.
namespace PlayHistory {
inline constexpr int recentDays = 90;
inline constexpr double recentSeconds = 7'776'000.0;
}  // namespace PlayHistory

}  // namespace velk
