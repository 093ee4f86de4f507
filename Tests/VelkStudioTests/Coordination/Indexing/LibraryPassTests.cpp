/*
 * Drives a whole indexing pass, from scanning a folder to a finished cluster map, over real sound
 * files and a real store on disk. StoreIndexingWork takes the place of the fixture's scripted
 * work, so just the application side and the main queue remain doubles, and RecordingHost keeps
 * the statuses, errors and snapshot that the checks read. A second pass over the unchanged folder
 * then shows that no sample is indexed twice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"

using namespace velk;
using namespace velk::test;

namespace {

// Twelve short tones of different pitch, so the map has something to place.
void writeTones(const std::filesystem::path& folder, int count) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        std::vector<float> tone(24000);
        // Pitches rise in steps of 110 Hz, from 110 for the first file to 1320 for the twelfth;
        // 24000 frames at 48000 Hz last half a second.
        const double hz = 110.0 * (1 + i);
        for (std::size_t n = 0; n < tone.size(); ++n)
            tone[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * double(n) / 48000.0));
        // A failed ASSERT returns from this helper alone: the remaining files are not written, but
        // the calling test runs on.
        ASSERT_TRUE(writeSoundFile(folder / ("tone" + std::to_string(i) + ".wav"), SoundFormat::wav16, 48000, 1, tone));
    }
}

TEST(LibraryPass, AFolderBecomesAnIndexedLibraryWithAMap) {
    TempDir dir;
    // Nothing here creates this folder; the later check for "handcrafted-v2" depends on no model
    // being found.
    ScopedEnv noModels("TESSMERE_MODELS_DIR", (dir / "Models").c_str());
    writeTones(dir / "Tones", 12);
    LibraryStore store(dir / "library.sqlite");
    // canonical() needs an existing folder, so the tones are written first.
    const RootRecord root =
        store.rootFolders().addRoot(std::filesystem::canonical(dir / "Tones").native(), false, VolumeLocator::live());

    DriverFixture f;
    f.host.added = {root};
    LibraryAnalyzer analyzer(store, 42);
    // Replaces the scripted work that the fixture's constructor installed, so it has to come
    // before startIndexing().
    f.driver->setWork(std::make_shared<StoreIndexingWork>(store, analyzer));
    f.driver->startIndexing(IndexingSchedule::Scan::roots({root.id}));
    ASSERT_TRUE(f.pumpUntilIdle());

    EXPECT_EQ(store.samples().pendingCount(), 0);
    EXPECT_EQ(store.meta("model_version"), "handcrafted-v2");
    ASSERT_NE(f.host.snapshot, nullptr);
    // One entry per sample, so 12 is the number of tones. The number of groups is clusterCount(),
    // which the host must have been told.
    EXPECT_EQ(f.host.snapshot->clusters.size(), 12u);
    EXPECT_EQ(f.host.clusters, f.host.snapshot->clusterCount());
    EXPECT_TRUE(f.host.errors.empty()) << ::testing::PrintToString(f.host.errors);
    EXPECT_EQ(f.host.statuses.front(), "Scanning folders");
    EXPECT_EQ(f.host.statuses.back(), "");

    // Nothing changed: a second pass sends nothing back and keeps the map.
    f.host.statuses.clear();
    f.driver->startIndexing(IndexingSchedule::Scan::all());
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(store.samples().pendingCount(), 0);
    EXPECT_EQ(std::count(f.host.statuses.begin(), f.host.statuses.end(), "Indexing samples"), 0);
}

}  // namespace
