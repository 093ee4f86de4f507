#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"
#include "VelkStudio/Coordination/LibraryRecords.hpp"

namespace velk {

class AppModel;
class DrumState;
class EditorState;
class EffectsWorkbench;
class MelodyState;
class PlaybackStore;
class SamplePlayerControls;
class TempoAndTagsCoordinator;
struct PlaybackState;
struct ProjectSettings;
struct SampleRecord;

// What the effects drawer's audition needs of the application model. The
// model implements it; tests may give a double.
class EffectsAuditionHost : public ModelHost {
public:
    virtual EffectsWorkbench& effects() = 0;
    // Trims the drawer works with.
    virtual EditorState& editorState() = 0;
    // The panels the drawer closes when it opens.
    virtual DrumState& drums() = 0;
    virtual MelodyState& melodyState() = 0;
    // A screenshot or fuzz run, which keeps the melody's stored state.
    virtual bool isSnapshotRun() const = 0;
    // The library's own records, which a bounce must not overwrite.
    virtual LibraryRecords libraryRecords() const = 0;
    // The list's action targets (the joins decide them).
    virtual std::vector<std::int64_t> joinActionTargets() const = 0;
    // The editor's picture of the edited sound.
    virtual void refreshEditedPicture() = 0;

    // Playback: the player, its published state, the mode and the heard
    // check's sibling, the audition of a library sample.
    virtual SamplePlayerControls& player() = 0;
    virtual void setPlayback(PlaybackState state) = 0;
    virtual PlaybackStore& playbackStore() = 0;
    virtual bool fileIsReadable(const SampleRecord& record) = 0;
    virtual void playSample(const SampleRecord& record, double from, bool fullFile, bool countsAsPlay,
                            double tailSeconds) = 0;
    virtual const ProjectSettings& project() const = 0;
    virtual float volume() const = 0;
    virtual std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const = 0;
    virtual TempoAndTagsCoordinator& tempoAndTags() = 0;
};

// The application model's side (EffectsAuditionLink.cpp).
std::unique_ptr<EffectsAuditionHost> makeEffectsAuditionHost(AppModel& model);

}  // namespace velk
