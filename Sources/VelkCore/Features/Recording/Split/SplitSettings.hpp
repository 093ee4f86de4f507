#pragma once

#include <optional>

namespace velk {

class Preferences;

// The two controls of a split: the level at or below which a window counts
// as silence, and how long a silence must last to end a sound. Always within
// their ranges: every way in sanitises both.
class SplitSettings {
public:
    static constexpr float minimumLevelDB = -80;
    static constexpr float maximumLevelDB = -20;
    static constexpr float defaultLevelDB = -50;
    static constexpr double minimumSilenceLowest = 0.02;
    static constexpr double minimumSilenceHighest = 5;
    static constexpr double defaultMinimumSilence = 0.1;

    static constexpr const char* silenceLevelKey = "split.silenceLevel";
    static constexpr const char* minimumSilenceKey = "split.minimumSilence";

    explicit SplitSettings(float silenceLevelDB = defaultLevelDB, double minimumSilence = defaultMinimumSilence);

    float silenceLevelDB() const { return silenceLevelDB_; }
    double minimumSilence() const { return minimumSilence_; }
    // (-20 - level) / 60: 0 at -20 dB, 1 at -80 dB.
    double sensitivity() const;
    double sensitivityValue() const { return sensitivity(); }

    void setSilenceLevel(float level);
    void setMinimumSilence(double seconds);
    // The level becomes -20 - 60 × s, with s limited to 0 ... 1 (-50 dB when
    // s is not a number).
    void setSensitivity(double value);

    // Stores both values, as numbers.
    void remember(Preferences& defaults) const;

    struct Remembered;
    // The stored settings (sanitised, defaults where absent) and the stored
    // level as read, not clamped; a missing, non-numeric or non-finite value
    // counts as absent.
    static Remembered remembered(const Preferences& defaults);

    bool operator==(const SplitSettings&) const = default;

private:
    void sanitize();

    float silenceLevelDB_;
    double minimumSilence_;
};

struct SplitSettings::Remembered {
    SplitSettings settings;
    std::optional<float> level;
};

}  // namespace velk
