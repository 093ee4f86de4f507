// The library data's own state on a model without a library: the place pin
// and sort inputs, folder watching after new folders, and list positions.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../ModelFixture.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

namespace velk {
namespace {

using LibraryDataStateTest = test::ModelFixture;

// Calls the coordinator's setters on a model from the fixture and reads the effects where they
// land: the inputs in the library state, the calls noted by the pending areas, the watcher
// restarts counted by the folders coordinator and the order token in the cache. The setters
// compare with what is already there, so most checks count how often something followed, not only
// the final value. List positions are tested on columns put into the cache by hand.
TEST_F(LibraryDataStateTest, PlacePinAndSortWritesActOnlyOnChange) {
    const auto model = make();
    auto& libraryData = area<LibraryDataCoordinator>(*model);
    // Four writes, two changes. The first sets what is there already and the third repeats the
    // second; the fourth counts because the order of the ids is compared too. Hence two calls
    // below.
    libraryData.setSelectedPlaceIDs(std::nullopt);
    libraryData.setSelectedPlaceIDs(std::vector<std::int64_t>{3, 1});
    libraryData.setSelectedPlaceIDs(std::vector<std::int64_t>{3, 1});
    libraryData.setSelectedPlaceIDs(std::vector<std::int64_t>{1, 3});
    EXPECT_EQ(area<LibraryState>(*model).inputs().selectedPlaceIDs, (std::vector<std::int64_t>{1, 3}));
    // The pin is set in place: the inputs callback (a refilter) never runs.
    EXPECT_EQ(area<PendingAreasCoordinator>(*model).placeholderCalls(),
              (std::vector<std::string>{"refilterPlaces", "refilterPlaces"}));

    struct Case {
        std::vector<SortDescriptor> descriptors;
        std::optional<LibrarySortChoice> expected;
    };
    using Column = LibrarySortChoice::Column;
    // The first descriptor alone decides: bpm descending is chosen although name follows it. An
    // empty list or an unknown column gives no choice.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{{"nonsense", true}}, std::nullopt},
        {{{"bpm", false}, {"name", true}}, LibrarySortChoice{Column::bpm, false}},
        {{{"name", true}}, LibrarySortChoice{Column::name, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryDataCoordinator::sortChoice(c.descriptors), c.expected) << c.descriptors.size();

    // Each order asked for raises the order token.
    const auto firstToken = area<LibraryCache>(*model).orderToken;
    // Counted from the token read above, so orders asked for while the model was made do not
    // matter.
    auto calls = [&] { return area<LibraryCache>(*model).orderToken - firstToken; };
    // No descriptor means no choice, so no order is asked for.
    libraryData.setSortOrder({});
    libraryData.setSortOrder({{"name", true}});  // the sort in use already
    EXPECT_EQ(calls(), 0);
    libraryData.setSortOrder({{"bpm", false}});
    EXPECT_EQ(area<LibraryState>(*model).sortChoice(), (LibrarySortChoice{Column::bpm, false}));
    EXPECT_EQ(calls(), 1);
}

TEST_F(LibraryDataStateTest, WatchingRestartsOnlyWhenFolderPathsChange) {
    const auto model = make();
    const RootRecord a{1, "/a"}, b{2, "/b"};
    auto& libraryData = area<LibraryDataCoordinator>(*model);
    // From no folders to two is a change of paths, hence the first restart.
    libraryData.setRoots({a, b});
    auto& folders = area<FoldersCoordinator>(*model);
    EXPECT_EQ(folders.watcherRestarts(), 1);
    // Another volume identity, the same paths in the same order.
    RootRecord moved = a;
    moved.volumeID = "disk-2";
    libraryData.setRoots({moved, b});
    EXPECT_EQ(folders.watcherRestarts(), 1);
    // The same two folders the other way round. The paths are compared in sequence, so a new order
    // restarts the watching as well.
    libraryData.setRoots({b, moved});
    EXPECT_EQ(folders.watcherRestarts(), 2);
    libraryData.setRoots({b});
    EXPECT_EQ(folders.watcherRestarts(), 3);
}

TEST_F(LibraryDataStateTest, VisibleRowsBeyondTheColumnsAreSkipped) {
    const auto model = make();
    std::vector<SampleRecord> records;
    // Rows 0, 1 and 2 of the columns hold the ids 10, 20 and 30.
    for (std::int64_t id : {10, 20, 30}) 
        records.push_back(SampleRecord{.id = id, .rootID = 1, .rootPath = "/lib", .relPath = "x.wav", .name = "x",
                                       .ext = "wav", .duration = 1, .sampleRate = 48000, .channels = 2, .size = 100,
                                       .mtime = 0, .status = SampleStatus::ok, .useCount = 0, .cueCount = 0});
    area<LibraryCache>(*model).filterColumns = LibraryColumns(records, 3, {}, 0);
    auto& libraryData = area<LibraryDataCoordinator>(*model);
    // Rows 7 and -1 lie outside the three columns rows and are passed over. Row 2 comes first, so
    // id 30 is at position 0 and id 10 at position 1. Row 1 is not listed, so id 20 gives -1.
    libraryData.setVisibleRows({2, 0, 7, -1});
    const auto positions = libraryData.visiblePositions();
    EXPECT_EQ(positions.rowOf(30), 0);
    EXPECT_EQ(positions.rowOf(10), 1);
    EXPECT_EQ(positions.rowOf(20), -1);
    // One flag for each row of the columns, not for each visible one: the count is 3, with rows 0
    // and 2 set.
    const auto& set = libraryData.visibleRowSet();
    ASSERT_EQ(set.count, 3);
    EXPECT_EQ(set.population(), 2);
    EXPECT_TRUE(set[0] && set[2]);
    // Cached until the rows change.
    EXPECT_EQ(&libraryData.visibleRowSet(), &set);
    // The set is asked for again after this, because the one fetched earlier describes the old
    // rows.
    libraryData.setVisibleRows({1});
    EXPECT_TRUE(libraryData.visibleRowSet()[1]);
    EXPECT_EQ(libraryData.visibleRowSet().population(), 1);
}

TEST_F(LibraryDataStateTest, VisibleSampleIsNoneOutsideTheList) {
    const auto model = make();
    // Positions 0 and 1 exist, so -1 and 2 fall outside. Position 0 is inside, but its row has no
    // record on a model without a library, and that must give none too.
    area<LibraryDataCoordinator>(*model).setVisibleRows({0, 1});
    for (const std::int64_t position : {-1, 2, 0})
        EXPECT_FALSE(area<LibraryDataCoordinator>(*model).visibleSample(position)) << position;
}

}  // namespace
}  // namespace velk
