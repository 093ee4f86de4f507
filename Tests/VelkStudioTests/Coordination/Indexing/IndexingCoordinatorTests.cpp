/*
 * Runs the whole application model on real sound files in a temporary folder and checks what a
 * library's opening, regrouping, reopening and closing leave behind. The fixture writes six tones
 * and builds a model told to add them; nothing is indexed until a test calls bootstrap().
 * Background jobs hand their results to a queue that moves only when a test pumps it, so tests
 * wait on conditions rather than on time. Results are read through the model's areas: the store,
 * the opening's snapshot, the map and the messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "../ModelRoot.hpp"
#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace {

// A model opened on a data folder with a folder of tones given to add.
class IndexingInTheModelTest : public testing::Test {
protected:
    // The model folder named here is never created, so the tests expect the built-in version
    // handcrafted-v2. The variable is set in the initializer list, before makeModel() runs in the
    // body.
    IndexingInTheModelTest() : noModels("TESSMERE_MODELS_DIR", (dir / "Models").c_str()) {
        std::filesystem::create_directories(dir / "Tones");
        for (int i = 0; i < 6; ++i) {
            // Half a second at 48000 Hz. The pitches are multiples of 150 Hz, from 150 for t0 to
            // 900 for t5, so no two files hold the same sound.
            std::vector<float> tone(24000);
            for (std::size_t n = 0; n < tone.size(); ++n)
                tone[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * 150.0 * (1 + i) * double(n) / 48000.0));
            writeSoundFile(dir / "Tones" / ("t" + std::to_string(i) + ".wav"), SoundFormat::wav16, 48000, 1, tone);
        }
        test::ModelParts options;
        options.dataFolder = dir / "Data";
        options.arguments = {"--add-folder", (dir / "Tones").string()};
        model = test::makeModel(queue, options);
    }

    // The member hides the free function of the same name, hence the qualified call.
    bool pumpUntil(const std::function<bool()>& done) { return test::pumpUntil(queue, done); }
    // Opens the library and waits until what the opening started has ended.
    // The library is listed while its file is checked, the pass begins only
    // once the check reports, and a later start loads the stored map on a
    // worker after the listing: being ready and idle says none of that.
    bool openAndIndex() {
        area<LibraryOpeningCoordinator>(*model).bootstrap();
        // The queue is drained last, and only when every earlier condition holds. A nonzero result
        // means the state may have just moved on, so the whole set is checked again.
        return pumpUntil([&] {
            return area<LibraryDataCoordinator>(*model).libraryPhase().isReady() &&
                   area<LibraryOpeningCoordinator>(*model).isListedAndWritable() &&
                   area<IndexingCoordinator>(*model).isIdle() && !hasRunningJobs(*model) &&
                   queue.runPending() == 0;
        });
    }

    // Declaration order matters: dir must exist before noModels and the constructor body use its
    // path. Destruction runs backwards, so the model goes before the queue it was built on, and
    // the folder is removed last.
    TempDir dir;
    ScopedEnv noModels;
    ManualMainQueue queue;
    std::shared_ptr<AppModel> model;
};

TEST_F(IndexingInTheModelTest, OpeningIndexesTheAddedFolderAndShowsItsMap) {
    ASSERT_TRUE(openAndIndex());
    auto& soundMap = area<MapCoordinator>(*model);
    ASSERT_TRUE(pumpUntil([&] { return !soundMap.clusterInfo().empty(); })) << "the legend follows the map";
    EXPECT_EQ(area<AppServices>(*model).store->meta("model_version"), "handcrafted-v2");
    EXPECT_EQ(area<AppServices>(*model).store->samples().pendingCount(), 0);
    auto& opening = area<LibraryOpeningCoordinator>(*model);
    ASSERT_NE(opening.snapshot(), nullptr);
    // One entry per sound, not per group; the number of groups is clusterCount(), compared on the
    // next line.
    EXPECT_EQ(opening.snapshot()->clusters.size(), 6u);
    EXPECT_EQ(soundMap.clusterCount(), opening.snapshot()->clusterCount());
    // The legend's counts must add up to the six tones, so no sound is missing from the legend or
    // counted twice.
    std::int64_t legendCount = 0;
    for (const ClusterInfo& info : soundMap.clusterInfo()) legendCount += info.count;
    EXPECT_EQ(legendCount, 6);
    EXPECT_FALSE(soundMap.mapFiltered());
    EXPECT_EQ(soundMap.mapVisibleCount(), 6);
    EXPECT_EQ(area<MessagesCoordinator>(*model).statusMessage(), "");
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(), std::nullopt);
}

TEST_F(IndexingInTheModelTest, RegroupingKeepsTheLayoutAndStoresTheCount) {
    ASSERT_TRUE(openAndIndex());
    auto& soundMap = area<MapCoordinator>(*model);
    const MapRevision before = soundMap.mapRevision();
    // Picks a count that differs from the present one, so the request is a real change: 2 becomes
    // 3, anything else becomes 2.
    const std::int64_t k = soundMap.clusterCount() == 2 ? 3 : 2;
    area<IndexingCoordinator>(*model).requestClusterCount(k);
    ASSERT_TRUE(pumpUntil([&] { return area<IndexingCoordinator>(*model).isIdle(); }));
    // Only the grouping may move: the layout revision stays, and the cluster revision rises by
    // exactly one for one request.
    EXPECT_EQ(soundMap.mapRevision().layout, before.layout);
    EXPECT_EQ(soundMap.mapRevision().clusters, before.clusters + 1);
    EXPECT_EQ(area<AppServices>(*model).store->meta("cluster_k"), std::to_string(k));
    EXPECT_EQ(area<LibraryOpeningCoordinator>(*model).snapshot()->clusterCount(), k);
}

TEST_F(IndexingInTheModelTest, ReopeningAnUnchangedLibraryLaysNothingOutAndSaysNothingOfIt) {
    ASSERT_TRUE(openAndIndex());
    // The first model must be gone before another opens the same data folder. Draining the queue
    // afterwards clears what its jobs had posted.
    model.reset();
    queue.runPending();

    const std::vector<std::string> analysisTexts = {"Analyzing library", "Laying out the map",
                                                    "Sorting sounds into categories and moods", "Saving"};
    // The cases share one data folder and run in order, so each start sees what the one before it
    // stored. The new sound therefore comes last.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool recomputes;
    };
    const std::vector<Case> cases = {
        {"unchanged", [] {}, false},
        {"unchanged again", [] {}, false},
        {"a new sound", [&] {
             std::vector<float> tone(24000);
             for (std::size_t n = 0; n < tone.size(); ++n)
                 tone[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1234.0 * double(n) / 48000.0));
             writeSoundFile(dir / "Tones" / "t6.wav", SoundFormat::wav16, 48000, 1, tone);
         }, true},
    };
    for (const Case& c : cases) {
        c.change();
        // No folder is passed this time: the tones must be found through what the library stored
        // at the first start.
        test::ModelParts options;
        options.dataFolder = dir / "Data";
        model = test::makeModel(queue, options);
        std::vector<std::string> statuses;
        auto& messages = area<MessagesCoordinator>(*model);
        const ObservedBase* status = &messages.statusMessageObserved();
        // Connected before bootstrap(), so that no status text of the opening is missed.
        const auto heard = status->changed().connect([&] { statuses.push_back(messages.statusMessage()); });
        area<LibraryOpeningCoordinator>(*model).bootstrap();
        // Being idle is also true before the pass has begun; a pass token above zero shows that
        // one was started.
        ASSERT_TRUE(pumpUntil([&] {
            return area<LibraryDataCoordinator>(*model).libraryPhase().isReady() &&
                   area<IndexingState>(*model).passToken() > 0 && area<IndexingCoordinator>(*model).isIdle() &&
                   area<LibraryOpeningCoordinator>(*model).snapshot() != nullptr;
        })) << c.name;

        const LibraryAnalyzer::StepCounts steps = area<AppServices>(*model).analyzer->stepCounts();
        bool saidAnalysis = false;
        // Only an exact match counts, so a status that merely contains one of these texts is not
        // taken for analysis.
        for (const std::string& text : statuses)
            saidAnalysis = saidAnalysis ||
                           std::find(analysisTexts.begin(), analysisTexts.end(), text) != analysisTexts.end();
        EXPECT_EQ(saidAnalysis, c.recomputes) << c.name;
        EXPECT_EQ(steps.layouts > 0, c.recomputes) << c.name;
        // An unchanged library must leave every step count at its default, not just the layouts.
        if (!c.recomputes) {
            EXPECT_EQ(steps, LibraryAnalyzer::StepCounts{}) << c.name;
        }
        EXPECT_EQ(area<LibraryOpeningCoordinator>(*model).snapshot()->index.count(), c.recomputes ? 7 : 6) << c.name;
        model.reset();
        queue.runPending();
    }
}

// Float files with NaN and infinities beside the tones: the first start
// indexes every file, and the next start finds nothing waiting and says
// nothing, as the samples count as silence rather than as a model's failure.
TEST_F(IndexingInTheModelTest, NonFiniteSamplesLeaveNothingForTheNextStart) {
    // Values 100 and 9000 are spoiled in both files, value 20000 only in the second, since it is
    // set after the first was written. Read as stereo, the same 24000 values make 12000 frames,
    // and the three even positions all fall in the first channel, at frames 50, 4500 and 10000.
    std::vector<float> damaged(24000);
    for (std::size_t n = 0; n < damaged.size(); ++n)
        damaged[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * double(n) / 48000.0));
    damaged[100] = NAN;
    damaged[9000] = INFINITY;
    writeFile(dir / "Tones" / "nan-and-inf.wav",
              RiffBuilder().fmt(WavFormat::float32(1, 48000)).data(RiffBuilder::float32(damaged)).bytes());
    damaged[20000] = -INFINITY;
    writeFile(dir / "Tones" / "stereo.wav",
              RiffBuilder().fmt(WavFormat::float32(2, 48000)).data(RiffBuilder::float32(damaged)).bytes());
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        // The first round uses the fixture's model; the second opens the same data folder with a
        // new one.
        if (start > 0) {
            test::ModelParts options;
            options.dataFolder = dir / "Data";
            model = test::makeModel(queue, options);
        }
        ASSERT_TRUE(openAndIndex());
        LibraryStore& store = *area<AppServices>(*model).store;
        EXPECT_EQ(store.samples().pendingCount(), 0);
        EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(), std::nullopt);
        const auto listed = area<LibraryOpeningCoordinator>(*model).snapshot();
        ASSERT_NE(listed, nullptr);
        // Six tones and the two damaged files: these are listed like the others, not dropped.
        EXPECT_EQ(listed->index.count(), 8);
        model.reset();
        queue.runPending();
    }
}

TEST_F(IndexingInTheModelTest, TheModelGoesWhileAPassRunsWithoutLeavingWorkBehind) {
    area<LibraryOpeningCoordinator>(*model).bootstrap();
    ASSERT_TRUE(pumpUntil([&] { return area<IndexingState>(*model).isIndexing(); }));
    // Checked before the queue is drained, so a posted callback that still owned the model would
    // show here.
    const std::weak_ptr<AppModel> gone = model;
    model.reset();
    EXPECT_TRUE(gone.expired());
    // The model waited for its jobs: what they posted is queued already
    // and finds no model.
    queue.runPending();
}

// bootstrap() is never called, so there is no library to work on, and the calls must return
// without leaving the idle phase.
TEST_F(IndexingInTheModelTest, WithoutALibraryNothingStarts) {
    auto& indexing = area<IndexingCoordinator>(*model);
    indexing.startIndexing(IndexingSchedule::Scan::all());
    indexing.relayout();
    EXPECT_TRUE(indexing.isIdle());
    EXPECT_EQ(area<IndexingState>(*model).phase(), IndexingSchedule::Phase::idle);
    EXPECT_EQ(area<PlacesCoordinator>(*model).recordingLocation(1), std::nullopt);
}

}  // namespace
