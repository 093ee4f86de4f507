// The species classifier and location model around model doubles: input
// modes, the worker plan, slot lending, one-window scores, candidates from a
// batch output, weeks and the errors the models' failures become.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationModel.hpp"
#include "Vectors/csimd_half.h"

namespace velk {
namespace {

using ElementType = StridedArrayView::ElementType;
using Copy = SpeciesModelCopy;

// detectInputMode tells the modes apart by the input's name, element type and first dimension, so
// these are what the tests vary.
ModelIO spectrogramIO(std::vector<std::int64_t> shape, ElementType type) {
    return ModelIO{{{"spectrogram", type, std::move(shape)}}, {{"probabilities"}}};
}
ModelIO audioIO() { return ModelIO{{{"audio", ElementType::float32, {1, 96000}}}, {{"probabilities"}}}; }

// A model that keeps a copy of every float input it is given and answers
// `scores` (or fails) under the output name it is told.
class RecordingModel final : public LoadedModel {
public:
    explicit RecordingModel(ModelIO io) : io_(std::move(io)) {}

    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }
    // Copies the input, then fails or answers. It reads the first input as single floats lying
    // without gaps, so it suits float32 inputs only; inputs.at(0) throws when there is none.
    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        {
            // The lock covers only the recording; a call that fails below has already been
            // recorded.
            std::lock_guard guard(lock_);
            const auto& array = inputs.at(0).array;
            const auto count = std::accumulate(array.shape.begin(), array.shape.end(), std::int64_t{1},
                                               std::multiplies<>());
            const auto* values = static_cast<const float*>(array.data);
            received_.emplace_back(values, values + count);
        }
        if (!failure.empty()) throw std::runtime_error(failure);
        // The view below points into this copy. Handing it to prediction.storage keeps it alive as
        // long as the prediction, even if scores changes or the model goes.
        auto kept = std::make_shared<std::vector<float>>(scores);
        ModelPrediction prediction;
        prediction.storage = kept;
        prediction.outputs.push_back(NamedArray{
            outputName, StridedArrayView{kept->data(), {1, std::int64_t(kept->size())}, {std::int64_t(kept->size()), 1},
                                         ElementType::float32}});
        return prediction;
    }

    std::vector<std::vector<float>> received() const {
        std::lock_guard guard(lock_);
        return received_;
    }

    // Tests set these three before they call the model; predict reads them without the lock.
    std::vector<float> scores = std::vector<float>(16, 0.5f);
    std::string outputName = "probabilities";
    std::string failure;

private:
    ModelIO io_;
    mutable std::mutex lock_;
    mutable std::vector<std::vector<float>> received_;
};

TEST(SpeciesClassifierTest, InputModeFromTheModelsInputs) {
    using Spectrogram = SpeciesInput::Spectrogram;
    struct Case {
        const char* name;
        ModelIO io;
        SpeciesInputMode mode;
    };
    // The name spectrogram selects the spectrogram mode; the other names here mean audio. The
    // batch size is the first dimension: 8 stays 8, while a missing shape or -1 falls back to 1.
    // The flag is true for float16.
    const std::vector<Case> cases = {
        {"f32 B1", spectrogramIO({1, 1, 224, 281}, ElementType::float32), Spectrogram{1, false}},
        {"f16 B8", spectrogramIO({8, 1, 224, 281}, ElementType::float16), Spectrogram{8, true}},
        {"no shape", spectrogramIO({}, ElementType::float32), Spectrogram{1, false}},
        {"any batch", spectrogramIO({-1, 1, 224, 281}, ElementType::float16), Spectrogram{1, true}},
        {"audio", audioIO(), SpeciesInput::Audio{}},
        {"other names", ModelIO{{{"mel", ElementType::float32, {1, 8}}}, {}}, SpeciesInput::Audio{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpeciesClassifier::detectInputMode(c.io), c.mode);
    }
}

TEST(SpeciesClassifierTest, WorkerPlanForEveryCoreCountAndCopies) {
    const SpeciesInputMode spectrogram = SpeciesInput::Spectrogram{8, true};
    const SpeciesInputMode audio = SpeciesInput::Audio{};
    const SpeciesWorkerPlanEntry P{Copy::primary, 0}, NE{Copy::neuralEngine, 0}, CPU10{Copy::cpu, 10},
        CPU4{Copy::cpu, 4}, CPU2{Copy::cpu, 2};
    // Takes head by value and appends n copies of entry: times({P, P}, CPU4, 2) is P, P, CPU4,
    // CPU4.
    auto times = [](std::vector<SpeciesWorkerPlanEntry> head, SpeciesWorkerPlanEntry entry, int n) {
        head.insert(head.end(), static_cast<std::size_t>(n), entry);
        return head;
    };
    struct Case {
        int cores;
        SpeciesInputMode mode;
        bool ne, cpu;
        std::vector<SpeciesWorkerPlanEntry> plan;
    };
    // Without a Neural Engine copy the plan is two primary workers, then one CPU worker for every
    // two cores, at least 1 and at most 6: 1 core gives 1, 11 give 5, 64 give 6. With one,
    // spectrogram plans alternate NE and P, and CPU workers follow: none at 4 cores, one at 8, two
    // at 12. Without a CPU copy its entries drop out and the rest stays.
    const std::vector<Case> cases = {
        {4, spectrogram, true, true, {NE, P, NE, P}},
        {8, spectrogram, true, true, {NE, P, NE, P, CPU10}},
        {12, spectrogram, true, true, {NE, P, NE, P, NE, CPU10, CPU10}},
        {12, spectrogram, true, false, {NE, P, NE, P, NE}},
        {4, spectrogram, false, true, times({P, P}, CPU4, 2)},
        {8, spectrogram, false, true, times({P, P}, CPU4, 4)},
        {12, spectrogram, false, true, times({P, P}, CPU4, 6)},
        {4, audio, false, true, times({P, P}, CPU2, 2)},
        {8, audio, false, true, times({P, P}, CPU2, 4)},
        {12, audio, false, true, times({P, P}, CPU2, 6)},
        // Audio input never runs on a Neural Engine copy.
        {12, audio, true, true, times({P, P}, CPU2, 6)},
        {1, audio, false, true, times({P, P}, CPU2, 1)},
        {2, audio, false, true, times({P, P}, CPU2, 1)},
        {11, audio, false, true, times({P, P}, CPU2, 5)},
        {64, spectrogram, false, true, times({P, P}, CPU4, 6)},
        {12, spectrogram, false, false, {P, P}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cores << " cores, ne " << c.ne << ", cpu " << c.cpu);
        EXPECT_EQ(SpeciesClassifier::workerPlan(c.mode, c.ne, c.cpu, c.cores), c.plan);
    }
}

TEST(SpeciesClassifierTest, SlotsAreLentClampedAndPooled) {
    auto model = std::make_shared<RecordingModel>(spectrogramIO({1, 1, 224, 281}, ElementType::float32));
    const SpeciesClassifier classifier(model, nullptr, nullptr);
    // A loan holds at most 64 slots, and a negative count gives none. Neither loan is handed back,
    // so the next one starts from an empty pool.
    EXPECT_EQ(classifier.borrowBatchSlots(100).size(), 64u);
    EXPECT_TRUE(classifier.borrowBatchSlots(-3).empty());

    // Each slot marked with its place in the first loan; new slots are zeros.
    auto slots = classifier.borrowBatchSlots(20);
    // Marks start at 1, so a 0 below can only come from a new slot.
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i]->floatValues()[0] = float(i + 1);
    classifier.returnBatchSlots(std::move(slots));

    const auto again = classifier.borrowBatchSlots(20);
    std::vector<float> marks;
    for (const auto& slot : again) marks.push_back(slot->floatValues()[0]);
    // The pool kept the first 16 and lends from its end.
    const std::vector<float> expected = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0};
    // Marks 17 to 20 were handed back when the pool was already full and are gone, so four new
    // slots complete the loan.
    EXPECT_EQ(marks, expected);
}

TEST(SpeciesClassifierTest, ReusedSlotKeepsWhatItsRowsHeld) {
    auto model = std::make_shared<RecordingModel>(spectrogramIO({8, 1, 224, 281}, ElementType::float16));
    const SpeciesClassifier classifier(model, nullptr, nullptr);
    auto slots = classifier.borrowBatchSlots(1);
    ASSERT_EQ(slots[0]->storage(), SpeciesBatchSlot::Storage::spectrogramF16);
    ASSERT_EQ(slots[0]->capacity(), 8);
    // The raw pointer is remembered because slots is moved from; comparing it below proves that
    // the same slot came back.
    const auto* kept = slots[0].get();
    // One row has 224 × 281 = 62944 values, so this is value 5 of row 7, the last of the eight.
    // The pool doesn't clear a returned slot, so whoever borrows it has to overwrite the rows it
    // fills.
    slots[0]->halfValues()[7 * 62944 + 5] = 0x3c00;
    classifier.returnBatchSlots(std::move(slots));
    const auto back = classifier.borrowBatchSlots(1);
    ASSERT_EQ(back[0].get(), kept);
    EXPECT_EQ(back[0]->halfValues()[7 * 62944 + 5], 0x3c00);
    const auto& feature = back[0]->features().at(0);
    EXPECT_EQ(feature.name, "spectrogram");
    // The feature points at the slot's own memory, so what is written through halfValues is what
    // the model receives.
    EXPECT_EQ(feature.array.data, back[0]->halfValues());
    EXPECT_EQ(feature.array.shape, (std::vector<std::int64_t>{8, 1, 224, 281}));
}

TEST(SpeciesClassifierTest, OneWindowTakesTheFirst96000SamplesAndCutsTheRow) {
    struct Case {
        std::size_t samples;
        std::size_t scores;
        std::size_t expected;
    };
    // 100000 samples are cut to 96000, and 0 or 5 are filled up with zeros; even an empty window
    // reaches the model. On the output side 11561 scores are cut to 11560, while shorter rows keep
    // their length.
    for (const Case& c : {Case{100000, 16, 16}, Case{0, 16, 16}, Case{5, 11561, 11560}, Case{96000, 11560, 11560}}) {
        SCOPED_TRACE(c.samples);
        auto model = std::make_shared<RecordingModel>(audioIO());
        model->scores.assign(c.scores, 0.25f);
        const SpeciesClassifier classifier(model, nullptr, nullptr);
        std::vector<float> samples(c.samples);
        // Counting from 1 keeps every sample apart from the zero padding; single floats hold these
        // whole numbers exactly.
        std::iota(samples.begin(), samples.end(), 1.0f);
        EXPECT_EQ(classifier.probabilities(samples), std::vector<float>(c.expected, model->scores[0]));

        const auto received = model->received();
        ASSERT_EQ(received.size(), 1u);
        ASSERT_EQ(received[0].size(), 96000u);
        std::vector<float> expected(96000, 0.0f);
        std::copy_n(samples.begin(), std::min<std::size_t>(c.samples, 96000), expected.begin());
        EXPECT_EQ(received[0], expected);
    }
}

TEST(SpeciesClassifierTest, ModelFailuresBecomePredictionErrors) {
    struct Case {
        const char* failure;
        const char* output;
        ModelPredictionError expected;
    };
    // In the first case predict throws and its text becomes the error's message. In the second the
    // empty failure lets predict answer, but under the name scores, so the expected output is
    // missing.
    for (const Case& c : {Case{"out of memory", "probabilities", {"BirdNET", "out of memory"}},
                          Case{"", "scores", {"BirdNET", "missing output"}}}) {
        SCOPED_TRACE(c.failure);
        auto model = std::make_shared<RecordingModel>(audioIO());
        model->failure = c.failure;
        model->outputName = c.output;
        const SpeciesClassifier classifier(model, nullptr, nullptr);
        try {
            classifier.probabilities({});
            ADD_FAILURE() << "no error";
        } catch (const ModelPredictionError& error) {
            EXPECT_EQ(error, c.expected);
        }

        // The location model goes through the same two failures and must give the same messages
        // under its own name.
        auto location = std::make_shared<RecordingModel>(ModelIO{{{"location", ElementType::float32, {1, 3}}}, {}});
        location->failure = c.failure;
        location->outputName = c.output;
        try {
            SpeciesLocationModel(location).probabilities(1, 2, 3);
            ADD_FAILURE() << "no error";
        } catch (const ModelPredictionError& error) {
            EXPECT_EQ(error, ModelPredictionError("BirdNET location", c.expected.message()));
        }
    }
}

// A batch output of `rows` x `columns` single floats, row-major.
StridedArrayView floatView(const std::vector<float>& values, std::int64_t rows, std::int64_t columns) {
    // Strides count elements, so value (r, c) is at r × columns + c. The view only borrows values,
    // which must outlive it.
    return StridedArrayView{values.data(), {rows, columns}, {columns, 1}, ElementType::float32};
}

TEST(SpeciesClassifierTest, CandidatesReadOnlyTheFilledRows) {
    std::vector<float> scores(8 * 16, 0.0f);
    // Row r scores at index r alone. Rows 3 to 7 hold the higher 0.99, so reading past the three
    // filled rows would show at once.
    for (int row = 0; row < 8; ++row) scores[row * 16 + row] = row < 3 ? 0.5f : 0.99f;
    const auto rows = SpeciesClassifier::extractCandidates(floatView(scores, 8, 16), 3, {}, 0.1f, 5, 16);
    const std::vector<std::vector<SpeciesCandidate>> expected = {{{0, 0.5f}}, {{1, 0.5f}}, {{2, 0.5f}}};
    EXPECT_EQ(rows, expected);
}

TEST(SpeciesClassifierTest, CandidatesHonourEachRowsMask) {
    std::vector<float> scores(3 * 70, 0.0f);
    for (int row = 0; row < 3; ++row) {
        scores[row * 70 + 2] = 0.9f;
        scores[row * 70 + 66] = 0.6f;
    }
    // Index 2 not allowed; the short second mask allows nothing past index 63.
    const std::vector<std::optional<std::vector<std::uint64_t>>> masks = {std::vector<std::uint64_t>{~0ull ^ 4ull, ~0ull},
                                                                          std::vector<std::uint64_t>{~0ull}};
    // Bit i % 64 of word i / 64 allows index i. ~0 ^ 4 clears bit 2 of word 0, while index 66 is
    // bit 2 of word 1 and stays allowed. The third row has no mask, so both its scores count.
    const auto rows = SpeciesClassifier::extractCandidates(floatView(scores, 3, 70), 3, masks, 0.1f, 5, 70);
    const std::vector<std::vector<SpeciesCandidate>> expected = {
        {{66, 0.6f}}, {{2, 0.9f}}, {{2, 0.9f}, {66, 0.6f}}};
    EXPECT_EQ(rows, expected);
}

TEST(SpeciesClassifierTest, HalfCandidatesByScoreThenIndexOnEitherRoad) {
    // Two rows of 20 scores; equal scores at 3, 7 and 12.
    std::vector<float> values(2 * 20, 0.05f);
    for (int row = 0; row < 2; ++row) {
        values[row * 20 + 12] = 0.5f;
        values[row * 20 + 7] = 0.5f;
        values[row * 20 + 3] = 0.5f;
        values[row * 20 + 19] = 0.75f;
        values[row * 20 + 0] = 0.25f;
    }
    std::vector<std::uint16_t> half(values.size());
    // 0.25, 0.5 and 0.75 are exact in half precision, so the scores below can be compared exactly.
    csimd_f32_to_f16(values.data(), half.data(), std::int64_t(values.size()));
    // The same scores stored column by column, as a transposed answer.
    std::vector<std::uint16_t> columns(half.size());
    // Row 1, index 3 goes to 3 × 2 + 1 = 7, which matches the strides {1, 2} below.
    for (int row = 0; row < 2; ++row)
        for (int j = 0; j < 20; ++j) columns[j * 2 + row] = half[row * 20 + j];

    const StridedArrayView inPlace{half.data(), {2, 20}, {20, 1}, ElementType::float16};
    const StridedArrayView transposed{columns.data(), {2, 20}, {1, 2}, ElementType::float16};
    // Highest score first, equal scores by the lower index. Index 0 with 0.25 passes the threshold
    // of 0.1 but would be the fifth, and the limit is four.
    const std::vector<SpeciesCandidate> best = {{19, 0.75f}, {3, 0.5f}, {7, 0.5f}, {12, 0.5f}};
    for (const auto* view : {&inPlace, &transposed}) {
        const auto rows = SpeciesClassifier::extractCandidates(*view, 2, {}, 0.1f, 4, 11560);
        EXPECT_EQ(rows, (std::vector<std::vector<SpeciesCandidate>>{best, best}));
    }
    // A species count below the row's length cuts it.
    const auto cut = SpeciesClassifier::extractCandidates(inPlace, 1, {}, 0.1f, 5, 10);
    // With ten species, indices 12 and 19 fall away. Only three scores pass 0.1, so fewer than the
    // allowed five come back.
    EXPECT_EQ(cut, (std::vector<std::vector<SpeciesCandidate>>{{{3, 0.5f}, {7, 0.5f}, {0, 0.25f}}}));
    // Rows the output does not hold have no candidates.
    const auto past = SpeciesClassifier::extractCandidates(transposed, 3, {}, 0.1f, 4, 11560);
    // The result keeps one entry for every row asked for, so the caller can still index it by row.
    EXPECT_EQ(past.size(), 3u);
    EXPECT_TRUE(past[2].empty());
}

TEST(SpeciesLocationModelTest, WeeksOfTheYear) {
    struct Case {
        int year, month, day;
        int week;
    };
    // The values fit four weeks to a month and 48 to a year: 2 July is 6 × 4 + 1 = 25, and the
    // last days of December stay in 48.
    for (const Case& c : {Case{2025, 1, 1, 1}, Case{2025, 12, 31, 48}, Case{2024, 1, 1, 1}, Case{2024, 12, 31, 48},
                          Case{2024, 12, 30, 48}, Case{2025, 1, 8, 2}, Case{2025, 7, 2, 25}}) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        // tm counts years from 1900 and months from 0. Noon keeps each date clear of a change of
        // day.
        std::tm noon{};
        noon.tm_year = c.year - 1900;
        noon.tm_mon = c.month - 1;
        noon.tm_mday = c.day;
        noon.tm_hour = 12;
        EXPECT_EQ(SpeciesLocationModel::week(double(timegm(&noon)), "UTC"), c.week);
        // The one-argument week is checked in the machine's own zone: mktime reads noon as local
        // time, and -1 lets it work out daylight saving itself.
        noon.tm_isdst = -1;
        EXPECT_EQ(SpeciesLocationModel::week(double(std::mktime(&noon))), c.week);
    }
    // Late on 31 December in UTC is already 1 January further east.
    std::tm late{};
    late.tm_year = 2025 - 1900;
    late.tm_mon = 11;
    late.tm_mday = 31;
    late.tm_hour = 23;
    // 23:00 UTC is 08:00 the next morning in Tokyo, so the weeks start over at 1.
    EXPECT_EQ(SpeciesLocationModel::week(double(timegm(&late)), "Asia/Tokyo"), 1);
}

TEST(SpeciesLocationModelTest, WeeksOutsideTheYearAreSentAsNone) {
    auto model = std::make_shared<RecordingModel>(ModelIO{{{"location", ElementType::float32, {1, 3}}}, {}});
    model->scores = {0.5f, 0.25f};
    const SpeciesLocationModel location(model);
    // Only 1 to 48 are passed on; 0, 49, -1 and a missing week all go out as -1.
    const std::vector<std::optional<int>> weeks = {0, 49, std::nullopt, 1, 48, -1};
    for (const auto& week : weeks) EXPECT_EQ(location.probabilities(51.5, -0.25, week), model->scores);
    // Latitude, longitude, week, in that order. 51.5 and -0.25 are exact in single precision, so
    // the vectors can be compared for equality.
    const std::vector<std::vector<float>> sent = {{51.5f, -0.25f, -1}, {51.5f, -0.25f, -1}, {51.5f, -0.25f, -1},
                                                  {51.5f, -0.25f, 1},  {51.5f, -0.25f, 48}, {51.5f, -0.25f, -1}};
    EXPECT_EQ(model->received(), sent);
}

}  // namespace
}  // namespace velk
