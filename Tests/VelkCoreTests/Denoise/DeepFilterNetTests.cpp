/*
 * Checks one network call at a time, through a model double that records its inputs: how features,
 * context mask and recurrent state are laid out, which outputs are accepted, and what a failure
 * leaves behind. A caller passes its own State to answer(), which sends the state in and replaces
 * it after a success. The model takes 520 frames, 8 of context and 512 to be answered. Calls from
 * several threads share one network but not one state.
 */
#include <gtest/gtest.h>

#include <thread>

#include "DeepFilterTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk::test {
namespace {

using Shape = std::vector<std::int64_t>;

// Feature frame f holds f + 1 in every erb value, -(f + 1) in real and
// (f + 1) / 2 in imag.
std::vector<DeepFilterFeatures> numberedFeatures(std::size_t count) {
    std::vector<DeepFilterFeatures> features(count);
    for (std::size_t f = 0; f < count; ++f) {
        features[f].erb.fill(float(f + 1));
        features[f].real.fill(-float(f + 1));
        features[f].imag.fill(float(f + 1) / 2);
    }
    return features;
}

// Requires a ModelLoadError with exactly this case and text. A body that returns normally is
// reported as a failure, and an exception of another type leaves the helper and fails the test.
// The checks inside are not fatal, so a loop over cases goes on.
void expectUnexpectedOutput(const std::function<void()>& body, const std::string& what) {
    try {
        body();
        ADD_FAILURE() << what << ": no error";
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error.errorCase(), ModelLoadError::Case::failed) << what;
        EXPECT_EQ(error.value(), "DeepFilterNet3 gave an unexpected output") << what;
    }
}

TEST(DeepFilterNetTests, FeaturesAreLaidOutFrameByFrameWithZerosBeyondTheList) {
    auto [model, network] = recordedNetwork();
    DeepFilterNet::State state;
    network->answer(numberedFeatures(11), true, state);
    const auto call = model->calls().at(0);
    EXPECT_EQ(call.shapes.at("feat_erb"), (Shape{1, 1, 520, 32}));
    EXPECT_EQ(call.shapes.at("feat_spec"), (Shape{1, 2, 520, 96}));
    EXPECT_EQ(call.shapes.at("context_mask"), (Shape{1, 1, 520, 1}));
    const auto& erb = call.values.at("feat_erb");
    const auto& spec = call.values.at("feat_spec");
    for (std::size_t f = 0; f < 520; ++f) {
        const float value = f < 11 ? float(f + 1) : 0.0f;
        for (std::size_t i = 0; i < 32; ++i) ASSERT_EQ(erb[f * 32 + i], value) << f;
        // feat_spec is planar: all 520 frames of real parts come first, then all imaginary parts
        // from offset 520 * 96. The sign and the halving in the numbered features would expose
        // swapped channels.
        for (std::size_t i = 0; i < 96; ++i) {
            ASSERT_EQ(spec[f * 96 + i], -value) << f;
            ASSERT_EQ(spec[520 * 96 + f * 96 + i], value / 2) << f;
        }
    }
}

TEST(DeepFilterNetTests, OnlyAStreamsFirstCallMasksItsContext) {
    auto [model, network] = recordedNetwork();
    DeepFilterNet::State state;
    network->answer(numberedFeatures(520), true, state);
    network->answer(numberedFeatures(520), false, state);
    const auto calls = model->calls();
    const auto& first = calls.at(0).values.at("context_mask");
    // The eight context rows of a new stream hold no audio yet, so they are masked with 0. The
    // second argument of answer() decides this; the number of features does not.
    for (std::size_t f = 0; f < 520; ++f) EXPECT_EQ(first[f], f < 8 ? 0.0f : 1.0f) << f;
    EXPECT_EQ(calls.at(1).values.at("context_mask"), std::vector<float>(520, 1.0f));
}

TEST(DeepFilterNetTests, TheStateGoesBackInAndSurvivesAFailedCall) {
    // Calls are counted from 1, so the first two succeed, the third throws and the fourth succeeds
    // again.
    auto [model, network] = recordedNetwork(1, 1, [](RecordingModel& m) { m.failOnCall = 3; });
    DeepFilterNet::State state;
    network->answer({}, true, state);
    network->answer({}, false, state);
    const auto calls = model->calls();
    // An empty state is zeros; then each call gets the previous answer (the double adds 1).
    const std::vector<std::pair<const char*, Shape>> states{
        {"h_enc", {1, 1, 256}}, {"h_erb", {2, 1, 256}}, {"h_df", {2, 1, 256}}};
    for (const auto& [name, shape] : states) {
        // The element counts follow from the shapes: 1 * 1 * 256 = 256, and 2 * 1 * 256 = 512 for
        // the other two.
        const std::size_t count = name == std::string("h_enc") ? 256 : 512;
        EXPECT_EQ(calls.at(0).shapes.at(name), shape) << name;
        EXPECT_EQ(calls.at(0).values.at(name), std::vector<float>(count, 0.0f)) << name;
        EXPECT_EQ(calls.at(1).shapes.at(name), shape) << name;
        EXPECT_EQ(calls.at(1).values.at(name), std::vector<float>(count, 1.0f)) << name;
    }
    EXPECT_THROW(network->answer({}, false, state), ModelPredictionError);
    // The lock is free again and the state is that of the last success.
    network->answer({}, false, state);
    // The failed call was recorded too, so index 3 is the fourth call. Its input is 2, one added
    // by each of the two successes; the failed call added nothing.
    EXPECT_EQ(model->calls().at(3).values.at("h_df"), std::vector<float>(512, 2.0f));
}

TEST(DeepFilterNetTests, ShortOrMissingOutputsAreUnexpected) {
    struct Case {
        const char* what;
        std::size_t mask;
        std::size_t coefficients;
        const char* omitted;
        bool fails;
    };
    // 16384 is 512 frames of 32 gains and 491520 is 512 frames of 960 coefficients. These are
    // lower limits: longer answers pass and keep their full length, as the size checks below show.
    for (const Case& c : {Case{"full batch", 16384, 491520, "", false},
                          Case{"longer", 16385, 491521, "", false},
                          Case{"one gain short", 16383, 491520, "", true},
                          Case{"one coefficient short", 16384, 491519, "", true},
                          Case{"no mask", 16384, 491520, "mask", true},
                          Case{"no coefs", 16384, 491520, "coefs", true},
                          Case{"no h_enc_out", 16384, 491520, "h_enc_out", true},
                          Case{"no h_erb_out", 16384, 491520, "h_erb_out", true},
                          Case{"no h_df_out", 16384, 491520, "h_df_out", true}}) {
        auto [model, network] = recordedNetwork(1, 1, [&](RecordingModel& m) {
            m.maskValues = c.mask;
            m.coefficientValues = c.coefficients;
            if (*c.omitted) m.omitted.insert(c.omitted);
        });
        DeepFilterNet::State state;
        if (!c.fails) {
            const auto answer = network->answer({}, true, state);
            EXPECT_EQ(answer.mask.size(), c.mask) << c.what;
            EXPECT_EQ(answer.coefficients.size(), c.coefficients) << c.what;
            EXPECT_TRUE(state.encoder && state.erbDecoder && state.filterDecoder) << c.what;
            continue;
        }
        expectUnexpectedOutput([&] { network->answer({}, true, state); }, c.what);
        // The three state parts are replaced together or not at all. When only h_df_out is absent,
        // the encoder state must stay unset as well, or a retry would start from a mixed state.
        EXPECT_FALSE(state.encoder || state.erbDecoder || state.filterDecoder) << c.what;
    }
    expectUnexpectedOutput([] { DeepFilterNet::Answer::checked(std::vector<float>(16383), std::vector<float>(491520)); },
                           "checked");
}

TEST(DeepFilterNetTests, PredictionsOnOneNetworkRunOneAtATime) {
    auto [model, network] =
        recordedNetwork(1, 1, [](RecordingModel& m) { m.delay = std::chrono::milliseconds(5); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The capture is a reference, so the four threads share one network while each keeps its
        // own state. The joins below come before the network goes out of scope.
        threads.emplace_back([&network = network] {
            DeepFilterNet::State state;
            for (int i = 0; i < 3; ++i) network->answer({}, i == 0, state);
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads with three calls each make 12, so none was dropped or merged while waiting.
    EXPECT_EQ(model->calls().size(), 12u);
    EXPECT_EQ(model->maxInFlight(), 1);
}

}  // namespace
}  // namespace velk::test
