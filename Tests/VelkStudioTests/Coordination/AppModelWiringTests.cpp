#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModelFixture.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/TrainingExport/TrainingExportCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Splits/SplitState.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"

namespace velk {
namespace {

// Adds counting of notifications to the shared fixture, which supplies the preferences, the queue
// and the recording players.
class AppModelWiringTest : public test::ModelFixture {
protected:
    // How many notifications `name` gave while `action` ran.
    static std::size_t notified(AppModel& model, std::string_view name, const std::function<void()>& action) {
        // Observed properties are looked up by name. An unknown name gives 999, a count no test
        // expects, so a misspelled or renamed property fails instead of passing as silent.
        const ObservedBase* observed = field(model, name);
        if (!observed) return 999;
        // The recorder must exist before the action runs, since it notes only what is told from
        // then on. It keeps repeats, so two notifications of one property count as two.
        NotificationRecorder told({{name, observed}});
        action();
        return told.names().size();
    }
};

TEST_F(AppModelWiringTest, StartsFromTheInitialValuesAndStoresNothing) {
    preferences->set("playback.mode", std::string("loop"));
    // Counted after the test's own write, so the comparison further down covers the making of the
    // model alone.
    const int writes = preferences->writes;
    const auto model = make();
    EXPECT_EQ(area<MapCoordinator>(*model).clusterCount(), 12);
    EXPECT_TRUE(area<PlaybackCoordinator>(*model).autoplay());
    EXPECT_TRUE(area<PlaybackCoordinator>(*model).hoverPlay());
    // The library counts as opening from the start, before anything has asked for it to be opened.
    // Views can thus tell this apart from an empty library.
    EXPECT_TRUE(area<LibraryDataCoordinator>(*model).libraryPhase().isOpening());
    EXPECT_FALSE(area<FirstRunCoordinator>(*model).showWelcome());
    EXPECT_TRUE(area<WindowCoordinator>(*model).inspectorLayout().isShown());
    EXPECT_FALSE(area<WindowCoordinator>(*model).inspectorLayout().isFloating());
    EXPECT_TRUE(area<PlaybackCoordinator>(*model).project().matchLoudness);
    EXPECT_FALSE(area<PlaybackCoordinator>(*model).playback().isAuditioning());
    EXPECT_EQ(area<PlaybackCoordinator>(*model).playback().rate, 1.0);
    EXPECT_TRUE(area<LibraryDataCoordinator>(*model).sampleByID().isEmpty());
    EXPECT_EQ(area<UndoCoordinator>(*model).undoList().depth(), 0u);
    EXPECT_EQ(area<UpdatesCoordinator>(*model).updateActivity(), UpdateActivity{});
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).listTotal(), 0);
    EXPECT_FALSE(area<ModelState>(*model).embedder());
    // The stored mode was read, which shows that the untouched write count below does not come
    // from ignoring the preferences.
    EXPECT_EQ(area<PlaybackStore>(*model).mode(), PlaybackMode::loop);
    EXPECT_FALSE(AppEnvironment::of(*model).split.isSheetOpen());

    // Making it opened nothing, started nothing and wrote no setting.
    EXPECT_FALSE(area<AppServices>(*model).store);
    // An empty queue shows that making the model left no work to be run later either.
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_EQ(preferences->writes, writes);
    EXPECT_TRUE(area<PendingAreasCoordinator>(*model).placeholderCalls().empty());
}

TEST_F(AppModelWiringTest, AssignmentsNotifyByEachPropertysRule) {
    const auto model = make();
    // Each case assigns the value the property already has. The name must be one that the lookup
    // knows.
    struct Case {
        std::string_view property;
        std::function<void(AppModel&)> assignSame;
        std::size_t expected;
    };
    // The same value again: values with equality stay quiet, the others
    // notify every time.
    const std::vector<Case> cases{
        {"clusterCount", [](AppModel& m) { area<MapCoordinator>(m).setClusterCount(12); }, 0},
        {"autoplay", [](AppModel& m) { area<PlaybackCoordinator>(m).setAutoplay(true); }, 0},
        {"libraryView", [](AppModel& m) { area<LibraryDataCoordinator>(m).setLibraryView(LibraryView()); }, 0},
        {"playback", [](AppModel& m) { area<PlaybackCoordinator>(m).setPlayback(PlaybackState()); }, 0},
        {"onboarding", [](AppModel& m) { area<FirstRunCoordinator>(m).setOnboarding(Onboarding()); }, 0},
        {"updateActivity", [](AppModel& m) { area<UpdatesCoordinator>(m).setUpdateActivity(UpdateActivity()); }, 0},
        {"statusMessage", [](AppModel& m) { area<MessagesCoordinator>(m).setStatusMessage(""); }, 0},
        {"sampleByID", [](AppModel& m) { area<LibraryDataCoordinator>(m).setSampleByID(SampleTable()); }, 1},
        {"snapshot", [](AppModel& m) { area<LibraryOpeningCoordinator>(m).setSnapshot(nullptr); }, 1},
        {"similar", [](AppModel& m) { area<SearchCoordinator>(m).setSimilar({}); }, 1},
        {"soundSearchState", [](AppModel& m) { area<SearchCoordinator>(m).setSoundSearchState(SoundSearchState()); }, 1},
        {"relocation", [](AppModel& m) { area<FoldersCoordinator>(m).setRelocation(FolderRelocationState()); }, 1},
        {"rootRemoval", [](AppModel& m) { area<FoldersCoordinator>(m).setRootRemoval(std::nullopt); }, 1},
        {"undoList", [](AppModel& m) { area<UndoCoordinator>(m).setUndoList(UndoList<UndoStep>()); }, 1},
        {"trainingExportResult", [](AppModel& m) { area<TrainingExportCoordinator>(m).setTrainingExportResult(std::nullopt); }, 1},
        {"contributionResult", [](AppModel& m) { area<LabelSharingCoordinator>(m).setContributionResult(std::nullopt); }, 1},
        {"coverThumbnails", [](AppModel& m) { area<CollectionsState>(m).setCoverThumbnails({}); }, 1},
        // Changes in place always notify.
        {"listViewRevision", [](AppModel& m) { area<LibraryDataCoordinator>(m).bumpListViewRevision(); }, 1},
        {"mapRevision", [](AppModel& m) { area<MapCoordinator>(m).modifyMapRevision([](MapRevision&) {}); }, 1},
    };
    // One model serves all cases. That works because every assignment repeats a starting value, so
    // no case disturbs the next.
    for (const auto& c : cases)
        EXPECT_EQ(notified(*model, c.property, [&] { c.assignSame(*model); }), c.expected) << c.property;
    // Only the explicit bump raised the revision. Assigning the library view or the sample table
    // again did not make it a new list view.
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).listViewRevision(), 1);
}

TEST_F(AppModelWiringTest, WritingShowWelcomeMovesOnlyAnOpenSheet) {
    const auto model = make();
    // Closed stays closed, yet observers hear of it.
    EXPECT_EQ(notified(*model, "onboarding", [&] { area<FirstRunCoordinator>(*model).setShowWelcome(false); }), 1u);
    // The notification came although the value is still the initial one, so an observer must not
    // take being told as proof of a change.
    EXPECT_EQ(area<FirstRunCoordinator>(*model).onboarding(), Onboarding());

    area<FirstRunCoordinator>(*model).setShowWelcome(true);
    EXPECT_TRUE(area<FirstRunCoordinator>(*model).showWelcome());
    area<FirstRunCoordinator>(*model).setShowWelcome(false);
    EXPECT_FALSE(area<FirstRunCoordinator>(*model).showWelcome());
    // Closing from outside records no choice, unlike the sheet prepared below, which closes with
    // the demo chosen.
    EXPECT_EQ(area<FirstRunCoordinator>(*model).onboarding().welcome, Onboarding::WelcomePhase(Onboarding::Closing{}));

    // A closing sheet with a choice keeps it.
    auto onboarding = area<FirstRunCoordinator>(*model).onboarding();
    onboarding.welcome = Onboarding::Closing{Onboarding::Choice::tryDemo};
    area<FirstRunCoordinator>(*model).setOnboarding(onboarding);
    // Writing false to a sheet that is already closing must not start the closing afresh, or the
    // user's choice would be lost before anyone acted on it.
    area<FirstRunCoordinator>(*model).setShowWelcome(false);
    EXPECT_EQ(area<FirstRunCoordinator>(*model).onboarding(), onboarding);
}

TEST_F(AppModelWiringTest, PlayerAndStateObjectsAreWiredInOrder) {
    preferences->set("playback.mode", std::string("loop"));
    const auto model = make();
    // Volume and looping are set before the observer is attached, so the player's settings are
    // complete by the time it can report a state.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"setVolume", "setLooping", "setStateObserver"}));
    // With no volume stored, the player gets the starting value of 0.9, once.
    EXPECT_EQ(player->volumes, std::vector<float>{0.9f});
    EXPECT_EQ(player->loops, std::vector<bool>{true});

    int published = 0;
    const auto listed = area<LibraryDataCoordinator>(*model).listChanged.connect([&] { ++published; });
    // One change of the folder selection publishes one list. No library is open, and the
    // refiltering still runs through to the end.
    area<LibraryState>(*model).setFolderSelection(std::string("1|"));
    EXPECT_EQ(published, 1);  // the inputs callback refilters
    // A change of the user's grooves writes them: none left removes the key.
    preferences->set("drum.userPresets", std::vector<std::uint8_t>{'[', ']'});
    // The stored bytes spell an empty list. The model holds no grooves of the user, so the key is
    // removed and not rewritten as empty.
    area<DrumState>(*model).groovesDidChange();
    EXPECT_FALSE(preferences->contains("drum.userPresets"));
    // A new seed reaches the name suggestion, which cancels a request still running.
    auto& nameTask = area<AppServices>(*model).collectionNameTask;
    // The work is empty and may be over at once. That does no harm, because the test looks at the
    // cancel mark and not at the work.
    nameTask = TaskHandle::run([](const TaskHandle&) {});
    area<CollectionsState>(*model).setNewCollectionSeed(std::vector<std::int64_t>{4, 5});
    EXPECT_TRUE(nameTask && nameTask->isCancelled());
    nameTask = TaskHandle::run([](const TaskHandle&) {});
    // An equal seed is no change, so the request belonging to it keeps running. Cancelling here
    // would throw away a suggestion that still fits.
    area<CollectionsState>(*model).setNewCollectionSeed(std::vector<std::int64_t>{4, 5});
    EXPECT_FALSE(nameTask->isCancelled());
    // The second task was not cancelled, so it is waited for before the test moves on.
    nameTask->wait();
    area<MapState>(*model).setColorMode(MapColorMode::tempo);
    area<MapState>(*model).setAxes(MapState::Axes{MapProperty::pitch, MapProperty::length});
    EXPECT_TRUE(area<PendingAreasCoordinator>(*model).placeholderCalls().empty());
    // Without an analysis the colouring and the layout end empty at once.
    EXPECT_EQ(area<MapCoordinator>(*model).mapRevision().colors, 1);
    EXPECT_EQ(area<MapCoordinator>(*model).mapRevision().layout, 1);
    EXPECT_FALSE(area<MapCoordinator>(*model).mapColoring());
}

TEST_F(AppModelWiringTest, NewSimilarSoundsWeightsFollowTheFocusAndTheExampleSearch) {
    const auto model = make();
    SimilarSoundsWeights weights;
    weights.pitch = 0.5;
    // Neither a focused sample nor an example search: nothing to redo.
    area<MapState>(*model).setSimilarSoundsWeights(weights);
    EXPECT_TRUE(area<PendingAreasCoordinator>(*model).placeholderCalls().empty());

    // Gives the new weights three things to act on: a sweep to clear, a focused sample, and an
    // example search to repeat.
    area<MapState>(*model).setSweep({3, 4});
    area<SelectionState>(*model).setSelectedID(7);
    area<LibraryState>(*model).modifySearch(
        [](SearchMode& search) { search.startExample(ExampleQuery("kick", {}, {}, 9, std::nullopt)); });
    // Must differ from the 0.5 set before, so that this call is a change again.
    weights.pitch = 0.25;
    area<MapState>(*model).setSimilarSoundsWeights(weights);
    // The swept samples were chosen under the old weights, so the sweep does not outlast them.
    EXPECT_TRUE(area<MapState>(*model).sweep().empty());
    // Without an analysis the inspector list stays empty and the example
    // search is asked again, which says why it cannot run.
    EXPECT_TRUE(area<SearchCoordinator>(*model).similar().empty());
    // The sentence proves that the search was asked again: the earlier change of weights, made
    // without an example search, had nothing to ask.
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(),
              std::optional<std::string>("Finding similar sounds needs the library to be indexed and analyzed."));
}

TEST_F(AppModelWiringTest, PlayingStatesPassOnlyWhileNoEffectChainPlays) {
    const auto model = make();
    PlaybackState playing;
    playing.playing = PlaybackState::Playing{12, 3.0};
    player->report(playing);
    EXPECT_EQ(area<PlaybackCoordinator>(*model).playback(), playing);

    // While an effect chain plays, the plain player's reports of a playing sound are held back.
    // The report for sample 13 is dropped and sample 12 stays shown.
    effects->activeChain = true;
    PlaybackState other = playing;
    other.playing->sampleID = 13;
    player->report(other);
    EXPECT_EQ(area<PlaybackCoordinator>(*model).playback(), playing);
    // Stopping still shows.
    player->report(PlaybackState());
    // A stop passes even though the chain is still active. If it were held back too, the display
    // could stay stuck on a sound that has ended.
    EXPECT_FALSE(area<PlaybackCoordinator>(*model).playback().isAuditioning());
}

TEST_F(AppModelWiringTest, NoCallbackActsOnceTheModelIsGone) {
    auto model = make();
    // The weak pointer shows that no callback keeps the model alive. One strong reference held by
    // an observer would stop it from expiring and the assertion would fail.
    std::weak_ptr<AppModel> weak = model;
    model.reset();
    ASSERT_TRUE(weak.expired());
    // The player outlives the model; its observer must not reach it.
    PlaybackState playing;
    playing.playing = PlaybackState::Playing{1, 0};
    // The observer attached when the model was made is called after the model's end. It must
    // notice that and return without posting anything to the queue.
    player->report(playing);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(AppModelWiringTest, ListedRecordChangesAreNotedAndCounted) {
    const auto model = make();
    EXPECT_EQ(notified(*model, "recordChangeRevision", [&] {
                  area<LibraryDataCoordinator>(*model).listedRecordChanged(5);
                  area<LibraryDataCoordinator>(*model).listedRecordChanged(5);
              }),
              2u);
    // The counter rises for every change, so observers are told twice, while the cache keeps
    // record 5 once because it stores the numbers as a set.
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).recordChangeRevision(), 2);
    EXPECT_EQ(area<LibraryCache>(*model).recordChanges, (std::set<std::int64_t>{5}));
}

TEST_F(AppModelWiringTest, EnteringTheMapWithAnAnalysisRefreshesClustersAndLegend) {
    const auto model = make();
    area<LibraryOpeningCoordinator>(*model).setSnapshot(std::make_shared<const AnalysisSnapshot>());
    // A version is left waiting as if an analysis had been found earlier, so that entering the map
    // has something to load besides the snapshot set above.
    area<AppServices>(*model).pendingAnalysisModelVersion = "clap-3";
    area<LibraryState>(*model).setViewMode(ViewMode::map);
    // The group legend is narrowed for real: an empty map hides nothing.
    EXPECT_EQ(area<PendingAreasCoordinator>(*model).placeholderCalls(),
              (std::vector<std::string>{"loadAnalysisSnapshotAsync clap-3"}));
    // Without a colouring the legend has nothing to count.
    EXPECT_FALSE(area<MapCoordinator>(*model).mapColoring());
    EXPECT_FALSE(area<MapCoordinator>(*model).mapFiltered());
    // Nothing is refiltered for the map, and the list stays the same view.
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).listViewRevision(), 0);
}

// A small library made through the store and opened as at start-up.
class AppModelLibraryTest : public AppModelWiringTest {
protected:
    void SetUp() override {
        const auto root = data_ / "Sounds";
        std::vector<ScannedFile> files;
        // The names are deliberately out of order. The list test expects a, b, c, which files
        // merely listed as added would not give.
        for (const std::string name : {"b", "c", "a"}) {
            // The content is "RIFF" and one letter, five bytes, which matches the size given to
            // the scanned file on the next line.
            test::writeFile(root / (name + ".wav"), "RIFF" + name);
            files.push_back(ScannedFile{name + ".wav", 5, 1'700'000'000.0, {}});
        }
        // The store is local, so it is closed when this function ends, before the model opens the
        // same file.
        LibraryStore store(data_ / "library.sqlite");
        const auto added = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live());
        store.folderSync().sync(added.id, files, [] { return false; }, VolumeLocator::live());
    }

    // Builds the model with the real data folder and starts the opening. It returns once the
    // opening has ended, whether well or badly, so callers check the phase themselves.
    std::shared_ptr<AppModel> open() {
        AppModelOptions options;
        options.dataFolder = data_.path();
        options.preferences = preferences;
        auto model = makeAppModel(queue, options);
        area<LibraryOpeningCoordinator>(*model).bootstrap();
        // Opening and the first snapshot run off the main thread, then post
        // what they read.
        const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Results from the other thread take effect only when the queue is run here, so merely
        // waiting would not help. After 20 seconds the loop gives up, and a stuck opening then
        // shows as a failed assertion and not as a hang.
        while (area<LibraryDataCoordinator>(*model).libraryPhase().isOpening() && std::chrono::steady_clock::now() < give) {
            queue.runPending();
            std::this_thread::yield();
        }
        return model;
    }

    // The model is a local of the test and so is destroyed before this member. The folder is still
    // there while the model closes its library.
    test::TempDir data_{"model"};
};

TEST_F(AppModelLibraryTest, APublishedListRaisesTheRevisionAndReadsByPosition) {
    const auto model = open();
    // Stops the test here if the opening failed or timed out. The positions read below would
    // otherwise have no rows behind them.
    ASSERT_TRUE(area<LibraryDataCoordinator>(*model).libraryPhase().isReady());
    ASSERT_EQ(area<LibraryDataCoordinator>(*model).visibleRows().size(), 3u);
    // Opening publishes the list once, so the rows arrive together with revision 1 and not in
    // several steps.
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).listViewRevision(), 1);
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).listTotal(), 3);
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).libraryRecords().size(), 3);

    std::vector<std::string> names;
    for (std::int64_t position = 0; position < 3; ++position) names.push_back(area<LibraryDataCoordinator>(*model).visibleSample(position)->name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    // The positions just outside the valid range of 0 to 2 give an empty result and no error.
    for (const std::int64_t position : {std::int64_t{-1}, std::int64_t{3}})
        EXPECT_FALSE(area<LibraryDataCoordinator>(*model).visibleSample(position)) << position;

    // A published list, and the switch into and out of the places list.
    const auto before = area<LibraryDataCoordinator>(*model).listViewRevision();
    area<LibraryState>(*model).setViewMode(ViewMode::places);
    // Places lists only what has a place. None of the three files has one, so the rows are empty
    // although the library is not.
    EXPECT_TRUE(area<LibraryDataCoordinator>(*model).visibleRows().empty());
    // The switch, and the first places list built.
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).listViewRevision(), before + 2);
    area<LibraryState>(*model).setViewMode(ViewMode::library);
    // The rows come back in full, so the places view had hidden them and not dropped them from the
    // library.
    EXPECT_EQ(area<LibraryDataCoordinator>(*model).visibleRows().size(), 3u);
    // From 1 the revision went to 3 for places and is now at least 4. Only a lower bound is
    // checked, so the way back may publish more than once.
    EXPECT_GE(area<LibraryDataCoordinator>(*model).listViewRevision(), before + 3);
}

}  // namespace
}  // namespace velk
