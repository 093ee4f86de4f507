// The species models on the generated stand-ins, loaded the real way: through
// the model locator and the libtorch module.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationModel.hpp"

namespace velk::test {
namespace {

// 3 s at 32 kHz of a tone; 4 kHz lies in the image's sixth band of 14 rows.
std::vector<float> tone(double hertz, double level = 0.25) {
    std::vector<float> samples(96000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(level * std::sin(2 * std::numbers::pi * hertz * double(i) / 32000.0));
    return samples;
}
// Bands count from zero here: the sixth band is index 5, the index that highest() has to return
// for this tone.
constexpr double bandFiveTone = 4000;

// On a tie the first of the equal scores wins, and an empty vector gives 0.
std::int64_t highest(const std::vector<float>& scores) {
    return std::max_element(scores.begin(), scores.end()) - scores.begin();
}

// The real torch runtime, counting the compute units of every load. As a
// runtime with more processors would, it can report the units it was asked
// for; loads on `failing` units fail.
class CountingRuntime final : public ModelRuntime {
public:
    // Without arguments it passes torch's models on unchanged and no load is made to fail, since
    // an empty optional equals no unit.
    explicit CountingRuntime(bool reportRequestedUnits = false, std::optional<MLComputeUnits> failing = {})
        : reportRequested_(reportRequestedUnits), failing_(failing) {}

    void compile(const fs::path& package, const fs::path& destination) override {
        ModelRuntime::torch().compile(package, destination);
    }
    std::unique_ptr<LoadedModel> load(const fs::path& compiled, MLComputeUnits units) override {
        {
            // The inner block releases the lock before the torch load, so loads on several threads
            // do not wait for each other. The entry is made before the failure check, so a refused
            // load is counted as well.
            std::lock_guard guard(lock_);
            units_.push_back(units);
        }
        if (failing_ == units) throw std::runtime_error("these units fail");
        auto model = ModelRuntime::torch().load(compiled, units);
        if (!reportRequested_) return model;
        // Only the reported units change. The wrapper owns torch's model and hands every
        // prediction on to it, so results are the same as without it.
        return std::make_unique<OnUnits>(std::move(model), units);
    }
    std::size_t loads(MLComputeUnits units) const {
        std::lock_guard guard(lock_);
        return std::size_t(std::count(units_.begin(), units_.end(), units));
    }

private:
    struct OnUnits final : LoadedModel {
        OnUnits(std::unique_ptr<LoadedModel> model, MLComputeUnits units) : model(std::move(model)), units(units) {}
        const ModelIO& io() const override { return model->io(); }
        MLComputeUnits computeUnits() const override { return units; }
        ModelPrediction predict(const std::vector<NamedArray>& inputs) const override { return model->predict(inputs); }
        std::unique_ptr<LoadedModel> model;
        MLComputeUnits units;
    };

    bool reportRequested_;
    std::optional<MLComputeUnits> failing_;
    mutable std::mutex lock_;
    std::vector<MLComputeUnits> units_;
};

class SpeciesModelTests : public ::testing::Test {
protected:
    void install(const std::string& fixture, const std::string& name = "BirdNET3") {
        copyTree(modelFixture(fixture), folders.models() / (name + ".ptpackage"));
    }
    void installLabels(const std::string& file) { fs::copy_file(modelFixture(file), folders.models() / file); }
    // A stand-in under its own name, loaded without a classifier's warm-up.
    std::shared_ptr<const LoadedModel> loadFixture(const std::string& fixture) {
        // The name ends at the first dot: "SpeciesWide8.ptpackage" is installed and loaded as
        // "SpeciesWide8".
        const std::string name = fixture.substr(0, fixture.find('.'));
        install(fixture, name);
        return ModelLocator::load(name, MLComputeUnits::cpuOnly);
    }

    ModelFolders folders;
};

TEST_F(SpeciesModelTests, InstalledWithModelAndLabelsOnly) {
    EXPECT_FALSE(SpeciesClassifier::isInstalled());
    EXPECT_FALSE(SpeciesLocationModel::isInstalled());
    // Both packages are in place before any label file, so the checks that follow show that a
    // model alone is not enough, and that each label file completes only its own model.
    install("SpeciesHalf8.ptpackage");
    install("SpeciesGeo.ptpackage", "BirdNET3Geo");
    EXPECT_FALSE(SpeciesClassifier::isInstalled());
    EXPECT_FALSE(SpeciesLocationModel::isInstalled());
    installLabels("species_labels.txt");
    EXPECT_TRUE(SpeciesClassifier::isInstalled());
    EXPECT_FALSE(SpeciesLocationModel::isInstalled());
    installLabels("species_geo_labels.txt");
    EXPECT_TRUE(SpeciesLocationModel::isInstalled());
}

TEST_F(SpeciesModelTests, LoadFailures) {
    // Gives back the load error, or nothing when the load succeeds. An exception of another type
    // is not caught here and fails the test.
    auto loadError = [](auto load) -> std::optional<ModelLoadError> {
        try {
            load();
        } catch (const ModelLoadError& error) {
            return error;
        }
        return std::nullopt;
    };
    EXPECT_EQ(loadError([] { SpeciesClassifier::load(); }), ModelLoadError::notFound("BirdNET3"));
    EXPECT_EQ(loadError([] { SpeciesLocationModel::load(); }), ModelLoadError::notFound("BirdNET3Geo"));

    // This package is found under the right name but cannot be loaded, so the error case changes
    // from not found to failed and carries the runtime's reason.
    install("NotScript.ptpackage");
    const auto error = loadError([] { SpeciesClassifier::load(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ModelLoadError::Case::failed);
    EXPECT_NE(error->value().find("not a TorchScript model"), std::string::npos) << error->value();
}

TEST_F(SpeciesModelTests, SiblingsAndPlanOfTheLoadedModel) {
    struct Case {
        const char* fixture;
        SpeciesInputMode mode;
        // How many loads on cpuAndNeuralEngine the classifier should attempt: one for a
        // spectrogram model, none for one that takes audio.
        std::size_t neLoads;
    };
    for (const Case& c : {Case{"SpeciesHalf8.ptpackage", SpeciesInput::Spectrogram{8, true}, 1},
                          Case{"SpeciesFloat1.ptpackage", SpeciesInput::Spectrogram{1, false}, 1},
                          Case{"SpeciesAudio.ptpackage", SpeciesInput::Audio{}, 0}}) {
        SCOPED_TRACE(c.fixture);
        // Each case gets model folders of its own, because all three packages are installed under
        // the same name.
        ModelFolders own;
        copyTree(modelFixture(c.fixture), own.models() / "BirdNET3.ptpackage");
        CountingRuntime runtime;
        const auto classifier = SpeciesClassifier::load(runtime);
        EXPECT_EQ(classifier->inputMode(), c.mode);
        EXPECT_EQ(runtime.loads(MLComputeUnits::cpuAndNeuralEngine), c.neLoads);
        // libtorch runs on the CPU alone: no copy counts as the Neural Engine's.
        EXPECT_EQ(classifier->neModel(), nullptr);
        ASSERT_NE(classifier->cpuModel(), nullptr);
        EXPECT_NE(classifier->cpuModel(), classifier->primaryModel());

        // The CPU copy's workers join only while enough batches remain. Of four workers the first
        // two use the primary model with a limit of 0, the last two the CPU copy with a limit of 4
        // for spectrograms or 2 for audio.
        const int minBatches = std::holds_alternative<SpeciesInput::Audio>(c.mode) ? 2 : 4;
        const auto workers = classifier->batchWorkerModels(4);
        ASSERT_EQ(workers.size(), 4u);
        const std::vector<std::shared_ptr<const LoadedModel>> models = {
            classifier->primaryModel(), classifier->primaryModel(), classifier->cpuModel(), classifier->cpuModel()};
        const std::vector<int> waiting = {0, 0, minBatches, minBatches};
        for (std::size_t i = 0; i < workers.size(); ++i) {
            EXPECT_EQ(workers[i].model, models[i]);
            EXPECT_EQ(workers[i].minRemainingBatches, waiting[i]);
        }
    }
}

TEST_F(SpeciesModelTests, ANeuralEngineCopyJoinsWhenItRunsThere) {
    using Copy = SpeciesModelCopy;
    // The expected plans are spelled with these entries. CPU10 is the CPU copy with a limit of 10,
    // higher than the 4 it gets in the plan without a Neural Engine copy.
    const SpeciesWorkerPlanEntry P{Copy::primary, 0}, NE{Copy::neuralEngine, 0}, CPU10{Copy::cpu, 10};
    install("SpeciesHalf8.ptpackage");
    {
        // With true, the copy reports the units it was asked for, and that is what keeps it. With
        // the plain runtime the same load is made but neModel() stays null.
        CountingRuntime runtime(true);
        const auto classifier = SpeciesClassifier::load(runtime);
        ASSERT_NE(classifier->neModel(), nullptr);
        EXPECT_EQ(classifier->neModel()->computeUnits(), MLComputeUnits::cpuAndNeuralEngine);
        ASSERT_NE(classifier->cpuModel(), nullptr);
        // Eight workers are asked for but the plan stops at five, so index 4 is the last one and
        // the only one on the CPU copy.
        EXPECT_EQ(classifier->workerPlan(8), (std::vector<SpeciesWorkerPlanEntry>{NE, P, NE, P, CPU10}));
        const auto workers = classifier->batchWorkerModels(8);
        EXPECT_EQ(workers[0].model, classifier->neModel());
        EXPECT_EQ(workers[4].model, classifier->cpuModel());
    }
    // A copy that does not load is left out; the plan lacks its workers.
    CountingRuntime runtime(true, MLComputeUnits::cpuOnly);
    // The failed CPU load must not escape from load(): the classifier still comes back with its
    // primary and Neural Engine copies.
    const auto classifier = SpeciesClassifier::load(runtime);
    EXPECT_NE(classifier->neModel(), nullptr);
    EXPECT_EQ(classifier->cpuModel(), nullptr);
    // Asking for twelve still gives five entries, now without one for the CPU copy.
    EXPECT_EQ(classifier->workerPlan(12), (std::vector<SpeciesWorkerPlanEntry>{NE, P, NE, P, NE}));
}

TEST_F(SpeciesModelTests, AToneNamesItsBandsSpecies) {
    for (const char* fixture : {"SpeciesHalf8.ptpackage", "SpeciesFloat1.ptpackage"}) {
        SCOPED_TRACE(fixture);
        ModelFolders own;
        copyTree(modelFixture(fixture), own.models() / "BirdNET3.ptpackage");
        const auto classifier = SpeciesClassifier::load();
        const auto scores = classifier->probabilities(tone(bandFiveTone));
        ASSERT_EQ(scores.size(), 16u);  // row 0 of the batch
        EXPECT_EQ(highest(scores), 5);

        // The same image upside down names another species.
        auto slots = classifier->borrowBatchSlots(1);
        SpeciesFrontEnd::Scratch scratch;
        const auto samples = tone(bandFiveTone);
        slots[0]->writeWindow(0, samples.data(), 96000, scratch);
        if (slots[0]->storage() == SpeciesBatchSlot::Storage::spectrogramF32) {
            // The image has 224 rows of 281 values. Swapping row 0 with 223, 1 with 222 and so on
            // to 111 with 112 turns it over in place; going past 112 rows would start turning it
            // back.
            float* image = slots[0]->floatValues();
            for (int row = 0; row < 112; ++row)
                std::swap_ranges(image + row * 281, image + (row + 1) * 281, image + (223 - row) * 281);
        } else {
            // Half floats are moved as raw 16-bit patterns. No conversion is needed, since only
            // whole rows change places.
            std::uint16_t* image = slots[0]->halfValues();
            for (int row = 0; row < 112; ++row)
                std::swap_ranges(image + row * 281, image + (row + 1) * 281, image + (223 - row) * 281);
        }
        const auto prediction = classifier->primaryModel()->predict(slots[0]->features());
        const auto flipped = contiguousFloats(*prediction.find("probabilities"));
        // With 16 bands of 14 rows, band 5 covers rows 70 to 83. Turned over they become rows 140
        // to 153, which is band 10. Only the first 16 scores are read, as the batch may hold more
        // windows than the one written.
        EXPECT_EQ(highest(std::vector<float>(flipped.begin(), flipped.begin() + 16)), 10);
        if (slots[0]->storage() == SpeciesBatchSlot::Storage::spectrogramF32) {
            // Normalised the wrong way round (loud cells 1): the tone's band scores lowest.
            slots[0]->writeWindow(0, samples.data(), 96000, scratch);
            // The window was written again just before because the slot still held the flipped
            // image. 62944 is 224 * 281, one whole image, which is all that this one-window model
            // takes.
            std::for_each(slots[0]->floatValues(), slots[0]->floatValues() + 62944, [](float& v) { v = 1 - v; });
            const auto inverted =
                contiguousFloats(*classifier->primaryModel()->predict(slots[0]->features()).find("probabilities"));
            EXPECT_EQ(std::min_element(inverted.begin(), inverted.end()) - inverted.begin(), 5);
        }
    }
}

TEST_F(SpeciesModelTests, OneWindowOfTheWideModelIsItsFirstRow) {
    const auto model = loadFixture("SpeciesWide8.ptpackage");
    // Built straight from a loaded model, with no sibling copies, so nothing but this model can
    // answer.
    const SpeciesClassifier classifier(model, nullptr, nullptr);
    const SpeciesBatchSlot slot(classifier.inputMode());
    const auto batch = contiguousFloats(*model->predict(slot.features()).find("probabilities"));
    ASSERT_EQ(batch.size(), 8u * 11560);
    // No samples at all must give the same scores as a slot nobody has written to. The batch holds
    // 8 rows of 11560 scores, and only the first row is returned.
    EXPECT_EQ(classifier.probabilities({}), std::vector<float>(batch.begin(), batch.begin() + 11560));
}

TEST_F(SpeciesModelTests, PredictionFailuresNameTheModel) {
    install("SpeciesRaisesWhenLoud.ptpackage");
    const auto raising = SpeciesClassifier::load();  // its warm-up is quiet
    std::string runtimeMessage;
    // The model is first called directly to catch the runtime's own words. If it does not throw,
    // the message stays empty and the search below fails, so this block needs no failure of its
    // own.
    try {
        SpeciesBatchSlot slot(raising->inputMode());
        std::fill_n(slot.floatValues(), 96000, 0.9f);
        raising->primaryModel()->predict(slot.features());
    } catch (const std::exception& error) {
        runtimeMessage = error.what();
    }
    EXPECT_NE(runtimeMessage.find("the input is too loud"), std::string::npos) << runtimeMessage;
    try {
        raising->probabilities(tone(1000, 0.9));
        ADD_FAILURE() << "no error";
    } catch (const ModelPredictionError& error) {
        // The classifier has to keep the runtime's message whole and put the model's name with it;
        // the name is "BirdNET", not that of the installed package.
        EXPECT_EQ(error, ModelPredictionError("BirdNET", runtimeMessage));
    }

    // Here the prediction itself succeeds but has no output called "probabilities", which must
    // surface as the same error type.
    const SpeciesClassifier renamed(loadFixture("SpeciesNoProbabilities.ptpackage"), nullptr, nullptr);
    try {
        renamed.probabilities(tone(1000));
        ADD_FAILURE() << "no error";
    } catch (const ModelPredictionError& error) {
        EXPECT_EQ(error, ModelPredictionError("BirdNET", "missing output"));
    }
}

TEST_F(SpeciesModelTests, TransposedAnswerGivesTheSameCandidates) {
    const auto contiguous = loadFixture("SpeciesHalf8.ptpackage");
    const auto transposed = loadFixture("SpeciesTransposed8.ptpackage");
    SpeciesBatchSlot slot(SpeciesInput::Spectrogram{8, true});
    SpeciesFrontEnd::Scratch scratch;
    // One tone per window, each 1.45 times the last: from 300 Hz in row 0 to about 4043 Hz in row
    // 7.
    for (int row = 0; row < 8; ++row) {
        const auto samples = tone(300.0 * std::pow(1.45, row));
        slot.writeWindow(row, samples.data(), 96000, scratch);
    }
    const auto a = contiguous->predict(slot.features());
    const auto b = transposed->predict(slot.features());
    const auto& bView = *b.find("probabilities");
    // In this layout the next window is one float away and the next score of the same window
    // eight, so a row cannot be read in one piece. Without this check a contiguous answer would
    // let the comparison pass without testing that.
    ASSERT_EQ(bView.strides, (std::vector<std::int64_t>{1, 8}));  // the copying road
    const auto fromA = SpeciesClassifier::extractCandidates(*a.find("probabilities"), 8, {}, 0.1f, 5, 16);
    const auto fromB = SpeciesClassifier::extractCandidates(bView, 8, {}, 0.1f, 5, 16);
    EXPECT_EQ(fromA, fromB);
    // Guards against an empty success: two answers that name one species for everything would be
    // equal too. Six of eight are enough, as neighbouring tones may share a band.
    std::set<std::int64_t> best;
    for (const auto& row : fromA) {
        ASSERT_FALSE(row.empty());
        best.insert(row.front().index);
    }
    EXPECT_GE(best.size(), 6u);  // the tones name different species
}

TEST_F(SpeciesModelTests, ThreadsShareThePrimaryModel) {
    install("SpeciesHalf8.ptpackage");
    const auto classifier = SpeciesClassifier::load();
    constexpr int threads = 16;
    // One slot per thread, so the model is the only thing the threads share while predicting.
    auto slots = classifier->borrowBatchSlots(threads);
    std::vector<std::vector<float>> expected(threads);
    SpeciesFrontEnd::Scratch scratch;
    for (int t = 0; t < threads; ++t) {
        const auto samples = tone(200.0 + 700.0 * t);
        slots[t]->writeWindow(t % 8, samples.data(), 96000, scratch);
        // The reference answers are made one after another, before a thread starts. The window's
        // row varies with t % 8, and the whole batch is compared, silent rows included.
        expected[t] = contiguousFloats(*classifier->primaryModel()->predict(slots[t]->features()).find("probabilities"));
    }
    // Each thread adds to its own int, so no lock is needed. A vector<bool> would not do, because
    // its neighbouring elements share memory.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it; what is captured by
        // reference outlives the threads, which are joined before the counts are read.
        workers.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const auto answer = classifier->primaryModel()->predict(slots[t]->features());
                mismatches[t] += contiguousFloats(*answer.find("probabilities")) != expected[t];
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(mismatches, std::vector<int>(threads, 0));
}

TEST_F(SpeciesModelTests, LocationAnswersFollowTheLatitude) {
    install("SpeciesGeo.ptpackage", "BirdNET3Geo");
    const auto location = SpeciesLocationModel::load();
    const std::vector<float> north = {0.9f, 0.01f, 0.9f, 0.01f, 0.9f, 0.01f, 0.9f, 0.01f, 0.9f, 0.01f, 0.9f, 0.01f};
    const std::vector<float> south = {0.01f, 0.8f, 0.01f, 0.8f, 0.01f, 0.8f, 0.01f, 0.8f, 0.01f, 0.8f, 0.01f, 0.8f};
    EXPECT_EQ(location.probabilities(10, 5, 20), north);
    EXPECT_EQ(location.probabilities(-10, 5, std::nullopt), south);
}

}  // namespace
}  // namespace velk::test
