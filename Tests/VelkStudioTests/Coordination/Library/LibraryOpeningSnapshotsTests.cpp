/*
 * Rebuilds the in-memory library snapshot of a model that stands on a real library file and checks
 * what survives the swap. The tests open a library, change the file or the memory around a reload,
 * then pump the main queue until no snapshot request is left running. Results are installed during
 * that pumping, so whatever a test does before it falls between a build's start and its
 * installation. Version counters, the library phase, the error message and the listed names show
 * which build won.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Search/SoundSearchState.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// Stays true from the first request until the follow-up build it may owe has ended too, so a pump
// that waits on it covers the repeat as well.
bool running(AppModel& model) { return area<LibraryCache>(model).snapshotRequests.isRunning(); }

// ---- Snapshots --------------------------------------------------------------

// Requests made while a build runs collapse into one build of the newest.
TEST(LibrarySnapshotTest, ThreeReloadsDuringABuildGiveOneMoreBuild) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    auto& cache = area<LibraryCache>(model);
    // Read after the opening has installed its own snapshot, so the check at the end counts just
    // what the reloads add.
    const auto installed = cache.dataVersion;
    auto& opening = area<LibraryOpeningCoordinator>(model);
    opening.reloadSamples(false);
    opening.reloadSamples(false);
    opening.reloadSamples(false);
    // The first build's handle is noted before any pumping. The predicate then runs again and
    // again, and a handle unlike the last one noted means another build has begun.
    std::vector<TaskHandle> builds{*cache.snapshotTask};
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        if (cache.snapshotTask && !(*cache.snapshotTask == builds.back()))
            builds.push_back(*cache.snapshotTask);
        return !running(model);
    }));
    EXPECT_EQ(builds.size(), 2u);
    // Two builds but one step of the version: the first result was outdated on arrival and was
    // dropped, and the second one was installed.
    EXPECT_EQ(cache.dataVersion, installed + 1);
}

// A build begun before an in-memory edit would bring the old value back: it
// is built again, and the edit stays.
TEST(LibrarySnapshotTest, AnEditDuringABuildDiscardsItsResultAndStays) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    const auto a = library.idOf("A");
    const auto b = library.idOf("B");
    // The build has read the old values before the favourite is toggled (and
    // written), in a list that does not show favourites: no list version
    // moves, only the edit version.
    area<LibraryOpeningCoordinator>(model).reloadSamples(false);
    // Blocks until the background read is over. Its result still cannot land, because the queue
    // has not been pumped, so the edit below surely comes after the read and before the
    // installation.
    area<LibraryCache>(model).snapshotTask->wait();
    // The edit below changes memory, so the file gets the same value here. Otherwise the repeated
    // build would read the old favourite back from the file.
    test::runSQL(library.file(), "UPDATE samples SET favorite = 1 WHERE name = 'A'");
    auto& libraryData = area<LibraryDataCoordinator>(model);
    libraryData.mutate(a, [](SampleRecord& record) { record.favorite = true; });
    libraryData.apply(LibraryEdit({a}, LibraryField::favorite));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    EXPECT_TRUE(libraryData.sampleByID()[a]->favorite);

    // The second round edits through setHidden, with no SQL of its own beside it and no wait for
    // the read. The favourite from the first round has to come through this rebuild too.
    area<LibraryOpeningCoordinator>(model).reloadSamples(false);
    ASSERT_TRUE(libraryData.setHidden({b}, true));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    library.settle();
    EXPECT_TRUE(libraryData.sampleByID()[b]->hidden);
    EXPECT_TRUE(libraryData.sampleByID()[a]->favorite);
}

TEST(LibrarySnapshotTest, AFailingBuildFailsAnOpeningEndsARefreshAndIsSilentWhenSuperseded) {
    const std::string sentence =
        "Could not reload the library. The list still shows the files it had, and your files are unchanged.";
    {
        ModelLibrary library;
        library.addFiles({"A.wav"});
        // Dropped before the opening, so the very first build fails. There is no earlier list to
        // fall back on, and the phase becomes failed.
        test::runSQL(library.file(), "DROP TABLE sample_trims");
        auto& model = library.open();
        EXPECT_TRUE(area<LibraryDataCoordinator>(model).libraryPhase().isFailed());
        EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), sentence);
    }
    {
        // A build that is no longer the newest ends without a word.
        ModelLibrary library;
        library.addFiles({"A.wav", "B.wav"});
        auto& model = library.open();
        auto& requests = area<LibraryCache>(model).snapshotRequests;
        // The first request gets a token because nothing runs. The second gets none, yet it makes
        // that token outdated, so the failure handed in below belongs to a superseded build and
        // must leave no message. The newest request is still built, which is what the pump waits
        // for.
        const auto superseded = requests.request();
        ASSERT_TRUE(superseded);
        ASSERT_FALSE(requests.request());
        area<LibraryOpeningCoordinator>(model).finishSnapshot(*superseded, area<LibraryCache>(model).editVersion,
                                       LibraryOpeningCoordinator::SnapshotOutcome{nullptr, "disk gone"});
        EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), std::nullopt);
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    }
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    test::runSQL(library.file(), "DROP TABLE sample_trims");
    area<LibraryOpeningCoordinator>(model).reloadSamples(true);
    // The refreshing phase shows at once, before the queue is pumped. After the failure it returns
    // to ready with the old list, unlike the failed opening above.
    EXPECT_TRUE(area<LibraryDataCoordinator>(model).libraryPhase().isRefreshing());
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), sentence);
    EXPECT_TRUE(area<LibraryDataCoordinator>(model).libraryPhase().isReady());
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"A", "B"}));
}

// While a text search waits for its scores the list keeps its samples, at
// their new rows; a row past the columns and a vanished sample drop out, and
// so does a vanished focus.
TEST(LibrarySnapshotTest, APendingSearchKeepsItsSamplesAndAVanishedFocusIsCleared) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav"});
    auto& model = library.open();
    area<LibraryState>(model).setTextSearchAvailable(true);
    area<LibraryState>(model).modifySearch([](SearchMode& search) { search.setText("bells"); });
    // The running search carries the same text as the search field and has no scores yet, which
    // makes the search pending and keeps the reload from listing the whole library.
    area<SearchCoordinator>(model).setSoundSearchState(
        SoundSearchState(SoundSearchState::Running{"bells", std::nullopt}));
    ASSERT_TRUE(area<SearchCoordinator>(model).searchPending());
    // Three rows: C, B and one far past the three samples. Once B is deleted only C remains, found
    // by its id at whatever row the new snapshot gives it.
    std::vector<std::int32_t> shown{
        static_cast<std::int32_t>(*area<LibraryDataCoordinator>(model).sampleByID().rowForID(library.idOf("C"))),
        static_cast<std::int32_t>(*area<LibraryDataCoordinator>(model).sampleByID().rowForID(library.idOf("B"))), 9999};
    area<LibraryDataCoordinator>(model).setVisibleRows(shown);
    area<SelectionState>(model).setSelectedID(library.idOf("B"));

    // Deleted in the file alone, so the model learns of it through the reload and has to clear the
    // focus on B itself.
    test::runSQL(library.file(), "DELETE FROM samples WHERE name = 'B'");
    area<LibraryOpeningCoordinator>(model).reloadSamples(false);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(area<SelectionState>(model).selectedID(), std::nullopt);
}

}  // namespace
}  // namespace velk
