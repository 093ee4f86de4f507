#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Search/SoundSearchState.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

bool running(AppModel& model) { return model.cache().snapshotRequests.isRunning(); }

// ---- Snapshots --------------------------------------------------------------

// Requests made while a build runs collapse into one build of the newest.
TEST(LibrarySnapshotTest, ThreeReloadsDuringABuildGiveOneMoreBuild) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    const auto installed = model.cache().dataVersion;
    model.opening().reloadSamples(false);
    model.opening().reloadSamples(false);
    model.opening().reloadSamples(false);
    std::vector<TaskHandle> builds{*model.cache().snapshotTask};
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        if (model.cache().snapshotTask && !(*model.cache().snapshotTask == builds.back()))
            builds.push_back(*model.cache().snapshotTask);
        return !running(model);
    }));
    EXPECT_EQ(builds.size(), 2u);
    EXPECT_EQ(model.cache().dataVersion, installed + 1);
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
    model.opening().reloadSamples(false);
    model.cache().snapshotTask->wait();
    test::runSQL(library.file(), "UPDATE samples SET favorite = 1 WHERE name = 'A'");
    model.libraryData().mutate(a, [](SampleRecord& record) { record.favorite = true; });
    model.libraryData().apply(LibraryEdit({a}, LibraryField::favorite));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    EXPECT_TRUE(model.libraryData().sampleByID()[a]->favorite);

    model.opening().reloadSamples(false);
    ASSERT_TRUE(model.libraryData().setHidden({b}, true));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    library.settle();
    EXPECT_TRUE(model.libraryData().sampleByID()[b]->hidden);
    EXPECT_TRUE(model.libraryData().sampleByID()[a]->favorite);
}

TEST(LibrarySnapshotTest, AFailingBuildFailsAnOpeningEndsARefreshAndIsSilentWhenSuperseded) {
    const std::string sentence =
        "Could not reload the library. The list still shows the files it had, and your files are unchanged.";
    {
        ModelLibrary library;
        library.addFiles({"A.wav"});
        test::runSQL(library.file(), "DROP TABLE sample_trims");
        auto& model = library.open();
        EXPECT_TRUE(model.libraryData().libraryPhase().isFailed());
        EXPECT_EQ(model.messages().errorMessage(), sentence);
    }
    {
        // A build that is no longer the newest ends without a word.
        ModelLibrary library;
        library.addFiles({"A.wav", "B.wav"});
        auto& model = library.open();
        auto& requests = model.cache().snapshotRequests;
        const auto superseded = requests.request();
        ASSERT_TRUE(superseded);
        ASSERT_FALSE(requests.request());
        model.opening().finishSnapshot(*superseded, model.cache().editVersion,
                                       LibraryOpeningCoordinator::SnapshotOutcome{nullptr, "disk gone"});
        EXPECT_EQ(model.messages().errorMessage(), std::nullopt);
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    }
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav"});
    auto& model = library.open();
    test::runSQL(library.file(), "DROP TABLE sample_trims");
    model.opening().reloadSamples(true);
    EXPECT_TRUE(model.libraryData().libraryPhase().isRefreshing());
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    EXPECT_EQ(model.messages().errorMessage(), sentence);
    EXPECT_TRUE(model.libraryData().libraryPhase().isReady());
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"A", "B"}));
}

// While a text search waits for its scores the list keeps its samples, at
// their new rows; a row past the columns and a vanished sample drop out, and
// so does a vanished focus.
TEST(LibrarySnapshotTest, APendingSearchKeepsItsSamplesAndAVanishedFocusIsCleared) {
    ModelLibrary library;
    library.addFiles({"A.wav", "B.wav", "C.wav"});
    auto& model = library.open();
    model.libraryState().setTextSearchAvailable(true);
    model.libraryState().modifySearch([](SearchMode& search) { search.setText("bells"); });
    model.search().setSoundSearchState(SoundSearchState(SoundSearchState::Running{"bells", std::nullopt}));
    ASSERT_TRUE(model.search().searchPending());
    std::vector<std::int32_t> shown{
        static_cast<std::int32_t>(*model.libraryData().sampleByID().rowForID(library.idOf("C"))),
        static_cast<std::int32_t>(*model.libraryData().sampleByID().rowForID(library.idOf("B"))), 9999};
    model.libraryData().setVisibleRows(shown);
    model.selectionState().setSelectedID(library.idOf("B"));

    test::runSQL(library.file(), "DELETE FROM samples WHERE name = 'B'");
    model.opening().reloadSamples(false);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !running(model); }));
    EXPECT_EQ(library.listedNames(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(model.selectionState().selectedID(), std::nullopt);
}

}  // namespace
}  // namespace velk
