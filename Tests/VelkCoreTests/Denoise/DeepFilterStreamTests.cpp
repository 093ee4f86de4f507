/*
 * Checks the streaming layer, which cuts samples of arbitrary length into hops of 480, gathers
 * frames into batches of 512 and returns the enhanced samples. A stream gets process() calls and
 * then a single finish(), which flushes the rest and closes it. Output lags behind the input: a
 * batch is answered only once two further frames have been analysed. Most tests pair the stream
 * with a recording model to count frames and predictions; the others use constant models whose
 * output follows directly from the input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DeepFilterTestSupport.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterStream.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk::test {
namespace {

// The samples of the 512 frames that one prediction answers, 245760 in all.
constexpr std::size_t batchSamples = 512 * 480;

// Feeds `signal` in pieces of the given lengths (cycling), then finishes.
std::vector<float> streamed(DeepFilterStream& stream, const std::vector<float>& signal,
                            const std::vector<std::size_t>& pieces) {
    std::vector<float> out;
    std::size_t at = 0;
    // The loop ends when the signal is used up, not the list. A length of 0 is therefore fine, but
    // the list must not be empty and needs at least one positive length.
    for (std::size_t i = 0; at < signal.size(); ++i) {
        const std::size_t n = std::min(pieces[i % pieces.size()], signal.size() - at);
        const auto part = stream.process(std::span(signal).subspan(at, n));
        out.insert(out.end(), part.begin(), part.end());
        at += n;
    }
    const auto rest = stream.finish();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(DeepFilterStreamTests, OutputWaitsForTheFirstFullBatchAndItsLookAhead) {
    auto [model, network] = recordedNetwork();
    auto stream = network->makeStream();
    // One sample short of a hop, so no frame is analysed and the samples wait inside the stream.
    // The next call starts at offset 479 to make the total come out at whole hops.
    EXPECT_TRUE(stream.process(std::vector<float>(479, 0.25f)).empty());
    EXPECT_EQ(stream.analyzedFrames(), 0);

    const auto signal = noise(514 * 480, 3);
    EXPECT_TRUE(stream.process(std::span(signal).subspan(479, 513 * 480 - 479)).empty());
    EXPECT_EQ(stream.analyzedFrames(), 513);
    EXPECT_TRUE(model->calls().empty());
    // Frame 514 is the second look-ahead frame after the batch of 512 and sets off the prediction.
    // The output is one hop shorter than the batch, (512 - 1) * 480 = 245280, since synthesis runs
    // one hop late.
    const auto out = stream.process(std::span(signal).subspan(513 * 480));
    EXPECT_EQ(stream.analyzedFrames(), 514);
    EXPECT_EQ(stream.answeredFrames(), 512);
    EXPECT_EQ(out.size(), 245280u);
}

TEST(DeepFilterStreamTests, FinishingAnEmptyStreamRunsOneShortPrediction) {
    auto [model, network] = recordedNetwork();
    auto stream = network->makeStream();
    EXPECT_TRUE(stream.finish().empty());
    // Finishing adds two flush frames even when no sample came in. An analysed silent frame would
    // start with erb features of -0.99, so the exact zeros below show that these rows are filled
    // in instead.
    EXPECT_EQ(stream.analyzedFrames(), 2);
    EXPECT_EQ(stream.answeredFrames(), 2);
    const auto calls = model->calls();
    ASSERT_EQ(calls.size(), 1u);
    // 8 zero context frames, the two zero flush frames, zero padding.
    EXPECT_EQ(calls[0].values.at("feat_erb"), std::vector<float>(520 * 32, 0.0f));
    const auto& context = calls[0].values.at("context_mask");
    EXPECT_EQ(context[7], 0.0f);
    EXPECT_EQ(context[8], 1.0f);
    // finish() closes the stream for good: both a second finish() and further samples are refused.
    EXPECT_THROW(stream.finish(), std::logic_error);
    EXPECT_THROW(stream.process(std::vector<float>(1)), std::logic_error);
}

TEST(DeepFilterStreamTests, AShortSignalComesBackWholeFromFinish) {
    auto [model, network] = recordedNetwork();
    auto stream = network->makeStream();
    const auto signal = noise(481, 5);
    EXPECT_TRUE(stream.process(signal).empty());
    EXPECT_EQ(stream.analyzedFrames(), 1);
    const auto out = stream.finish();
    // The 481st sample is padded to a whole hop, which makes two frames, and two flush frames
    // follow. The output is then cut back to the 481 samples that came in.
    EXPECT_EQ(stream.analyzedFrames(), 4);
    EXPECT_EQ(stream.answeredFrames(), 4);
    EXPECT_EQ(out.size(), 481u);
    EXPECT_EQ(model->calls().size(), 1u);
}

TEST(DeepFilterStreamTests, TheSplitChangesNothing) {
    auto [model, network] = recordedNetwork(0.8f, 0.6f);
    const auto signal = noise(3 * batchSamples + 1234, 7);
    auto whole = network->makeStream();
    const auto reference = streamed(whole, signal, {signal.size()});
    ASSERT_EQ(reference.size(), signal.size());
    std::mt19937 random(99);
    std::uniform_int_distribution<std::size_t> piece(0, 70000);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::size_t> pieces(64);
        for (auto& p : pieces) p = piece(random);
        // Starts the three rounds with a piece of 0, 1 or 2 samples. The other pieces are at most
        // 70000 long, so batches fill up across calls, while the reference receives three batches
        // in a single call.
        pieces[0] = round;  // also empty and tiny pieces
        auto stream = network->makeStream();
        // Compared exactly, not within a tolerance: the arithmetic must not depend on where the
        // input was cut.
        EXPECT_EQ(streamed(stream, signal, pieces), reference) << round;
    }
}

TEST(DeepFilterStreamTests, NonFiniteSamplesCountAsSilence) {
    auto [model, network] = recordedNetwork(0.7f, 0.9f);
    auto withZeros = noise(5000, 9);
    auto withHoles = withZeros;
    for (std::size_t i : {0u, 17u, 480u, 2222u, 4999u}) {
        withZeros[i] = 0.0f;
        // Odd positions get NaN and even ones infinity. One bad sample that got through would
        // spread over its whole frame and stay in the running means, so the outputs must match
        // exactly.
        withHoles[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    }
    withHoles[100] = -std::numeric_limits<float>::infinity();
    withZeros[100] = 0.0f;
    auto a = network->makeStream();
    auto b = network->makeStream();
    EXPECT_EQ(streamed(a, withHoles, {333}), streamed(b, withZeros, {333}));
}

TEST(DeepFilterStreamTests, TheIdentityNetworkGivesBackTheInput) {
    const auto network = std::make_shared<DeepFilterNet>(makeConstantDeepFilterModel(1.0f, 1.0f));
    const auto halving = std::make_shared<DeepFilterNet>(makeConstantDeepFilterModel(0.5f, 0.5f));
    const auto signal = noise(300000, 13);
    // Lengths on both sides of a hop, exactly one batch, and one that needs a second batch.
    for (std::size_t n : {1u, 479u, 480u, 481u, 245760u, 300000u}) {
        const std::span<const float> input(signal.data(), n);
        const auto out = network->enhance(input, {});
        ASSERT_EQ(out.size(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(out[i], input[i], 1e-5) << n << " at " << i;
        auto stream = network->makeStream();
        streamed(stream, std::vector<float>(input.begin(), input.end()), {100000});
        EXPECT_EQ(stream.analyzedFrames(), DeepFilterStream::framesFor(std::int64_t(n))) << n;
    }
    // Gain and own tap are both 0.5, so the filtered low bins and the gained high bins shrink
    // alike and the signal is halved as a whole.
    const auto half = halving->enhance(std::span(signal).first(5000), {});
    for (std::size_t i = 0; i < half.size(); ++i) ASSERT_NEAR(half[i], signal[i] / 2, 1e-5) << i;
}

TEST(DeepFilterStreamTests, EachAnswerShapesItsOwnFrame) {
    // Output frames 100 to 199 of the second batch are silenced: frame q's
    // block covers samples (q - 1) x 480 to q x 480 - 1 and overlaps frame q - 1.
    auto [model, network] = recordedNetwork(1, 1, [](RecordingModel& m) {
        m.frameScale = [](int call, int frame) { return call == 2 && frame >= 100 && frame < 200 ? 0.0f : 1.0f; };
    });
    const auto signal = noise(2 * batchSamples + 5000, 17);
    const auto out = network->enhance(signal, {});
    ASSERT_EQ(out.size(), signal.size());
    // Silenced are frames 612 to 711. A block is silent only if its frame and the one before are,
    // which holds for blocks 613 to 711, or samples 612 * 480 up to 711 * 480. The blocks on
    // either side fade and are not checked.
    const std::size_t first = (512 + 100) * 480;
    const std::size_t end = (512 + 199) * 480;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i >= first && i < end) {
            ASSERT_EQ(out[i], 0.0f) << i;
        } else if (i + 480 < first || i >= end + 480) {
            ASSERT_NEAR(out[i], signal[i], 1e-5) << i;
        }
    }
}

TEST(DeepFilterStreamTests, LaterPredictionsTakeTheLastEightFramesAsContext) {
    auto [model, network] = recordedNetwork();
    // The signal makes 522 frames and finishing adds two, 524 in all. The first prediction answers
    // 512 and leaves 12 for the second, whose rows 8 to 19 are new.
    network->enhance(noise(batchSamples + 10 * 480, 19), {});
    const auto calls = model->calls();
    ASSERT_EQ(calls.size(), 2u);
    const auto& first = calls[0].values.at("feat_erb");
    const auto& second = calls[1].values.at("feat_erb");
    EXPECT_EQ(std::vector<float>(first.begin(), first.begin() + 8 * 32), std::vector<float>(8 * 32, 0.0f));
    // Rows 512 to 519, the last eight that the first call sent, return as rows 0 to 7 of the
    // second.
    EXPECT_EQ(std::vector<float>(second.begin(), second.begin() + 8 * 32),
              std::vector<float>(first.begin() + 512 * 32, first.begin() + 520 * 32));
    const auto& spec1 = calls[0].values.at("feat_spec");
    const auto& spec2 = calls[1].values.at("feat_spec");
    for (std::size_t channel = 0; channel < 2; ++channel) {
        const auto base1 = spec1.begin() + std::ptrdiff_t(channel * 520 * 96);
        const auto base2 = spec2.begin() + std::ptrdiff_t(channel * 520 * 96);
        EXPECT_TRUE(std::equal(base2, base2 + 8 * 96, base1 + 512 * 96)) << channel;
    }
    EXPECT_EQ(calls[1].values.at("context_mask"), std::vector<float>(520, 1.0f));
    // New frames: the features of frames 514 to 523, then the two silent flush frames.
    EXPECT_NE(second[18 * 32 - 1], 0.0f);
    EXPECT_EQ(std::vector<float>(second.begin() + 18 * 32, second.end()), std::vector<float>(502 * 32, 0.0f));
}

TEST(DeepFilterStreamTests, EnhanceAsksBeforeEachChunkAndStopsWhenTold) {
    const auto network = std::make_shared<DeepFilterNet>(makeConstantDeepFilterModel(1.0f, 1.0f));
    int asked = 0;
    auto count = [&] {
        ++asked;
        return false;
    };
    EXPECT_TRUE(network->enhance({}, count).empty());
    EXPECT_EQ(asked, 0);
    const auto signal = noise(300000, 23);
    EXPECT_EQ(network->enhance(signal, count).size(), 300000u);
    // 300000 samples take two chunks, and the callback is asked once before each. Empty input has
    // no chunk, so it is not asked at all.
    EXPECT_EQ(asked, 2);

    asked = 0;
    auto stopSecond = [&] { return ++asked == 2; };
    // Returning true ends the work with an exception, so the caller receives nothing, not even the
    // chunk that was already finished.
    EXPECT_THROW(network->enhance(signal, stopSecond), DeepFilterError);
    EXPECT_EQ(asked, 2);
}

TEST(DeepFilterStreamTests, APredictionErrorEndsTheCall) {
    auto [model, network] = recordedNetwork(1, 1, [](RecordingModel& m) { m.failOnCall = 2; });
    auto stream = network->makeStream();
    const auto signal = noise(2 * batchSamples + 960, 29);
    // Exactly 514 frames, enough for one prediction. The remaining 512 frames fill the second
    // batch inside the next process() call, which is where the error must surface.
    EXPECT_EQ(stream.process(std::span(signal).first(batchSamples + 960)).size(), batchSamples - 480);
    EXPECT_THROW(stream.process(std::span(signal).subspan(batchSamples + 960)), ModelPredictionError);
}

}  // namespace
}  // namespace velk::test
