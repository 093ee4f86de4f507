// Drum sound swaps on a recording engine and a library without a map: the
// shuffle's refusals and its one step, the similar sound's audition, the
// kit arrows, the previous sound, replacing and locking, the sound's name,
// the loaded sounds as a collection, the kits and the drops.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../ModelFixture.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Kits/KitSlot.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

// Builds a record without probing a file: an id of 7 gives the name "s7" and the path s7.wav under
// the root. The drop tests put the same path together by hand, so a change to this naming has to
// be made there too. The category lands in `categoryManual`, and nullopt leaves the sample without
// one, as sample 50 needs.
SampleRecord swapSample(const std::filesystem::path& root, std::int64_t id, std::optional<std::string> category) {
    SampleRecord made{};
    made.id = id;
    made.rootID = 1;
    made.rootPath = root.string();
    made.relPath = "s" + std::to_string(id) + ".wav";
    made.name = "s" + std::to_string(id);
    made.ext = "wav";
    made.status = SampleStatus::ok;
    made.duration = 1;
    made.categoryManual = std::move(category);
    return made;
}

// Kicks 1-12, snares 20-29, hi-hats 30-39, one tom (40), sample 50 without a
// category. Without a map the candidates rank by ascending id, so a close
// swap (spread 4) lands among the first four other sounds of its category.
class DrumSwapsTest : public test::ModelFixture {
protected:
    // Sets up the model in a fixed order: the options come first because makeAppModel takes them,
    // and the library is filled afterwards through the model's own areas.
    void SetUp() override {
        AppModelOptions options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        // The factory returns the fixture's recording engine and keeps the callbacks it is given.
        // Through them a test plays the engine's part: calling `onRunningChange(true)` tells the
        // model that the sequencer runs, though nothing sounds.
        options.drumMachineOver = [this](SamplePlayer&, MainQueue&, DrumMachineCallbacks given) {
            reports = std::move(given);
            return drums;
        };
        model = makeAppModel(queue, options);
        std::vector<SampleRecord> records;
        for (std::int64_t id = 1; id <= 12; ++id) records.push_back(swapSample(files.path(), id, std::string("Kick")));
        for (std::int64_t id = 20; id <= 29; ++id) records.push_back(swapSample(files.path(), id, std::string("Snare")));
        for (std::int64_t id = 30; id <= 39; ++id) records.push_back(swapSample(files.path(), id, std::string("Hi-hat")));
        records.push_back(swapSample(files.path(), 40, std::string("Tom")));
        records.push_back(swapSample(files.path(), 50, std::nullopt));
        // Readable files, so a selection that plays reaches the player.
        for (const SampleRecord& record : records) FileBytes::writeAtomically(record.url(), "RIFF");
        // Replaces the whole table instead of adding to it, so the library holds exactly the 34
        // records made above.
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
        // The columns come from the same vector as the table, so both describe the same samples.
        // If a record is added to one alone, the filters and the library disagree.
        area<LibraryCache>(*model).filterColumns = LibraryColumns(records, static_cast<std::int64_t>(records.size()), {}, 0);
        // The shuffle test's expected sets rest on this setting: with a wider spread, a swap away
        // from sample 1 could land beyond 2, 3, 4 and 5.
        area<DrumState>(*model).setVariation(DrumVariation::close);
        // A fixed seed makes the random picks repeat from run to run. The assertions still accept
        // any of the permitted sounds, so they do not depend on which number this is.
        swaps().seed(7);
    }

    DrumSwapsCoordinator& swaps() { return area<DrumSwapsCoordinator>(*model); }
    DrumsCoordinator& edits() { return area<DrumsCoordinator>(*model); }
    const DrumPattern& pattern() { return area<DrumState>(*model).pattern(); }
    std::string trackID(std::size_t row) { return pattern().tracks.at(row).id; }
    // `at` throws for a row that does not exist, so a missing track fails the test instead of
    // reading past the end.
    std::int64_t sampleAt(std::size_t row) { return pattern().tracks.at(row).sampleID; }
    // The steps recorded since the tracks were made.
    std::vector<std::string> undoNames() {
        std::vector<std::string> names;
        for (const auto& step : area<UndoCoordinator>(*model).undoList().undoable()) names.push_back(step.name);
        // Drops the steps counted in `baseSteps`. The minimum keeps the erase within the vector
        // when undoing has gone below that base: with a base of 1 and an empty list it erases
        // nothing.
        names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(baseSteps, names.size())));
        return names;
    }
    void undo() { area<UndoCoordinator>(*model).undoLastEdit(); }
    std::optional<std::string> error() { return area<MessagesCoordinator>(*model).errorMessage(); }
    // Tracks of these samples; their adding is not counted among the steps.
    void tracksOf(const std::vector<std::int64_t>& ids) {
        // An empty list skips the call, which gives a test an empty pattern while the base is
        // still measured below.
        if (!ids.empty()) edits().addToDrums(ids, std::nullopt);
        // Measured after the tracks are added, so `undoNames` starts out empty. Calling this again
        // in a loop moves the base up to the present and hides the steps of earlier rounds.
        baseSteps = area<UndoCoordinator>(*model).undoList().undoable().size();
    }
    template <class Change>
    void changeTrack(std::size_t row, Change&& change) {
        // Edits a copy and sets it on the state directly, past the coordinators. This leaves no
        // undo step, which the tests that compare the full list of step names rely on.
        DrumPattern copy = pattern();
        change(copy.tracks.at(row));
        area<DrumState>(*model).setPattern(std::move(copy));
    }
    bool startedPlaying() {
        // Looks through the recorded calls from the beginning, so an earlier "start" still counts.
        // A test that asks about a later action has to clear `drums->calls` first.
        return std::find(drums->calls.begin(), drums->calls.end(), "start") != drums->calls.end();
    }

    // Declared before the model and therefore destroyed after it, so the folder outlives the model
    // that refers to its files.
    test::TempDir files{"swaps"};
    std::shared_ptr<AppModel> model;
    // Filled when the model runs the factory from SetUp, so a test may use these callbacks only
    // once the model has made its drum machine.
    DrumMachineCallbacks reports;
    std::size_t baseSteps = 0;
};

TEST_F(DrumSwapsTest, AShuffleThatChangesNothingSaysWhyAndRecordsNothing) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> tracks;
        bool lockAll;
        bool canShuffle;
        std::optional<std::string> message;
    };
    // An empty pattern gives the same answer as a fully locked one, since neither has an unlocked
    // track. In the third case the tracks are unlocked, so the shuffle is offered, and the refusal
    // comes only when it runs: 40 is the sole tom and 50 has no category to search.
    const std::vector<Case> cases = {
        {"four locked tracks", {1, 20, 30, 40}, true, false, "Every track is locked."},
        {"an empty pattern", {}, false, false, "Every track is locked."},
        {"nothing else fits", {40, 50}, false, true, "No other sounds in the library fit these tracks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model. Clearing the tracks before `tracksOf` also puts the removal's
        // own step below the new base.
        edits().removeAllDrumTracks();
        tracksOf(c.tracks);
        if (c.lockAll)
            for (std::size_t row = 0; row < c.tracks.size(); ++row) changeTrack(row, [](DrumTrack& t) { t.locked = true; });
        // The first two cases expect the same text, so a message left over from one could pass for
        // the other's.
        area<MessagesCoordinator>(*model).setErrorMessage(std::nullopt);
        const DrumPattern before = pattern();
        EXPECT_EQ(swaps().canShuffleDrums(), c.canShuffle);
        swaps().shuffleDrumKit();
        EXPECT_EQ(error(), c.message);
        EXPECT_EQ(pattern(), before);
        EXPECT_TRUE(undoNames().empty());
    }
}

TEST_F(DrumSwapsTest, AShuffleIsOneStepAmongTheNearestAndStartsAStoppedSequencer) {
    tracksOf({1, 20, 30});
    const DrumPattern before = pattern();
    swaps().shuffleDrumKit();
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Shuffle Kit"});
    // One set per row, worked out from the fixture: the four lowest ids of the track's category
    // other than its own sound. Sample 20 therefore allows 21 to 24.
    const std::vector<std::set<std::int64_t>> nearest = {{2, 3, 4, 5}, {21, 22, 23, 24}, {31, 32, 33, 34}};
    for (std::size_t row = 0; row < 3; ++row) EXPECT_TRUE(nearest[row].contains(sampleAt(row))) << sampleAt(row);
    EXPECT_TRUE(startedPlaying());
    // One undo must bring back the sounds of the three tracks together, which shows that the
    // shuffle was recorded as a single step.
    undo();
    EXPECT_EQ(pattern(), before);

    // A playing sequencer plays on: neither started again nor stopped.
    reports.onRunningChange(true);
    // The first shuffle left a "start" in the list, and it would make the check below fail.
    drums->calls.clear();
    swaps().shuffleDrumKit();
    EXPECT_FALSE(startedPlaying());
    EXPECT_EQ(std::count(drums->calls.begin(), drums->calls.end(), "stop"), 0);
}

TEST_F(DrumSwapsTest, ALockedTrackSitsOutTheShuffleButNotASimilarSound) {
    tracksOf({1, 20});
    // Locking goes through the coordinator here, not through `changeTrack`, because the lock is
    // expected to be an undo step of its own.
    swaps().toggleDrumLock(trackID(0));
    EXPECT_TRUE(pattern().tracks[0].locked);
    swaps().shuffleDrumKit();
    EXPECT_EQ(sampleAt(0), 1);
    EXPECT_NE(sampleAt(1), 20);
    // Asking for a similar sound on one particular track overrides its lock; the lock only keeps
    // the track out of the shuffle.
    EXPECT_TRUE(swaps().swapDrumSound(trackID(0), false));
    EXPECT_NE(sampleAt(0), 1);
    swaps().toggleDrumLock(trackID(0));
    swaps().toggleDrumLock("no such track");
    // Four names for five actions after the tracks were made: the toggle with an unknown track id
    // adds none.
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Lock Sound", "Shuffle Kit", "Try a Similar Sound", "Unlock Sound"}));
}

TEST_F(DrumSwapsTest, ASimilarSoundIsSelectedAndPlayedOnlyWhileTheSequencerIsStopped) {
    tracksOf({1});
    // A track without a sound has nothing to be similar to, so the swap returns false and leaves
    // no step.
    changeTrack(0, [](DrumTrack& t) { t.sampleID = DrumTrack::unassignedSampleID; });
    EXPECT_FALSE(swaps().swapDrumSound(trackID(0), true));
    EXPECT_TRUE(undoNames().empty());

    changeTrack(0, [](DrumTrack& t) { t.sampleID = 1; });
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        reports.onRunningChange(playing);
        // Cleared in each round, so that the count below covers this swap alone.
        player->calls.clear();
        ASSERT_TRUE(swaps().swapDrumSound(trackID(0), true));
        EXPECT_EQ(area<SelectionState>(*model).selectedID(), sampleAt(0));
        // Exactly one audition while the sequencer is stopped, and none while it runs, where the
        // new sound is heard in the pattern anyway. The selection moves in both cases.
        EXPECT_EQ(std::count(player->calls.begin(), player->calls.end(), "play"), playing ? 0 : 1);
        EXPECT_EQ(error(), std::nullopt);
    }
}

TEST_F(DrumSwapsTest, TheKitArrowsWrapBothWays) {
    tracksOf({7});
    struct Case {
        std::vector<std::int64_t> alternatives;
        std::int64_t from;
        std::int64_t offset;
        std::int64_t to;
    };
    // With 7, 8 and 9 at positions 0, 1 and 2, a step of -1 from position 0 wraps to position 2,
    // which holds 9, and +1 from position 2 wraps to 0, which holds 7. Sample 3 is not in the
    // list, so it counts as position 0 and +1 leads to 8.
    const std::vector<Case> cases = {
        {{7, 8, 9}, 7, -1, 9},
        {{7, 8, 9}, 9, +1, 7},
        {{7, 8, 9}, 3, +1, 8},  // not among them: from position 0
        {{8}, 7, +1, 7},        // one alternative: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Each case sets both the list and the current sound, so none depends on where the one
        // before it ended.
        changeTrack(0, [&](DrumTrack& t) {
            t.alternatives = c.alternatives;
            t.sampleID = c.from;
        });
        const auto steps = undoNames().size();
        swaps().cycleDrumSample(trackID(0), c.offset);
        EXPECT_EQ(sampleAt(0), c.to);
        // A cycle that ends on the same sound must not leave an empty step in the undo list.
        EXPECT_EQ(undoNames().size(), steps + (c.to == c.from ? 0 : 1));
    }
    EXPECT_EQ(undoNames().back(), "Swap Drum Sound");
}

TEST_F(DrumSwapsTest, ThePreviousSoundStepsBackThroughTheSwaps) {
    tracksOf({1});
    ASSERT_TRUE(swaps().swapDrumSound(trackID(0), false));
    ASSERT_TRUE(swaps().swapDrumSound(trackID(0), false));
    // Unlike `undo()`, this walks back through the track's own earlier sounds and is itself
    // recorded as a step. Two swaps allow two steps back, to sample 1.
    swaps().undoDrumSwap(trackID(0));
    swaps().undoDrumSwap(trackID(0));
    EXPECT_EQ(sampleAt(0), 1);
    EXPECT_EQ(area<SelectionState>(*model).selectedID(), 1);
    const auto steps = undoNames().size();
    // The track's earlier sounds are used up by now, so this call changes nothing, and neither
    // does the one with an unknown track.
    swaps().undoDrumSwap(trackID(0));
    swaps().undoDrumSwap("no such track");
    EXPECT_EQ(sampleAt(0), 1);
    EXPECT_EQ(undoNames().size(), steps);
    EXPECT_EQ(undoNames().back(), "Previous Sound");
}

TEST_F(DrumSwapsTest, ReplacingASoundFollowsItsCategoryAndJoinsTheAlternatives) {
    tracksOf({20});
    changeTrack(0, [](DrumTrack& t) { t.alternatives = {20, 21}; });
    // Sample 3 is a kick, so the snare track takes the label "Kick", and 3 goes to the end of the
    // alternatives because it was not among them.
    swaps().replaceDrumSample(trackID(0), 3);
    EXPECT_EQ(pattern().tracks[0].label, "Kick");
    EXPECT_EQ(pattern().tracks[0].alternatives, (std::vector<std::int64_t>{20, 21, 3}));
    // Sample 50 has no category to take a label from, so the track keeps "Kick".
    swaps().replaceDrumSample(trackID(0), 50);
    EXPECT_EQ(sampleAt(0), 50);
    EXPECT_EQ(pattern().tracks[0].label, "Kick");
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Swap Drum Sound", "Swap Drum Sound"}));
    // Takes back the second replacement only: the sound returns from 50 to 3 and one step is left,
    // which the count at the end builds on.
    undo();
    EXPECT_EQ(sampleAt(0), 3);

    // No record has the id 999. This call and the next, with its unknown track, must both leave
    // the single remaining step as it is.
    swaps().replaceDrumSample(trackID(0), 999);
    swaps().replaceDrumSample("no such track", 2);
    EXPECT_EQ(undoNames().size(), 1u);
}

TEST_F(DrumSwapsTest, TheSoundsNameSaysWhetherItIsMissingTrimmedOrEdited) {
    struct Case {
        std::int64_t sampleID;
        std::optional<SampleTrim> trim;
        std::string name;
    };
    // Id 0 reads as no sound, while 999 reads as a sound that has gone. The trim of sample 3
    // covers its whole length from 0 to 1, so the reversal alone makes the name say "edited" and
    // not "trimmed".
    const std::vector<Case> cases = {
        {0, std::nullopt, "No sound yet"},
        {999, std::nullopt, "Missing sample"},
        {1, std::nullopt, "s1"},
        {2, SampleTrim(0.1, 0.4, 0), "s2 · trimmed"},
        {3, SampleTrim(0, 1, 0, SampleEdit{.reverse = true}), "s3 · edited"},
    };
    for (const Case& c : cases) {
        // Trims are kept by sample id, not by track, so the bare track below, which is in no
        // pattern, still gets the right suffix.
        if (c.trim) area<EditorState>(*model).setTrim(c.trim, c.sampleID);
        DrumTrack track;
        track.sampleID = c.sampleID;
        EXPECT_EQ(swaps().drumSampleName(track), c.name);
    }
}

TEST_F(DrumSwapsTest, LoadedSoundsAreTheLibrarysByScopeAndSeedANewCollection) {
    tracksOf({1, 2, 3, 4});
    // The four tracks now stand for four situations: sample 1 is an ordinary library sound, 2 will
    // be on a USB drive, this one has no sound, and the last has an id the library lacks. Only
    // sample 1 may be listed.
    changeTrack(2, [](DrumTrack& t) { t.sampleID = DrumTrack::unassignedSampleID; });
    changeTrack(3, [](DrumTrack& t) { t.sampleID = 999; });  // gone from the library
    area<LibraryCache>(*model).usbSampleIDs.insert(2);                      // on a USB drive
    MelodyPattern melody;
    // Sample 1 is added after 20 and is also on a drum track, so that the checks below can show
    // both the order and the removal of duplicates.
    melody.addTrack(20, "s20", 60);
    melody.addTrack(1, "s1", 60);
    area<MelodyState>(*model).setPattern(melody);

    using Scope = LoadedSounds::Scope;
    EXPECT_EQ(swaps().loadedSoundIDs(Scope::drums), std::vector<std::int64_t>{1});
    EXPECT_EQ(swaps().loadedSoundIDs(Scope::melody), (std::vector<std::int64_t>{20, 1}));
    // The drum sounds come first, then those of the melody: 1, then 20, and the melody's second
    // mention of 1 is dropped.
    EXPECT_EQ(swaps().loadedSoundIDs(Scope::all), (std::vector<std::int64_t>{1, 20}));

    swaps().newCollectionWithLoadedSounds(Scope::all, 42);
    EXPECT_EQ(area<CollectionsState>(*model).newCollectionParent(), std::optional<std::int64_t>(42));
    EXPECT_EQ(area<CollectionsState>(*model).newCollectionSeed(), CollectionsState::Seed(std::vector<std::int64_t>{1, 20}));
}

// The kits on the same library; their slots are set by hand where the
// ranking does not matter.
using DrumKitsTest = DrumSwapsTest;

TEST_F(DrumKitsTest, AKitNeedsTheMapThenShowsItsSheetAroundTheAnchor) {
    DrumKitsCoordinator& kits = area<DrumKitsCoordinator>(*model);
    // No analysis has been set yet, so the kit is refused with a message and its sheet stays
    // closed.
    kits.buildKit(1);
    EXPECT_EQ(error(), std::optional<std::string>("The kit builder needs the library to be indexed and the map built."));
    EXPECT_FALSE(area<DrumKitsCoordinator>(*model).showKit());

    std::vector<std::int64_t> ids;
    // Two numbers for each record, laid end to end in the order of `ids`, which matches the 2
    // given to the index below. Sample 12 gets (1, 0.12), so samples with close ids also have
    // close vectors.
    std::vector<float> vectors;
    for (const SampleRecord& record : area<LibraryDataCoordinator>(*model).libraryRecords()) {
        ids.push_back(record.id);
        vectors.push_back(1);
        vectors.push_back(static_cast<float>(record.id) / 100);
    }
    auto analysis = std::make_shared<AnalysisSnapshot>();
    analysis->index = VectorIndex(ids, vectors, 2);
    area<LibraryOpeningCoordinator>(*model).setSnapshot(analysis);
    // A leftover from an earlier kit. Building a new one has to clear it, or the old pool would be
    // offered around a different anchor.
    area<LibraryCache>(*model).kitAnySoundPools["Kick"] = {99};
    kits.buildKit(1);
    EXPECT_TRUE(area<DrumKitsCoordinator>(*model).showKit());
    EXPECT_EQ(area<DrumState>(*model).kitAnchor(), std::optional<std::int64_t>(1));
    EXPECT_FALSE(area<DrumState>(*model).kitSlots().empty());
    EXPECT_TRUE(area<LibraryCache>(*model).kitAnySoundPools.empty());
}

TEST_F(DrumKitsTest, ChoicesStayWithinTheCandidatesAndWrapBothWays) {
    DrumKitsCoordinator& kits = area<DrumKitsCoordinator>(*model);
    const KitSlot snares(std::string("Snare"), {20, 21, 22}, false);
    const KitSlot kicks(std::string("Kick"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false);
    const KitSlot lone(std::string("Tom"), {40}, false);
    area<DrumState>(*model).beginKit({snares, kicks, lone}, 1);
    // Position 7 lies beyond the three snares. The pick is held to the last candidate, position 2,
    // which is sample 22.
    area<DrumState>(*model).chooseKit(7, snares);
    ASSERT_TRUE(kits.kitPick(snares));
    EXPECT_EQ(kits.kitPick(snares)->id, 22);

    struct Case {
        const KitSlot* slot;
        std::int64_t from;
        std::int64_t offset;
        std::int64_t to;
    };
    // Of twelve kicks, -1 from position 0 leads to 11 and +1 from 11 leads back to 0. A single
    // candidate stays at 0 in any direction.
    for (const Case& c : {Case{&kicks, 0, -1, 11}, Case{&kicks, 11, +1, 0}, Case{&lone, 0, +1, 0}}) {
        area<DrumState>(*model).chooseKit(c.from, *c.slot);
        kits.cycleKit(*c.slot, c.offset);
        EXPECT_EQ(area<DrumState>(*model).kitChoice().at(c.slot->id), c.to);
    }
    // Sample 1 is the kick at position 0, reached by the second case. The lone tom had nowhere to
    // move, so it did not take the selection to 40.
    EXPECT_EQ(area<SelectionState>(*model).selectedID(), std::optional<std::int64_t>(1));
}

TEST_F(DrumKitsTest, ARuledOutPickNeverComesBackAndSwitchingListsStartsOver) {
    DrumKitsCoordinator& kits = area<DrumKitsCoordinator>(*model);
    const KitSlot snares(std::string("Snare"), {20, 21, 22}, false);
    area<DrumState>(*model).beginKit({snares}, 1);
    // Position 1 is sample 21, the one ruled out next. The choice then goes back to position 0,
    // and the sample there, 20, is selected.
    area<DrumState>(*model).chooseKit(1, snares);
    kits.ruleOutKitPick(snares);
    EXPECT_EQ(kits.kitCandidates(snares), (std::vector<std::int64_t>{20, 22}));
    EXPECT_EQ(area<DrumState>(*model).kitChoice().at("Snare"), 0);
    EXPECT_EQ(area<SelectionState>(*model).selectedID(), std::optional<std::int64_t>(20));

    // Sample 21 is put in this pool as well, to show that ruling it out holds for both lists: 30
    // and 31 remain.
    area<LibraryCache>(*model).kitAnySoundPools["Snare"] = {30, 21, 31};
    // The second round repeats the switch in both directions, to show that 21 stays out and that
    // the choice starts over again.
    for (int round = 0; round < 2; ++round) {
        // Moves the choice off 0 first; otherwise the check for 0 after the switch would pass
        // without any reset.
        area<DrumState>(*model).chooseKit(1, snares);
        kits.chooseAnySound(snares);
        EXPECT_EQ(area<DrumState>(*model).kitChoice().at("Snare"), 0);
        EXPECT_EQ(kits.kitCandidates(snares), (std::vector<std::int64_t>{30, 31}));
        area<DrumState>(*model).chooseKit(1, snares);
        kits.useCategory(snares);
        EXPECT_EQ(area<DrumState>(*model).kitChoice().at("Snare"), 0);
    }
}

TEST_F(DrumKitsTest, LoadingAKitReplacesTheTracksInOneStep) {
    tracksOf({1, 20, 30});
    // Four bars and a swing of 0.2 differ from what a load might set by itself, so the checks
    // below can tell them apart: the bars go to 1, and the swing is kept.
    edits().setDrumBars(4);
    edits().setDrumSwing(0.2, "Change Swing");
    const DrumPattern before = pattern();
    const std::size_t stepsBefore = undoNames().size();
    const KitSlot anchor(std::nullopt, {50}, true);  // a sample without a category
    const KitSlot kicks(std::string("Kick"), {2, 3}, false);
    const KitSlot empty(std::string("Tom"), {}, false);
    // Three slots give two tracks, because the slot without candidates is left out. The anchor has
    // no category and gets the label "Sample".
    area<DrumState>(*model).beginKit({anchor, kicks, empty}, 50);
    // Position 1 of the kicks is sample 3. The loaded track takes that sound and keeps both
    // candidates as its alternatives.
    area<DrumState>(*model).chooseKit(1, kicks);
    area<DrumKitsCoordinator>(*model).loadKitIntoDrums();

    ASSERT_EQ(pattern().tracks.size(), 2u);
    EXPECT_EQ(pattern().bars, 1);
    EXPECT_DOUBLE_EQ(pattern().swing, 0.2);
    EXPECT_EQ(pattern().tracks[0].label, "Sample");
    EXPECT_EQ(pattern().tracks[1].sampleID, 3);
    EXPECT_EQ(pattern().tracks[1].label, "Kick");
    EXPECT_EQ(pattern().tracks[1].alternatives, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(undoNames().size(), stepsBefore + 1);
    EXPECT_EQ(undoNames().back(), "Try Kit in Drum Machine");
    undo();
    EXPECT_EQ(pattern(), before);
}

TEST(DropHitTest, TheDrumPanelReachesBeyondItsFrameAndCollectionsComeFirst) {
    const DropZone drums{DropZone::Drums{}};
    const DropZone rowA{DropZone::DrumTrack{"A"}};
    const DropZone rowB{DropZone::DrumTrack{"B"}};
    const DropZone collection{DropZone::Collection{9}};
    // The drum panel at y 100-300, its rows A (100-140) and B (140-180);
    // B's zone is reported first, but A is the first track.
    DropZoneFrames withRows{{drums, {0, 100, 400, 200}}, {rowB, {0, 140, 400, 40}}, {rowA, {0, 100, 400, 40}},
                            {collection, {300, 50, 100, 100}}};
    // Gives the order of the tracks, which the frames do not: they list B before A. A row that is
    // unknown here has no position.
    const auto position = [](std::string_view id) -> std::optional<std::int64_t> {
        if (id == "A") return 0;
        if (id == "B") return 1;
        return std::nullopt;
    };
    struct Case {
        const char* name;
        const DropZoneFrames* frames;
        double x, y;
        std::optional<DropZone> zone;
    };
    const DropZoneFrames bare{{drums, {0, 100, 400, 200}}};
    // The panel spans y 100 to 300. A point 20 above it still counts, and one 100 below does not.
    // At y 140 the rows meet, and the result is an insertion at 1. The point (350, 90) lies in the
    // panel's grown reach and inside the collection's frame, and the collection wins.
    const std::vector<Case> cases = {
        {"20 above the panel: before the first row", &withRows, 10, 80, DropZone{DropZone::DrumInsert{0}}},
        {"the middle of the first row", &withRows, 10, 120, rowA},
        {"the middle of the second row", &withRows, 10, 160, rowB},
        {"between the rows", &withRows, 10, 140, DropZone{DropZone::DrumInsert{1}}},
        {"100 below the panel", &withRows, 10, 400, std::nullopt},
        {"no rows: insert 0", &bare, 10, 200, DropZone{DropZone::DrumInsert{0}}},
        {"a collection over the grown frame", &withRows, 350, 90, collection},
        {"outside everything", &withRows, 500, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DropsCoordinator::zoneAt(*c.frames, c.x, c.y, position), c.zone);
    }
}

TEST_F(DrumSwapsTest, DropsReachTheDrumsTheMelodyAndTheCollections) {
    DropsCoordinator& drops = area<DropsCoordinator>(*model);
    // Has to match the paths made by `swapSample`, because a dropped file is recognised as a
    // library sample by its path.
    const auto file = [&](std::int64_t id) { return (files.path() / ("s" + std::to_string(id) + ".wav")).string(); };
    tracksOf({1, 20});
    const DropZone insertOne{DropZone::DrumInsert{1}};
    // Three files dropped at position 1 keep their order and push the track of sample 20 from row
    // 1 to row 4.
    drops.handleDrop({file(30), file(31), file(32)}, insertOne);
    EXPECT_EQ(std::vector<std::int64_t>({sampleAt(0), sampleAt(1), sampleAt(2), sampleAt(3), sampleAt(4)}),
              (std::vector<std::int64_t>{1, 30, 31, 32, 20}));

    // Files outside the library add nothing and record no step.
    const auto steps = undoNames().size();
    drops.handleDrop({"/elsewhere/x.wav"}, DropZone{DropZone::Drums{}});
    EXPECT_EQ(pattern().tracks.size(), 5u);
    EXPECT_EQ(undoNames().size(), steps);
    EXPECT_TRUE(area<DrumState>(*model).isOpen());

    // A library file on a drum track replaces its sound and is selected.
    drops.handleDrop({file(3)}, DropZone{DropZone::DrumTrack{trackID(0)}});
    EXPECT_EQ(sampleAt(0), 3);
    EXPECT_EQ(area<SelectionState>(*model).selectedID(), std::optional<std::int64_t>(3));

    // A library file on a melody track swaps its sound.
    MelodyPattern melody;
    melody.addTrack(20, "s20", 60);
    area<MelodyState>(*model).setPattern(melody);
    // The id is made when the track is added, so it is read back from the state to name the drop
    // zone.
    const std::string melodyTrack = area<MelodyState>(*model).pattern().tracks[0].id;
    drops.handleDrop({file(21)}, DropZone{DropZone::MelodyTrack{melodyTrack}});
    EXPECT_EQ(area<MelodyState>(*model).pattern().tracks[0].sampleID, std::optional<std::int64_t>(21));
    EXPECT_EQ(undoNames().back(), "Swap Melody Sound");
    EXPECT_EQ(area<SelectionState>(*model).selectedID(), std::optional<std::int64_t>(21));

    // A text file on no zone does nothing.
    const DrumPattern before = pattern();
    // Neither the file type nor the missing zone gives the drop a target, so the pattern has to
    // come out unchanged.
    drops.handleDrop({file(1) + ".txt"}, std::nullopt);
    EXPECT_EQ(pattern(), before);
}

}  // namespace
}  // namespace velk
