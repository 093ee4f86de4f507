// The sound map run after run: a library of real one-shots and one long
// recording indexed by the real passes, then opened again by a new model on
// the same files and settings, as a restart does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "MapRuns.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"

namespace velk {
namespace {

using test::pumpUntil;

using MapRestartTest = test::MapRunsTest;

TEST_F(MapRestartTest, ARestartShowsTheStoredMapAlsoAfterASampleIsAdded) {
    std::filesystem::create_directories(data);
    start({"--add-folder", sounds.root.string()});
    const auto first = shown();
    // Three kinds of 22 one-shots make 66, and the long recording is the 67th.
    ASSERT_EQ(first->index.count(), 67);
    // The first run has to end before the next one opens the same files. The snapshot in first
    // survives this, because it is held by a shared pointer.
    quit();

    // The same library again: the same points, row for row.
    start();
    EXPECT_EQ(shown()->index.ids(), first->index.ids());
    EXPECT_EQ(shown()->xy, first->xy);
    EXPECT_EQ(shown()->clusters, first->clusters);
    quit();

    // A long recording added while the program was closed is placed among
    // the others; every sample shows at its stored place.
    write("Recordings/River Evening.wav", recording(90, 2));
    AppModel& model = start();
    // The new file was written while no model was open, so a full scan is requested to have it
    // indexed.
    area<IndexingCoordinator>(model).startIndexing(IndexingSchedule::Scan::all());
    // The snapshot is tested for null before its count is read. 68 is the 67 samples from before
    // plus the added recording.
    ASSERT_TRUE(pumpUntil(run->queue, [&] { return shown() && shown()->index.count() == 68 && !area<IndexingState>(model).isBusy(); }));
    run->settle();
    const auto after = shown();
    const LibrarySoundMap::StoredCoords rows = stored();
    // The ids must agree first, since the points and groups below are compared row by row.
    ASSERT_EQ(after->index.ids(), rows.ids);
    EXPECT_EQ(after->xy, rows.xy) << "the points shown are the points stored";
    EXPECT_EQ(after->clusters, rows.clusters);
    for (std::size_t r = 0; r < first->xy.size() / 2; ++r) {
        // Rows may shift when a sample is added, so each old sample is looked up by its id. Row r
        // has its x at 2 * r and its y right after it.
        const auto row = after->index.row(first->index.ids()[r]);
        ASSERT_TRUE(row);
        EXPECT_EQ(after->xy[2 * *row], first->xy[2 * r]) << "placing one more moves no other";
    }
    // Exact equality with the stored points would also hold if they all coincided, so the width of
    // the map is measured too.
    float minX = after->xy[0], maxX = after->xy[0];
    for (std::size_t i = 0; i < after->xy.size(); i += 2) {
        minX = std::min(minX, after->xy[i]);
        maxX = std::max(maxX, after->xy[i]);
    }
    EXPECT_GT(maxX - minX, 0.5f) << "the dots are spread, not one";
}

TEST_F(MapRestartTest, TheColourModeChosenIsKeptForTheNextStart) {
    std::filesystem::create_directories(data);
    AppModel& model = start({"--add-folder", sounds.root.string()});
    // Two changes in a row, so that the next start must find the last mode and not the first one.
    area<MapState>(model).setColorMode(MapColorMode::tempo);
    area<MapState>(model).setColorMode(MapColorMode::kind);
    quit();

    // The settings reach the new model through the preferences object that the fixture hands to
    // every run.
    AppModel& again = start();
    EXPECT_EQ(area<MapState>(again).colorMode(), MapColorMode::kind);
    ASSERT_TRUE(pumpUntil(run->queue, [&] { return area<MapCoordinator>(again).mapColoring().has_value(); }))
        << "the dots take the kept mode's colours";
    // Changing back to cluster shows that this mode is kept as well. It has no colouring to wait
    // for, so the third start checks only the mode.
    area<MapState>(again).setColorMode(MapColorMode::cluster);
    quit();
    AppModel& third = start();
    EXPECT_EQ(area<MapState>(third).colorMode(), MapColorMode::cluster);
}

TEST_F(MapRestartTest, RebuildingAnUnchangedLibraryKeepsGroupsNamesAndColours) {
    std::filesystem::create_directories(data);
    AppModel& model = start({"--add-folder", sounds.root.string()});
    const auto before = shown();
    const auto names = area<MapCoordinator>(model).clusterInfo();
    // Without any names the comparison after each rebuild would hold for two empty lists and prove
    // nothing.
    ASSERT_FALSE(names.empty());
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        area<IndexingCoordinator>(model).relayout();
        // The snapshots are compared as pointers: a rebuilt map is a new object even when its
        // points and groups are equal.
        ASSERT_TRUE(pumpUntil(run->queue, [&] { return shown() != before && !area<IndexingState>(model).isBusy(); }));
        run->settle();
        EXPECT_EQ(shown()->clusters, before->clusters) << "rebuild " << rebuild;
        EXPECT_EQ(shown()->xy, before->xy) << "rebuild " << rebuild;
        EXPECT_EQ(area<MapCoordinator>(model).clusterInfo(), names) << "rebuild " << rebuild;
    }
}

}  // namespace
}  // namespace velk
