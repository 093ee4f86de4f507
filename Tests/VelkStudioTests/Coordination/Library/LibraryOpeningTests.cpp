/*
 * Takes a model from bootstrap to quitting and checks what the opening sets up on the way.
 * Bootstrap opens the store in the data folder, adds a folder named on the command line, installs
 * the first snapshot and then starts drive watching and, where there is something to index, a
 * pass. The tests pump the queue until the library phase settles and read the counters kept by the
 * coordinators, which reveal a step that ran twice. Later tests cover a failed opening, work left
 * over from an earlier run, the observers that run on quitting and competing analysis loads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "../ModelLibrary.hpp"
#include "../ModelRoot.hpp"
#include "VelkCore/Features/App/Diagnostics/RecentLog.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

// Passes that find nothing to do, so the library stays as the test wrote
// it; each pass that starts raises the pass token.
std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> inertPasses() {
    // One work object serves all calls of the returned factory, which shares its ownership and so
    // keeps it alive as long as the factory exists.
    auto work = std::make_shared<test::ScriptedWork>();
    work->analysisResult = nullptr;
    return [work](LibraryStore&, LibraryAnalyzer&) -> std::shared_ptr<IndexingWork> { return work; };
}

using test::ModelLibrary;
using test::pumpUntil;

TEST(LibraryOpeningTest, StoredGroupCountsAndAddFolderArguments) {
    // Numbers are pulled into the range 2 to 24, so -3 gives 2 and 1000000 gives 24. Text that is
    // no number, starts with a space or overflows gives nothing, as does a missing value, while a
    // leading plus sign is accepted.
    const std::vector<std::pair<std::optional<std::string>, std::optional<int>>> counts{
        {"20", 20}, {"+20", 20}, {"abc", std::nullopt}, {"", std::nullopt}, {"-3", 2}, {"1000000", 24},
        {std::nullopt, std::nullopt}, {" 20", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& [text, expected] : counts)
        EXPECT_EQ(LibraryOpeningCoordinator::storedClusterCount(text), expected) << *text;

    using Args = std::vector<std::string>;
    EXPECT_EQ(LibraryOpeningCoordinator::addFolderArgument(Args{"--add-folder", "/a"}), "/a");
    // Arguments before the flag are skipped and the first flag wins. A flag with nothing after it,
    // or a path without the flag, gives no folder.
    EXPECT_EQ(LibraryOpeningCoordinator::addFolderArgument(Args{"-x", "--add-folder", "/a", "--add-folder", "/b"}),
              "/a");
    EXPECT_EQ(LibraryOpeningCoordinator::addFolderArgument(Args{"--add-folder"}), std::nullopt);
    EXPECT_EQ(LibraryOpeningCoordinator::addFolderArgument(Args{"/a"}), std::nullopt);
}

// The opening runs once, binds the store's services, lists the library and
// starts indexing and drive watching with the first snapshot only.
TEST(LibraryOpeningTest, OpensOnceListsTheLibraryAndStartsIndexingOnlyWithTheFirstSnapshot) {
    ModelLibrary library;
    library.addFiles({"Kick.wav", "Snare.wav", "Hat.wav"});
    // Written before the model exists, so the opening has to read it from the file for the map to
    // show 20 groups below.
    test::runSQL(library.file(), "INSERT OR REPLACE INTO meta(key, value) VALUES('cluster_k', '20')");
    library.indexingWork = inertPasses();
    auto& model = *library.make();
    auto& opening = area<LibraryOpeningCoordinator>(model);
    // Called twice before any pumping, so the second call meets an opening that is still under way
    // and must not start another.
    opening.bootstrap();
    opening.bootstrap();
    auto& libraryData = area<LibraryDataCoordinator>(model);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return libraryData.libraryPhase().isReady(); }));
    library.settle();
    EXPECT_EQ(opening.libraryOpens(), 1);
    auto& services = area<AppServices>(model);
    // The claim held during the opening has to be given up once the library is ready.
    EXPECT_FALSE(services.openClaim);
    EXPECT_EQ(libraryData.sampleByID().count(), 3);
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"Hat", "Kick", "Snare"}));
    EXPECT_EQ(area<MapCoordinator>(model).clusterCount(), 20);
    EXPECT_TRUE(services.analyzer && services.cueEditor &&
                services.cueSync && services.exampleSearcher);
    EXPECT_EQ(services.terminateObservers.size(), 4u);
    EXPECT_EQ(area<IndexingState>(model).passToken(), 1);
    EXPECT_TRUE(area<DevicesCoordinator>(model).isWatching());
    EXPECT_EQ(area<LibraryCache>(model).usbRefreshCount, 1);  // watching started once

    // This bootstrap meets a library that is already open. Neither it nor the refresh may open the
    // store, start a pass or start watching again, so the counters below keep their values.
    opening.bootstrap();
    opening.reloadSamples(true);
    EXPECT_TRUE(libraryData.libraryPhase().isRefreshing());
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return libraryData.libraryPhase().isReady(); }));
    library.settle();
    EXPECT_EQ(opening.libraryOpens(), 1);
    EXPECT_EQ(area<IndexingState>(model).passToken(), 1);
    EXPECT_TRUE(area<DevicesCoordinator>(model).isWatching());
    EXPECT_EQ(area<LibraryCache>(model).usbRefreshCount, 1);  // watching started once
}

// With no samples and no root folder the library still becomes ready, but the pass token stays at
// 0.
TEST(LibraryOpeningTest, AnEmptyLibraryWatchesDrivesButDoesNotIndex) {
    ModelLibrary library;
    library.indexingWork = inertPasses();
    library.open();
    EXPECT_TRUE(area<LibraryDataCoordinator>(*library.model).libraryPhase().isReady());
    EXPECT_EQ(area<IndexingState>(*library.model).passToken(), 0);
    EXPECT_TRUE(area<DevicesCoordinator>(*library.model).isWatching());
    EXPECT_EQ(area<LibraryCache>(*library.model).usbRefreshCount, 1);
}

// The folder is a root before the first snapshot, so its indexing covers it;
// a second run with the same folder keeps the one root.
TEST(LibraryOpeningTest, AddFolderMakesTheFirstArgumentsFolderARootBeforeTheFirstSnapshot) {
    ModelLibrary library;
    const auto first = library.data / "First";
    const auto second = library.data / "Second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    library.indexingWork = inertPasses();
    auto& model = library.open({"--add-folder", first.native(), "--add-folder", second.native()});
    ASSERT_EQ(area<LibraryDataCoordinator>(model).roots().size(), 1u);
    // The root is stored under its resolved path, so the expected path is resolved too; a data
    // folder reached through a symbolic link would not match otherwise. The folder must exist for
    // this call to succeed.
    EXPECT_EQ(area<LibraryDataCoordinator>(model).roots()[0].path, std::filesystem::canonical(first).native());
    EXPECT_FALSE(area<LibraryDataCoordinator>(model).roots()[0].isTransient);
    // The folder holds no files, so the root alone is enough to start a pass, in contrast to the
    // empty library above.
    EXPECT_EQ(area<IndexingState>(model).passToken(), 1);
    // Copied out now, because the reset below destroys the model and leaves the reference to it
    // dangling.
    const auto id = area<LibraryDataCoordinator>(model).roots()[0].id;

    library.model.reset();
    auto& again = library.open({"--add-folder", first.native()});
    ASSERT_EQ(area<LibraryDataCoordinator>(again).roots().size(), 1u);
    // The same id means the stored root was kept, not removed and added again.
    EXPECT_EQ(area<LibraryDataCoordinator>(again).roots()[0].id, id);

    library.model.reset();
    // The flag without a path adds nothing, and the root from the earlier runs is still there.
    auto& last = library.open({"--add-folder"});
    EXPECT_EQ(area<LibraryDataCoordinator>(last).roots().size(), 1u);
}

TEST(LibraryOpeningTest, ADataFolderThatCannotBeMadeFailsTheOpeningWithItsSentence) {
    ModelLibrary library;
    // A plain file stands where the parent folder would have to be, so making the data folder
    // fails whatever the permissions are.
    test::writeFile(library.data / "plain", "not a folder");
    // The model is put together by hand because its data folder differs from the fixture's. It
    // shares the fixture's queue, so pumping still drives it.
    test::ModelParts options;
    options.dataFolder = library.data / "plain" / "library";
    options.platform = library.platform;
    library.model = test::makeModel(library.queue, options);
    auto& model = *library.model;
    area<LibraryOpeningCoordinator>(model).bootstrap();
    ASSERT_TRUE(
        pumpUntil(library.queue, [&] { return area<LibraryDataCoordinator>(model).libraryPhase().isFailed(); }));
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(),
              "Could not open the library database. Your library file is unchanged; quit and open Tessmere again, "
              "and copy the diagnostics from Help if it keeps happening.");
    // The cause is not shown to the user as a detail; it goes to the log, which is searched below.
    EXPECT_EQ(area<MessagesCoordinator>(model).errorDetail(), std::nullopt);
    // A failed opening leaves nothing half bound: no store, no observers to run on quitting and no
    // roots.
    EXPECT_FALSE(area<AppServices>(model).store);
    EXPECT_TRUE(area<AppServices>(model).terminateObservers.empty());
    EXPECT_TRUE(area<LibraryDataCoordinator>(model).roots().empty());
    const auto log = RecentLog::read(0, 1000);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const LogLine& line) {
        return line.category == "storage" && line.level == "error" &&
               line.message.starts_with("Could not open the library database: ");
    }));
}

TEST(LibraryOpeningTest, CueWritesLeftFromTheLastRunWaitAgain) {
    ModelLibrary library;
    library.addFiles({"Loop.wav", "Pad.wav"});
    // An outbox row stands for a cue write the last run did not finish. Both samples are marked ok
    // but only Pad has a row, so one write waits after the opening.
    test::runSQL(library.file(),
                 "UPDATE samples SET status = 'ok';"
                 "INSERT INTO cue_outbox(sample_id, generation) SELECT id, 1 FROM samples WHERE name = 'Pad'");
    auto& model = library.open();
    EXPECT_EQ(area<AppServices>(model).cueSync->waitingCount(), 1u);
}

// Quitting runs the four observers: the waiting cue writes, the drive
// folders, the loading markers and both sequencers' documents.
TEST(LibraryOpeningTest, QuittingFlushesCueWritesForgetsDriveFoldersAndSavesBothSequencers) {
    ModelLibrary library;
    library.addFiles({"Loop.wav"});
    auto& model = library.open();
    const auto drive = library.data / "Drive";
    std::filesystem::create_directories(drive);
    auto& services = area<AppServices>(model);
    // Added as a transient root, the kind that quitting has to forget.
    services.store->rootFolders().addRoot(drive.native(), true, VolumeLocator::live());
    test::runSQL(library.file(), "UPDATE samples SET status = 'ok'");
    services.cueSync->markChanged(library.idOf("Loop"));
    // Removed first, so that finding the files afterwards proves that quitting wrote them.
    for (const char* name : {"drums.json", "melody.json"}) std::filesystem::remove(library.data / name);

    // The checks follow without pumping the queue, so the observers must have done their work by
    // the time this call returns.
    library.platform->willTerminate.emit();
    EXPECT_EQ(services.cueSync->waitingCount(), 0u);
    for (const auto& root : services.store->rootFolders().roots()) EXPECT_FALSE(root.isTransient);
    // The melody too, though no pause in editing came to save it.
    for (const char* name : {"drums.json", "melody.json"}) EXPECT_TRUE(std::filesystem::exists(library.data / name)) << name;
}

// The second load supersedes the first: only one result is installed.
TEST(LibraryOpeningTest, OfTwoAnalysisLoadsOnlyTheSecondLands) {
    ModelLibrary library;
    library.addFiles({"Loop.wav"});
    auto& model = library.open();
    // Each installed analysis moves the map's layout revision once.
    auto& soundMap = area<MapCoordinator>(model);
    const auto before = soundMap.mapRevision().layout;
    auto& opening = area<LibraryOpeningCoordinator>(model);
    opening.loadAnalysisSnapshotAsync("first");
    opening.loadAnalysisSnapshotAsync("second");
    // Both calls raise the token, so by the time results can land on the queue the first load is
    // already outdated.
    EXPECT_EQ(area<AppServices>(model).analysisSnapshotToken, 2);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return soundMap.mapRevision().layout > before; }));
    // The pump stops at the first installation. Settling gives the other load its chance to land,
    // which would move the layout to before + 2.
    library.settle();
    EXPECT_EQ(soundMap.mapRevision().layout, before + 1);
    // The revision moved although the installed analysis is empty, so a null snapshot counts as a
    // result too.
    EXPECT_EQ(opening.snapshot(), nullptr);  // nothing analysed in this library
}

}  // namespace
}  // namespace velk
