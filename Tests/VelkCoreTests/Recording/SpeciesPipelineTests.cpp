// The batch pipeline that listens for species, on generated sound files and a
// model double that scores the image band by band and can hold, reorder and
// fail batches: its plan, its windows, batches and order, its failures and
// cancellation; the one-recording detector and the place filter's cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesDetector.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationFilter.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesPipeline.hpp"
#include "VelkCore/Model/Records/Places.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using ElementType = StridedArrayView::ElementType;

constexpr std::int64_t bands = 16;
constexpr auto patience = std::chrono::seconds(20);  // a wait that only ends early in a broken run

// Scores band k of each row as 1 - the mean of its 14 image rows (a loud band
// is near 0 in the image), as the generated stand-ins do. `beforeAnswer` runs
// inside each prediction with its call number (from 1) and the first row's
// scores: it may block or throw.
class BandModel final : public LoadedModel {
public:
    // The first dimension of the input is the batch size, so each call takes a full batch of
    // images, one channel each.
    explicit BandModel(std::int64_t batch)
        : batch_(batch),
          io_{{{"spectrogram", ElementType::float32, {batch, 1, SpeciesFrontEnd::rows, SpeciesFrontEnd::columns}}},
              {{"probabilities"}}} {}

    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }

    // May run on several threads at once. The counters are guarded by `lock_`, while the scores
    // are local to each call.
    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        int call = 0;
        {
            std::lock_guard guard(lock_);
            call = ++calls_;
            ++inFlight_;
        }
        changed_.notify_all();
        // Does the counting on the way out in a destructor, so that a call left by an exception
        // from `beforeAnswer` also stops being in flight. Without it, a waiter could count a
        // failed batch as running for good.
        struct Leave {
            const BandModel& model;
            ~Leave() {
                {
                    std::lock_guard guard(model.lock_);
                    // Both counters change under one lock, so a waiter never sees a batch that is
                    // neither in flight nor finished.
                    --model.inFlight_;
                    ++model.finished_;
                }
                model.changed_.notify_all();
            }
        } leave{*this};
        const auto* image = static_cast<const float*>(inputs.at(0).array.data);
        auto scores = std::make_shared<std::vector<float>>(static_cast<std::size_t>(batch_ * bands));
        // The values of one band, taken as contiguous: 14 image rows of all columns.
        constexpr std::int64_t bandValues = 14 * SpeciesFrontEnd::columns;
        for (std::int64_t row = 0; row < batch_; ++row) {
            for (std::int64_t band = 0; band < bands; ++band) {
                // Row 1, band 2 starts one whole image plus two bands into the input.
                const float* first = image + row * SpeciesFrontEnd::imageValues + band * bandValues;
                double sum = 0;
                for (std::int64_t i = 0; i < bandValues; ++i) sum += first[i];
                (*scores)[static_cast<std::size_t>(row * bands + band)] = float(1.0 - sum / double(bandValues));
            }
        }
        // Called without holding `lock_`: a callback may itself call `waitFor` or `calls`, which
        // take the same non-recursive mutex and would otherwise deadlock.
        if (beforeAnswer) beforeAnswer(call, std::vector<float>(scores->begin(), scores->begin() + bands));
        ModelPrediction prediction;
        // The output below only points into the scores, so the prediction has to own them;
        // otherwise they would be gone when this function returns.
        prediction.storage = scores;
        prediction.outputs.push_back(
            NamedArray{"probabilities", StridedArrayView{scores->data(), {batch_, bands}, {bands, 1}, ElementType::float32}});
        return prediction;
    }

    int calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Waits until `condition(inFlight, finished)` holds; false after the patience.
    bool waitFor(const std::function<bool(int, int)>& condition) const {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, patience, [&] { return condition(inFlight_, finished_); });
    }

    // Read by the predicting threads without a lock, so it has to be set before a run starts and
    // left alone until the run is over.
    std::function<void(int, const std::vector<float>&)> beforeAnswer;

private:
    std::int64_t batch_;
    ModelIO io_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    // Counts calls when they begin, whereas `finished_` counts them when they end, including those
    // that threw.
    mutable int calls_ = 0;
    mutable int inFlight_ = 0;
    mutable int finished_ = 0;
};

// Label i belongs to band i, so a label's index is also the position of its score in the model's
// output.
SpeciesLabels bandLabels() {
    std::vector<SpeciesLabel> labels;
    for (int i = 0; i < bands; ++i) labels.push_back({"Band " + std::to_string(i), "Band " + std::to_string(i) + " common"});
    return SpeciesLabels(std::move(labels));
}

// Samples at `rate`: each entry of `tones` is one 3-s stretch of that
// frequency (0: digital silence), the last cut to the total length.
std::vector<float> toneStretches(double seconds, int rate, const std::vector<double>& tones) {
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * rate)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto stretch = static_cast<std::size_t>(double(i) / rate / 3.0);
        // Time past the last entry repeats that entry, so a single tone fills a file of any
        // length. An empty list gives silence.
        const double hertz = tones.empty() ? 0 : tones[std::min(stretch, tones.size() - 1)];
        // The samples start out as zeros, so silent stretches need no writing. The phase runs on
        // from the start of the file.
        if (hertz > 0) samples[i] = float(0.25 * std::sin(2 * std::numbers::pi * hertz * double(i) / rate));
    }
    return samples;
}

struct Heard {
    double start;
    double end;
    std::string scientific;
    bool operator==(const Heard&) const = default;
};

// Lets a failed comparison print readable windows.
std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << "(" << heard.start << "-" << heard.end << " " << heard.scientific << ")";
}

// Merges only neighbouring detections with the same start. Detections that are out of window order
// therefore show up as repeated or misplaced starts instead of being hidden.
std::vector<double> startsOf(const std::vector<SpeciesDetection>& detections) {
    std::vector<double> starts;
    for (const auto& detection : detections) {
        if (starts.empty() || starts.back() != detection.start) starts.push_back(detection.start);
    }
    return starts;
}

class SpeciesPipelineTest : public ::testing::Test {
protected:
    // Writes one channel. `format` alone selects the encoding, so the name has to carry a fitting
    // extension. A failed write is recorded but does not stop the caller.
    fs::path wav(const std::string& name, double seconds, const std::vector<double>& tones, int rate = 32000,
                 test::SoundFormat format = test::SoundFormat::wavFloat) {
        const fs::path path = dir_.path() / name;
        EXPECT_TRUE(test::writeSoundFile(path, format, rate, 1, toneStretches(seconds, rate, tones))) << name;
        return path;
    }

    struct Run {
        // False when the run was cancelled.
        bool ended = false;
        std::map<std::size_t, std::vector<SpeciesDetection>> completed;
        std::vector<std::size_t> order;
        // Counts the reports of each recording. `completed` would simply overwrite an entry and
        // hide a second report.
        std::map<std::size_t, int> releases;
    };

    Run run(const std::vector<SpeciesPipelineItem>& items, int cores = 2, bool throwReadErrors = false,
            const SpeciesPipeline::IsCanceled& isCanceled = [] { return false; }) {
        Run result;
        std::mutex lock;
        result.ended = SpeciesPipeline::run(
            items, classifier, labels, throwReadErrors, isCanceled,
            [&](std::size_t index, std::vector<SpeciesDetection> detections) {
                // Guards the results in case reports arrive from different threads.
                std::lock_guard guard(lock);
                ++result.releases[index];
                result.order.push_back(index);
                result.completed[index] = std::move(detections);
            },
            cores);
        return result;
    }

    test::TempDir dir_{"species-pipeline"};
    // Has to be declared before `classifier`, which is built from it. Both share the one model, so
    // a hook set here takes effect in the runs. Its batches hold 8 windows.
    std::shared_ptr<BandModel> model = std::make_shared<BandModel>(8);
    SpeciesClassifier classifier{model, nullptr, nullptr};
    SpeciesLabels labels = bandLabels();
};

TEST(SpeciesPipelinePlanTest, ThreadsAndSlotsOfARun) {
    using Plan = SpeciesPipeline::Plan;
    // No such file is created: a plan needs only the durations.
    auto items = [](std::vector<double> durations) {
        std::vector<SpeciesPipelineItem> out;
        for (double duration : durations) out.push_back({"x.wav", duration, std::nullopt});
        return out;
    };
    const std::vector<int> twoPrimaries{0, 0};
    // The entries say how large a backlog each worker waits for: 0 takes part from the start, 4
    // only in a run with enough batches.
    const std::vector<int> withCPU{0, 0, 4, 4};
    struct Case {
        const char* name;
        std::vector<SpeciesPipelineItem> items;
        std::int64_t batch;
        std::vector<int> workers;
        int cores;
        Plan plan;
    };
    const double hour = 3600;
    // The plans list batches, workers used, producers, slots and fill threads. An hour has 3600 /
    // 3 = 1200 windows, hence 150 batches of 8. Eight recordings of 9 s have 24 windows and so 3
    // batches, too few for the workers that wait for 4. In these cases the slots are two for each
    // worker, or the number of batches if that is smaller, plus one for each producer: 2 * 4 + 3 =
    // 11 with four workers and three producers. Durations of zero, below zero or NaN count as one
    // window each.
    const std::vector<Case> cases = {
        {"7.5 s, B 8, 2 cores", items({7.5}), 8, twoPrimaries, 2, {1, {0}, 1, 2, 1}},
        {"one batch each for two", items({24, 24}), 8, twoPrimaries, 2, {2, {0, 1}, 1, 3, 1}},
        {"CPU copies wait for a backlog of 4", items({9, 9, 9, 9, 9, 9, 9, 9}), 8, withCPU, 8, {3, {0, 1}, 2, 5, 1}},
        {"CPU copies join a long run", items({hour}), 8, withCPU, 8, {150, {0, 1, 2, 3}, 1, 9, 4}},
        {"3 producers at most", items({hour, hour, hour, hour, hour}), 8, withCPU, 16, {750, {0, 1, 2, 3}, 3, 11, 1}},
        {"8 cores, 2 producers", items({hour, hour, hour}), 8, twoPrimaries, 8, {450, {0, 1}, 2, 6, 1}},
        {"fill threads by cores", items({hour}), 8, twoPrimaries, 6, {150, {0, 1}, 1, 5, 3}},
        {"one core", items({hour}), 8, twoPrimaries, 1, {150, {0, 1}, 1, 5, 1}},
        {"audio input fills alone", items({hour}), 1, twoPrimaries, 8, {1200, {0, 1}, 1, 5, 1}},
        {"unknown durations count a window", items({0, -1, std::nan("")}), 1, twoPrimaries, 2, {3, {0, 1}, 1, 4, 1}},
        {"slots never above 64", items({hour, hour, hour}), 1, std::vector<int>(40, 0), 16, {3600, std::vector<std::size_t>{}, 3, 64, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plan expected = c.plan;
        // An empty worker list in the table stands for all of them, which spares writing out forty
        // indices.
        if (expected.consumers.empty())
            for (std::size_t i = 0; i < c.workers.size(); ++i) expected.consumers.push_back(i);
        EXPECT_EQ(SpeciesPipeline::plan(c.items, c.batch, c.workers, c.cores), expected);
    }
}

TEST_F(SpeciesPipelineTest, WindowsOfEachRecording) {
    const double tone = 4000;
    struct Case {
        const char* name;
        double seconds;
        std::vector<double> tones;
        std::vector<double> starts;
        double lastEnd;
    };
    // The 21 starts from 0 to 60 s; the last one begins exactly where the 60-s chunk ends.
    std::vector<double> grid;
    for (int i = 0; i <= 20; ++i) grid.push_back(3.0 * i);
    // A rest of 1.5 s becomes a shorter window that ends with the recording, at 7.5 s, but a rest
    // of 0.5 s is dropped, so 6.5 s ends at 6. Skipping a silent window does not shift the ones
    // after it.
    const std::vector<Case> cases = {
        {"7.5 s", 7.5, {tone}, {0, 3, 6}, 7.5},
        {"6.5 s drops the rest", 6.5, {tone}, {0, 3}, 6},
        {"silent windows are skipped", 9, {tone, 0, tone}, {0, 6}, 9},
        {"digital silence", 9, {0}, {}, 0},
        {"across the 60-s chunk", 61.5, {tone}, grid, 61.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = wav("w.wav", c.seconds, c.tones);
        const Run ran = run({{path, c.seconds, std::nullopt}});
        EXPECT_TRUE(ran.ended);
        // A recording of pure silence is still reported, once, with an empty list. The check has
        // to stop the test on failure because the entry is read next.
        ASSERT_EQ(ran.releases, (std::map<std::size_t, int>{{0, 1}}));
        const auto& detections = ran.completed.at(0);
        EXPECT_EQ(startsOf(detections), c.starts);
        if (!detections.empty()) {
            EXPECT_DOUBLE_EQ(detections.back().end, c.lastEnd);
        }
        for (const auto& detection : detections) {
            EXPECT_GE(detection.confidence, SpeciesDetector::candidateFloor);
            EXPECT_LE(detection.end - detection.start, 3.0);
        }
    }
}

TEST_F(SpeciesPipelineTest, OtherRatesAndFormatsHearTheSameWindows) {
    // Each window's best species, by start.
    const auto best = [](const std::vector<SpeciesDetection>& detections) {
        std::vector<Heard> out;
        for (const auto& detection : detections) {
            if (out.empty() || out.back().start != detection.start)
                out.push_back({detection.start, detection.end, detection.scientific});
        }
        return out;
    };
    // The tones alternate, so a window that is shifted or swapped would name a different species.
    const std::vector<double> tones = {4000, 1000, 4000, 1000};
    const fs::path reference = wav("ref.wav", 10.5, tones);
    const Run expected = run({{reference, 10.5, std::nullopt}});
    const std::vector<Heard> heard = best(expected.completed.at(0));
    ASSERT_EQ(startsOf(expected.completed.at(0)), (std::vector<double>{0, 3, 6, 9}));
    // Makes sure that the two tones are really told apart; if both gave the same species, the
    // comparisons below would prove little.
    EXPECT_NE(heard[0].scientific, heard[1].scientific);

    struct Case {
        const char* name;
        int rate;
        test::SoundFormat format;
        const char* file;
    };
    // Only times and names are compared. Resampling and 16-bit or lossy steps shift the
    // confidences slightly, but must not change which species comes first.
    for (const Case& c : {Case{"44.1 kHz WAV", 44100, test::SoundFormat::wavFloat, "copy44.wav"},
                          Case{"48 kHz 16-bit WAV", 48000, test::SoundFormat::wav16, "copy48.wav"},
                          Case{"FLAC", 32000, test::SoundFormat::flac16, "copy.flac"}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = wav(c.file, 10.5, tones, c.rate, c.format);
        const Run ran = run({{path, 10.5, std::nullopt}});
        ASSERT_EQ(ran.completed.count(0), 1u);
        EXPECT_EQ(best(ran.completed.at(0)), heard);
    }
}

TEST_F(SpeciesPipelineTest, AnUnderestimatedDurationStillGivesWindowsThatEndAfterTheyStart) {
    // An MP3's stored length is an estimate: here 2 s short of the 7.5 s decoded.
    const fs::path path = wav("short.mp3", 7.5, {4000}, 32000, test::SoundFormat::mp3);
    // The last window starts at 6 s, after the 5.5 s given here. Cutting its end to the given
    // duration would make it end before it starts.
    const Run ran = run({{path, 5.5, std::nullopt}});
    ASSERT_EQ(ran.completed.count(0), 1u);
    const auto& detections = ran.completed.at(0);
    ASSERT_FALSE(detections.empty());
    for (const auto& detection : detections) EXPECT_GE(detection.end, detection.start) << detection.start;
    EXPECT_GE(detections.back().start, 6.0);
    // Leaves half a second of slack below 7.5, since an MP3 does not decode to the exact original
    // length.
    EXPECT_GT(detections.back().end, 7.0);
}

// Three windows from each recording make six, which fit into one batch of 8, so a single
// prediction has to serve both.
TEST_F(SpeciesPipelineTest, OneBatchHoldsTheWindowsOfTwoRecordings) {
    const fs::path a = wav("a.wav", 9, {4000});
    const fs::path b = wav("b.wav", 9, {1000});
    std::vector<int> callsAtRelease;
    std::mutex lock;
    const bool ended = SpeciesPipeline::run(
        {{a, 9, std::nullopt}, {b, 9, std::nullopt}}, classifier, labels, false, [] { return false; },
        [&](std::size_t, std::vector<SpeciesDetection>) {
            std::lock_guard guard(lock);
            // Notes how many predictions had begun at the time of the report; a 0 would mean that
            // a recording was reported before it was scored.
            callsAtRelease.push_back(model->calls());
        },
        2);
    EXPECT_TRUE(ended);
    EXPECT_EQ(model->calls(), 1);
    EXPECT_EQ(callsAtRelease, (std::vector<int>{1, 1}));
}

TEST_F(SpeciesPipelineTest, BatchesFinishingInReverseStillReleaseInWindowOrder) {
    // Nine windows each, so the first recording's last window shares the
    // second batch with the other recording. The first batch (told apart by
    // its first window's 5 kHz tone) is held until another batch was scored.
    const fs::path owlFirst = wav("owl.wav", 5, {5000});
    // Finds out which band the 5 kHz tone scores highest, instead of assuming it. This runs before
    // the hook is set and adds one finished prediction to the model's count.
    const Run probe = run({{owlFirst, 3, std::nullopt}});
    const std::size_t heldBand = *labels.indexOfScientific(probe.completed.at(0).front().scientific);
    // Atomic because the hook runs on the threads that call the model.
    std::atomic<bool> held{false};
    model->beforeAnswer = [&](int, const std::vector<float>& scores) {
        // Looks at the best band of the batch's first window. Only the first batch opens with the
        // 5 kHz tone; the others pass straight through.
        if (std::size_t(std::max_element(scores.begin(), scores.end()) - scores.begin()) != heldBand) return;
        held = true;
        // Waits for 2 because the probe run already counts as 1: the second one must be another
        // batch of this run. The held batch itself is still in flight and not yet counted.
        EXPECT_TRUE(model->waitFor([](int, int finished) { return finished >= 2; }));
    };
    // 27 s give nine windows, so windows 0 to 7 fill the first batch and the one at 24 s opens the
    // second. The 18 windows of both recordings make batches of 8, 8 and 2.
    const fs::path a = wav("a.wav", 27, {5000, 4000, 4000, 1000, 4000, 1000, 4000, 1000, 4000});
    const fs::path b = wav("b.wav", 27, {1000});
    const Run ran = run({{a, 27, std::nullopt}, {b, 27, std::nullopt}}, 2);
    EXPECT_TRUE(ran.ended);
    EXPECT_TRUE(held);
    EXPECT_EQ(ran.releases, (std::map<std::size_t, int>{{0, 1}, {1, 1}}));
    const std::vector<double> grid = {0, 3, 6, 9, 12, 15, 18, 21, 24};
    for (const auto& [index, detections] : ran.completed) {
        SCOPED_TRACE(index);
        EXPECT_EQ(startsOf(detections), grid);
        for (std::size_t i = 1; i < detections.size(); ++i) {
            const auto& before = detections[i - 1];
            const auto& after = detections[i];
            // Order by confidence applies only inside one window, so neighbours from different
            // windows are not compared.
            if (before.start != after.start) continue;
            // Within a window: descending confidence, ties by label position.
            ASSERT_GE(before.confidence, after.confidence);
            if (before.confidence == after.confidence) {
                EXPECT_LT(*labels.indexOfScientific(before.scientific), *labels.indexOfScientific(after.scientific));
            }
        }
    }
}

TEST_F(SpeciesPipelineTest, MasksKeepOnlyTheAllowedSpecies) {
    const fs::path path = wav("m.wav", 3, {4000});
    // Runs without a mask first, to learn which species would be heard and is worth forbidding.
    const Run open = run({{path, 3, std::nullopt}});
    ASSERT_FALSE(open.completed.at(0).empty());
    const std::string heard = open.completed.at(0).front().scientific;
    const std::size_t index = *labels.indexOfScientific(heard);
    // One 64-bit word is enough for the 16 labels. Clearing a single bit forbids just that
    // species: index 5 would leave all bits but the one worth 32.
    std::vector<std::uint64_t> allOthers(1, ~std::uint64_t{0});
    allOthers[0] &= ~(std::uint64_t{1} << index);
    const Run masked = run({{path, 3, allOthers}});
    for (const auto& detection : masked.completed.at(0)) EXPECT_NE(detection.scientific, heard);
}

TEST_F(SpeciesPipelineTest, UnreadableRecordingsAreNeverReported) {
    const fs::path good = wav("good.wav", 6, {4000});
    const fs::path missing = dir_.path() / "missing.wav";
    const fs::path notAudio = dir_.path() / "text.wav";
    {
        // The surrounding block closes the stream, so the text is on disk before the run opens the
        // file.
        std::ofstream out(notAudio);
        out << "not a sound";
    }
    // The unreadable files lie between two readable ones, so the last item shows that the run
    // carries on after a failure. Items 0 and 3 share a file, yet are reported separately by
    // index.
    const std::vector<SpeciesPipelineItem> items = {
        {good, 6, std::nullopt}, {missing, 6, std::nullopt}, {notAudio, 6, std::nullopt}, {good, 6, std::nullopt}};
    const Run ran = run(items);
    EXPECT_TRUE(ran.ended);
    // Items 1 and 2 have no entry at all, unlike a silent recording, which is reported with an
    // empty list.
    EXPECT_EQ(ran.releases, (std::map<std::size_t, int>{{0, 1}, {3, 1}}));

    // Thrown once the others were reported.
    Run thrown;
    std::mutex lock;
    // The same items with `throwReadErrors` set: the error leaves `run` only after the readable
    // recordings were reported, as the releases below confirm.
    EXPECT_THROW(SpeciesPipeline::run(
                     items, classifier, labels, true, [] { return false; },
                     [&](std::size_t index, std::vector<SpeciesDetection>) {
                         std::lock_guard guard(lock);
                         ++thrown.releases[index];
                     },
                     2),
                 AudioFileError);
    EXPECT_EQ(thrown.releases, (std::map<std::size_t, int>{{0, 1}, {3, 1}}));
}

TEST_F(SpeciesPipelineTest, AModelErrorStopsTheRun) {
    // 8 windows a recording, one batch each; the batch of the second (its own
    // tone) fails once the first was reported.
    const fs::path other = wav("other.wav", 24, {1000});
    const Run probe = run({{other, 24, std::nullopt}});
    ASSERT_FALSE(probe.completed.at(0).empty());
    const std::size_t failingBand = *labels.indexOfScientific(probe.completed.at(0).front().scientific);
    std::vector<SpeciesPipelineItem> items;
    // 24 s are exactly 8 windows, a full batch. No batch mixes recordings, so the failing one
    // belongs to item 1 alone.
    for (int i = 0; i < 5; ++i)
        items.push_back({i == 1 ? other : wav("r" + std::to_string(i) + ".wav", 24, {4000}), 24, std::nullopt});

    int reported = 0;
    std::mutex lock;
    std::condition_variable firstReported;
    std::set<std::size_t> released;
    model->beforeAnswer = [&](int, const std::vector<float>& scores) {
        if (std::size_t(std::max_element(scores.begin(), scores.end()) - scores.begin()) != failingBand) return;
        std::unique_lock guard(lock);
        // Holds the failure back until something was reported, so that the set of released
        // recordings cannot be empty. The condition is checked under the lock, so a report made
        // before the wait starts is not missed.
        firstReported.wait_for(guard, patience, [&] { return reported > 0; });
        throw std::runtime_error("the batch is broken");
    };
    try {
        SpeciesPipeline::run(
            items, classifier, labels, false, [] { return false; },
            [&](std::size_t index, std::vector<SpeciesDetection>) {
                {
                    std::lock_guard guard(lock);
                    released.insert(index);
                    ++reported;
                }
                firstReported.notify_all();
            },
            1);
        ADD_FAILURE() << "the run did not throw";
    } catch (const ModelPredictionError& error) {
        EXPECT_EQ(error.model(), "BirdNET");
        // The text of the exception thrown inside the model has to survive in the error that the
        // caller gets.
        EXPECT_NE(error.message().find("the batch is broken"), std::string::npos) << error.message();
    }
    EXPECT_FALSE(released.empty());
    EXPECT_FALSE(released.contains(1));
    // Skipping only the failed recording would release the other four. Fewer than that shows that
    // the run stopped early.
    EXPECT_LT(released.size(), items.size() - 1);
}

TEST_F(SpeciesPipelineTest, CancellingWhileProducersWaitForASlot) {
    // Both consumers hold their batch until released; the producer fills the
    // remaining slots and waits for one.
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    // Each prediction blocks here until `release` is set. The flag is read and written under
    // `lock`, so the wake-up cannot be lost.
    model->beforeAnswer = [&](int, const std::vector<float>&) {
        std::unique_lock guard(lock);
        changed.wait_for(guard, patience, [&] { return release; });
    };
    std::vector<SpeciesPipelineItem> items;
    const fs::path path = wav("long.wav", 30, {4000});
    // Twelve recordings of ten windows make 120 windows, or 15 batches. That is more than the
    // slots of a run with two consumers, so the producer has to wait.
    for (int i = 0; i < 12; ++i) items.push_back({path, 30, std::nullopt});

    std::atomic<bool> cancelled{false};
    std::mutex checkLock;
    std::condition_variable checked;
    int checks = 0;
    std::atomic<int> callbacksAfterCancel{0};
    // Stays empty until `run` has returned, which separates "not finished" from a returned false.
    std::optional<bool> ended;
    // `run` blocks until it ends, so it needs its own thread while the test watches and cancels
    // it.
    std::thread runner([&] {
        ended = SpeciesPipeline::run(
            items, classifier, labels, false,
            [&] {
                {
                    std::lock_guard guard(checkLock);
                    // Counting the checks shows from outside that the run keeps asking while it
                    // cannot make progress.
                    ++checks;
                }
                checked.notify_all();
                return cancelled.load();
            },
            [&](std::size_t, std::vector<SpeciesDetection>) {
                if (cancelled) ++callbacksAfterCancel;
            },
            2);
    });
    // From here on both consumers are stuck in their predictions, so no slot becomes free.
    ASSERT_TRUE(model->waitFor([](int inFlight, int) { return inFlight == 2; }));
    // The producer's slot waits check for cancellation again and again.
    {
        std::unique_lock guard(checkLock);
        // Starts from the current count and waits for at least six more checks, made while both
        // batches are still held.
        const int seen = checks;
        checked.wait_for(guard, patience, [&] { return checks > seen + 5; });
    }
    // Set before the batches are let go. The other way round, they could finish and be reported
    // before the cancellation is seen.
    cancelled = true;
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    // The join must come before `ended` is read, because that variable is neither atomic nor
    // locked.
    runner.join();
    ASSERT_TRUE(ended.has_value());
    EXPECT_FALSE(*ended);
    EXPECT_EQ(callbacksAfterCancel.load(), 0);
    // Only the two held batches ever reached the model; the ones that were already filled were
    // dropped.
    EXPECT_EQ(model->calls(), 2);
}

TEST_F(SpeciesPipelineTest, NothingToDoOrCancelledBeforeTheStart) {
    // An empty list counts as a run that ended normally, not as a cancelled one.
    EXPECT_TRUE(run({}).ended);
    const fs::path path = wav("x.wav", 3, {4000});
    // Cancelled from the first check on: nothing is reported, not even an empty list, and the
    // model is never called.
    const Run cancelled = run({{path, 3, std::nullopt}}, 2, false, [] { return true; });
    EXPECT_FALSE(cancelled.ended);
    EXPECT_TRUE(cancelled.completed.empty());
    EXPECT_EQ(model->calls(), 0);
}

TEST_F(SpeciesPipelineTest, DetectorListensToOneRecording) {
    const SpeciesDetector detector(std::make_shared<SpeciesClassifier>(model, nullptr, nullptr), labels);
    const auto never = [] { return false; };
    // Silence gives an empty list inside the optional. An empty optional is kept for cancellation,
    // as checked further down.
    const auto silent = detector.detect(wav("silent.wav", 6, {0}), 6, std::nullopt, never, 2);
    ASSERT_TRUE(silent.has_value());
    EXPECT_TRUE(silent->empty());

    const fs::path tone = wav("tone.wav", 6, {4000});
    const auto heard = detector.detect(tone, 6, std::nullopt, never, 2);
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(startsOf(*heard), (std::vector<double>{0, 3}));
    const std::string species = heard->front().scientific;
    // Here the species are given by scientific name instead of a bit mask. The result may be
    // empty; the loop only rules out other species.
    const auto allowedElsewhere = detector.detect(tone, 6, SpeciesAllowed{"Band 0"}, never, 2);
    ASSERT_TRUE(allowedElsewhere.has_value());
    for (const auto& detection : *allowedElsewhere) EXPECT_EQ(detection.scientific, "Band 0");

    EXPECT_EQ(detector.detect(tone, 6, std::nullopt, [] { return true; }, 2), std::nullopt);
    // For a single recording an unreadable file is an error for the caller, whereas a pipeline run
    // skips it unless told to throw.
    EXPECT_THROW(detector.detect(dir_.path() / "none.wav", 6, std::nullopt, never, 2), AudioFileError);
}

// A location model double: its "probabilities" say which geo labels live north
// or south of the equator; it counts its predictions and fails on request.
class CountingGeoModel final : public LoadedModel {
public:
    CountingGeoModel() : io_{{{"location", ElementType::float32, {1, 3}}}, {{"probabilities"}}} {}
    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }
    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        const auto* values = static_cast<const float*>(inputs.at(0).array.data);
        // Counted before the possible failure, so failed predictions are included in the number.
        ++predictions;
        // The latitude arrives as a float, so it is matched with a small tolerance instead of
        // exactly.
        if (failingLatitude && std::abs(values[0] - *failingLatitude) < 1e-3f) throw std::runtime_error("no answer here");
        const bool north = values[0] >= 0;
        // Position 0 is the northern label and position 1 the southern one; the equator itself
        // counts as north.
        auto scores = std::make_shared<std::vector<float>>(std::vector<float>{north ? 0.9f : 0.01f, north ? 0.01f : 0.9f});
        ModelPrediction prediction;
        prediction.storage = scores;
        prediction.outputs.push_back(NamedArray{"probabilities", StridedArrayView{scores->data(), {1, 2}, {2, 1}, ElementType::float32}});
        return prediction;
    }
    mutable std::atomic<int> predictions{0};
    std::optional<float> failingLatitude;

private:
    ModelIO io_;
};

TEST(SpeciesLocationFilterTest, CellsOfPlaces) {
    struct Case {
        double latitude, longitude;
        std::int64_t cell;
    };
    // Takes hundredths of a degree. Longitudes from -18000 to 18000 give 36001 different values,
    // so that factor keeps rows apart and no two places share a number by accident. For 4900 and
    // 840 it is 13900 * 36001 + 18840 = 500432740.
    const auto cellOf = [](std::int64_t a, std::int64_t b) { return (a + 9000) * 36001 + (b + 18000); };
    // Coordinates round to the nearest hundredth, and halves go away from zero: 0.005 becomes 1
    // and -0.005 becomes -1. The south-west corner is cell 0.
    for (const Case& c : {Case{49.001, 8.4, cellOf(4900, 840)}, Case{49.004, 8.4, cellOf(4900, 840)},
                          Case{49.006, 8.4, cellOf(4901, 840)}, Case{0.005, 0, cellOf(1, 0)},
                          Case{-0.005, 0, cellOf(-1, 0)}, Case{0, -0.005, cellOf(0, -1)},
                          Case{-90, -180, 0}, Case{90, 180, cellOf(9000, 18000)}}) {
        SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude);
        EXPECT_EQ(SpeciesLocationFilter::cell(c.latitude, c.longitude), c.cell);
    }
}

TEST(SpeciesLocationFilterTest, EachCellIsPredictedOnceAndFailuresAreNotKept) {
    auto geo = std::make_shared<CountingGeoModel>();
    // Must be set before the filter makes its predictions, since the model reads it in each call.
    geo->failingLatitude = -20.0f;
    const SpeciesLocationFilter filter(SpeciesLocationModel(geo), SpeciesLabels(std::vector<SpeciesLabel>{
                                                                      {"Band 0", "North"}, {"Band 1", "South"}}));
    const auto place = [](double latitude, double longitude) { return *GeoPoint::make(latitude, longitude); };
    const SpeciesAllowed north = filter.allowed(place(49.001, 8.4));
    EXPECT_TRUE(north.contains("Band 0"));
    EXPECT_FALSE(north.contains("Band 1"));
    EXPECT_TRUE(north.contains("Band 7"));  // unknown to the location model
    // All three latitudes round to 4900, 48.996 included, so they fall into the cell that is
    // already known and the count of predictions stays at 1.
    for (double latitude : {49.004, 49.0, 48.996}) EXPECT_EQ(filter.allowed(place(latitude, 8.4)), north);
    EXPECT_EQ(geo->predictions.load(), 1);
    EXPECT_FALSE(filter.allowed(place(-30, 8.4)).contains("Band 0"));
    EXPECT_EQ(geo->predictions.load(), 2);

    // The first failure must not be remembered as an answer: the second call asks the model again,
    // which brings the count from 2 to 4. The model's own exception reaches the caller as a
    // `ModelPredictionError`.
    EXPECT_THROW(filter.allowed(place(-20, 8.4)), ModelPredictionError);
    EXPECT_THROW(filter.allowed(place(-20, 8.4)), ModelPredictionError);
    EXPECT_EQ(geo->predictions.load(), 4);
}

}  // namespace
}  // namespace velk
