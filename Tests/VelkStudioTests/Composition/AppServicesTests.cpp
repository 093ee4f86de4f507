/*
 * Checks how the application's background services start out, how a token lets just the newest
 * waveform result through, and how an indexing pass learns that another scan was asked for while
 * it ran. A hand-driven queue takes the place of the main one, so a posted result reaches the
 * model when the test runs the queue and not before. That is why the tests wait on a task's handle
 * first and deliver second. A microphone stub turns audio access during set-up into a test
 * failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/Features/Search/Microphone/AudioRecorder.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"

using namespace velk;

namespace {

// A microphone that must never be touched while the services are made.
class UntouchedInput final : public AudioInput {
public:
    std::optional<InputFormat> defaultFormat() override {
        ADD_FAILURE() << "the input was asked";
        return std::nullopt;
    }
    void start(const InputFormat&, std::size_t, Deliver) override { ADD_FAILURE() << "the input started"; }
    // Unlike the two calls above, stopping records no failure, so it may happen during teardown.
    void stop() override {}
};

// Stands in for the application model: the owner background results go to.
struct Model {
    explicit Model(MainQueue& queue) : services(queue, std::make_unique<UntouchedInput>()) {}
    AppServices services;
    // Publishing appends here, so a stale result that got through would stay visible as an extra
    // entry instead of being overwritten.
    std::vector<std::vector<float>> shownWaveforms;
};

}  // namespace

TEST(AppServicesTest, AfterCreationNothingRunsAndNothingIsCancelled) {
    ManualMainQueue queue;
    AppServices services(queue, std::make_unique<UntouchedInput>());
    for (const Task* task : services.tasks()) EXPECT_FALSE(task->has_value());
    for (std::int64_t token : services.tokens()) EXPECT_EQ(token, 0);
    for (const CancelTokenPtr& flag : services.cancellationFlags()) {
        ASSERT_TRUE(flag);
        EXPECT_FALSE(flag->isCancelled());
    }
    EXPECT_EQ(services.store, nullptr);
    EXPECT_EQ(services.folderWatcher, nullptr);
    EXPECT_FALSE(services.openClaim);
    EXPECT_FALSE(services.sentenceFilters);
    EXPECT_FALSE(services.filteredEnvelope);
    EXPECT_FALSE(services.pendingAnalysisModelVersion);
    EXPECT_FALSE(services.watcherRetryObserver);
    EXPECT_FALSE(services.reclustering.isRunning());
    EXPECT_EQ(services.recentDragAt, AppServices::distantPast);
    EXPECT_TRUE(services.recentDrags.empty());
    EXPECT_TRUE(services.scanRootTokens.empty());
    EXPECT_NE(services.recorder, nullptr);
    EXPECT_FALSE(services.recorder->isRecording());
    EXPECT_NE(services.sentenceWriter, nullptr);
    EXPECT_EQ(queue.pendingCount(), 0u);  // nothing posted either
}

TEST(AppServicesTest, OfTwoQuickWaveformRequestsOnlyTheSecondPublishes) {
    ManualMainQueue queue;
    auto model = std::make_shared<Model>(queue);
    const auto requestWaveform = [&](float peak) {
        AppServices& s = model->services;
        s.plainWaveform.clear();  // results of the old request go with it
        // The three callbacks read the model's current token, compute the peaks and store them.
        // The computation captures just the peak, so it shares no state with the model.
        BackgroundTask::request<Model, std::vector<float>>(
            s.waveformTask, s.waveformToken, queue, model,
            [](const Model& m) { return m.services.waveformToken; },
            [peak](const TaskHandle&) { return std::vector<float>{peak}; },
            [](Model& m, std::vector<float> peaks) {
                // Copied before the move on the next line; the other way round, plainWaveform
                // would receive a moved-from vector.
                m.services.plainWaveform = peaks;
                m.shownWaveforms.push_back(std::move(peaks));
            });
        // Returned by value, because the next request puts its own handle into waveformTask while
        // the test still needs the first one.
        return *s.waveformTask;
    };
    const TaskHandle first = requestWaveform(0.25f);
    first.wait();  // the first result is in before the second request
    const TaskHandle second = requestWaveform(0.5f);
    second.wait();
    // Both computations are over, so one run delivers what they posted. The first request had
    // token 1 and the model now stands at 2, so its 0.25 must not be shown.
    queue.runPending();

    EXPECT_TRUE(first.isCancelled());
    EXPECT_EQ(model->services.waveformToken, 2);
    EXPECT_EQ(model->shownWaveforms, (std::vector<std::vector<float>>{{0.5f}}));
    EXPECT_EQ(model->services.plainWaveform, std::vector<float>{0.5f});
}

TEST(AppServicesTest, ScanRequestedRisesDuringAPassAndFallsWhenTheNextBegins) {
    ManualMainQueue queue;
    AppServices services(queue, std::make_unique<UntouchedInput>());
    IndexingState indexing;

    ASSERT_EQ(indexing.requestIndexing(), IndexingSchedule::Answer::startNow);
    const CancelTokenPtr firstPass = services.beginIndexingPass();
    indexing.beginPass();
    EXPECT_FALSE(services.scanRequested->isCancelled());

    // Another request while the pass runs: it waits, and the pass is told.
    ASSERT_EQ(indexing.requestIndexing(), IndexingSchedule::Answer::queued);
    services.indexingRequestedDuringPass();
    // The flag is a cancel token used as a signal: cancelled means that another scan is wanted.
    // The pass has a token of its own, which the next line cancels.
    EXPECT_TRUE(services.scanRequested->isCancelled());
    firstPass->cancel();

    const auto finished = indexing.finish(indexing.passToken());
    // The request queued during the first pass is what makes finishing it ask for another scan.
    ASSERT_TRUE(std::get<IndexingState::Finished>(finished).scan);
    const CancelTokenPtr secondPass = services.beginIndexingPass();
    EXPECT_FALSE(services.scanRequested->isCancelled());
    EXPECT_NE(secondPass, firstPass);
    EXPECT_EQ(services.cancelToken, secondPass);
    EXPECT_FALSE(secondPass->isCancelled());
    EXPECT_TRUE(firstPass->isCancelled());  // a late reader of the old flag still stops
}

TEST(LibraryCacheTest, StartsEmpty) {
    const LibraryCache cache;
    EXPECT_EQ(cache.filterColumns.count(), 0);
    EXPECT_EQ(cache.libraryRows.count, 0);
    EXPECT_EQ(cache.locatedRows.count, 0);
    EXPECT_FALSE(cache.visibleRowSet);
    EXPECT_FALSE(cache.libraryViewMemo.cached);
    EXPECT_FALSE(cache.libraryOrder);
    EXPECT_FALSE(cache.orderTask);
    EXPECT_FALSE(cache.snapshotTask);
    EXPECT_FALSE(cache.snapshotRequests.isRunning());
    EXPECT_EQ(cache.usbSampleIDs.count(), 0);
    // The counters are compared as one sum, so a failure says that one of them moved but not
    // which.
    EXPECT_EQ(cache.dataVersion + cache.countsRevision + cache.orderRevision + cache.orderToken +
                  cache.usbRefreshCount,
              0);
}
