/*
 * Checks the scanning phase of a background pass: which roots are walked and in what order, how
 * progress is worded, and when the sample list reloads. Some tests script the outcome per root and
 * touch no disk, while RealScan routes each scan to StoreIndexingWork::syncRoot over folders and a
 * store in a temporary directory. A test starts the driver, pumps the manual queue until it is
 * idle, then reads what the work and the host recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"

using namespace velk;
using namespace velk::test;

namespace {

using Scan = IndexingSchedule::Scan;

// A library on disk whose roots the scripted work scans for real.
struct RealScan {
    // The callback keeps `this` to reach the store, so a RealScan must stay where it was built.
    RealScan() : store(dir / "library.sqlite") {
        f.work->realSync = [this](const RootRecord& root, const CancelToken& token,
                                  const IndexingWork::IsCanceled& isRootCanceled,
                                  const std::function<void(std::int64_t)>& onFound) {
            return StoreIndexingWork::syncRoot(root, store, token, isRootCanceled, onFound);
        };
    }
    // The files hold just the text RIFF: they are there to be found, and the scripted index run
    // never opens them. The root goes into the store, which gives it its id, and to the host,
    // which lists it for the driver.
    RootRecord addFolder(const std::string& name, int files) {
        const std::filesystem::path folder = dir / name;
        std::filesystem::create_directories(folder);
        for (int i = 0; i < files; ++i) std::ofstream(folder / ("s" + std::to_string(i) + ".wav")) << "RIFF";
        const RootRecord root = store.rootFolders().addRoot(std::filesystem::canonical(folder).native(), false, VolumeLocator::live());
        f.host.added.push_back(root);
        return root;
    }
    // Scripted indexing never touches this store, so scanned rows stay pending and the pending
    // count equals the number of rows.
    std::int64_t rows() { return store.samples().pendingCount(); }

    // Order matters: the store's file lies inside `dir`, so the folder is built first and, as
    // destruction runs backwards, removed last.
    TempDir dir;
    LibraryStore store;
    DriverFixture f;
};

// 4,500 files pass the 2,000 step twice, and the third text gives the final count.
TEST(ScanningPass, LargeFoldersReportEveryTwoThousandFiles) {
    RealScan scan;
    scan.addFolder("Drums", 4500);
    scan.f.driver->startIndexing(Scan::all());
    ASSERT_TRUE(scan.f.pumpUntilIdle());
    std::vector<std::string> looking;
    for (const std::string& text : scan.f.host.statuses)
        if (text.starts_with("Looking through")) looking.push_back(text);
    EXPECT_EQ(looking, (std::vector<std::string>{"Looking through Drums (2,000 files so far)",
                                                 "Looking through Drums (4,000 files so far)",
                                                 "Looking through Drums (4,500 files so far)"}));
    EXPECT_EQ(scan.rows(), 4500);
}

TEST(ScanningPass, AVanishedRootKeepsItsRowsAndIsLogged) {
    RealScan scan;
    const RootRecord gone = scan.addFolder("Gone", 3);
    scan.addFolder("Here", 2);
    scan.f.driver->startIndexing(Scan::all());
    ASSERT_TRUE(scan.f.pumpUntilIdle());
    ASSERT_EQ(scan.rows(), 5);

    std::filesystem::remove_all(gone.path);
    // syncRoot is called directly to see its answer. The token is never cancelled and the root
    // callback answers false, so the missing folder is the one reason left for a false result.
    const CancelTokenPtr token = CancelToken::make();
    EXPECT_FALSE(StoreIndexingWork::syncRoot(gone, scan.store, *token, [] { return false; }, {}));
    EXPECT_EQ(scan.rows(), 5) << "no row of the vanished root became missing";
    const auto lines = Log::recentLines(50);
    const std::string expected = "Could not look through " + gone.path + ": the folder is not there";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LogEntry& e) { return e.message == expected; }));
}

TEST(ScanningPass, ACancelledRootIsSkippedAndTheOthersGoOn) {
    DriverFixture f;
    f.host.added = {rootRecord(1, "/a/One"), rootRecord(2, "/a/Two"), rootRecord(3, "/a/Three")};
    f.work->rootChanges = {{1, true}, {3, true}};
    // The closed gate holds root 1 inside its scan, so root 2 has not been started when its token
    // is cancelled. Without it the scans could finish before the cancel arrives.
    f.work->scanGate.close();
    f.driver->startIndexing(Scan::all());
    ASSERT_TRUE(f.pumpUntil([&] { return f.work->scanGate.waiting() == 1; }));
    ASSERT_EQ(f.services.scanRootTokens.size(), 3u);
    // The tokens are keyed by root id, so this is /a/Two.
    f.services.scanRootTokens[2]->cancel();
    f.work->scanGate.open();
    ASSERT_TRUE(f.pumpUntilIdle());
    // A root is noted as soon as syncRoot is entered, so the absent 2 shows that its scan was
    // never begun.
    EXPECT_EQ(f.work->syncedRoots(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_TRUE(f.services.scanRootTokens.empty());
}

TEST(ScanningPass, OnlyAChangingScanReloadsTheList) {
    for (const bool changes : {false, true}) {
        DriverFixture f;
        f.host.added = {rootRecord(1, "/a/One")};
        f.work->rootChanges = {{1, changes}};
        f.driver->startIndexing(Scan::all());
        ASSERT_TRUE(f.pumpUntilIdle());
        // Everything before the analysis phase's own reload.
        const auto analysing = std::find(f.host.events.begin(), f.host.events.end(), "status:Analyzing library");
        // The range ends one event before the status, which leaves out the reload that comes
        // directly ahead of it.
        const auto scanReloads = std::count(f.host.events.begin(), analysing - 1, "reload");
        EXPECT_EQ(scanReloads, changes ? 1 : 0) << changes;
    }
}

TEST(ScanningPass, RootsRequestsNameDriveFoldersAndDropUnknownIDs) {
    DriverFixture f;
    f.host.added = {rootRecord(1, "/a/One")};
    f.work->transient = {rootRecord(8, "/media/card/Field")};
    f.driver->startIndexing(Scan::all());
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.work->syncedRoots(), std::vector<std::int64_t>{1}) << "no drive recognised";

    // Root 8 is known just from the transient list and is scanned because it is named, although
    // the host reports no devices. 99 is in neither list and is dropped.
    f.driver->startIndexing(Scan::roots({8, 99}));
    ASSERT_TRUE(f.pumpUntilIdle());
    EXPECT_EQ(f.work->syncedRoots(), (std::vector<std::int64_t>{1, 8}));

    f.host.devices = true;
    f.driver->startIndexing(Scan::all());
    ASSERT_TRUE(f.pumpUntilIdle());
    // The list grows over all three passes: 1 from the first, 8 from the second, then 1 and 8 once
    // devices are reported.
    EXPECT_EQ(f.work->syncedRoots(), (std::vector<std::int64_t>{1, 8, 1, 8}));
}

}  // namespace
