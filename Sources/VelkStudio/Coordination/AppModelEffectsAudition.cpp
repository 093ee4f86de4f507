// The effects drawer as the model drives it: opening and closing, the
// samples it works on, its callbacks, and hearing a sample through the
// chain with the live "play" command.

#include <algorithm>
#include <memory>

#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"

namespace velk {

bool AppModel::showEffects() const { return effects_->isOpen(); }

// Opening closes the drum and melody drawers first, then connects the callbacks and hands over the
// samples. Asking for the state already present does nothing.
void AppModel::setShowEffects(bool show) {
    if (show == effects_->isOpen()) return;
    // The drawer cannot be closed while the target of a bounce is being chosen.
    if (!show && effects_->activity() == EffectsWorkbench::Activity::choosingBounceTarget) return;
    if (show) {
        if (drums_->isOpen()) {
            drums_->setOpen(false);
            preferences_->set(DrumState::openKey, false);
        }
        if (melodyState_->isOpen()) {
            melodyState_->setOpen(false);
            // A screenshot run keeps the melody's stored state.
            if (!isSnapshotRun()) preferences_->set(MelodyState::openKey, false);
        }
        // The callbacks are connected before open, so that whatever the workbench reports while
        // opening reaches the model.
        configureEffects();
        std::vector<std::filesystem::path> sources;
        // Takes the files of the whole library, not just those of the samples being worked on.
        for (const SampleRecord& record : libraryRecords()) sources.push_back(record.url());
        effects_->open(effectsSamples(), editorState_->trims(), std::move(sources));
    } else {
        effects_->closeDrawer();
    }
    // Needed after closing as well, because refreshEditedPicture decides there whether the effect
    // chain or the plain edit supplies the picture.
    refreshEditedPicture();
}

std::vector<std::int64_t> AppModel::effectsActionTargets() const {
    std::vector<std::int64_t> ids = joins().joinActionTargets();
    // A map selection is put in id order: 9, 3, 5 becomes 3, 5, 9. Otherwise the order of the join
    // targets is kept.
    if (library_->viewMode() == ViewMode::map && !selectionState_->mapSelectionIDs().empty())
        std::sort(ids.begin(), ids.end());
    return ids;
}

// Returns copies in target order and skips ids without a record, so the result can be shorter than
// the target list.
std::vector<SampleRecord> AppModel::effectsSamples() const {
    std::vector<SampleRecord> samples;
    const SampleTable& table = sampleByID();
    for (const std::int64_t id : effectsActionTargets())
        if (const SampleRecord* record = table[id]) samples.push_back(*record);
    return samples;
}

void AppModel::configureEffects() {
    const std::weak_ptr<AppModel> owner = weak_from_this();
    // Wraps a callback so that it holds the model weakly, locks it for the length of the call and
    // does nothing once it is gone.
    const auto weakly = [owner](auto body) {
        return [owner, body](auto&&... args) {
            if (const auto model = owner.lock()) body(*model, args...);
        };
    };
    EffectsWorkbench::Sinks sinks;
    sinks.error = weakly([](AppModel& model, const std::string& text) {
        model.setErrorMessage(text);
        // Clears the detail of an earlier error, which would otherwise stay beside the new text.
        model.setErrorDetail(std::nullopt);
    });
    sinks.status = weakly([](AppModel& model, const std::string& text) { model.setStatusMessage(text); });
    sinks.playback = weakly([](AppModel& model, const PlaybackState& state) { model.setPlayback(state); });
    sinks.preview = weakly([](AppModel& model, const SampleRecord& record) { model.playSample(record, 0, false, true, 0); });
    sinks.picture = weakly([](AppModel& model) { model.refreshEditedPicture(); });
    effects_->setSinks(std::move(sinks));
    refreshEffectsSelection(false);
}

void AppModel::refreshEffectsSelection(bool forBounce) {
    // Stays unset for an ordinary refresh. For a bounce it is set even if the library is empty, so
    // an empty list and no list remain distinct.
    EffectsWorkbench::ProtectedSources sources;
    if (forBounce) {
        sources.emplace();
        for (const SampleRecord& record : libraryRecords()) sources->push_back(record.url());
    }
    effects_->refresh(effectsSamples(), editorState_->trims(), sources);
}

// Turns the clamped trim, the loop mode and the tempo rate into a plan, then plays that plan
// through the other overload.
void AppModel::auditionEffects(const SampleRecord& record, double from, bool fullFile) {
    const auto plan = EffectsPlaybackPlan::forPlayback(record.id, record.duration, clampedTrim(record), from, fullFile,
                                                       playbackStore_->mode() == PlaybackMode::loop,
                                                       static_cast<float>(tempoAndTags_->adjustment(record).rate));
    auditionEffects(record, plan);
}

void AppModel::auditionEffects(const SampleRecord& record, const EffectsPlaybackPlan& plan) {
    // Tested before the player is stopped, so an unreadable file does not interrupt what is
    // playing.
    if (!fileIsReadable(record)) return;
    player_->stop(true);
    const TempoAndTagsCoordinator::Adjustment adjusted = tempoAndTags_->adjustment(record);
    // The live chain is prepared and the preview begun before the play command is sent at the end.
    // Preview and command take region, rate, looping and start from the same plan.
    effects_->prepareLive();
    effects_->beginPreview(plan);
    VST3LiveCommand play;
    play.operation = "play";
    play.source = record.url();
    play.trim = plan.region;
    play.sampleID = record.id;
    play.rate = static_cast<double>(plan.rate);
    // There are 100 cents to a semitone, so an adjustment of 3 semitones sends 300.
    play.pitchCents = adjusted.semitones * 100;
    // Without loudness matching the gain is 0 dB, which leaves the level unchanged.
    play.gainDB = project().matchLoudness ? LoudnessMatch::gainDB(record.loudnessDB, record.peakDB) : 0;
    play.volume = static_cast<double>(volume());
    play.tailSeconds = effects_->tailSeconds();
    play.loops = plan.looping;
    play.startAt = plan.startAt;
    effects_->send(play);
}

}  // namespace velk
