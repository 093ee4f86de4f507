#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;
using namespace velk::test;

// The store's work, whose walks can be held until the test lets them go.
class HeldScans final : public StoreIndexingWork {
public:
    using StoreIndexingWork::StoreIndexingWork;

    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void release() {
        std::lock_guard guard(lock_);
        held_ = false;
        changed_.notify_all();
    }
    bool syncRoot(const RootRecord& root, const CancelToken& token, const IsCanceled& isRootCanceled,
                  const std::function<void(std::int64_t)>& onFound) override {
        {
            std::unique_lock guard(lock_);
            changed_.wait_for(guard, std::chrono::seconds(20), [&] { return !held_; });
        }
        return StoreIndexingWork::syncRoot(root, token, isRootCanceled, onFound);
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
};

std::int64_t embeddedRows(const std::filesystem::path& file) {
    SQLiteDB db(file);
    return db.scalarInt("SELECT COUNT(*) FROM samples WHERE status = 'ok'").value_or(0);
}

// New sounds in a folder: the scan's rows are listed before the workers
// start decoding and embedding them, so the list does not share the
// processors with them. Real scan, real store, the built-in embedder.
TEST(FirstList, TheScannedRowsAreListedBeforeIndexingStarts) {
    ModelLibrary library;
    ScopedEnv noModels("TESSMERE_MODELS_DIR", (library.data / "Models").c_str());
    std::shared_ptr<HeldScans> work;
    library.indexingWork = [&work](LibraryStore& store, LibraryAnalyzer& analyzer) -> std::shared_ptr<IndexingWork> {
        work = std::make_shared<HeldScans>(store, analyzer);
        return work;
    };
    AppModel& model = library.open();
    const auto idle = [&] { return !area<IndexingState>(model).isBusy(); };
    ASSERT_TRUE(pumpUntil(library.queue, idle));
    // The folder is added empty, so the sounds reach the list only through
    // the scan that finds them.
    TempDir sounds;
    const std::filesystem::path folder = sounds / "New";
    std::filesystem::create_directories(folder);
    area<FoldersCoordinator>(model).addFolder(folder.native());
    ASSERT_TRUE(pumpUntil(library.queue, idle));
    library.settle();
    constexpr int count = 24;
    for (int i = 0; i < count; ++i) {
        std::vector<float> tone(4800);
        for (std::size_t n = 0; n < tone.size(); ++n)
            tone[n] = static_cast<float>(0.4 * std::sin(2 * M_PI * (220.0 + 40 * i) * double(n) / 48000.0));
        ASSERT_TRUE(writeSoundFile(folder / ("t" + std::to_string(i) + ".wav"), SoundFormat::wav16, 48000, 1, tone));
    }
    auto& listed = area<LibraryDataCoordinator>(model);

    // The walk ends after the pass's model preparation, as a large folder's
    // does: the preparation's last step says "Scanning folders" again.
    work->hold();
    // What the list and the store held when the status line said indexing began.
    std::optional<std::int64_t> listedAtIndexing;
    std::optional<std::int64_t> embeddedAtFirstList;
    std::string lastStatus;
    const auto statusWatch = area<MessagesCoordinator>(model).statusMessageObserved().changed().connect([&] {
        const std::string& status = area<MessagesCoordinator>(model).statusMessage();
        if (status == "Scanning folders" && lastStatus == "Preparing to listen…") work->release();
        if (status == "Indexing samples" && !listedAtIndexing) listedAtIndexing = listed.sampleByID().count();
        lastStatus = status;
    });
    const auto listWatch = listed.sampleByIDObserved().changed().connect([&] {
        if (listed.sampleByID().count() == count && !embeddedAtFirstList)
            embeddedAtFirstList = embeddedRows(library.file());
    });

    area<IndexingCoordinator>(model).startIndexing(IndexingSchedule::Scan::all());
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return embeddedAtFirstList && idle(); }));
    ASSERT_TRUE(listedAtIndexing);
    EXPECT_EQ(*listedAtIndexing, count) << "indexing began before the list showed the new folder";
    EXPECT_EQ(*embeddedAtFirstList, 0);
    EXPECT_EQ(embeddedRows(library.file()), count) << "the pass still indexes every sound";
}

}  // namespace
}  // namespace velk
