#pragma once

// A library of plain indexed samples on disk and a model opened over it,
// with no background passes, for the benchmarks of the model's actions.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {
class AppModel;
class IndexingWork;
class LibraryAnalyzer;
class MainQueue;
struct AppEnvironment;
}  // namespace velk

namespace velk::bench {

// A library folder of `rows` indexed samples of `duration` seconds under one
// root, ids 1 ... rows.
inline std::filesystem::path makeSampleLibrary(const std::string& name, std::int64_t rows, double duration) {
    const auto folder = runFolder() / (name + "-" + std::to_string(rows));
    std::filesystem::create_directories(folder);
    LibraryStore store(folder / "library.sqlite");
    auto& db = store.writeConnection();
    db.transaction([&] {
        db.run("INSERT INTO roots(id, path) VALUES(1, '/home/user/Samples')");
        db.withPrepared(
            "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, duration) "
            "VALUES(?, 1, ?, ?, 'wav', 1000, 1.7e9, 'ok', ?)",
            [&](PreparedStatement& insert) {
                for (std::int64_t id = 1; id <= rows; ++id) {
                    const std::string sample = "Sample " + std::to_string(id);
                    insert.bindInt(1, id);
                    insert.bindText(2, sample + ".wav");
                    insert.bindText(3, sample);
                    insert.bindDouble(4, duration);
                    insert.stepAndReset();
                }
            });
    });
    return folder;
}

// A model over `folder`, not opened; `indexingWork` as the model takes it
// (none: the store's own passes).
std::shared_ptr<AppModel> makeModel(
    MainQueue& queue, const std::filesystem::path& folder,
    std::function<std::shared_ptr<IndexingWork>(LibraryStore&, LibraryAnalyzer&)> indexingWork = {});

// The model over that folder once its first list is in, with no background
// passes: the library stays as written.
std::shared_ptr<AppModel> openModel(ManualMainQueue& queue, const std::filesystem::path& folder);

// The model and its state objects, as the windows get them.
AppEnvironment environmentOf(AppModel& model);

}  // namespace velk::bench
