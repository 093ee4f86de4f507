#pragma once

// A library of plain indexed samples on disk and a model opened over it,
// with no background passes, for the benchmarks of the model's actions.

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/IndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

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

// The model over that folder once its first list is in.
inline std::shared_ptr<AppModel> openModel(ManualMainQueue& queue, const std::filesystem::path& folder) {
    AppModel::Options options;
    options.dataFolder = folder;
    // No background passes: the library stays as written.
    options.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
    auto model = AppModel::make(queue, options);
    model->opening().bootstrap();
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (model->libraryData().libraryPhase().isOpening() || !model->opening().hasLibrarySnapshot()) {
        if (std::chrono::steady_clock::now() > give) throw std::runtime_error("the library did not open");
        queue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return model;
}

}  // namespace velk::bench
