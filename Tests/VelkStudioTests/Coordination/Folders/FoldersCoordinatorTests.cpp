/*
 * Exercises adding, removing, forgetting and relocating sample folders at two levels. Most cases
 * drive a FoldersCoordinator over a FlowTestHost, which collects the scans, reloads, messages and
 * panels they check; the last group opens a whole model over a library on disk and asks for its
 * areas by type. The fixture's helpers write real files, add a folder through the coordinator,
 * sync its rows straight into the store and then reload the host's records. Relocation and the
 * model cases finish their work later, so a case has to settle the host or pump the queue before
 * it reads a result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../FlowTestHost.hpp"
#include "../ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"
#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingDemoMachinery.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

using Scan = IndexingSchedule::Scan;

class FoldersCoordinatorTest : public testing::Test {
protected:
    // A folder holding the named files, each with its own bytes.
    std::string folder(const std::string& name, const std::vector<std::string>& files) {
        const auto path = host.dir / name;
        std::filesystem::create_directories(path);
        // The text holds folder and file name, such as "RIFF Kicks/a.wav", so two files differ in
        // content and their fingerprints can tell them apart.
        for (const auto& file : files) test::writeFile(path / file, "RIFF " + name + "/" + file);
        // Roots are compared by path text, and a temporary directory may sit behind a symbolic
        // link, so callers get the resolved form.
        return std::filesystem::canonical(path).string();
    }
    // Adds the folder and records its files with their fingerprints.
    RootRecord added(const std::string& path, const std::vector<std::string>& files) {
        flows.addFolder(path);
        // Takes the last root as the one just added, so the add must succeed and the folder must
        // not be in the library yet.
        const auto root = host.roots().back();
        std::vector<ScannedFile> scanned;
        // The same figures serve for each file; what sets the rows apart is the relative name and
        // the fingerprint, which is computed from the real bytes on disk.
        for (const auto& file : files) scanned.push_back(ScannedFile{file, 4, 1.0, std::nullopt});
        host.store()->folderSync().sync(
            root.id, scanned, {}, VolumeLocator::fromVolumes({}),
            [&](const std::string& rel) { return FileFingerprint::compute(path + "/" + rel); });
        // The sync above went straight to the store, so the host's records must be loaded again
        // before a test looks up an id.
        host.loadRecords();
        return root;
    }
    // Changes the row alone: the file stays on disk, and a later sync that lists it can bring the
    // sample back.
    void markMissing(std::int64_t id) {
        host.store()->writeConnection()
            .run("UPDATE samples SET status = 'missing' WHERE id = ?", {id});
        host.loadRecords();
    }

    // Declared before the coordinator, which holds on to it: members are built in this order and
    // destroyed in reverse, so the host outlives its user.
    test::FlowTestHost host;
    FoldersCoordinator flows{host};
};

TEST_F(FoldersCoordinatorTest, TheSameFolderTwiceMakesOneRootAndRescansIt) {
    const auto kicks = folder("Kicks", {"a.wav"});
    // The second answer names the same folder with a trailing slash, which must not pass for a
    // different path.
    host.platform_.folderAnswers = {kicks, kicks + "/"};
    flows.chooseFolder();
    flows.chooseFolder();
    ASSERT_EQ(host.roots().size(), 1u);
    EXPECT_EQ(host.roots()[0].path, kicks);
    EXPECT_FALSE(host.roots()[0].isTransient);
    const auto id = host.roots()[0].id;
    // Both choices ask for a scan of the same id, so the second one is a rescan of the existing
    // root and not of a new one.
    EXPECT_EQ(host.scans, (std::vector<Scan>{Scan::roots({id}), Scan::roots({id})}));
    EXPECT_EQ(host.platform_.panels[0].prompt, "Index Folder");
    EXPECT_EQ(host.platform_.panels[0].message,
              "Choose a folder of audio samples. Files are only read, never moved or changed.");
}

// Once the user adds sounds of their own, the failed demo is no longer offered.
TEST_F(FoldersCoordinatorTest, AnAddedFolderEndsTheDemoRetryOffer) {
    host.demoRetry_ = DemoPlan{"/music/Tessmere/Demo", "/music/Tessmere", {}};
    flows.chooseFolder();  // cancelled: the offer stands
    EXPECT_TRUE(host.demoRetry_.has_value());
    flows.addFolder(folder("Kicks", {"a.wav"}));
    EXPECT_FALSE(host.demoRetry_.has_value());
}

// No folder answer is queued, so the panel comes back empty. The replay was waiting for a folder
// to be indexed, and without one its flag would stay set with nothing to end it.
TEST_F(FoldersCoordinatorTest, ACancelledPanelEndsAWaitingReplay) {
    host.onboarding_.tourReplayWaitsForIndex = true;
    flows.chooseFolder();
    EXPECT_FALSE(host.onboarding_.tourReplayWaitsForIndex);
    EXPECT_TRUE(host.scans.empty());
}

// The tour waits when the welcome was shown and either the tour was not shown before or a replay
// is waiting. The last two cases differ in the replay flag alone, which turns the answer from
// false to true.
TEST_F(FoldersCoordinatorTest, TheFirstFolderOfAFirstRunMakesTheTourWait) {
    struct Case {
        bool welcomeShown;
        bool tourShown;
        bool replayWaits;
        bool awaits;
    };
    const std::vector<Case> cases = {
        {true, false, false, true},   // first run
        {false, false, false, false},  // the welcome never showed
        {true, true, false, false},   // the tour showed before
        {true, true, true, true},     // a replay waits for this folder
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // A new host for each case, because the rule is about the first folder and a root left by
        // an earlier case would spoil it.
        test::FlowTestHost fresh;
        FoldersCoordinator freshFlows(fresh);
        fresh.preferences_.set(Welcome::shownKey, c.welcomeShown);
        fresh.preferences_.set(GuidedTour::shownKey, c.tourShown);
        fresh.onboarding_.tourReplayWaitsForIndex = c.replayWaits;
        // The counter moves on here, after the trace has taken its value, so a failure in the
        // first case is reported as 0 and its folder is F0.
        const auto path = fresh.dir / ("F" + std::to_string(n++));
        std::filesystem::create_directories(path);
        freshFlows.addFolder(path.string());
        EXPECT_EQ(fresh.onboarding_.tourAwaitsFirstIndex, c.awaits);
    }
}

TEST_F(FoldersCoordinatorTest, ADriveFolderAddedByHandSurvivesTheQuitPurge) {
    const auto drive = folder("Drive", {"x.wav"});
    // The true marks the root as transient, the kind the purge takes away. Adding the same path by
    // hand must clear that mark on the existing row and keep its id, so samples filed under it
    // stay attached.
    const auto transient = host.store()->rootFolders().addRoot(drive, true, VolumeLocator::fromVolumes({}));
    flows.addFolder(drive);
    ASSERT_EQ(host.roots().size(), 1u);
    EXPECT_EQ(host.roots()[0].id, transient.id);
    EXPECT_FALSE(host.roots()[0].isTransient);
    host.store()->rootFolders().purgeTransientRoots();
    // Reads the store again after the purge and compares it with the host's list, so a root lost
    // from either side shows up.
    EXPECT_EQ(host.store()->rootFolders().roots(), host.roots());
}

TEST_F(FoldersCoordinatorTest, NoLibraryOpenDoesNothing) {
    // With false the host has no library open. The calls below must return quietly, with neither a
    // status text nor an error.
    test::FlowTestHost closed(false);
    FoldersCoordinator closedFlows(closed);
    closedFlows.addFolder(host.dir.path().string());
    closedFlows.removeRoot(RootRecord{1, "/x"});
    closedFlows.requestRemoval({1});
    closedFlows.forgetSamples({1});
    EXPECT_TRUE(closed.roots().empty());
    EXPECT_TRUE(closed.statusChanges.empty());
    EXPECT_FALSE(closed.errorMessage);
}

TEST_F(FoldersCoordinatorTest, AFolderThatCannotBeAddedEndsAWaitingReplay) {
    host.onboarding_.tourReplayWaitsForIndex = true;
    // Makes the store refuse writes, so the folder exists on disk but its root cannot be recorded.
    // The waiting replay must end here as it does for a cancelled panel, since no scan will
    // follow.
    host.store()->freezeWrites();
    flows.addFolder(folder("Kicks", {}));
    EXPECT_EQ(host.errorMessage, "Could not add folder.");
    EXPECT_TRUE(host.errorDetail);
    EXPECT_FALSE(host.onboarding_.tourReplayWaitsForIndex);
    EXPECT_TRUE(host.roots().empty());
    EXPECT_TRUE(host.scans.empty());
}

TEST_F(FoldersCoordinatorTest, RemovingAFolderStopsItsScansAndForgetsOnlyItsRows) {
    const auto kicks = added(folder("Kicks", {"a.wav", "b.wav"}), {"a.wav", "b.wav"});
    const auto snares = added(folder("Snares", {"s.wav"}), {"s.wav"});
    // One waiting scan covers both folders. Removing Kicks must take out its id alone, so {kicks,
    // snares} becomes {snares} and the other folder still gets its scan.
    host.indexing_.modifySchedule([&](IndexingSchedule& s) { s.waitingScan = Scan::roots({kicks.id, snares.id}); });
    const auto running = CancelToken::make();
    // A running scan is found by its root's id in this map; the removal has to cancel the token
    // registered there.
    host.services_.scanRootTokens[kicks.id] = running;
    // A folder filter is written as root id, a bar, then the path below the root; nothing after
    // the bar means the whole root. It must be cleared when its root goes, or it would point at no
    // folder.
    host.library_.setFolderSelection(std::to_string(kicks.id) + "|");
    // The snare is analysed, so the analysis outlives the removal.
    host.store()->writeConnection()
        .run("UPDATE samples SET status = 'ok', model_version = 'v2', embedding = x'0000' WHERE root_id = ?",
             {snares.id});
    // Matches the version set on the snare's row above, and it is the version the analysis is
    // expected to be loaded with after the removal.
    host.store()->setMeta("model_version", "v2");

    flows.removeRoot(kicks);
    EXPECT_TRUE(running->isCancelled());
    EXPECT_EQ(host.indexing_.schedule().waitingScan, Scan::roots({snares.id}));
    EXPECT_EQ(host.roots(), std::vector<RootRecord>{snares});
    EXPECT_EQ(host.library_.folderSelectionValue(), std::nullopt);
    EXPECT_EQ(host.reloads, std::vector<bool>{true});
    EXPECT_EQ(host.collectionReloads, 1);
    EXPECT_EQ(host.analysisLoads, std::vector<std::string>{"v2"});
    // Three rows were synced, two for Kicks and one for Snares, so one is left.
    EXPECT_EQ(host.records.size(), 1u);
    // The audio files are untouched.
    EXPECT_EQ(test::readFile(kicks.path + "/a.wav"), "RIFF Kicks/a.wav");
}

// Scans are stopped before the store is asked to delete, and a failed delete does not start them
// again. The root itself stays in the store and nothing is reloaded.
TEST_F(FoldersCoordinatorTest, AFolderThatCannotBeRemovedKeepsItsScansStopped) {
    const auto kicks = added(folder("Kicks", {"a.wav"}), {"a.wav"});
    host.indexing_.modifySchedule([&](IndexingSchedule& s) { s.waitingScan = Scan::roots({kicks.id}); });
    const auto running = CancelToken::make();
    host.services_.scanRootTokens[kicks.id] = running;
    host.store()->freezeWrites();
    flows.removeRoot(kicks);
    EXPECT_EQ(host.errorMessage, "Could not remove Kicks from the library. The library and your files are unchanged.");
    EXPECT_TRUE(host.errorDetail);
    EXPECT_TRUE(running->isCancelled());
    EXPECT_EQ(host.indexing_.schedule().waitingScan, std::nullopt);
    EXPECT_EQ(host.store()->rootFolders().roots().size(), 1u);
    EXPECT_TRUE(host.reloads.empty());
}

TEST_F(FoldersCoordinatorTest, OnlyMissingSamplesOffTheDrivesAreOfferedForRemoval) {
    added(folder("Kicks", {"a.wav", "b.wav", "c.wav", "d.wav"}), {"a.wav", "b.wav", "c.wav", "d.wav"});
    const auto a = host.idOf("a.wav"), b = host.idOf("b.wav"), c = host.idOf("c.wav"), d = host.idOf("d.wav");
    markMissing(b);
    markMissing(d);
    // This sample is missing like b, but it counts as lying on a drive, which keeps it out of the
    // offer.
    host.driveSamples = {d};

    // The one sample asked for is present, so a status text answers and no removal notice is
    // raised.
    flows.requestRemoval({a});
    EXPECT_EQ(host.statusMessage, "Those files are back, so nothing was removed.");
    EXPECT_EQ(host.sampleRemovalNotices, 0);

    // Of the five ids, d is on a drive, c and a are present and 999 has no record, which leaves b
    // alone.
    flows.requestRemoval({d, c, b, a, 999});
    ASSERT_TRUE(host.sampleRemoval);
    EXPECT_EQ(host.sampleRemoval->ids, std::vector<std::int64_t>{b});
    ASSERT_TRUE(host.sampleRemoval->summary);
    EXPECT_EQ(host.sampleRemoval->summary->samples, 1);

    // A folder that cannot be reached counts as not found too.
    host.unavailable = {host.records.at(c).rootID};
    // With the drive list empty, d counts by its missing status, while c counts through its
    // unreachable root although its own row is not missing.
    host.driveSamples.clear();
    flows.requestRemoval({c, d});
    EXPECT_EQ(host.sampleRemoval->ids, (std::vector<std::int64_t>{c, d}));
}

TEST_F(FoldersCoordinatorTest, ForgettingCountsWhatWentAndKeepsFilesThatCameBack) {
    added(folder("Kicks", {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}),
          {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"});
    const auto a = host.idOf("a.wav"), b = host.idOf("b.wav"), c = host.idOf("c.wav"), d = host.idOf("d.wav");
    const auto e = host.idOf("e.wav");
    for (const auto id : {a, b, c, d}) markMissing(id);
    // The list selection, the selected sample and the map selection all hold a, so forgetting it
    // has to clean up three places. Sample e is not missing and must stay selected.
    host.selection_.setIDs({a, e});
    host.selection_.setSelectedID(a);
    host.selection_.setMapSelection({e, a, d});

    flows.forgetSamples({a});
    EXPECT_EQ(host.statusMessage, "Removed 1 not found sample from the library. The audio files are unchanged.");
    EXPECT_EQ(host.focusClears, 1);
    EXPECT_EQ(host.selection_.ids(), SelectionState::IDs{e});
    // The map selection keeps its order without a. Sample d is still in it: it is missing too, but
    // this call did not name it.
    EXPECT_EQ(host.selection_.mapSelectionIDs(), (std::vector<std::int64_t>{e, d}));

    // d came back while the alert was up: it keeps its row.
    host.syncFolder(host.roots()[0].id, {"d.wav", "e.wav"});
    // The sync lists d.wav, so its row is no longer missing, while b and c are not listed and stay
    // missing.
    host.loadRecords();
    ASSERT_NE(host.records.at(d).status, SampleStatus::missing);
    // Status is judged when the call is made, not when the ids were picked: three ids go in, d is
    // skipped, and the text counts the two rows that went.
    flows.forgetSamples({b, c, d});
    EXPECT_EQ(host.statusMessage, "Removed 2 not found samples from the library. The audio files are unchanged.");
    EXPECT_TRUE(host.records.count(d));
    EXPECT_FALSE(host.records.count(b));

    flows.forgetSamples({d, e});
    EXPECT_EQ(host.statusMessage, "Those files are back, so nothing was removed.");
    EXPECT_EQ(host.records.size(), 2u);
}

TEST_F(FoldersCoordinatorTest, ThreeForgottenTakeThePlural) {
    added(folder("Kicks", {"a.wav", "b.wav", "c.wav"}), {"a.wav", "b.wav", "c.wav"});
    // The ids are copied out first because markMissing reloads the records, which would pull the
    // map out from under a loop over it.
    std::vector<std::int64_t> ids;
    for (const auto& [id, record] : host.records) ids.push_back(id);
    for (const auto id : ids) markMissing(id);
    flows.forgetSamples(ids);
    EXPECT_EQ(host.statusMessage, "Removed 3 not found samples from the library. The audio files are unchanged.");
    EXPECT_TRUE(host.records.empty());
    // No sample was selected in this case, so there is no focus to clear, unlike in the case above
    // where the selected sample went.
    EXPECT_EQ(host.focusClears, 0);
}

// The store refuses the delete, so the selection must keep its id and no status text may claim a
// removal; the error message is the sole answer.
TEST_F(FoldersCoordinatorTest, AFailingForgetChangesNothing) {
    added(folder("Kicks", {"a.wav"}), {"a.wav"});
    const auto a = host.idOf("a.wav");
    markMissing(a);
    host.selection_.setIDs({a});
    host.store()->freezeWrites();
    flows.forgetSamples({a});
    EXPECT_EQ(host.errorMessage,
              "Could not remove the selection from the library. The library and your files are unchanged.");
    EXPECT_TRUE(host.reloads.empty());
    EXPECT_EQ(host.selection_.ids(), SelectionState::IDs{a});
    EXPECT_TRUE(host.statusChanges.empty());
}

TEST(FoldersCoordinatorSentences, Located) {
    struct Case {
        std::int64_t sounds;
        std::int64_t matched;
        std::string text;
    };
    // The number told is the smaller of the two counts: 10 sounds with 3 matches give 3, and 1
    // sound with 5 matches gives 1 in the singular. A zero match count takes the last sentence,
    // even with 4 sounds.
    const std::vector<Case> cases = {
        {10, 3, "Located “Kicks” at /new/Kicks. 3 sounds kept their information."},
        {1, 5, "Located “Kicks” at /new/Kicks. 1 sound kept its information."},
        {0, 0, "Located “Kicks” at /new/Kicks. The folder has no sounds yet."},
        {4, 0, "Located “Kicks” at /new/Kicks. The folder has no sounds yet."},
    };
    for (const auto& c : cases) {
        const RelocationResult result{1, 1, "", "Kicks", "/old/Kicks", "/new/Kicks", c.sounds, c.matched};
        EXPECT_EQ(FoldersCoordinator::locatedMessage(result), c.text);
    }
}

// ---- Locating a moved folder --------------------------------------------------

TEST_F(FoldersCoordinatorTest, CanLocateOnlyWhenQuietUnfrozenAndWithFolders) {
    EXPECT_FALSE(flows.canLocateFolder());  // no folders
    // Opening checks the same condition itself, so a caller that skips canLocateFolder still gets
    // no sheet.
    flows.openLocateFolder(std::nullopt);
    EXPECT_FALSE(flows.showLocateFolder());
    added(folder("Kicks", {"a.wav"}), {"a.wav"});
    EXPECT_TRUE(flows.canLocateFolder());
    // Listening does not block relocation, but indexing does. Each blocking condition below is
    // undone before the next is set, so every refusal has a single cause.
    host.indexing_.modifySchedule([](IndexingSchedule& s) { s.phase = IndexingSchedule::Phase::listening; });
    EXPECT_TRUE(flows.canLocateFolder());
    host.indexing_.modifySchedule([](IndexingSchedule& s) { s.phase = IndexingSchedule::Phase::indexing; });
    EXPECT_FALSE(flows.canLocateFolder());
    host.indexing_.modifySchedule([](IndexingSchedule& s) { s.phase = IndexingSchedule::Phase::idle; });
    host.frozen = true;
    EXPECT_FALSE(flows.canLocateFolder());
    host.frozen = false;
    host.services_.isRestoringLibrary = true;
    EXPECT_FALSE(flows.canLocateFolder());
}

TEST_F(FoldersCoordinatorTest, AMovedRootIsLocatedAndKeepsItsRows) {
    const std::vector<std::string> files = {"a.wav", "b.wav", "c.wav"};
    const auto old = folder("Kicks", files);
    const auto root = added(old, files);
    const auto moved = host.dir / "Elsewhere" / "Kicks";
    // A rename does not create directories, so the parent of the target must exist first.
    std::filesystem::create_directories(moved.parent_path());
    std::filesystem::rename(old, moved);
    // Drops the scan that adding the folder asked for, so the check at the end sees just the one
    // that follows the relocation.
    host.scans.clear();

    flows.openLocateFolder(std::nullopt);
    ASSERT_TRUE(flows.showLocateFolder());
    ASSERT_EQ(host.relocation_.missingFolders().size(), 1u);
    host.platform_.folderAnswers = {moved.string()};
    flows.chooseFolderForRelocation(std::nullopt);
    EXPECT_EQ(host.platform_.panels.back().prompt, "Choose");
    // The answer to which folder was moved comes later; until the host settles there is no plan to
    // confirm.
    host.settle();
    ASSERT_TRUE(host.relocation_.plan()) << (host.relocation_.problem() ? host.relocation_.problem()->what() : "");
    // Confirming starts the change and returns before it is done. Until the next settle the sheet
    // refuses to close, and there is no result yet.
    flows.confirmRelocation();
    flows.closeLocateFolder();  // refused while applying
    EXPECT_TRUE(host.relocation_.isApplying());
    host.settle();
    ASSERT_TRUE(host.relocation_.result());
    const auto newPath = std::filesystem::canonical(moved).string();
    EXPECT_EQ(host.statusMessage, "Located “Kicks” at " + newPath + ". 3 sounds kept their information.");
    // The id stays and the path changes. Samples refer to their root by id, so the three rows keep
    // what was stored with them.
    EXPECT_EQ(host.roots()[0].id, root.id);
    EXPECT_EQ(host.roots()[0].path, newPath);
    EXPECT_EQ(host.scans, std::vector<Scan>{Scan::roots({root.id})});
    EXPECT_EQ(host.records.size(), 3u);
    flows.closeLocateFolder();
    EXPECT_FALSE(flows.showLocateFolder());
}

TEST_F(FoldersCoordinatorTest, AMovedSubFolderBecomesARootAndTheFolderFilterFollows) {
    const std::vector<std::string> files = {"Sub/a.wav", "Sub/b.wav", "c.wav"};
    const auto old = folder("Kicks", files);
    const auto root = added(old, files);
    // The filter points at the part that moves. Afterwards Sub is a root of its own, so the filter
    // turns from the old id with "Sub/" into the new id with nothing after the bar.
    host.library_.setFolderSelection(std::to_string(root.id) + "|Sub/");
    const auto moved = host.dir / "Sub2";
    // Just the sub folder moves; c.wav stays where it was, which is why the old root remains and
    // the library ends with two.
    std::filesystem::rename(old + "/Sub", moved);

    flows.openLocateFolder(std::nullopt);
    ASSERT_TRUE(flows.showLocateFolder());
    // Hands over the path directly, the step that otherwise follows an answer from the folder
    // panel.
    flows.identifyMovedFolder(moved.string(), std::nullopt);
    host.settle();
    ASSERT_TRUE(host.relocation_.plan()) << (host.relocation_.problem() ? host.relocation_.problem()->what() : "");
    flows.confirmRelocation();
    host.settle();
    ASSERT_TRUE(host.relocation_.result());
    ASSERT_EQ(host.roots().size(), 2u);
    const auto newRoot = host.roots()[1];
    EXPECT_EQ(newRoot.path, std::filesystem::canonical(moved).string());
    EXPECT_EQ(host.library_.folderSelectionValue(), std::to_string(newRoot.id) + "|");
    EXPECT_EQ(host.scans.back(), Scan::roots({newRoot.id}));
}

TEST_F(FoldersCoordinatorTest, ASecondChoiceWhileIdentifyingWinsAndClosingDropsTheAnswer) {
    const std::vector<std::string> files = {"a.wav"};
    const auto old = folder("Kicks", files);
    added(old, files);
    const auto moved = host.dir / "Moved";
    std::filesystem::rename(old, moved);
    const auto empty = host.dir / "Empty";
    std::filesystem::create_directories(empty);

    flows.openLocateFolder(std::nullopt);
    // Nothing settles between the two calls, so the first answer is still pending when the second
    // folder is named. If it were accepted, the plan would not point at the moved folder.
    flows.identifyMovedFolder(empty.string(), std::nullopt);
    flows.identifyMovedFolder(moved.string(), std::nullopt);
    host.settle();
    ASSERT_TRUE(host.relocation_.plan());
    EXPECT_EQ(host.relocation_.plan()->target.path, std::filesystem::canonical(moved).string());

    // Closing while identifying: the late answer changes nothing.
    host.relocation_.close();
    flows.openLocateFolder(std::nullopt);
    flows.identifyMovedFolder(moved.string(), std::nullopt);
    // Closes before the answer has arrived. Settling then gives it the chance to come in, and it
    // must neither reopen the sheet nor leave a task behind.
    flows.closeLocateFolder();
    host.settle();
    EXPECT_FALSE(flows.showLocateFolder());
    EXPECT_FALSE(host.services_.relocationTask);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// The same flows in the model over a library on disk: the welcome, watching
// and the demo.

TEST(FoldersInTheModelTest, TheWelcomeOpensForAnEmptyLibraryOnly) {
    test::ModelLibrary empty;
    auto& fresh = empty.open();
    EXPECT_TRUE(area<FirstRunCoordinator>(fresh).onboarding().isWelcomeOpen());
    // Opening the welcome also records that it was shown, the same preference the tour's waiting
    // rule reads.
    EXPECT_EQ(area<Preferences>(fresh).boolValue(Welcome::shownKey), true);

    test::ModelLibrary filled;
    // The file has to be in the library before the model opens, because the choice to show the
    // welcome is made on opening.
    filled.addFiles({"a.wav"});
    auto& model = filled.open();
    EXPECT_FALSE(area<FirstRunCoordinator>(model).onboarding().isWelcomeOpen());
}

TEST(FoldersInTheModelTest, AFolderFromThePanelIsWatchedAndIndexedAndItsRemovalStopsWatching) {
    test::ModelLibrary library;
    library.indexingWork = nullptr;  // the real passes
    auto& model = library.open();
    const auto folder = library.data / "Kicks";
    std::filesystem::create_directories(folder);
    test::writeFile(folder / "a.wav", "RIFF");
    library.platform->folderAnswers = {folder.string()};
    area<FoldersCoordinator>(model).chooseFolder();
    auto& libraryData = area<LibraryDataCoordinator>(model);
    ASSERT_EQ(libraryData.roots().size(), 1u);
    const auto root = libraryData.roots()[0];
    EXPECT_EQ(area<IndexingState>(model).passToken(), 1);
    EXPECT_EQ(library.platform->panels.at(0).prompt, "Index Folder");
    auto& services = area<AppServices>(model);
    // Adding the first root starts the watcher as well as the pass, and it watches exactly that
    // root's path.
    ASSERT_TRUE(services.folderWatcher);
    EXPECT_EQ(services.folderWatcher->paths(), std::vector<std::string>{root.path});

    // Lets the real pass finish, so the removal below is tested with no indexing under way.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    area<FoldersCoordinator>(model).removeRoot(root);
    library.settle();
    EXPECT_TRUE(libraryData.roots().empty());
    // That was the last root, and with none left the watcher itself is gone, not just its list of
    // paths.
    EXPECT_FALSE(services.folderWatcher);
    EXPECT_EQ(test::readFile(folder / "a.wav"), "RIFF");
}

TEST(FoldersInTheModelTest, TheDemoIsFiledAndItsProjectIsOneUndoStep) {
    test::ModelLibrary library;
    library.indexingWork = nullptr;  // the real passes
    auto& model = library.open();
    auto& firstRun = area<FirstRunCoordinator>(model);
    // Casting to a reference throws std::bad_cast if the model was built with other demo
    // machinery, so the test stops here and not at a later null.
    auto& demo = dynamic_cast<RecordingDemoMachinery&>(firstRun.demoMachinery());
    demo.sounds = {{"Drums/kick.wav", "Kick"}};
    // The preset name and the tempo of 100 come back in the checks at the end, as do the two
    // patterns filled below.
    DemoProjectPlan plan{"groove", 100, {}, {}};
    plan.drums.addTrack(1, "Kick", std::string("Kick"));
    plan.melody.addTrack(1, "Kick", 60);
    demo.project = plan;
    demo.onFetch = [](const auto&, const auto&) { return std::string("/unpacked"); };
    // Stands in for copying the demo's files. It writes a playable sound, not a bare header,
    // because the real passes go on to read it.
    demo.onCopy = [](const std::string&, const std::string& to, const auto&) {
        const auto kick = std::filesystem::path(to) / "Drums/kick.wav";
        std::filesystem::create_directories(kick.parent_path());
        std::vector<float> frames(22050);
        // A square wave of 50 frames a cycle, 25 up and 25 down: 44100 / 50 gives 882 Hz, and
        // 22050 frames last half a second.
        for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = (i % 50 < 25) ? 0.5f : -0.5f;
        test::writeSoundFile(kick, test::SoundFormat::wav16, 44100, 1, frames);
        return DemoCopyReport{1, 0, true, std::nullopt};
    };
    const auto destination = library.data / "Demo";
    std::filesystem::create_directories(destination);
    library.platform->folderAnswers = {destination.string()};
    firstRun.chooseDemoFolder();
    // Waits for the root before waiting for idle. The copy finishes later, and indexing could look
    // idle simply because it has not begun.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return !area<LibraryDataCoordinator>(model).roots().empty(); }));

    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return area<IndexingCoordinator>(model).isIdle(); }));
    library.settle();
    // The finishing step needs the kick's row to exist, since it files the sound under its
    // category and loads the project.
    firstRun.finishDemoWhenIndexed();

    const auto& steps = area<UndoCoordinator>(model).undoList().undoable();
    // Filing the sounds is one step and the whole project is another: drums, melody and tempo are
    // undone together.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].name, "Set Category to Kick for 1 sample");
    EXPECT_EQ(steps[1].name, "Load Demo Project");
    EXPECT_EQ(area<PlaybackCoordinator>(model).project().bpm, 100);
    // Through the sequencers' own operations.
    EXPECT_EQ(area<DrumState>(model).pattern(), plan.drums);
    EXPECT_EQ(area<MelodyState>(model).pattern(), plan.melody);
    EXPECT_EQ(area<DrumState>(model).session().document.presetID, "groove");
    EXPECT_TRUE(area<DrumState>(model).isOpen());
    // The category comes from the label given with the demo's sound, and it is stored as a manual
    // choice.
    EXPECT_EQ(area<LibraryDataCoordinator>(model).sampleByID()[library.idOf("kick")]->categoryManual, "Kick");
}

}  // namespace
}  // namespace velk
