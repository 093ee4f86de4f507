// One card edit's whole round trip from the application (the edit inside the
// drive's write turn, the drive refresh it asks for, and the settling the
// sidebar waits for) against what that refresh must do at least: one library
// reload and one read of the card.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"

namespace {

namespace fs = std::filesystem;

// Runs a real application model without a window, asks it for card edits and pumps its main queue
// until everything has come to rest. RoundTripModel opens the library and the card in its
// constructor, and its settled() is the condition that ends every wait. The card folder is built
// once and shared, so what one benchmark changes on it is there for the next; each benchmark has a
// library of its own. The reference is measured last, on the same store and card.
constexpr int roundTripBanks = 16;
constexpr int roundTripSlots = 8;
constexpr int roundTripPoolFiles = 200;

// A Squid Salmple card: 16 banks of 8 filled slots and a Pool of 200 files.
const fs::path& roundTripCard() {
    // Made on the first call: 128 slot files and 200 Pool files, each in place before a model
    // looks at the card.
    static const fs::path volume = [] {
        const fs::path path = velk::bench::runFolder() / "round-trip-card";
        for (int bank = 1; bank <= roundTripBanks; ++bank)
            for (int slot = 1; slot <= roundTripSlots; ++slot) {
                const fs::path folder = path / "ALM022" / ("Bank " + std::to_string(bank)) / std::to_string(slot);
                fs::create_directories(folder);
                // Four bytes are enough to give the slot a file, though not one that could be
                // played. The temporary stream closes at the end of the statement.
                std::ofstream(folder / "take.wav", std::ios::binary) << "RIFF";
            }
        fs::create_directories(path / "ALM022" / "Pool");
        for (int file = 1; file <= roundTripPoolFiles; ++file)
            std::ofstream(path / "ALM022" / "Pool" / ("s" + std::to_string(file) + ".wav"), std::ios::binary) << "RIFF";
        return path;
    }();
    return volume;
}

// Runs the queued main-thread work on the calling thread until `done` holds. The condition is
// tested before anything runs, so it must not already be true from before the request. After 300
// seconds it throws, so a model that hangs cannot stall the run for ever.
void pumpRoundTripUntil(velk::ManualMainQueue& queue, const std::function<bool()>& done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give) throw std::runtime_error("the model did not settle");
        // Sleeps only when the queue was empty, which leaves the processor to the background work
        // being waited for.
        if (queue.runPending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// A model with a library of 100,000 rows open and the card a transient
// root, settled.
struct RoundTripModel {
    // Declared before the model because members are destroyed in reverse order: the model goes
    // first, while the queue it was made with still exists.
    velk::ManualMainQueue queue;
    std::shared_ptr<velk::AppModel> model;

    // `name`: the library's own folder, one per benchmark.
    RoundTripModel(const fs::path& volume, const std::string& name) {
        const fs::path library = velk::bench::makeSampleLibrary(name, 100'000, 1.0);
        velk::VolumeFacts facts;
        facts.mountPath = volume;
        facts.name = "SQUID";
        // The benchmarks use this id to look up the drive and to address their edits, so it must
        // match the one they pass.
        facts.uuid = "SQUID-RT";
        facts.formatDescription = "FAT32";
        facts.isRemovable = true;
        velk::HeadlessModel setup;
        setup.dataFolder = library;
        // Returns an empty pointer, so the model gets no indexing work that could run beside the
        // measured edits.
        setup.indexingWork = [](velk::LibraryStore&, velk::LibraryAnalyzer&) {
            return std::shared_ptr<velk::IndexingWork>();
        };
        // The source is given the folder that contains the card, along with facts whose mount path
        // is the card itself.
        setup.volumes = std::make_shared<velk::FolderVolumeSource>(std::vector<fs::path>{volume.parent_path()},
                                                                   std::vector<velk::VolumeFacts>{facts});
        model = setup.makeModel(queue);
        velk::area<velk::LibraryOpeningCoordinator>(*model).bootstrap();
        // The model must be assigned before this wait, as settled() reads its coordinators.
        pumpRoundTripUntil(queue, [this] { return settled(); });
    }
    velk::DevicesCoordinator& drives() const { return velk::area<velk::DevicesCoordinator>(*model); }
    velk::CardEditsCoordinator& edits() const { return velk::area<velk::CardEditsCoordinator>(*model); }
    // True only when the library is open and ready, the drives have been published and neither
    // drives, edits nor jobs are still working. The publish count matters at the start: before the
    // first publish, nothing in flight could otherwise pass for finished.
    bool settled() const {
        const auto& data = velk::area<velk::LibraryDataCoordinator>(*model);
        const auto& opening = velk::area<velk::LibraryOpeningCoordinator>(*model);
        return !data.libraryPhase().isOpening() && opening.hasLibrarySnapshot() && drives().publishCount() > 0 &&
               !drives().hasWorkInFlight() && !edits().hasWorkInFlight() && data.libraryPhase().isReady() &&
               !hasRunningJobs(*model);
    }
    bool failed() const { return velk::area<velk::MessagesCoordinator>(*model).errorMessage().has_value(); }

    // One library reload and one read of the card, the fastest of five.
    double reloadAndReadSeconds(const fs::path& volume, std::size_t& rows) const {
        velk::LibraryStore& store = *velk::area<velk::AppServices>(*model).store;
        const std::vector<velk::RootRecord> roots = store.rootFolders().roots();
        const velk::DeviceStick stick(velk::DeviceLayout(velk::DeviceProfile::squidSalmple()));
        return velk::bench::bestSeconds(
            [&] {
                const auto snapshot = velk::LibrarySnapshot::build(store, roots, true, velk::LibrarySortChoice{}, 0);
                rows = snapshot.table.count();
                velk::SystemCardLister lister;
                benchmark::DoNotOptimize(stick.read(volume, lister));
            },
            5);
    }
};

// Renaming bank 1 back and forth, so every edit writes its name file.
void BM_CardEditRoundTrip100kRows(benchmark::State& state) {
    const fs::path& volume = roundTripCard();
    RoundTripModel app(volume, "round-trip-library");
    // Without a recognised drive the edits would have no target, so the benchmark ends before its
    // loop.
    if (!app.drives().drive("SQUID-RT")) {
        state.SkipWithError("the card was not recognised");
        return;
    }
    std::int64_t edit = 0;
    const double roundTrip = velk::bench::bestIterationSeconds(state, [&] {
        // Read before the edit, so that the wait below needs a newer publish. settled() alone
        // might still hold from before the request and end the wait too early.
        const auto published = app.drives().publishCount();
        app.edits().renameBank("SQUID-RT", std::nullopt, 1, ++edit % 2 ? "Lead" : "Bass");
        pumpRoundTripUntil(app.queue, [&] { return app.drives().publishCount() > published && app.settled(); });
    });
    if (app.failed()) state.SkipWithError("an edit failed");
    std::size_t rows = 0;
    const double reference = app.reloadAndReadSeconds(volume, rows);
    // A reload that missed rows would make the reference too cheap and the ratio meaningless.
    if (rows < 100'000) state.SkipWithError("the library was not read whole");
    state.counters["round_trip_ms"] = roundTrip * 1e3;
    state.counters["reload_and_read_ms"] = reference * 1e3;
    state.counters["ratio_to_reload_and_read"] = roundTrip / reference;
}
// Uses wall time, because the calling thread sleeps while other threads work and its processor
// time would leave that out.
BENCHMARK(BM_CardEditRoundTrip100kRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

constexpr int trashedPoolEntries = 50;

// Fifty Pool files trashed in one request: one after the other, each with its
// own refresh.
void BM_TrashFiftyPoolEntries100kRows(benchmark::State& state) {
    const fs::path& volume = roundTripCard();
    RoundTripModel app(volume, "pool-trash-library");
    const fs::path folder = volume / "ALM022" / "Pool" / "Trashed";
    std::vector<velk::CardEditsCoordinator::PoolEntry> entries;
    // The paths are relative to the Pool: "Trashed", then "t1.wav" up to "t50.wav".
    for (int file = 1; file <= trashedPoolEntries; ++file)
        entries.push_back({"SQUID-RT", {"Trashed", "t" + std::to_string(file) + ".wav"}, std::nullopt});
    double best = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass trashes these files, so they have to be written again, with the framework's
        // clock stopped.
        fs::create_directories(folder);
        for (const auto& entry : entries) std::ofstream(folder / entry.path.back(), std::ios::binary) << "RIFF";
        state.ResumeTiming();
        best = std::min(best, velk::bench::secondsOf([&] {
            app.edits().trashPoolEntries(entries);
            // Relies on the request counting as work in flight by the time trashPoolEntries
            // returns, because the condition is tested before the queue first runs.
            pumpRoundTripUntil(app.queue, [&] { return app.settled(); });
        }));
    }
    // Looks for the first entry's file after the last pass; if it is still there, the time does
    // not stand for a finished trash.
    if (app.failed() || fs::exists(folder / entries.front().path.back())) state.SkipWithError("an entry was not trashed");
    std::size_t rows = 0;
    const double reference = app.reloadAndReadSeconds(volume, rows);
    if (rows < 100'000) state.SkipWithError("the library was not read whole");
    state.counters["trash_ms"] = best * 1e3;
    state.counters["reload_and_read_ms"] = reference * 1e3;
    state.counters["ratio_to_reload_and_read"] = best / reference;
    // Spreads the time over the 50 entries, each of which has a refresh of its own. With 10
    // seconds for the request and 0.1 for the reference, the ratio above is 100 and this one is 2.
    state.counters["per_entry_ratio"] = best / trashedPoolEntries / reference;
}
// Two passes already mean 100 trashed files, each with its refresh.
BENCHMARK(BM_TrashFiftyPoolEntries100kRows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
