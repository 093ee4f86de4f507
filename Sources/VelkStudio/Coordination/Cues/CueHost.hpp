#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace velk {

class CueEditor;
class CueFileSync;
class EditorState;
class SampleTable;
struct CueCycle;
struct CuePoint;
struct SampleRecord;
struct UndoStep;

// What the focused sample's cues need of the rest of the application model.
// The model implements it; tests of the model reach it through the model.
class CueHost {
public:
    virtual ~CueHost() = default;

    // Held weakly by undo steps that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    // The open library's cue writer and file sync; none while none is open.
    virtual CueEditor* cueEditor() = 0;
    virtual CueFileSync* cueSync() = 0;
    virtual CueCycle& cueCycle() = 0;
    virtual EditorState& editor() = 0;

    // Every record by id (a tracked read), the focused sample, and whether
    // a sample lies on a USB drive (whose files are never changed).
    virtual const SampleTable& samples() const = 0;
    virtual std::optional<std::int64_t> selectedID() const = 0;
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
    virtual void record(UndoStep step) = 0;
    // Plays the sample from a second, as a play.
    virtual void playFrom(const SampleRecord& record, double from) = 0;

    virtual void show(const std::exception& error, const std::string& sentence) = 0;
};

}  // namespace velk
