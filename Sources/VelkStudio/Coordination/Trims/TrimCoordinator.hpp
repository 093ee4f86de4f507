#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Trims/TrimHost.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

// Trims and sound edits of one sample or many: stored in the library and the
// editor state together, each change one named undo step; playing the
// selected trim and the end of a trim-marker drag.
class TrimCoordinator {
public:
    explicit TrimCoordinator(TrimHost& host) : host_(host) {}
    TrimCoordinator(const TrimCoordinator&) = delete;
    TrimCoordinator& operator=(const TrimCoordinator&) = delete;

    // A trim within this many seconds of either end of the file keeps it.
    static constexpr double wholeFileTolerance = 0.0005;

    // One sample's trim (none: no trim) stored and shown, one undo step named
    // `actionName`; a trim that keeps the whole file with no fade-out and a
    // neutral edit is stored as none, and an unchanged one does nothing.
    void setTrim(const std::optional<SampleTrim>& trim, std::int64_t sampleID, const std::string& actionName);
    using TrimList = std::vector<std::pair<std::int64_t, std::optional<SampleTrim>>>;
    // The same for many samples: the changed ones written in one transaction
    // and one step; its undo and redo write one sample at a time.
    void setTrims(const TrimList& trims, const std::string& actionName);
    // Each sample's edit (over its trim, else the whole file) changed by
    // `change` and clamped; the step is "Edit Sound for <count>", or
    // `actionName` + " for <count>".
    void changeEdits(const std::vector<std::int64_t>& ids, const std::optional<std::string>& actionName,
                     const std::function<void(SampleEdit&)>& change);
    // The selected sample's trim with a new fade-out, as "Trim"; nothing
    // without a selected trim.
    void setTrimFadeOut(double seconds);
    // "Remove Trim": the whole file, no fade-out, the edit kept.
    void clearTrim();
    // Plays the selected trim (through the effects when in use).
    void playTrim();
    // The selected sample's kept range: its trim, else the whole file; none
    // without a selected sample of positive length.
    std::optional<ClosedRange> keptRange() const;
    // Stores a new kept range with the old fade-out and the current edit, as "Trim".
    void setTrimRange(ClosedRange range);
    // The pointer let go of a trim marker: the drag ends, and a new kept
    // range is stored and played.
    void finishMarkerDrag();

private:
    std::optional<SampleTrim> normalized(const std::optional<SampleTrim>& trim, std::int64_t id) const;
    bool applyTrim(const std::optional<SampleTrim>& trim, std::int64_t id);
    bool applyTrims(const TrimList& trims);
    // After trims were stored: pictures, sequencers and the list.
    void trimsChanged(const std::vector<std::int64_t>& ids);

    TrimHost& host_;
};

VELK_AREA(TrimCoordinator);

}  // namespace velk
