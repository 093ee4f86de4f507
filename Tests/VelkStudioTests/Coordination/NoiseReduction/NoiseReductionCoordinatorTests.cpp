// Noise reduction batches over a fake renderer: which samples start jobs,
// batches one after the other, progress, cancelling a file, the stored
// amount as one step, the model prompt and the model going away.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../SoundEditFixture.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterNet.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

// Swaps the render step for a fake that logs the start and end of each file, so the tests can read
// the order of work without a model or real audio. The fake, the availability check and the test
// body share the fields at the bottom.
class NoiseReduction : public test::SoundEditFixture {
protected:
    void SetUp() override {
        test::SoundEditFixture::SetUp();
        // Only a and b get the category here. A test that wants c in a batch has to set it itself.
        for (const std::int64_t id : {a, b})
            area<LibraryDataCoordinator>(model()).mutate(id, [](SampleRecord& record) {
                record.categoryManual = std::string(FieldRecording::categoryName);
            });
        // Reads the flag at each call, so a test can take the model away or put it back halfway
        // through.
        area<ModelState>(model()).availability = [this](ModelFeature) { return installed; };
        area<NoiseReductionCoordinator>(model()).render = [this](const std::filesystem::path& source,
                                                                 const std::function<void(double)>& progress,
                                                                 const std::function<bool()>& isCanceled) {
            const std::string name = source.stem().string();
            {
                // The inner scope releases the lock before the callbacks run; isCanceled and
                // progress are called without it held.
                std::lock_guard guard(lock);
                log.push_back("start " + name);
            }
            // Checked after the start is logged, so a cancelled file leaves a start entry with no
            // end entry. The batch tests below rely on that trace.
            if (isCanceled()) throw DeepFilterError::canceled();
            progress(0.456);
            if (name == failing) throw std::runtime_error("The file is damaged.");
            std::lock_guard guard(lock);
            log.push_back("end " + name);
        };
    }
    // Both parts are needed: the job list and the running flag are separate state, and the tests
    // may only read results once both have settled.
    bool idle() {
        return area<NoiseReductionCoordinator>(model()).jobs().empty() &&
               !area<NoiseReductionCoordinator>(model()).batchRunning;
    }
    // A failed ASSERT leaves only this helper. The test that called it carries on, so its later
    // checks may fail as well.
    void runBatches() { ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return idle(); })); }
    // Hands out a copy taken under the lock, so comparing it can't race with a render that is
    // still logging.
    std::vector<std::string> renders() {
        std::lock_guard guard(lock);
        return log;
    }

    bool installed = true;
    std::string failing;
    std::mutex lock;
    std::vector<std::string> log;
};

TEST_F(NoiseReduction, OnlyFieldRecordingsWithANewAmountAndNoJobStart) {
    // Gives a stored amount of 0.5 over its whole ten seconds, the same amount the batch below
    // asks for.
    area<TrimCoordinator>(model()).setTrims({{a, SampleTrim(0, 10, 0, [] {
                           SampleEdit edit;
                           edit.noiseReduction = 0.5;
                           return edit;
                       }())}},
                     "Setup");
    auto& noiseReduction = area<NoiseReductionCoordinator>(model());
    noiseReduction.reduceNoise({a, b, c}, 0.5);  // a has it already, c is no field recording
    EXPECT_EQ(noiseReduction.jobs().size(), 1u);
    EXPECT_TRUE(noiseReduction.isRunning(b));
    // The different amount neither replaces the job nor queues another. This runs before the queue
    // is pumped, while b's first job is still listed, and the single start and end pair below
    // confirms it.
    noiseReduction.reduceNoise({b}, 0.8);  // b has a job
    EXPECT_EQ(noiseReduction.jobs().size(), 1u);
    runBatches();
    EXPECT_EQ(renders(), (std::vector<std::string>{"start b", "end b"}));

    // With a length of zero, both the rendering call and the plain setter leave a alone, so the
    // 0.5 from the setup stays.
    area<LibraryDataCoordinator>(model()).mutate(a, [](SampleRecord& record) { record.duration = 0; });
    noiseReduction.reduceNoise({a}, 0.2);
    noiseReduction.setNoiseReduction({a}, 0.2);
    EXPECT_TRUE(noiseReduction.jobs().empty());
    EXPECT_EQ(stored(a)->edit.noiseReduction, 0.5);

    noiseReduction.setNoiseReduction({c}, 0.3);  // no field recording check here
    EXPECT_EQ(stored(c)->edit.noiseReduction, 0.3);
    EXPECT_EQ(undoNames().back(), "Noise Reduction for 1 sample");
    // An amount of 0 goes through the same setter but names the undo step as a removal.
    noiseReduction.setNoiseReduction({c}, 0);
    EXPECT_EQ(undoNames().back(), "Remove Noise Reduction for 1 sample");
}

TEST_F(NoiseReduction, BatchesRunInTurnAndACancelledFileIsSkippedSilently) {
    area<LibraryDataCoordinator>(model()).mutate(
        c, [](SampleRecord& record) { record.categoryManual = std::string(FieldRecording::categoryName); });
    auto& noiseReduction = area<NoiseReductionCoordinator>(model());
    noiseReduction.reduceNoise({a}, 0.6);
    // A second call while the first batch is pending makes a batch of its own; the log must show a
    // finished before b starts.
    noiseReduction.reduceNoise({b, c}, 0.6);
    // Cancelled before the queue is pumped. The render is still called for b, logs its start and
    // throws at its cancel check, which is why b has no end entry.
    noiseReduction.jobs().at(b).token->cancel();
    runBatches();
    EXPECT_EQ(renders(), (std::vector<std::string>{"start a", "end a", "start b", "start c", "end c"}));
    // One step for each batch. The second one counts 1 and not 2, because b dropped out of it.
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Reduce Noise for 1 sample", "Reduce Noise for 1 sample"}));
    EXPECT_EQ(stored(b), std::nullopt);
    EXPECT_EQ(stored(c)->edit.noiseReduction, 0.6);
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), std::nullopt);
    EXPECT_EQ(area<MessagesCoordinator>(model()).statusMessage(), "");
    EXPECT_TRUE(player().requests.empty());  // nothing selected
}

TEST_F(NoiseReduction, ThreeFilesWithTheSecondCancelledMakeOneStepOfTwo) {
    area<LibraryDataCoordinator>(model()).mutate(
        c, [](SampleRecord& record) { record.categoryManual = std::string(FieldRecording::categoryName); });
    // All three go into one batch here, unlike the test above, so the results share a single undo
    // step.
    area<NoiseReductionCoordinator>(model()).reduceNoise({a, b, c}, 0.6);
    area<NoiseReductionCoordinator>(model()).jobs().at(b).token->cancel();
    runBatches();
    // The cancelled file in the middle doesn't stop c behind it, and the count covers just the
    // files that were finished: 3 - 1 = 2.
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Reduce Noise for 2 samples"});
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), std::nullopt);
    EXPECT_TRUE(player().requests.empty());
}

TEST_F(NoiseReduction, ProgressFailuresAndTheSelectedResultPlaying) {
    std::vector<std::string> statuses;
    const ObservedBase* status = &area<MessagesCoordinator>(model()).statusMessageObserved();
    // The finished file is played because it is selected. The tests that select nothing expect no
    // player request at all.
    area<FocusCoordinator>(model()).select(a, false, false, false);
    const auto connection =
        status->changed().connect([&] { statuses.push_back(area<MessagesCoordinator>(model()).statusMessage()); });
    area<NoiseReductionCoordinator>(model()).reduceNoise({a}, 0.7);
    runBatches();
    // The fake reports 0.456, which is 45.6 percent. The text shows 45, so the percentage is cut
    // off and not rounded.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Reducing noise in a: 45%", ""}));
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_EQ(player().requests[0].start, 0);

    // The fake compares this with the file's stem and throws after reporting progress, so the
    // failure comes in the middle of a render. The exception's own text ends up inside the
    // message.
    failing = "b";
    area<NoiseReductionCoordinator>(model()).reduceNoise({b}, 0.7);
    runBatches();
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(),
              "Could not reduce the noise in b: The file is damaged. The file was not changed.");
    EXPECT_EQ(stored(b), std::nullopt);
}

TEST_F(NoiseReduction, AMissingModelAsksForItAndStartsNothing) {
    installed = false;
    // A build whose list offers the model.
    area<ModelState>(model()).offered = [](const ModelPack&) { return true; };
    auto& noiseReduction = area<NoiseReductionCoordinator>(model());
    noiseReduction.reduceNoise({a}, 0.4);
    // The request is held back, not turned into a waiting job; it continues through the prompt.
    EXPECT_TRUE(noiseReduction.jobs().empty());
    auto& modelState = area<ModelState>(model());
    ASSERT_TRUE(modelState.prompt().has_value());
    EXPECT_EQ(modelState.prompt()->feature, ModelFeature::noiseReduction);
    EXPECT_TRUE(modelState.downloads().isLoadingManifest()) << "the list is loaded for the sizes";

    // Set before the prompt continues, so the model counts as installed by the time the held
    // request runs.
    installed = true;
    // The continuation carries the original request: a's job starts without another call, and the
    // 0.4 stored at the end shows that the amount travelled with it.
    modelState.prompt()->then();
    EXPECT_TRUE(noiseReduction.isRunning(a));
    runBatches();
    EXPECT_EQ(stored(a)->edit.noiseReduction, 0.4);
}

// This build's hub list pins no noise-reduction model: asking for it raises
// no download offer, and the status line says why.
TEST_F(NoiseReduction, AModelThisBuildCannotObtainIsNotOfferedAndStartsNothing) {
    installed = false;
    auto& noiseReduction = area<NoiseReductionCoordinator>(model());
    ASSERT_TRUE(noiseReduction.notOffered());
    noiseReduction.reduceNoise({a}, 0.4);
    EXPECT_TRUE(noiseReduction.jobs().empty());
    EXPECT_FALSE(area<ModelState>(model()).prompt().has_value());
    // The status line shows the very sentence that notOffered returns, so the two can't drift
    // apart.
    EXPECT_EQ(area<MessagesCoordinator>(model()).statusMessage(), *noiseReduction.notOffered());
    installed = true;
    EXPECT_FALSE(noiseReduction.notOffered()) << "a model put in place by hand is used";
}

TEST_F(NoiseReduction, TheModelGoingAwayMidBatchStoresNothing) {
    // A render that runs until it is told to stop: the model going tells it.
    std::atomic<bool> rendering = false;
    // Replaces the fixture's fake. It captures the local flag by reference, so the render has to
    // end before the test returns.
    area<NoiseReductionCoordinator>(model()).render =
        [&](const std::filesystem::path&, const std::function<void(double)>&, const std::function<bool()>& isCanceled) {
            rendering = true;
            while (!isCanceled()) std::this_thread::yield();
        };
    area<NoiseReductionCoordinator>(model()).reduceNoise({a, b}, 0.5);
    // Waits until the render is really under way. Dropping the model earlier would test a batch
    // that had not begun.
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return rendering.load(); }));
    // A weak pointer doesn't keep the model alive, so it shows whether anything else, such as a
    // queued step, still owns it after the reset.
    const std::weak_ptr<AppModel> gone = library.model;
    library.model.reset();
    library.queue.runPending();
    EXPECT_TRUE(gone.expired());
    // Opens the file through a second store, so the check reads what reached the disk and not what
    // the old model held in memory.
    LibraryStore reopened(library.file());
    EXPECT_TRUE(reopened.snapshotReads().trims().empty());
}

}  // namespace
}  // namespace velk
