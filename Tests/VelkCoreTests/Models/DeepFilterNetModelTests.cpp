/*
 * Runs DeepFilterNet against small fixture packages and checks what callers rely on: when loading
 * is refused, how output arrays are read and what becomes of the recurrent state. Each network
 * test copies a fixture to the path the loader looks in, loads it and calls answer() with a State
 * that the caller owns and passes from call to call. The last test goes through DenoiseCache
 * instead, from a sound file to a rendered copy.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ModelTestSupport.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Denoise/DenoiseCache.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterStream.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

namespace velk::test {
namespace {

// Frame f's features: erb values 0.1 x f, spectral values 0.01 x f.
std::vector<DeepFilterFeatures> rampFeatures(std::size_t count) {
    std::vector<DeepFilterFeatures> features(count);
    for (std::size_t f = 0; f < count; ++f) {
        // The three remainders wrap at different lengths, so neighbouring frames differ and the
        // combined pattern repeats only after 13 x 7 x 5 = 455 frames. Frame 14, for example, gets
        // erb 0.1, real 0 and imag -0.04.
        features[f].erb.fill(0.1f * float(f % 13));
        features[f].real.fill(0.01f * float(f % 7));
        features[f].imag.fill(-0.01f * float(f % 5));
    }
    return features;
}

// A state that was never filled reads as an empty vector, so comparing it with 256 or 512 expected
// values fails the test instead of dereferencing an empty optional.
std::vector<float> values(const std::optional<DeepFilterNet::StateArray>& state) {
    return state ? contiguousFloats(state->array) : std::vector<float>{};
}

class DeepFilterNetModelTests : public ::testing::Test {
protected:
    // Every fixture lands under the same package name, whatever its own name is, so a test that
    // installs a second one removes the models folder first.
    std::shared_ptr<DeepFilterNet> install(const std::string& fixture) {
        copyTree(modelFixture(fixture), folders.models() / "DeepFilterNet3.ptpackage");
        EXPECT_TRUE(DeepFilterNet::isInstalled());
        return DeepFilterNet::load();
    }

    ModelFolders folders;
};

TEST_F(DeepFilterNetModelTests, WithoutTheModelNothingLoads) {
    EXPECT_FALSE(DeepFilterNet::isInstalled());
    try {
        DeepFilterNet::load();
        ADD_FAILURE();
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error, ModelLoadError::notFound("DeepFilterNet3"));
    }
}

TEST_F(DeepFilterNetModelTests, TheRecurrentStateCarriesFromCallToCall) {
    const auto network = install("DeepFilterGru.ptpackage");
    const auto features = rampFeatures(520);
    DeepFilterNet::State state;
    const auto first = network->answer(features, true, state);
    // The answer covers 512 frames however many features go in: 520 here, 20 or none in later
    // tests. Each frame has 32 mask values and 960 coefficients, one frame after another.
    ASSERT_EQ(first.mask.size(), 512u * 32);
    ASSERT_EQ(first.coefficients.size(), 512u * 960);
    // Each tap takes two floats, real then imaginary, so tap 2 starts at 2 x 2 = 4 and index 5 is
    // its imaginary part.
    EXPECT_EQ(first.coefficients[4], 1.0f);  // bin 0, tap 2, real
    EXPECT_EQ(first.coefficients[5], 0.0f);
    EXPECT_EQ(values(state.erbDecoder), std::vector<float>(512, 1.0f));
    // Copied out now because the next call replaces the state, and the run from a fresh state is
    // compared with it below.
    const auto encoder = values(state.encoder);
    ASSERT_EQ(encoder.size(), 256u);

    const auto second = network->answer(features, true, state);
    // This fixture's decoder states go up by one with each call, so 2 shows that the second call
    // started from what the first one left; a dropped state would give 1 again.
    EXPECT_EQ(values(state.erbDecoder), std::vector<float>(512, 2.0f));
    EXPECT_EQ(values(state.filterDecoder), std::vector<float>(512, 2.0f));
    float largest = 0;
    // The features are the same in both calls, so a difference between the masks can only come
    // from the carried state.
    for (std::size_t i = 0; i < first.mask.size(); ++i)
        largest = std::max(largest, std::fabs(first.mask[i] - second.mask[i]));
    EXPECT_GT(largest, 1e-3f);

    DeepFilterNet::State fresh;
    // Starting again from an empty state gives exactly the first mask, so the network object
    // itself carries nothing over from the two earlier calls.
    EXPECT_EQ(network->answer(features, true, fresh).mask, first.mask);
    EXPECT_EQ(values(fresh.encoder), encoder);

    // A whole signal runs through the stream on the real module.
    const std::vector<float> signal(300000, 0.01f);
    EXPECT_EQ(network->enhance(signal, {}).size(), signal.size());
}

TEST_F(DeepFilterNetModelTests, OutputsOfAnyFloatWidthAndLayoutReadTheSame) {
    const auto halves = install("DeepFilterHalfDouble.ptpackage");
    DeepFilterNet::State state;
    const auto answer = halves->answer(rampFeatures(20), true, state);
    // One half is exact in every binary float width, so the values can be compared for equality
    // after conversion.
    EXPECT_EQ(answer.mask, std::vector<float>(512 * 32, 0.5f));
    EXPECT_EQ(answer.coefficients[4], 0.5f);
    EXPECT_EQ(answer.coefficients[6], 0.0f);
    fs::remove_all(folders.models());

    const auto transposed = install("DeepFilterTransposed.ptpackage");
    const auto laidOut = transposed->answer({}, true, state).coefficients;
    for (std::size_t frame : {0u, 1u, 511u}) {
        // The expected value depends only on the place within the frame, so a mixed-up axis shows
        // at once: frame 1, i = 7 reads index 967 and expects 0.007. Steps of 7 reach both real
        // and imaginary parts and end on the last index, 959.
        for (std::size_t i = 0; i < 960; i += 7) ASSERT_EQ(laidOut[frame * 960 + i], float(i) * 0.001f) << frame << " " << i;
    }
}

TEST_F(DeepFilterNetModelTests, UnusableAnswersAndFailuresKeepTheState) {
    for (const char* fixture : {"DeepFilterShortMask.ptpackage", "DeepFilterNoFilterState.ptpackage"}) {
        const auto network = install(fixture);
        DeepFilterNet::State state;
        try {
            network->answer({}, true, state);
            ADD_FAILURE() << fixture;
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error, ModelLoadError::failed("DeepFilterNet3 gave an unexpected output")) << fixture;
            EXPECT_EQ(std::string(error.what()), "model failed to load: DeepFilterNet3 gave an unexpected output");
        }
        // No part of the state may be stored when any output is unusable, even if the other
        // outputs could be read.
        EXPECT_FALSE(state.encoder || state.erbDecoder || state.filterDecoder) << fixture;
        fs::remove_all(folders.models());
    }

    const auto network = install("DeepFilterFailsSecond.ptpackage");
    DeepFilterNet::State state;
    network->answer({}, true, state);
    EXPECT_EQ(values(state.encoder), std::vector<float>(256, 1.0f));
    try {
        network->answer({}, false, state);
        ADD_FAILURE();
    } catch (const ModelPredictionError& error) {
        // A failure while running is a ModelPredictionError, not a ModelLoadError, and carries the
        // model's name and the text raised inside the module.
        EXPECT_EQ(error.model(), "DeepFilterNet3");
        EXPECT_NE(error.message().find("the second call fails"), std::string::npos) << error.message();
    }
    // Still the values of the first call, so a failed call leaves the caller with the state of the
    // last good one.
    EXPECT_EQ(values(state.encoder), std::vector<float>(256, 1.0f));
}

TEST_F(DeepFilterNetModelTests, TheCacheRendersWithTheInstalledModel) {
    const fs::path source = folders.root() / "take.wav";
    std::vector<float> tone(3 * 44100);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * std::sin(0.05f * float(i));
    ASSERT_TRUE(writeSoundFile(source, SoundFormat::wavFloat, 44100, 1, tone));
    const DenoiseCache cache{folders.root() / "Denoised"};
    try {
        cache.render(source, {}, {});
        ADD_FAILURE();
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error, ModelLoadError::notFound("DeepFilterNet3"));
    }
    // A render that failed must leave no file at the copy's location, or a later lookup could take
    // it for a finished one.
    EXPECT_FALSE(fs::exists(*cache.location(source)));

    // The same cache object is used again once the package is there, so the earlier failure must
    // not have been remembered.
    copyTree(modelFixture("DeepFilterGru.ptpackage"), folders.models() / "DeepFilterNet3.ptpackage");
    const fs::path copy = cache.render(source, {}, {});
    // The copy has as many frames as the source, 3 x 44100 = 132300.
    EXPECT_EQ(AudioFile::open(copy)->length(), std::int64_t(tone.size()));
    EXPECT_EQ(cache.existing(source), copy);
}

}  // namespace
}  // namespace velk::test
