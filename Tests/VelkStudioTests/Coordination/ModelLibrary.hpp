#pragma once

// A model over a small library on disk, run on the manual main queue while
// its background work runs on the pool.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/QueuePump.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"

namespace velk {
class AppModel;
}  // namespace velk

namespace velk::test {

// Runs SQL on the library file through a connection of its own.
inline void runSQL(const std::filesystem::path& file, const std::string& sql) {
    SQLiteDB db(file);
    db.exec(sql);
}

// The driver's headless model over a library of stand-in files in a
// folder of the test's own.
struct ModelLibrary : HeadlessModel {
    TempDir data{"model"};
    ManualMainQueue queue;
    std::shared_ptr<AppModel> model;
    std::int64_t rootID = 0;

    ModelLibrary() {
        dataFolder = data.path();
        // By default no pass runs, so the library stays as the test wrote it.
        indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
        // Heard checks time themselves on the queue's virtual clock.
        uptime = [this] { return std::chrono::duration<double>(queue.now()).count(); };
    }
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    std::filesystem::path file() const { return data / "library.sqlite"; }

    // Files under the root "Sounds", relative paths as given.
    void addFiles(const std::vector<std::string>& relPaths) { rootID = addStandInFiles(data.path(), relPaths); }

    std::shared_ptr<AppModel> make(std::vector<std::string> processArguments = {});

    // Opens the library and waits for its first list.
    AppModel& open(std::vector<std::string> processArguments = {});

    // Lets background work (snapshots, orders) land: runs the queue until
    // the model's jobs have returned and what they posted has run.
    void settle();

    std::int64_t idOf(const std::string& name) const;
    std::vector<std::string> listedNames() const;
    int placeholderCount(const std::string& call) const;
};

// A model over the library of two sounds, "a" and "b", each given a length
// (and a rate when asked) once listed: the editor's, pictures' and play
// history's tests. A test that writes real audio first overrides SetUp and
// calls openTwoSamples after writing.
class TwoSampleModelTest : public testing::Test {
protected:
    void SetUp() override {
        library.addFiles({"a.wav", "b.wav"});
        openTwoSamples(10);
    }

    // Opens the library written so far and gives both sounds `duration`
    // seconds, and `rate` frames per second when given.
    void openTwoSamples(double duration, std::optional<double> rate = std::nullopt);

    AppModel& model() { return *library.model; }

    ModelLibrary library;
    std::int64_t a = 0, b = 0;
};

// The names of the steps Undo would take back, oldest first.
std::vector<std::string> undoStepNames(AppModel& model);

}  // namespace velk::test
