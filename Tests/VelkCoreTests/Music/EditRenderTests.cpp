/*
 * Checks the rendering of sample edits by rebuilding the expected samples with the same csimd
 * kernels and comparing them exactly. The helpers make planar float buffers, read channels back,
 * and run the filter cascade and the clipping on plain vectors. The expected path follows the
 * order of the render: filter, resample, then clip to full scale. Edits with no effect are told
 * apart by pointer, since they must hand back the input buffer itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "csimd.h"

using namespace velk;

namespace {

// The first channel sets the capacity, so channels must not be empty and no other channel may be
// longer than it. frameLength is set before the buffer moves into its const holder, where it can't
// be changed.
std::shared_ptr<const AudioPCMBuffer> planar(double rate, const std::vector<std::vector<float>>& channels) {
    auto b = AudioPCMBuffer::makeProcessing(rate, int(channels.size()), std::int64_t(channels[0].size()));
    b->frameLength = b->frameCapacity;
    for (size_t c = 0; c < channels.size(); ++c) std::copy(channels[c].begin(), channels[c].end(), b->floatChannel(int(c)));
    return std::make_shared<const AudioPCMBuffer>(std::move(*b));
}

std::vector<float> channel(const AudioPCMBuffer& b, int c) {
    return {b.floatChannel(c), b.floatChannel(c) + b.frameLength};
}

std::vector<float> tone(size_t n, double hz, double rate, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = amplitude * float(std::sin(6.283185307179586 * hz * double(i) / rate));
    return x;
}

// Filters x in place as one channel. The state holds two values per section and starts at zero, as
// at the start of a sound; the kernel takes an array of channel pointers, hence the address of p.
void runCascade(std::vector<float>& x, const std::vector<double>& coefficients, int sections) {
    std::vector<double> state(size_t(2 * sections), 0.0);
    float* p = x.data();
    csimd_biquad_f32(&p, 1, std::int64_t(x.size()), coefficients.data(), sections, state.data());
}

void clip(std::vector<float>& x) {
    for (float& v : x) v = std::clamp(v, -1.0f, 1.0f);
}

// Takes a plain function pointer, so a lambda passed here can't capture anything.
SampleEdit editWith(void (*set)(SampleEdit&)) {
    SampleEdit e;
    set(e);
    return e;
}

}  // namespace

TEST(EditRender, EditsThatChangeNothingReturnTheSameBuffer) {
    const auto input = planar(44100, {tone(1000, 440, 44100)});
    // Comparing shared pointers tests identity: an equal copy would fail here.
    EXPECT_EQ(EditRender::apply(input, SampleEdit{}), input);
    EXPECT_EQ(EditRender::apply(input, editWith([](SampleEdit& e) { e.noiseReduction = 0.7; })), input);
    // A shift as small as 0.04 semitones counts as no change of speed.
    EXPECT_EQ(EditRender::apply(input, editWith([](SampleEdit& e) { e.speedSemitones = -0.04; })), input);

    // Samples that are not planar floats are not edited.
    auto ints = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::int16, false, 44100, 1, 100);
    ints->frameLength = 100;
    const auto intBuffer = std::make_shared<const AudioPCMBuffer>(std::move(*ints));
    EXPECT_EQ(EditRender::apply(intBuffer, editWith([](SampleEdit& e) { e.gainDB = 6; e.reverse = true; })), intBuffer);
}

TEST(EditRender, FiltersRunAtTheirHeldCornersOrAreDropped) {
    struct Case {
        double rate;
        std::optional<double> highPass, lowPass;       // the edit
        std::optional<double> runHighPass, runLowPass;  // the corners that must run
    };
    const Case cases[] = {
        {44100, std::nullopt, 30000, std::nullopt, 20000},  // clamped to 20 kHz, below half the rate
        {32000, std::nullopt, 30000, std::nullopt, std::nullopt},  // 20 kHz ≥ 16 kHz: dropped
        {32000, 20000, std::nullopt, 15680, std::nullopt},  // held at 0.49 × rate
        {48000, 100, 5000, 100, 5000},
    };
    for (const auto& c : cases) {
        SampleEdit edit;
        edit.highPassHz = c.highPass;
        edit.lowPassHz = c.lowPass;
        // The two channels carry different tones, so filter state leaking from one into the other
        // would show in the comparison.
        const auto input = planar(c.rate, {tone(4000, 3000, c.rate), tone(4000, 50, c.rate)});
        const auto out = EditRender::apply(input, edit);
        // Holds for the dropped filter too: the edit is not neutral, so a new buffer comes back
        // even though no filter runs.
        ASSERT_NE(out, input);
        for (int ch = 0; ch < 2; ++ch) {
            auto expected = channel(*input, ch);
            // No cascade is made when neither corner is to run; the expected samples are then just
            // the clipped input.
            if (const auto cascade = FilterCascade::make(c.rate, c.runHighPass, c.runLowPass))
                runCascade(expected, cascade->coefficients, cascade->sections);
            clip(expected);
            EXPECT_EQ(channel(*out, ch), expected) << c.rate << " Hz, channel " << ch;
        }
    }
    // The high pass is held at 0.49 × 32000 = 15680 Hz and the low pass stays at 100. Each filter
    // takes two sections, and the lower of the two corners is reported.
    const auto both = FilterCascade::make(32000, 20000, 100);
    EXPECT_EQ(both->sections, 4);
    EXPECT_EQ(both->lowestCorner, 100);
    EXPECT_EQ(FilterCascade::make(32000, 20000, std::nullopt)->lowestCorner, 15680);
    // A high pass corner below 5 Hz is raised to 5.
    EXPECT_EQ(FilterCascade::make(32000, 2, std::nullopt)->lowestCorner, 5);
    EXPECT_FALSE(FilterCascade::make(32000, std::nullopt, std::nullopt));
}

TEST(EditRender, SpeedChangesLengthWithAnAntiAliasFilterWhenFaster) {
    const auto samples = tone(1001, 9000, 44100);
    const auto input = planar(44100, {samples});

    const auto faster = EditRender::apply(input, editWith([](SampleEdit& e) { e.speedSemitones = 12; }));
    // Twelve semitones up doubles the speed: 1001 / 2 = 500.5 frames, rounded down to 500.
    ASSERT_EQ(faster->frameLength, 500);
    auto expected = samples;
    std::vector<double> antiAlias;
    // The corner is 9922.5 Hz, just under the 11025 Hz that half as many samples can carry. The
    // same section is appended twice, giving a cascade of two.
    const auto section = BiquadCoefficients::lowPass(0.45 * 44100 / 2, 44100);
    section.append(antiAlias);
    section.append(antiAlias);
    // Filtering has to come before resampling, since frequencies that have folded over can't be
    // removed afterwards.
    runCascade(expected, antiAlias, 2);
    std::vector<float> resampled(500);
    csimd_resample_cubic_f32(expected.data(), 1001, resampled.data(), 500, 2.0);
    clip(resampled);
    EXPECT_EQ(channel(*faster, 0), resampled);

    const auto slower = EditRender::apply(input, editWith([](SampleEdit& e) { e.speedSemitones = -12; }));
    ASSERT_EQ(slower->frameLength, 2002);
    std::vector<float> plain(2002);
    csimd_resample_cubic_f32(samples.data(), 1001, plain.data(), 2002, 0.5);
    EXPECT_EQ(channel(*slower, 0), plain);  // no filter on the way down
}

TEST(EditRender, SlowedResultsAreCutOnlyAtTheGivenLimit) {
    // 180 s at 48 kHz is 8,640,000 frames, and half speed doubles that to 17,280,000. The default
    // limit cuts this to 4,194,304 frames; the export limit lets the full length through.
    const auto input = planar(48000, {std::vector<float>(180 * 48000, 0.25f)});
    const auto slow = editWith([](SampleEdit& e) { e.speedSemitones = -12; });
    EXPECT_EQ(EditRender::apply(input, slow)->frameLength, 4'194'304);
    EXPECT_EQ(EditRender::apply(input, slow, EditRender::exportFrameLimit)->frameLength, 17'280'000);
}

TEST(EditRender, GainAndReverseClipToFullScale) {
    const auto input = planar(44100, {{0.5f, -0.3f, 0.1f}, {1.5f, 0.0f, -2.0f}});
    const auto louder = EditRender::apply(input, editWith([](SampleEdit& e) { e.gainDB = 12; }));
    EXPECT_EQ(channel(*louder, 0)[0], 1.0f);  // 0.5 × 3.98, clipped
    // -0.3 × 3.98 is about -1.19, held at -1.
    EXPECT_EQ(channel(*louder, 0)[1], -1.0f);

    const auto reversed = EditRender::apply(input, editWith([](SampleEdit& e) { e.reverse = true; }));
    EXPECT_EQ(channel(*reversed, 0), (std::vector<float>{0.1f, -0.3f, 0.5f}));
    // Clipping applies without any gain: the input's 1.5 and -2.0 come out as 1 and -1, in
    // reversed order.
    EXPECT_EQ(channel(*reversed, 1), (std::vector<float>{-1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(reversed->sampleRate, 44100);
}
