/*
 * Changes which sound a drum track plays: it copies the current pattern, alters the copy and gives
 * it to the drum edits to apply, between a begin and a finish call that make the undo step. A
 * similar sound is picked from the track's record and history, the sounds in use and the map's
 * index when there is one, with chance drawn from the generator held here. A shuffle opens one
 * outer edit around the single swaps. Applying a change replaces the pattern in the drum state, so
 * what is needed from the old one is copied out first.
 */
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"

#include <algorithm>
#include <utility>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsHost.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerSoundName.hpp"

namespace velk {

namespace {

const DrumTrack* swapTrackWithID(const DrumPattern& pattern, std::string_view id) {
    for (const DrumTrack& track : pattern.tracks)
        if (track.id == id) return &track;
    return nullptr;
}

}  // namespace

SampleRecordsView DrumSwapsCoordinator::libraryView(const LibraryRecords& records) {
    return SampleRecordsView(records.begin(), records.size());
}

DrumSwapsCoordinator::DrumSwapsCoordinator(DrumSwapsHost& host) : host_(host), generator_(std::random_device{}()) {}

template <class Change>
void DrumSwapsCoordinator::editPattern(const std::string& name, Change&& change) {
    // The state before goes to the recorder in the begin call and the state after in the finish
    // call, so the change has to be applied between the two.
    DrumsCoordinator& edits = host_.drumEdits();
    edits.beginSequencerEdit(name);
    DrumPattern copy = host_.drums().pattern();
    change(copy);
    edits.applyDrumPattern(std::move(copy));
    edits.finishSequencerEdit();
}

void DrumSwapsCoordinator::audition(std::int64_t sampleID) {
    // While the sequencer plays, the new sound is heard in the pattern.
    host_.select(sampleID, !host_.playbackStore().transport().isPlaying(), false, false);
}

// Gives nothing when the track is unknown or its sample has no record. It only picks: the pattern
// stays as it is until the caller applies the swap.
std::optional<std::int64_t> DrumSwapsCoordinator::nextDrumSound(std::string_view track) {
    const DrumPattern& pattern = host_.drums().pattern();
    const DrumTrack* found = swapTrackWithID(pattern, track);
    if (!found) return std::nullopt;
    const SampleTable& samples = host_.samples();
    const SampleRecord* record = samples[found->sampleID];
    if (!record) return std::nullopt;
    DrumSwap::SampleIDs inUse;
    // The samples of all tracks count as in use, locked tracks and this one included.
    for (const DrumTrack& each : pattern.tracks) inUse.insert(each.sampleID);
    // The shared pointer is held until the pick is made, as the index is passed on as a bare
    // pointer into the snapshot. Before the map is built that pointer is null.
    const auto snapshot = host_.snapshot();
    const VectorIndex* index = snapshot ? &snapshot->index : nullptr;
    const SimilarSounds::Lookup lookup = [&samples](std::int64_t id) { return samples[id]; };
    return DrumSwap::next(*record, found->history, spreadOf(host_.drums().variation()), index,
                          host_.similarSoundsWeights(), libraryView(host_.libraryRecords()), lookup, inUse, generator_);
}

bool DrumSwapsCoordinator::swapDrumSound(std::string_view track, bool audition) {
    // The pick comes before the edit opens, so a track without a fitting sound begins no edit.
    const auto next = nextDrumSound(track);
    if (!next) return false;
    editPattern("Try a Similar Sound", [&](DrumPattern& p) { p.replaceSample(track, *next); });
    if (audition) this->audition(*next);
    return true;
}

// An empty pattern gives false, as there is no track to find unlocked.
bool DrumSwapsCoordinator::canShuffleDrums() const {
    const auto& tracks = host_.drums().pattern().tracks;
    return std::any_of(tracks.begin(), tracks.end(), [](const DrumTrack& track) { return !track.locked; });
}

void DrumSwapsCoordinator::shuffleDrumKit() {
    DrumsCoordinator& edits = host_.drumEdits();
    edits.beginSequencerEdit("Shuffle Kit");
    // The ids are copied as strings because each swap below applies a new pattern, and a loop over
    // the tracks themselves would walk a list that is being replaced.
    std::vector<std::string> unlocked;
    for (const DrumTrack& track : host_.drums().pattern().tracks)
        if (!track.locked) unlocked.push_back(track.id);
    std::int64_t shuffled = 0;
    if (!unlocked.empty()) {
        for (const std::string& id : unlocked) {
            // Sounds chosen earlier in this shuffle are in use, so excluded.
            const auto next = nextDrumSound(id);
            // A track that nothing fits keeps its sound, and the shuffle goes on with the next
            // one.
            if (!next) continue;
            editPattern("Try a Similar Sound", [&](DrumPattern& p) { p.replaceSample(id, *next); });
            ++shuffled;
        }
    }
    edits.finishSequencerEdit();
    if (shuffled > 0) {
        // The call is a toggle, so a sequencer that already plays must be left alone or it would
        // stop.
        if (!host_.playbackStore().transport().isPlaying()) edits.toggleDrumPlayback();
        return;
    }
    host_.showFailure(std::string(unlocked.empty() ? everyTrackLocked : nothingFits));
}

void DrumSwapsCoordinator::undoDrumSwap(std::string_view track) {
    // Filled while the change runs on the copy. It stays empty when the track has no sound to go
    // back to, and then nothing is auditioned.
    std::optional<std::int64_t> back;
    editPattern("Previous Sound", [&](DrumPattern& p) { back = p.restorePreviousSample(track); });
    if (back) audition(*back);
}

void DrumSwapsCoordinator::cycleDrumSample(std::string_view track, std::int64_t offset) {
    const DrumTrack* found = swapTrackWithID(host_.drums().pattern(), track);
    if (!found || found->alternatives.size() < 2) return;
    const auto& alternatives = found->alternatives;
    const auto count = static_cast<std::int64_t>(alternatives.size());
    const auto at = std::find(alternatives.begin(), alternatives.end(), found->sampleID);
    // A sound that is not among the alternatives counts as the first, so an offset of 1 leads to
    // the second.
    const std::int64_t current = at == alternatives.end() ? 0 : at - alternatives.begin();
    // The remainder of a negative number is negative in C++, so count is added before the second
    // remainder. With 4 alternatives at position 0, an offset of -1 gives -1, then 3; at position
    // 3, an offset of 1 gives 0.
    const std::int64_t position = ((current + offset) % count + count) % count;
    const std::int64_t sample = alternatives[static_cast<std::size_t>(position)];
    editPattern("Swap Drum Sound", [&](DrumPattern& p) { p.replaceSample(track, sample); });
    // Unlike audition(), this plays the sound even while the sequencer runs.
    host_.select(sample, true, false, false);
}

void DrumSwapsCoordinator::replaceDrumSample(std::string_view track, std::int64_t sampleID) {
    const SampleRecord* record = host_.samples()[sampleID];
    if (!record || !swapTrackWithID(host_.drums().pattern(), track)) return;
    const auto category = record->effectiveCategory();
    DrumsCoordinator& edits = host_.drumEdits();
    edits.beginSequencerEdit("Swap Drum Sound");
    // Each change is applied on its own, so each is written only when it changed something.
    const auto apply = [&](auto&& change) {
        // Copied afresh for each change, so that it builds on the changes applied before it.
        DrumPattern copy = host_.drums().pattern();
        change(copy);
        edits.applyDrumPattern(std::move(copy));
    };
    apply([&](DrumPattern& p) { p.replaceSample(track, sampleID); });
    if (category) apply([&](DrumPattern& p) { p.setLabel(*category, track); });
    // Looked up again, since the changes above have replaced the pattern and its tracks.
    const DrumTrack* now = swapTrackWithID(host_.drums().pattern(), track);
    // Only a track that already has alternatives gains one; a track without them stays without.
    if (now && !now->alternatives.empty()) apply([&](DrumPattern& p) { p.addAlternative(sampleID, track); });
    edits.finishSequencerEdit();
}

void DrumSwapsCoordinator::toggleDrumLock(std::string_view track) {
    const DrumTrack* found = swapTrackWithID(host_.drums().pattern(), track);
    if (!found) return;
    editPattern(found->locked ? "Unlock Sound" : "Lock Sound", [&](DrumPattern& p) { p.toggleLocked(track); });
}

std::string DrumSwapsCoordinator::drumSampleName(const DrumTrack& track) const {
    // A sample id of 0 is passed on as no sample.
    return sequencerSoundName(track.sampleID ? std::optional<std::int64_t>(track.sampleID) : std::nullopt,
                              host_.samples(), host_.editorState());
}

std::vector<std::int64_t> DrumSwapsCoordinator::loadedSoundIDs(LoadedSounds::Scope scope) const {
    const SampleTable& samples = host_.samples();
    // An id passes only while the library has its record and it is not on a connected USB drive.
    return LoadedSounds::sampleIDs(host_.drums().pattern(), host_.melodyState().pattern(), scope,
                                   [&](std::int64_t id) { return samples[id] && !host_.isOnUSBDrive(id); });
}

void DrumSwapsCoordinator::setDrumVariation(DrumVariation variation) { host_.drums().setVariation(variation); }

void DrumSwapsCoordinator::newCollectionWithLoadedSounds(LoadedSounds::Scope scope,
                                                         std::optional<std::int64_t> parent) {
    CollectionsState& collections = host_.collections();
    collections.setNewCollectionParent(parent);
    // The ids are gathered now, so later changes to the pattern do not alter the seed.
    collections.setNewCollectionSeed(loadedSoundIDs(scope));
}

}  // namespace velk
