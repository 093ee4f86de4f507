/*
 * Tests the first-run flows against a scripted host: the welcome, the guided tour and the demo
 * set-up. The host's demo stub supplies the fetch and copy steps, its platform stub answers folder
 * panels from a list, and settle() or runUntil() lets work in progress reach the main queue. A
 * demo run goes from the panel to fetch, copy, a new root or a rescan, and then waits for its
 * folder to be indexed. finishDemoWhenIndexed() completes it by filing the sounds, loading the
 * project and starting the tour. Tests replace single hooks to make a step fail, block or stop
 * early.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "../FlowTestHost.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"

namespace velk {
namespace {

using Scan = IndexingSchedule::Scan;
using Choice = Onboarding::Choice;

// Sets up a host whose demo steps succeed, so that a test only has to change the step it is about.
// The demo has four sounds, one of them without a category.
class FirstRunCoordinatorTest : public testing::Test {
protected:
    FirstRunCoordinatorTest() {
        // canonical() needs an existing folder, so this comes first. The resolved path is used for
        // expectations because a temporary folder may be reached through a symbolic link.
        std::filesystem::create_directories(music);
        musicPath = std::filesystem::canonical(music).string();
        demoFolder = musicPath + "/Demo";
        // The empty category of the last sound means that it is left unfiled after indexing.
        host.demo.sounds = {{"Drums/kick.wav", "Kick"}, {"Drums/snare.wav", "Snare"}, {"Keys/pad.wav", "Pad"},
                            {"Loops/other.wav", ""}};
        // The folders the stub reports as made for the panel. A cancelled run must hand exactly
        // these back to be discarded.
        host.demo.createdByPrepare = {musicPath, demoFolder};
        // The download hands over a folder; the copy writes the demo files.
        host.demo.onFetch = [this](const auto& progress, const auto&) {
            progress(DownloadProgress<DemoDownloadPhase>{DemoDownloadPhase::downloading, 100, 10'859'060});
            progress(DownloadProgress<DemoDownloadPhase>{DemoDownloadPhase::verifying, 10'859'060, 10'859'060});
            return std::string("/downloads/unpacked");
        };
        // Writes real files, because indexed() later walks the folder to find them.
        host.demo.onCopy = [this](const std::string&, const std::string& to, const auto&) {
            for (const auto& [relative, category] : host.demo.sounds)
                test::writeFile(std::filesystem::path(to) / relative, "RIFF " + relative);
            // The true marks a copy that ran to its end; ACopyStoppedEarlySaysSoUnlessCancelled
            // returns false there.
            return DemoCopyReport{4, 0, true, std::nullopt};
        };
    }

    // The demo folder added and indexed: its files become library records.
    void indexed(const std::string& folder) {
        // Guards back() on an empty list. The ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_FALSE(host.roots().empty());
        // Paths are taken relative to the root and not to the given folder. With the root at
        // Tessmere and the files in Tessmere/Demo, the kick becomes "Demo/Drums/kick.wav", the
        // name idOf() is asked for later.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path().lexically_relative(host.roots().back().path).generic_string());
        host.syncFolder(host.roots().back().id, files);
    }

    // The coordinators keep working with the host and with each other, so the order matters: the
    // host is built first and destroyed after them.
    test::FlowTestHost host;
    FoldersCoordinator folders{host};
    FirstRunCoordinator flows{host, folders};
    std::filesystem::path music = host.dir / "home" / "Music" / "Tessmere";
    std::string musicPath;
    std::string demoFolder;
    // Keeps a value from the surrounding environment out of the tests. Those that depend on the
    // default demo folder set their own for their scope.
    test::ScopedEnv demoDir{"TESSMERE_DEMO_DIR", nullptr};
};

TEST_F(FirstRunCoordinatorTest, TheWelcomeShowsOnceAndNeverWithAFolder) {
    // With a root present the welcome stays closed and is not marked as shown, so it can still
    // appear once there is no folder.
    host.roots_ = {RootRecord{1, "/x"}};
    flows.presentWelcomeIfNeeded();
    EXPECT_FALSE(host.onboarding_.isWelcomeOpen());
    EXPECT_FALSE(host.preferences_.boolValue(Welcome::shownKey));

    host.roots_.clear();
    flows.presentWelcomeIfNeeded();
    EXPECT_TRUE(host.onboarding_.isWelcomeOpen());
    EXPECT_EQ(host.preferences_.boolValue(Welcome::shownKey), true);  // at once, not when dismissed
    flows.welcomeDismissed();
    EXPECT_EQ(host.contributionPrompts, 1);
    // There is still no root, so it is the stored flag alone that keeps the welcome closed.
    flows.presentWelcomeIfNeeded();
    EXPECT_FALSE(host.onboarding_.isWelcomeOpen());
}

TEST_F(FirstRunCoordinatorTest, ReplayReopensTheWelcomeOrStartsTheTourAtTheMap) {
    // Already shown, which would stop presentWelcomeIfNeeded(); a replay opens the welcome
    // regardless.
    host.preferences_.set(Welcome::shownKey, true);
    flows.replayTour();
    EXPECT_TRUE(host.onboarding_.isWelcomeOpen());
    EXPECT_TRUE(host.onboarding_.tourReplayWaitsForIndex);
    // The tour counts as shown only when it really starts, not while it waits for an index.
    EXPECT_FALSE(host.preferences_.boolValue(GuidedTour::shownKey));
    flows.welcomeDismissed();

    // One record, even an empty one, is enough for the replay to skip the welcome and start the
    // tour.
    host.records.emplace(1, SampleRecord{});
    flows.replayTour();
    ASSERT_TRUE(host.onboarding_.tour);
    EXPECT_EQ(host.library_.viewMode(), ViewMode::map);
    EXPECT_EQ(host.preferences_.boolValue(GuidedTour::shownKey), true);
}

TEST_F(FirstRunCoordinatorTest, TourScreensAndTheDriveList) {
    // A drive is selected here, yet the first call below leaves the selection alone because the
    // host reports no devices.
    host.library_.modifyInputs([](LibraryInputs& inputs) { inputs.usb = UsbSelection{"card", UsbSelection::Pool{}}; });
    flows.showTourScreen(GuidedTour::Screen::librarySearch);
    EXPECT_EQ(host.allSamplesSelections, 0);  // no drive is recognised as a device
    host.devices = true;
    // The first call may already have asked for focus, so the test checks for one more request and
    // not for a total.
    const auto focus = host.library_.searchFocusRequests();
    flows.showTourScreen(GuidedTour::Screen::librarySearch);
    EXPECT_EQ(host.allSamplesSelections, 1);
    EXPECT_EQ(host.library_.searchFocusRequests(), focus + 1);
    EXPECT_EQ(host.library_.viewMode(), ViewMode::library);

    // Hint 2 is the last one. Finishing the tour there keeps the map open, while skipping from
    // hint 0 goes back to the library view.
    host.onboarding_.tour = GuidedTour{2};
    host.library_.setViewMode(ViewMode::map);
    flows.nextTourHint();  // the last hint: the tour ends where it is
    EXPECT_FALSE(host.onboarding_.tour);
    EXPECT_EQ(host.library_.viewMode(), ViewMode::map);
    host.onboarding_.tour = GuidedTour{0};
    flows.skipTour();
    EXPECT_EQ(host.library_.viewMode(), ViewMode::library);
}

TEST_F(FirstRunCoordinatorTest, TheDemoChoiceOpensItsPanelOnlyAfterTheSheetIsGone) {
    flows.presentWelcomeIfNeeded();
    flows.closeWelcome(Choice::tryDemo);
    // Closing without a choice must not wipe the choice made just before, or the panel would never
    // open.
    flows.closeWelcome(std::nullopt);  // the sheet's own closing
    EXPECT_TRUE(host.platform_.panels.empty());
    // No answer is queued in folderAnswers, so the panel opened here counts as cancelled.
    flows.welcomeDismissed();
    ASSERT_EQ(host.platform_.panels.size(), 1u);
    EXPECT_EQ(host.platform_.panels[0].prompt, "Download and Copy Here");
    EXPECT_EQ(host.platform_.panels[0].message,
              "Choose an empty folder for the 4 demo sounds (about 11 MB, downloaded now), or make one with New "
              "Folder. Nothing already in the folder is replaced.");
    EXPECT_TRUE(host.platform_.panels[0].canCreateFolders);
    // Cancelled: the folders made for it go again, and no message.
    EXPECT_EQ(host.demo.discarded, (std::vector<std::vector<std::string>>{{musicPath, demoFolder}}));
    EXPECT_FALSE(host.errorMessage);
}

TEST_F(FirstRunCoordinatorTest, WhereTheDemoGoesDecidesWhatIsAdded) {
    struct Case {
        std::string name;
        std::string chosen;  // below the test folder
        // When set, Library is added as a root before the demo folder inside it is chosen.
        bool insideRoot;
        std::string added;  // "" when nothing is added
    };
    const std::vector<Case> cases = {
        {"the default folder adds its parent", "home/Music/Tessmere/Demo", false, "home/Music/Tessmere"},
        {"another folder adds itself", "Elsewhere", false, "Elsewhere"},
        {"a folder inside a root rescans all roots", "Library/Demo", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own host, so roots and scans of one case cannot leak into the next.
        test::FlowTestHost fresh;
        // The copied hooks still refer to the fixture's host, but they only read its sound list
        // and write below the folder they are given, so they serve the new host as well.
        fresh.demo.sounds = host.demo.sounds;
        fresh.demo.onFetch = host.demo.onFetch;
        fresh.demo.onCopy = host.demo.onCopy;
        FoldersCoordinator freshFolders(fresh);
        FirstRunCoordinator freshFlows(fresh, freshFolders);
        std::filesystem::create_directories(fresh.dir / "home/Music/Tessmere/Demo");
        std::filesystem::create_directories(fresh.dir / c.chosen);
        const auto base = std::filesystem::canonical(fresh.dir.path()).string();
        // Makes this case's Demo folder the default. Only the first case chooses it, and so only
        // that one adds the parent folder.
        test::ScopedEnv env("TESSMERE_DEMO_DIR", (base + "/home/Music/Tessmere/Demo").c_str());
        if (c.insideRoot) {
            freshFolders.addFolder(base + "/Library");
            // Adding the root asked for a scan of its own; cleared so that only the demo's scan is
            // compared.
            fresh.scans.clear();
        }
        fresh.platform_.folderAnswers = {base + "/" + c.chosen};
        freshFlows.chooseDemoFolder();
        fresh.settle();
        ASSERT_FALSE(fresh.errorMessage) << *fresh.errorMessage;
        // The set-up waits for the chosen folder, whatever was added. In the first case the root
        // is Tessmere, but the folder awaited is Tessmere/Demo.
        EXPECT_EQ(fresh.onboarding_.demoSetup().awaitingFolder(), std::filesystem::path(base + "/" + c.chosen));
        if (c.added.empty()) {
            EXPECT_EQ(fresh.scans, std::vector<Scan>{Scan::all()});
            EXPECT_EQ(fresh.roots().size(), 1u);
        } else {
            ASSERT_EQ(fresh.roots().size(), 1u);
            EXPECT_EQ(fresh.roots()[0].path, base + "/" + c.added);
            EXPECT_EQ(fresh.scans, std::vector<Scan>{Scan::roots({fresh.roots()[0].id})});
        }
        // Once copied, the unpacked download is handed back for removal exactly once.
        EXPECT_EQ(fresh.demo.discardedDownloads, std::vector<std::string>{"/downloads/unpacked"});
        EXPECT_FALSE(fresh.demoProgress_);
        EXPECT_FALSE(freshFlows.demoRunning());
    }
}

TEST_F(FirstRunCoordinatorTest, ASecondAttemptWhileOneRunsDoesNothingAndCancelLeavesNoTrace) {
    // Stays false, so the fetch below leaves its loop only through isCanceled(). The fetch runs
    // beside the main queue, hence the atomic.
    std::atomic<bool> released{false};
    host.demo.onFetch = [&](const auto& progress, const auto& isCanceled) -> std::string {
        progress(DownloadProgress<DemoDownloadPhase>{DemoDownloadPhase::downloading, 5, 10'859'060});
        while (!released && !isCanceled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (isCanceled()) throw CancellationError();
        return "/downloads/unpacked";
    };
    test::ScopedEnv env("TESSMERE_DEMO_DIR", demoFolder.c_str());
    // Set beforehand to show that cancelling clears it: no index will follow for the replay to
    // wait for.
    host.onboarding_.tourReplayWaitsForIndex = true;
    host.platform_.folderAnswers = {demoFolder};
    flows.chooseDemoFolder();
    // The download's first report arrives.
    ASSERT_TRUE(host.runUntil([&] { return host.demoProgress_ && host.demoProgress_->bytes == 5; }));
    EXPECT_TRUE(host.onboarding_.demoSetup().isDownloading());

    // Both ways of starting are refused while a run is active: no second panel opens, and issued()
    // stays at 1.
    flows.chooseDemoFolder();
    flows.startDemo(DemoPlan{"/other", "/other", {}});
    EXPECT_EQ(host.platform_.panels.size(), 1u);
    EXPECT_EQ(host.onboarding_.demoSetup().issued(), 1);

    flows.cancelDemo();
    host.settle();
    EXPECT_FALSE(host.onboarding_.isPreparingDemo());
    EXPECT_FALSE(host.onboarding_.tourReplayWaitsForIndex);
    EXPECT_FALSE(host.demoProgress_);
    EXPECT_FALSE(host.demoRetry_);
    EXPECT_FALSE(host.errorMessage);
    // The folders made for the panel are given back, as nothing was copied into them.
    EXPECT_EQ(host.demo.discarded.back(), (std::vector<std::string>{musicPath, demoFolder}));
    EXPECT_TRUE(host.roots().empty());
}

TEST_F(FirstRunCoordinatorTest, AFailureOffersARetryOfTheSamePlanWithANewToken) {
    int attempts = 0;
    host.demo.onFetch = [&](const auto&, const auto&) -> std::string {
        // Only the first attempt throws. Its text becomes the error detail, below the general
        // sentence.
        if (++attempts == 1) throw std::runtime_error("The download's digest does not match.");
        return "/downloads/unpacked";
    };
    const auto elsewhere = host.dir / "Elsewhere";
    std::filesystem::create_directories(elsewhere);
    host.platform_.folderAnswers = {elsewhere.string()};
    flows.chooseDemoFolder();
    host.settle();
    EXPECT_EQ(host.errorMessage, "The demo sounds could not be copied. Nothing in your library was changed.");
    EXPECT_EQ(host.errorDetail, "The download's digest does not match.");
    ASSERT_TRUE(host.demoRetry_);
    EXPECT_FALSE(host.demoProgress_);
    EXPECT_EQ(host.onboarding_.demoSetup().phase(), DemoSetup::Phase(DemoSetup::Idle{}));

    // Copied, because startDemo() clears demoRetry_ and a reference into it would lose its plan.
    const DemoPlan retry = *host.demoRetry_;
    flows.startDemo(retry);
    EXPECT_FALSE(host.demoRetry_);
    // The retry gets a token of its own, so the count goes from 1 to 2.
    EXPECT_EQ(host.onboarding_.demoSetup().issued(), 2);
    host.settle();
    EXPECT_EQ(host.demo.copies.back().second, retry.destination);
    EXPECT_EQ(host.onboarding_.demoSetup().awaitingFolder(), std::filesystem::path(retry.destination));
}

TEST_F(FirstRunCoordinatorTest, ACopyStoppedEarlySaysSoUnlessCancelled) {
    // One file copied and not finished, without an exception or a cancel. That gets its own
    // sentence, without details, and the folder is not added as a root.
    host.demo.onCopy = [](const auto&, const auto&, const auto&) { return DemoCopyReport{1, 0, false, std::nullopt}; };
    const auto elsewhere = host.dir / "Elsewhere";
    std::filesystem::create_directories(elsewhere);
    host.platform_.folderAnswers = {elsewhere.string()};
    flows.chooseDemoFolder();
    host.settle();
    EXPECT_EQ(host.errorMessage, "Copying the demo sounds stopped. The files already copied stay in that folder.");
    EXPECT_FALSE(host.errorDetail);
    EXPECT_FALSE(host.onboarding_.isPreparingDemo());
    EXPECT_TRUE(host.roots().empty());
}

TEST_F(FirstRunCoordinatorTest, AfterIndexingTheDemoIsFiledGivenItsProjectAndTheTourStarts) {
    // The plan carries a tempo of 96, one drum track and one melody track, which the sequencer and
    // tempo checks below look for.
    DemoProjectPlan plan{"demo-groove", 96, {}, {}};
    plan.drums.addTrack(1, "Kick", std::string("Kick"));
    plan.melody.addTrack(2, "Pad", 60);
    host.demo.project = plan;
    host.preferences_.set(Welcome::shownKey, true);
    // Choosing the default folder adds its parent as the root, which puts "Demo/" before every
    // relative path below.
    test::ScopedEnv env("TESSMERE_DEMO_DIR", demoFolder.c_str());
    host.platform_.folderAnswers = {demoFolder};
    flows.chooseDemoFolder();
    host.settle();
    ASSERT_EQ(host.roots().size(), 1u);
    EXPECT_TRUE(host.onboarding_.tourAwaitsFirstIndex);  // the first folder of a first run
    indexed(demoFolder);
    // The user filed the snare by hand before indexing finished.
    const auto snare = host.idOf("Demo/Drums/snare.wav");
    host.records.at(snare).categoryManual = "Perc";

    flows.finishDemoWhenIndexed();
    // The snare is missing because the user's own category wins, and other.wav because it has none
    // to give.
    EXPECT_EQ(host.categories, (std::map<std::string, std::vector<std::int64_t>>{
                                   {"Kick", {host.idOf("Demo/Drums/kick.wav")}},
                                   {"Pad", {host.idOf("Demo/Keys/pad.wav")}}}));
    EXPECT_EQ(host.sequencerStub.steps, std::vector<std::string>{"Load Demo Project"});
    // The order is part of the check: both patterns change between beginEdit and finishEdit, which
    // makes the whole load a single undo step, and the drums open last.
    EXPECT_EQ(host.sequencerStub.calls,
              (std::vector<std::string>{"beginEdit Load Demo Project", "setDrumPresetID demo-groove",
                                        "storeDrumPattern", "setDrumPattern", "pushDrumPattern", "updateDrumTracks",
                                        "storeDrumPatternSoon", "setMelodyPattern", "pushMelodyPattern",
                                        "storeMelodyPatternSoon", "finishEdit", "openDrums"}));
    EXPECT_EQ(host.tempos, std::vector<double>{96});
    ASSERT_EQ(host.demo.projectInputs.size(), 1u);
    // The project is built from paths relative to the demo folder, so the "Demo/" of the library
    // records is gone here.
    EXPECT_EQ(host.demo.projectInputs[0].count("Drums/kick.wav"), 1u);
    ASSERT_TRUE(host.onboarding_.tour);
    EXPECT_EQ(host.library_.viewMode(), ViewMode::map);
    EXPECT_EQ(host.preferences_.boolValue(GuidedTour::shownKey), true);
    EXPECT_EQ(host.contributionPrompts, 1);

    // Nothing is due any more; a sequencer with tracks is never overwritten.
    host.sequencerStub.calls.clear();
    flows.finishDemoWhenIndexed();
    EXPECT_TRUE(host.sequencerStub.calls.empty());
}

TEST_F(FirstRunCoordinatorTest, NothingFinishesWhileIndexingIsBusy) {
    // While the phase is indexing, finishing does nothing and keeps tourAwaitsFirstIndex set, so a
    // later call can still start the tour.
    host.indexing_.modifySchedule([](IndexingSchedule& s) { s.phase = IndexingSchedule::Phase::indexing; });
    host.onboarding_.tourAwaitsFirstIndex = true;
    flows.finishDemoWhenIndexed();
    EXPECT_TRUE(host.onboarding_.tourAwaitsFirstIndex);
    EXPECT_EQ(host.contributionPrompts, 0);
}

}  // namespace
}  // namespace velk
