#pragma once

#include <cstdint>
#include <optional>

#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class CueEditor;
class CueFileSync;
struct CueCycle;
struct CuePoint;
struct SampleRecord;

// What the focused sample's cues need of the application model. The model
// implements it (CueLink.cpp); tests may give a double.
class CueHost : public SoundHost {
public:
    // The open library's cue writer and file sync; none while none is open.
    virtual CueEditor* cueEditor() = 0;
    virtual CueFileSync* cueSync() = 0;
    virtual CueCycle& cueCycle() = 0;

    // Whether a sample lies on a USB drive (whose files are never changed).
    virtual bool isOnUSBDrive(std::int64_t sampleID) const = 0;
    // The focused sample's rate, a cue's position in seconds, a second of it
    // as a frame (none when it gives none), and the playhead now.
    virtual double nativeRate() const = 0;
    virtual double seconds(const CuePoint& cue) const = 0;
    virtual std::optional<std::int64_t> frameAt(double seconds) const = 0;
    virtual std::optional<double> playhead() const = 0;

    // The focused sample's cues read again, and a written file's size and
    // time read again into its record.
    virtual void reloadCues() = 0;
    virtual void refreshFileOf(std::int64_t sampleID) = 0;
    virtual void editorHelpUsed() = 0;
    // Plays the sample from a second, as a play.
    virtual void playFrom(const SampleRecord& record, double from) = 0;
};

}  // namespace velk
