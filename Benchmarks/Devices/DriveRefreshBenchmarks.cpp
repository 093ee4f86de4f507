// A card read with its sample roots against a bare walk of the same tree, and
// the refresh the application runs each time it comes to the front against
// what it must do at least: one library reload and one card read.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Devices/DriveAreas.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"

namespace {

namespace fs = std::filesystem;

// Each slot gets a folder of its own, so the tree has 3,628 folders below the volume: ALM022, 8
// sets, 400 banks, 3,200 slots, Pool and its 18 folders.
constexpr int refreshSets = 8;
constexpr int refreshBanks = 50;
constexpr int refreshSlots = 8;
constexpr int refreshPoolFolders = 18;
constexpr int refreshPoolFiles = 100;  // per pool folder: 3,200 slot files and 1,800 pool files

// Writes four bytes and closes the file when the temporary stream dies. The folder must already
// exist, as a stream does not create one.
void writeRefreshStandIn(const fs::path& path) { std::ofstream(path, std::ios::binary) << "RIFF"; }

// A Squid Salmple card of 5,000 sample files.
const fs::path& fiveThousandFileCard() {
    // Built on the first call and kept for the process, so both benchmarks read the same tree and
    // neither times its making.
    static const fs::path volume = [] {
        const fs::path path = velk::bench::runFolder() / "refresh-card";
        for (int set = 1; set <= refreshSets; ++set)
            for (int bank = 1; bank <= refreshBanks; ++bank)
                for (int slot = 1; slot <= refreshSlots; ++slot) {
                    // Gives paths such as ALM022/Set 1/Bank 1/1/take.wav; create_directories fills
                    // in the missing parents.
                    const fs::path folder = path / "ALM022" / ("Set " + std::to_string(set)) /
                                            ("Bank " + std::to_string(bank)) / std::to_string(slot);
                    fs::create_directories(folder);
                    writeRefreshStandIn(folder / "take.wav");
                }
        for (int pool = 1; pool <= refreshPoolFolders; ++pool) {
            const fs::path folder = path / "ALM022" / "Pool" / ("Folder " + std::to_string(pool));
            fs::create_directories(folder);
            for (int file = 1; file <= refreshPoolFiles; ++file) writeRefreshStandIn(folder / ("s" + std::to_string(file) + ".wav"));
        }
        return path;
    }();
    return volume;
}

// Every folder opened and its names read, nothing kept.
std::int64_t bareRefreshTreeWalk(int dirfd) {
    // Counts files and folders alike, including those of the levels below. For the card built
    // above that is 5,000 files + 3,628 folders = 8,628.
    std::int64_t entries = 0;
    // Aligned for the 64-bit fields at the head of each directory record. Every recursion level
    // has its own buffer on the stack; the card is five folders deep counting the volume, so about
    // 160 KiB at most.
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t length = ::getdents64(dirfd, buffer, sizeof buffer);
        // Zero means the folder is exhausted and a negative value is an error; both end this
        // folder. A large folder takes several calls, hence the outer loop.
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
            // Advanced before the checks below, since each continue would otherwise read the same
            // record again without end.
            at += entry->d_reclen;
            // Leaves out "." and "..", which would send the recursion round in circles, and with
            // them every other dot name.
            if (entry->d_name[0] == '.') continue;
            ++entries;
            // The record's own type is used, so no stat call is added to the reference. Symbolic
            // links are counted but not followed.
            if (entry->d_type != DT_DIR) continue;
            // Opening relative to the parent's descriptor spares the kernel from resolving the
            // whole path again. A folder that cannot be opened stays counted but is not entered.
            const int child = ::openat(dirfd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child < 0) continue;
            // The callee leaves its descriptor open and the caller closes it, so only one
            // descriptor per level is held at a time.
            entries += bareRefreshTreeWalk(child);
            ::close(child);
        }
    }
    return entries;
}

double bareWalkSeconds(const fs::path& volume) {
    return velk::bench::bestSeconds(
        [&] {
            // Opened afresh for each run: a directory descriptor keeps its read position, so a
            // second walk on the same one would find nothing left.
            const int fd = ::open(volume.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            benchmark::DoNotOptimize(bareRefreshTreeWalk(fd));
            ::close(fd);
        },
        5);
}

velk::DeviceDrive refreshCardDrive(const fs::path& volume) {
    // Name, format and "SQUID-1" repeat the VolumeFacts of the refresh benchmark, so its reference
    // reads the card under the same identity as the model.
    return velk::DeviceDrive{velk::UsbDrive{volume, "SQUID", "FAT32", {}, {}, false, "SQUID-1"},
                             velk::DeviceProfile::squidSalmple()};
}

void BM_CardReadAndSampleRoots5000Files(benchmark::State& state) {
    const fs::path& volume = fiveThousandFileCard();
    const velk::DeviceDrive drive = refreshCardDrive(volume);
    const velk::DeviceStick stick(velk::DeviceLayout(drive.device));
    std::size_t roots = 0;
    const double read = velk::bench::bestIterationSeconds(state, [&] {
        // A new lister for each iteration keeps one run's listings from helping the next, while
        // the read and the root search within a run share it.
        velk::SystemCardLister lister;
        const velk::DeviceContents contents = stick.read(volume, lister);
        roots = velk::DriveAreas::sampleRoots(drive, &contents, lister).size();
        benchmark::DoNotOptimize(roots);
    });
    const double bare = bareWalkSeconds(volume);
    // One card should yield exactly one sample root; any other count means the timing covered
    // different work.
    if (roots != 1) state.SkipWithError("the card's root was not found");
    state.counters["read_ms"] = read * 1e3;
    state.counters["bare_walk_ms"] = bare * 1e3;
    state.counters["ratio_to_bare"] = read / bare;
}
BENCHMARK(BM_CardReadAndSampleRoots5000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// Plays the part of the main thread: work posted to the queue runs here and nowhere else in this
// benchmark. The condition is tested before each round, so a state already reached returns at
// once. The 300-second limit is checked only between rounds and ends in an exception.
void pumpRefreshUntil(velk::ManualMainQueue& queue, const std::function<bool()>& done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give) throw std::runtime_error("the model did not settle");
        // Sleeps only when nothing was pending, so a burst of queued work is drained without
        // pauses.
        if (queue.runPending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// The application comes to the front with one card plugged in and nothing
// changed: the drives are listed, matched and read, the roots kept in step
// and the library reloaded. The reference is that reload and that card read.
void BM_BecameActiveRefreshOneCard100kRows(benchmark::State& state) {
    const fs::path& volume = fiveThousandFileCard();
    const fs::path library = velk::bench::makeSampleLibrary("refresh-library", 100'000, 1.0);
    // Describes the plain folder as a removable FAT32 volume, so no real card has to be mounted.
    velk::VolumeFacts facts;
    facts.mountPath = volume;
    facts.name = "SQUID";
    facts.uuid = "SQUID-1";
    facts.formatDescription = "FAT32";
    facts.isRemovable = true;
    velk::HeadlessModel setup;
    setup.dataFolder = library;
    // Hands the model a null indexing work, which keeps indexing out of the measured refresh.
    setup.indexingWork = [](velk::LibraryStore&, velk::LibraryAnalyzer&) { return std::shared_ptr<velk::IndexingWork>(); };
    setup.volumes = std::make_shared<velk::FolderVolumeSource>(std::vector<fs::path>{volume.parent_path()},
                                                               std::vector<velk::VolumeFacts>{facts});
    // Declared before the model that is made on it, so it is destroyed after the model.
    velk::ManualMainQueue queue;
    const auto model = setup.makeModel(queue);
    auto& drives = velk::area<velk::DevicesCoordinator>(*model);
    auto& data = velk::area<velk::LibraryDataCoordinator>(*model);
    auto& opening = velk::area<velk::LibraryOpeningCoordinator>(*model);
    opening.bootstrap();
    // No single flag is enough. Before the first drive listing nothing may be in flight yet, which
    // is why a publish is required as well as idle drives, a ready library and no running jobs.
    const auto settled = [&] {
        return !data.libraryPhase().isOpening() && opening.hasLibrarySnapshot() && drives.publishCount() > 0 &&
               !drives.hasWorkInFlight() && data.libraryPhase().isReady() && !hasRunningJobs(*model);
    };
    // Opening the library and the first card read finish here, before any timing starts.
    pumpRefreshUntil(queue, settled);

    const double refresh = velk::bench::bestIterationSeconds(state, [&] {
        // Taken before the event, because settled() can still be true right after it. With a count
        // of 3, the wait ends only once it reaches 4 or more and everything is idle again.
        const auto published = drives.publishCount();
        drives.volumesChanged(velk::DevicesCoordinator::VolumeEvent::becameActive);
        pumpRefreshUntil(queue, [&] { return drives.publishCount() > published && settled(); });
    });

    velk::LibraryStore& store = *velk::area<velk::AppServices>(*model).store;
    const std::vector<velk::RootRecord> roots = store.rootFolders().roots();
    const velk::DeviceDrive drive = refreshCardDrive(volume);
    const velk::DeviceStick stick(velk::DeviceLayout(drive.device));
    std::size_t rows = 0;
    // Runs after the refreshes, on the model's own store, with the reload and the card read one
    // after the other.
    const double reference = velk::bench::bestSeconds(
        [&] {
            const auto snapshot = velk::LibrarySnapshot::build(store, roots, true, velk::LibrarySortChoice{}, 0);
            rows = snapshot.table.count();
            velk::SystemCardLister lister;
            benchmark::DoNotOptimize(stick.read(volume, lister));
        },
        5);
    // A lower bound only: rows beyond the 100,000 generated ones are accepted.
    if (rows < 100'000) state.SkipWithError("the library was not read whole");
    state.counters["refresh_ms"] = refresh * 1e3;
    state.counters["reload_and_read_ms"] = reference * 1e3;
    state.counters["ratio_to_reload_and_read"] = refresh / reference;
}
// Wall-clock time, because the calling thread sleeps while other threads work and its CPU time
// would miss that.
BENCHMARK(BM_BecameActiveRefreshOneCard100kRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
