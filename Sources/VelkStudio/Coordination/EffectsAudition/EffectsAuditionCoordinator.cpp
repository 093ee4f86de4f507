// The effects drawer as the model drives it: opening and closing, the
// samples it works on, its callbacks, and hearing a sample through the
// chain with the live "play" command.

#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"

namespace velk {

bool EffectsAuditionCoordinator::showEffects() const { return host_.effects().isOpen(); }

// Asking for the state the drawer is already in returns before any side effect, so the callbacks
// are not installed again and the panels stay as they are. Each panel closed on opening also has
// its stored open state set to false, the melody's with one exception.
void EffectsAuditionCoordinator::setShowEffects(bool show) {
    EffectsControls& effects = host_.effects();
    if (show == effects.isOpen()) return;
    if (!show && effects.activity() == EffectsControls::Activity::choosingBounceTarget) return;
    if (show) {
        if (DrumState& drums = host_.drums(); drums.isOpen()) {
            drums.setOpen(false);
            host_.preferences().set(DrumState::openKey, false);
        }
        if (MelodyState& melody = host_.melodyState(); melody.isOpen()) {
            melody.setOpen(false);
            // A screenshot run keeps the melody's stored state.
            if (!host_.isSnapshotRun()) host_.preferences().set(MelodyState::openKey, false);
        }
        // The callbacks go in before the drawer opens, so they are in place for whatever opening
        // it reports.
        configureEffects();
        // Built from the whole library rather than from the drawer's samples, because a bounce
        // must not overwrite any library file, selected or not.
        std::vector<std::filesystem::path> sources;
        for (const SampleRecord& record : host_.libraryRecords()) sources.push_back(record.url());
        effects.open(effectsSamples(), host_.editorState().trims(), std::move(sources));
    } else {
        effects.closeDrawer();
    }
    host_.refreshEditedPicture();
}

// Targets 9, 2, 5 come back as 2, 5, 9 when the map has a selection; in a list they keep the order
// the joins gave them.
std::vector<std::int64_t> EffectsAuditionCoordinator::effectsActionTargets() const {
    std::vector<std::int64_t> ids = host_.joinActionTargets();
    if (host_.library().viewMode() == ViewMode::map && !host_.selectionState().mapSelectionIDs().empty())
        std::sort(ids.begin(), ids.end());
    return ids;
}

// Looks each target up in the table and copies its record. An id without a record is skipped, so
// the result can be shorter than the targets, or empty, but keeps their order.
std::vector<SampleRecord> EffectsAuditionCoordinator::effectsSamples() const {
    std::vector<SampleRecord> samples;
    const SampleTable& table = host_.samples();
    for (const std::int64_t id : effectsActionTargets())
        if (const SampleRecord* record = table[id]) samples.push_back(*record);
    return samples;
}

void EffectsAuditionCoordinator::configureEffects() {
    // The drawer's callbacks do nothing once the model, and so this
    // coordinator, is gone.
    const std::weak_ptr<void> owner = host_.lifetime();
    // Wraps a callback so that it first checks the model's lifetime. The body holds a plain
    // reference to the host, which may be used only after that check has passed.
    const auto weakly = [owner](auto body) {
        return [owner, body](auto&&... args) {
            if (owner.lock()) body(args...);
        };
    };
    // A local name for the lambdas to capture, so that they refer to the host and not to this
    // coordinator.
    EffectsAuditionHost& host = host_;
    EffectsControls::Sinks sinks;
    sinks.error = weakly([&host](const std::string& text) { host.showFailure(text); });
    sinks.status = weakly([&host](const std::string& text) { host.setStatusMessage(text); });
    sinks.playback = weakly([&host](const PlaybackState& state) { host.setPlayback(state); });
    // Plays from second 0 within the trim rather than the full file, counts as a play and adds no
    // tail.
    sinks.preview = weakly([&host](const SampleRecord& record) { host.playSample(record, 0, false, true, 0); });
    sinks.picture = weakly([&host] { host.refreshEditedPicture(); });
    host_.effects().setSinks(std::move(sinks));
    refreshEffectsSelection(false);
}

// Hands the drawer the current samples and trims. The library's paths are gathered only for a
// bounce; otherwise the optional stays empty, which differs from a present list with no entries,
// as an empty library gives.
void EffectsAuditionCoordinator::refreshEffectsSelection(bool forBounce) {
    EffectsControls::ProtectedSources sources;
    if (forBounce) {
        sources.emplace();
        for (const SampleRecord& record : host_.libraryRecords()) sources->push_back(record.url());
    }
    host_.effects().refresh(effectsSamples(), host_.editorState().trims(), sources);
}

// Works out the plan from the sample's clamped trim, the loop mode and its tempo rate, then lets
// the other overload do the playing.
void EffectsAuditionCoordinator::auditionEffects(const SampleRecord& record, double from, bool fullFile) {
    const auto plan = EffectsPlaybackPlan::forPlayback(
        record.id, record.duration, host_.clampedTrim(record), from, fullFile,
        host_.playbackStore().mode() == PlaybackMode::loop, static_cast<float>(host_.tempoAndTags().adjustment(record).rate));
    auditionEffects(record, plan);
}

// The readable check comes first, so a file that can't be read leaves the current sound playing.
// After it the ordinary player is stopped, the live side prepared and the preview begun with the
// plan, and the command is sent last, when its fields are complete.
void EffectsAuditionCoordinator::auditionEffects(const SampleRecord& record, const EffectsPlaybackPlan& plan) {
    if (!host_.fileIsReadable(record)) return;
    host_.player().stop(true);
    const auto adjusted = host_.tempoAndTags().adjustment(record);
    EffectsControls& effects = host_.effects();
    effects.prepareLive();
    effects.beginPreview(plan);
    VST3LiveCommand play(VST3LiveCommand::Operation::play);
    play.source = record.url();
    play.trim = plan.region;
    play.sampleID = record.id;
    play.rate = plan.rate;
    // One semitone is 100 cents, so an adjustment of 1.5 semitones is sent as 150.
    play.pitchCents = static_cast<float>(adjusted.semitones * 100);
    // Without loudness matching the gain is 0 dB, which leaves the level unchanged.
    play.gainDB = host_.project().matchLoudness
                          ? static_cast<float>(LoudnessMatch::gainDB(record.loudnessDB, record.peakDB))
                          : 0.0f;
    play.volume = host_.volume();
    play.tailSeconds = effects.tailSeconds();
    play.loops = plan.looping;
    play.startAt = plan.startAt;
    effects.send(play);
}

// Only builds a plan and plays nothing; the result suits the auditionEffects overload that takes
// one. The given bounds and fade replace those of the stored trim, while its edit is carried over.
// A sample without a stored trim gets a default edit.
EffectsPlaybackPlan EffectsAuditionCoordinator::effectsRegionPlan(const SampleRecord& record, double start, double end,
                                                                  double fadeOut) const {
    const auto stored = host_.clampedTrim(record);
    const SampleTrim region(start, end, fadeOut, stored ? stored->edit : SampleEdit{});
    return EffectsPlaybackPlan(record.id, record.duration, region, std::nullopt,
                               host_.playbackStore().mode() == PlaybackMode::loop,
                               static_cast<float>(host_.tempoAndTags().adjustment(record).rate));
}

}  // namespace velk
