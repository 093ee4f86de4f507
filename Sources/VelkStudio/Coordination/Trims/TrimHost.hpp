#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Core/SoundHost.hpp"

namespace velk {

class PlaybackStore;
class TempoAndTagsCoordinator;
struct EffectsPlaybackPlan;
struct LibraryEdit;
struct SampleRecord;

// What trims and sound edits need of the application model. The model
// implements it; tests may give a double.
class TrimHost : public SoundHost {
public:
    virtual TempoAndTagsCoordinator& tempoAndTags() = 0;
    // What an in-memory record edit forces on the lists, counts and order.
    virtual void apply(const LibraryEdit& edit) = 0;

    // The focused sample and its stored trim and edit.
    virtual const SampleRecord* selectedRecord() const = 0;
    virtual std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const = 0;
    virtual std::optional<SampleTrim> selectedTrim() const = 0;
    virtual SampleEdit selectedEdit() const = 0;

    // Playing a region of a sample, straight or through the effect chain.
    virtual bool fileIsReadable(const SampleRecord& record) = 0;
    virtual PlaybackStore& playbackStore() = 0;
    virtual void scheduleHeard(std::int64_t id, double playedSeconds, double rate) = 0;
    virtual void playRegion(const SampleRecord& record, double start, std::optional<double> end, double fadeOut,
                            std::optional<double> startAt, double tailSeconds) = 0;
    virtual bool usesEffects() const = 0;
    virtual EffectsPlaybackPlan effectsRegionPlan(const SampleRecord& record, double start, double end,
                                                  double fadeOut) const = 0;
    virtual void auditionEffects(const SampleRecord& record, const EffectsPlaybackPlan& plan) = 0;

    // The editor: its picture of the edited sound and its help.
    virtual void refreshEditedPicture() = 0;
    virtual void editorHelpUsed() = 0;
};

}  // namespace velk
