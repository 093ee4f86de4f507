// The library's opening with the check that comes before any write (the
// version at the opening, SQLite's quick check on a thread of its own with
// writes held until it reports), against the opening without it, on a
// library of 20,000 sounds with their embeddings; and the window's road,
// from the opening's start to the first list on the main queue.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "BenchSupport.hpp"
#include "TestSupport/HeldFileChecks.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryFileProbe.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

constexpr int soundCount = 20'000;
constexpr int embeddingBytes = 1024;  // 512 half-precision values, as the listening model makes

// The pragmas and the migration of the store's opening, without the check.
constexpr const char* writePragmas =
    "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
    "PRAGMA foreign_keys = ON; PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY;";

const std::filesystem::path& library() {
    static velk::test::TempDir dir;
    static const std::filesystem::path file = [] {
        const auto path = dir / "library.sqlite";
        velk::LibraryStore store(path);
        const auto root =
            store.rootFolders().addRoot((dir / "Sounds").native(), false, velk::VolumeLocator::fromVolumes({})).id;
        velk::SQLiteDB& db = store.writeConnection();
        std::mt19937 random(3);
        db.transaction([&] {
            for (int i = 0; i < soundCount; ++i) {
                std::vector<std::uint8_t> embedding(embeddingBytes);
                for (auto& byte : embedding) byte = static_cast<std::uint8_t>(random() & 0x3f);
                const std::string name = "Folder " + std::to_string(i % 40) + "/sound " + std::to_string(i) + ".wav";
                db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, status, duration, sample_rate, "
                       "channels, model_version, embedding, loudness, peak, category) "
                       "VALUES(?, ?, ?, 'wav', 48000, 0, 'ok', 1.5, 48000, 2, 'clap', ?, -20, -3, 'Drums')",
                       {root, name, name, velk::SQLValue::blob(std::move(embedding))});
            }
        });
        return path;
    }();
    return file;
}

// Each iteration times both openings back to back, so both see the same
// load; the best of each is reported. The store's opening returns before
// its check of every page, which runs on a thread of its own with writes
// held: `writable_ms` is the time until they are admitted, and the first
// listing is timed both alone and while the check runs beside it.
void BM_LibraryOpen(benchmark::State& state) {
    const std::filesystem::path& file = library();
    const auto& steps = velk::Schema::steps();
    double today = 1e9, checked = 1e9, writable = 1e9, check = 1e9, listing = 1e9, openAndList = 1e9;
    auto list = [](velk::LibraryStore& store) {
        benchmark::DoNotOptimize(store.sampleQuery().loadSamples(store.readDB().get()).size());
    };
    for (auto _ : state) {
        today = std::min(today, velk::bench::secondsOf([&] {
            velk::SQLiteDB db(file);
            db.exec(writePragmas);
            velk::Schema::migrate(db, steps);
        }));
        checked = std::min(checked, velk::bench::secondsOf([&] { velk::LibraryStore store(file); }));
        writable = std::min(writable, velk::bench::secondsOf([&] {
            velk::LibraryStore store(file);
            store.writeConnection().awaitWriteAdmission();
        }));
        check = std::min(check, velk::bench::secondsOf([&] { (void)velk::LibraryFileProbe::read(file); }));
        {
            velk::LibraryStore store(file);
            store.writeConnection().awaitWriteAdmission();
            listing = std::min(listing, velk::bench::secondsOf([&] { list(store); }));
        }
        openAndList = std::min(openAndList, velk::bench::secondsOf([&] {
            velk::LibraryStore store(file);
            list(store);
        }));
    }
    std::error_code error;
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(file, error)) / 1e6;
    state.counters["today_open_ms"] = today * 1e3;
    state.counters["open_with_check_ms"] = checked * 1e3;
    state.counters["writable_ms"] = writable * 1e3;
    state.counters["check_ms"] = check * 1e3;
    state.counters["ratio_open"] = checked / today;
    state.counters["listing_ms"] = listing * 1e3;
    state.counters["open_and_list_ms"] = openAndList * 1e3;
    state.counters["ratio_open_and_list"] = openAndList / (today + listing);
}
BENCHMARK(BM_LibraryOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// The window's road on the headless model the window is built on, from the
// opening's start: until the opening job has handed the store to the main
// queue (`job`), and until the first list of every sound is there (`list`).
// `held`: the check is held on its thread, so it costs nothing: the road as
// it was before there was any check.
struct WindowRoad {
    double job = 0;
    double list = 0;
};

WindowRoad windowRoad(const std::filesystem::path& folder, bool held) {
    std::optional<velk::test::HeldFileChecks> holding;
    if (held) holding.emplace();
    velk::ManualMainQueue queue;
    velk::HeadlessModel headless;
    headless.dataFolder = folder;
    headless.indexingWork = [](velk::LibraryStore&, velk::LibraryAnalyzer&) {
        return std::shared_ptr<velk::IndexingWork>();
    };
    const auto model = headless.makeModel(queue);
    auto& data = velk::area<velk::LibraryDataCoordinator>(*model);
    auto& services = velk::area<velk::AppServices>(*model);
    WindowRoad road;
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    velk::area<velk::LibraryOpeningCoordinator>(*model).bootstrap();
    while (data.sampleByID().count() < soundCount) {
        if (queue.runPending() == 0) std::this_thread::yield();
        if (road.job == 0 && services.store) road.job = since();
    }
    road.list = since();
    if (holding) holding->release();
    while (!velk::HeadlessModel::isWritable(*model) || velk::hasRunningJobs(*model)) {
        if (queue.runPending() == 0) std::this_thread::yield();
    }
    return road;
}

// Each iteration runs both roads back to back; the best of each is
// reported. The reference is the road with the check held (no check at
// all); the release's road runs the check beside the first list.
void BM_WindowOpen(benchmark::State& state) {
    const std::filesystem::path folder = library().parent_path();
    WindowRoad checked{1e9, 1e9}, unchecked{1e9, 1e9};
    for (auto _ : state) {
        const WindowRoad reference = windowRoad(folder, true);
        const WindowRoad measured = windowRoad(folder, false);
        unchecked = {std::min(unchecked.job, reference.job), std::min(unchecked.list, reference.list)};
        checked = {std::min(checked.job, measured.job), std::min(checked.list, measured.list)};
    }
    state.counters["job_unchecked_ms"] = unchecked.job * 1e3;
    state.counters["job_ms"] = checked.job * 1e3;
    state.counters["ratio_job"] = checked.job / unchecked.job;
    state.counters["list_unchecked_ms"] = unchecked.list * 1e3;
    state.counters["list_ms"] = checked.list * 1e3;
    state.counters["ratio_list"] = checked.list / unchecked.list;
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
