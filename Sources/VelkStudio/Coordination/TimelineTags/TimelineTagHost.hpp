#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velk {

class EditorState;
class FieldState;
class LibraryStore;
class SampleTable;
struct SampleRecord;
struct UndoStep;

// What the tags on a recording's timeline need of the rest of the
// application model. The model implements it; tests of the model reach it
// through the model.
class TimelineTagHost {
public:
    virtual ~TimelineTagHost() = default;

    // Held weakly by undo steps that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    // The open library; none while none is.
    virtual LibraryStore* store() = 0;
    virtual EditorState& editor() = 0;
    virtual FieldState& field() = 0;

    // Every record by id (a tracked read) and the focused sample.
    virtual const SampleTable& samples() const = 0;
    virtual std::optional<std::int64_t> selectedID() const = 0;
    // The samples read again (the sounds heard in a recording changed).
    virtual void reloadSamples() = 0;
    virtual void record(UndoStep step) = 0;

    // The editor's help folds after a first edit; the start marker goes to
    // a second of the focused sample; a span of a library sample sounds as
    // its preview.
    virtual void editorHelpUsed() = 0;
    virtual void placeStartMarker(double seconds) = 0;
    virtual void auditionRegion(const SampleRecord& record, double start, double end) = 0;

    virtual void showFailure(const std::string& sentence) = 0;
};

}  // namespace velk
