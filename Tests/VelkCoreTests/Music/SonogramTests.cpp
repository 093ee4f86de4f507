/*
 * Checks the path from audio samples to a spectrogram and on to a picture. The C kernels are
 * compared with plain reference code, bit for bit or byte for byte, on windows and values chosen
 * for their edges. SpectrogramPlan lays frequency bands over the transform's bins,
 * SpectrogramBuilder turns a buffer or file into one column of band levels per window, and
 * SpectrogramPicture colours the visible columns. Random inputs use fixed seeds, so a failure
 * repeats with the same numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Editor/Sonogram.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "csimd.h"

namespace velk {
namespace {

constexpr double twoPi = 6.283185307179586;

// There must be at least one channel, and none may be longer than the first, whose size sets the
// capacity every channel is copied into. The frame length is raised to that capacity so that all
// the copied frames count as audio.
AudioPCMBuffer planar(double rate, const std::vector<std::vector<float>>& channels) {
    auto b = AudioPCMBuffer::makeProcessing(rate, int(channels.size()), std::int64_t(channels[0].size()));
    b->frameLength = b->frameCapacity;
    for (std::size_t c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(), b->floatChannel(int(c)));
    return std::move(*b);
}

std::vector<float> sineSonogram(std::size_t n, double hz, double rate) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.5f * float(std::sin(twoPi * hz * double(i) / rate));
    return x;
}

Spectrogram ofBuffer(const AudioPCMBuffer& buffer, std::int64_t columns = SpectrogramBuilder::maximumColumns,
                     int processors = 0) {
    return SpectrogramBuilder::compute(buffer, columns, SpectrogramBuilder::bands, nullptr, {processors});
}

// The column kernel beside the steps it replaces: even samples in the real
// half and odd ones in the imaginary half, the packed transform, squared
// magnitudes with the Nyquist term as the last bin, band peaks.
float referenceColumn(csimd_dft_setup* setup, const std::vector<float>& samples, std::int64_t count,
                      const std::vector<float>& taper, const std::vector<std::int32_t>& starts,
                      const std::vector<std::int32_t>& ends, std::vector<float>& peaks) {
    // A real transform of n points is packed into n / 2 complex values, so the even and odd
    // samples each fill half an array.
    const auto n = std::size_t(csimd_dft_length(setup)), half = n / 2;
    std::vector<float> re(half, 0.0f), im(half, 0.0f), outRe(half), outIm(half), magSq(half + 1);
    // The count is limited to the transform length: 5000 becomes 2048, and with 1001 the remaining
    // places stay at the zeros they were created with.
    for (std::size_t i = 0; i < std::size_t(std::clamp<std::int64_t>(count, 0, std::int64_t(n))); ++i)
        (i % 2 ? im : re)[i / 2] = samples[i] * taper[i];
    csimd_dft_execute(setup, re.data(), im.data(), outRe.data(), outIm.data());
    for (std::size_t k = 0; k < half; ++k) magSq[k] = outRe[k] * outRe[k] + outIm[k] * outIm[k];
    // In the packed result, the imaginary part of bin 0 is the Nyquist term, not part of DC. The
    // loop above therefore mixes both into magSq[0], which does not matter as long as no band
    // includes bin 0.
    magSq[half] = outIm[0] * outIm[0];
    return csimd_band_peaks_f32(magSq.data(), starts.data(), ends.data(), std::int64_t(starts.size()), peaks.data());
}

TEST(SpectrogramColumnKernel, MatchesThePackedTransformBitForBit) {
    struct Case {
        std::int32_t points;
        std::int64_t count;
    };
    // Full, short, odd, empty and over-long windows; the stack's largest
    // size and one that takes the heap.
    const Case cases[] = {{2048, 2048}, {2048, 1001}, {2048, 0}, {2048, 5000}, {8, 7}, {4096, 4096}, {4096, 333}};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    for (const auto& c : cases) {
        auto* setup = csimd_dft_setup_create(c.points, 1);
        ASSERT_NE(setup, nullptr);
        std::vector<float> samples(std::size_t(c.points)), taper(std::size_t(c.points));
        for (auto& v : samples) v = amplitude(random);
        // The taper is a Hann window divided by the number of points, not by one less, so it would
        // continue smoothly into the next period.
        for (std::size_t i = 0; i < taper.size(); ++i)
            taper[i] = float(0.5 - 0.5 * std::cos(twoPi * double(i) / double(c.points)));
        std::vector<std::int32_t> starts, ends;
        // At 32 kHz the top band reaches the Nyquist bin.
        SpectrogramPlan::bandAreas(32'000, c.points, 40, starts, ends);
        std::vector<float> expected(40), peaks(40);
        const float top = csimd_spectrogram_column_f32(setup, samples.data(), c.count, taper.data(), starts.data(),
                                                       ends.data(), 40, peaks.data());
        const float expectedTop = referenceColumn(setup, samples, c.count, taper, starts, ends, expected);
        // Comparing the bits is stricter than comparing floats: 0.0 and -0.0 count as different,
        // and a rounding difference in the last place fails.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(top), std::bit_cast<std::uint32_t>(expectedTop)) << c.points << "/" << c.count;
        for (std::size_t b = 0; b < peaks.size(); ++b)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks[b]), std::bit_cast<std::uint32_t>(expected[b]))
                << c.points << "/" << c.count << " band " << b;
        csimd_dft_setup_destroy(setup);
    }
}

// The level kernel beside the expression it stands for, on values spread
// over the whole range, the floats on both sides of every level's edge, and
// values that are not ordinary.
TEST(SpectrogramLevelKernel, MatchesTheLibraryLogarithmByteForByte) {
    // The lowest value is 1e-8 of the reference, whose logarithm is -8. The level is then -8 ×
    // 31.875 + 255 = 0, while the reference itself gives 0 × 31.875 + 255 = 255.
    const float ref = 3.7e5f, lowest = ref * 1e-8f, inverse = 1 / ref;
    const auto level = [&](float x) {
        float v = std::clamp(x, lowest, ref) * inverse;
        v = std::log10(v) * 31.875f + 255.0f;
        // Only NaN differs from itself. It passes through the clamp, and converting it to an
        // integer would be undefined, so it is given level 0.
        return v == v ? std::uint8_t(std::clamp(v, 0.0f, 255.0f)) : std::uint8_t(0);
    };
    std::vector<float> values;
    std::mt19937 random(11);
    // Exponents from -10 to 0.5 reach below the lowest value at -8 and above the reference at 0,
    // so both clamps are used.
    std::uniform_real_distribution<double> exponent(-10.0, 0.5);
    for (int i = 0; i < 200'000; ++i) values.push_back(float(ref * std::pow(10.0, exponent(random))));
    // Each level's lowest value, found by bisection over the float order,
    // and its neighbours.
    for (int target = 1; target <= 255; ++target) {
        // Positive floats sort in the same order as their bits, so bisection can run on integers.
        // Throughout, lo lies below the target level and hi reaches it; when they are neighbours,
        // hi is the first float of that level.
        std::uint32_t lo = std::bit_cast<std::uint32_t>(lowest), hi = std::bit_cast<std::uint32_t>(ref);
        while (lo + 1 < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            (level(std::bit_cast<float>(mid)) >= target ? hi : lo) = mid;
        }
        // Seven neighbouring floats around each edge are where an approximate logarithm would most
        // easily round to the wrong level.
        for (std::uint32_t b = hi - 3; b <= hi + 3; ++b) values.push_back(std::bit_cast<float>(b));
    }
    for (const float odd : {0.0f, -0.0f, -1.0f, lowest, ref, 2 * ref, INFINITY, -INFINITY, NAN, 1e-38f, 1e-45f})
        values.push_back(odd);
    std::vector<std::uint8_t> got(values.size());
    csimd_spectrogram_levels_u8(values.data(), std::int64_t(values.size()), lowest, ref, inverse, got.data());
    int wrong = 0;
    // The count goes up only for a mismatch, and just the first five are printed, so a broken
    // kernel does not flood the log with 200,000 lines.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (got[i] != level(values[i]) && ++wrong <= 5)
            ADD_FAILURE() << "value " << values[i] << ": " << int(got[i]) << " vs " << int(level(values[i]));
    EXPECT_EQ(wrong, 0);
}

TEST(SpectrogramTest, ColumnsAndHops) {
    // One column per 64 frames, rounded up, gives 16 for 1,000 frames. The hop then spreads them
    // evenly: 1000 / 16 rounds down to 62.
    const auto small = ofBuffer(planar(44'100, {sineSonogram(1'000, 440, 44'100)}));
    EXPECT_EQ(small.columns, 16);
    EXPECT_EQ(SpectrogramBuilder::hop(1'000, SpectrogramBuilder::maximumColumns), 62);
    EXPECT_EQ(small.values.size(), 16u * 128u);

    const auto exact = ofBuffer(planar(44'100, {std::vector<float>(2'097'152, 0.25f)}));
    EXPECT_EQ(exact.columns, 32'768);
    EXPECT_EQ(SpectrogramBuilder::hop(2'097'152, SpectrogramBuilder::maximumColumns), 64);
    // Here 2,400,000 / 64 would be 37,500 columns, above the maximum of 32,768. The hop grows
    // instead, to 2,400,000 / 32,768, rounded down to 73.
    EXPECT_EQ(ofBuffer(planar(44'100, {std::vector<float>(2'400'000, 0.0f)})).columns, 32'768);
    EXPECT_EQ(SpectrogramBuilder::hop(2'400'000, SpectrogramBuilder::maximumColumns), 73);

    // Zero columns, zero bands and a token cancelled beforehand all end in an empty spectrogram,
    // not an exception.
    EXPECT_TRUE(ofBuffer(planar(44'100, {std::vector<float>(64, 0)}), 0).isEmpty());
    EXPECT_EQ(SpectrogramBuilder::compute(planar(44'100, {sineSonogram(4'096, 440, 44'100)}), 100, 0), Spectrogram::empty());
    const auto token = CancelToken::make();
    token->cancel();
    EXPECT_EQ(SpectrogramBuilder::compute(planar(44'100, {sineSonogram(4'096, 440, 44'100)}), 100, 128, token.get()),
              Spectrogram::empty());
}

TEST(SpectrogramTest, LevelsOfSilenceSinesAndOppositeChannels) {
    const auto silent = ofBuffer(planar(44'100, {std::vector<float>(20'000, 0.0f)}));
    // Twenty thousand frames over 64 is 312.5, rounded up to 313.
    EXPECT_EQ(silent.columns, 313);
    EXPECT_TRUE(std::all_of(silent.values.begin(), silent.values.end(), [](auto v) { return v == 0; }));
    EXPECT_NEAR(silent.peakDecibels, -120, 1e-3);

    // The right channel is the exact negative of the left, so mixing the two leaves silence and
    // the peak falls to the same -120 dB floor. Measuring the channels separately would show the
    // tone.
    auto left = sineSonogram(20'000, 1'000, 44'100), right = left;
    for (auto& v : right) v = -v;
    const auto cancelled = ofBuffer(planar(44'100, {left, right}));
    EXPECT_NEAR(cancelled.peakDecibels, -120, 1e-3);

    const auto tone = ofBuffer(planar(44'100, {left}));
    EXPECT_EQ(tone.topFrequency, 20'000);
    // Every band holding the DFT bin nearest 1 kHz reaches 255.
    std::vector<std::int32_t> starts, ends;
    SpectrogramPlan::bandAreas(44'100, 2'048, 128, starts, ends);
    // A bin is about 21.53 Hz wide, so 1 kHz lies at 46.44 and the nearest bin is 46. Being off
    // the centre of a bin is also why the peak stays under that of a sine that hits one exactly.
    const auto bin = std::int32_t(std::lround(1'000 / (44'100.0 / 2'048)));
    int holding = 0;
    for (std::int64_t band = 0; band < 128; ++band) {
        // A band covers the bins from its start up to, but not including, its end. Several narrow
        // bands may hold the same bin, and each of them must reach 255.
        if (starts[std::size_t(band)] > bin || ends[std::size_t(band)] <= bin) continue;
        ++holding;
        std::uint8_t loudest = 0;
        for (std::int64_t c = 0; c < tone.columns; ++c) loudest = std::max(loudest, tone.value(band, c));
        EXPECT_EQ(loudest, 255) << band;
        EXPECT_LT(tone.value(band + 20, tone.columns / 2), 200) << "far bands stay darker";
    }
    EXPECT_GE(holding, 1);
    // A 0.5 sine between two bins: a little below -6 dB.
    EXPECT_LT(tone.peakDecibels, -6);
    EXPECT_GT(tone.peakDecibels, -10);

    // The top frequency is 20 kHz or half the sample rate, whichever is lower; at 22,050 Hz that
    // is 11,025.
    EXPECT_EQ(ofBuffer(planar(22'050, {sineSonogram(8'000, 500, 22'050)})).topFrequency, 11'025);
    // A band or column out of range reads as 0 rather than touching memory outside the values.
    EXPECT_EQ(tone.value(-1, 0), 0);
    EXPECT_EQ(tone.value(0, tone.columns), 0);
    // With one value fewer than columns times bands, the spectrogram counts as empty, which keeps
    // later code from indexing past the end.
    auto broken = tone;
    broken.values.pop_back();
    EXPECT_TRUE(broken.isEmpty());
}

TEST(SpectrogramTest, BandLayoutNeverTakesTheDCBin) {
    std::vector<std::int32_t> starts, ends;
    SpectrogramPlan::bandAreas(44'100, 2'048, 128, starts, ends);
    EXPECT_EQ(starts[0], 2);  // 30 Hz at 21.5 Hz per bin
    EXPECT_EQ(starts[0], starts[1]) << "the lowest bands repeat a bin";
    for (std::size_t k = 0; k < starts.size(); ++k) {
        EXPECT_GE(starts[k], 1);
        EXPECT_GT(ends[k], starts[k]);
        // A transform of 2,048 points has 1,025 bins, from DC to Nyquist, and an end may equal
        // that count because it is exclusive.
        EXPECT_LE(ends[k], 1'025);
    }
    // The top at 20 kHz falls at 928.8 bins; bin 928 is the last one included, so the end is 929.
    EXPECT_EQ(ends.back(), std::int32_t(std::floor(20'000 / (44'100.0 / 2'048))) + 1);
    // An odd transform length, a sample rate of 0 and a band count of 0 each give no plan.
    EXPECT_FALSE(SpectrogramPlan::make(44'100, 2'047, 128));
    EXPECT_FALSE(SpectrogramPlan::make(0, 2'048, 128));
    EXPECT_FALSE(SpectrogramPlan::make(44'100, 2'048, 0));
}

TEST(SpectrogramTest, FileAndBufferOfTheSameSamplesAgree) {
    // Noise longer than one read chunk, with a tone in it.
    const std::size_t frames = 1'200'000;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> amplitude(-0.3f, 0.3f);
    // Both channels start with the same tone and then receive different noise, so swapping or
    // dropping a channel would change the result.
    std::vector<std::vector<float>> channels(2, sineSonogram(frames, 3'000, 48'000));
    for (auto& channel : channels)
        for (auto& v : channel) v += amplitude(random);
    test::TempDir dir("sonogram");

    // Float stereo and 16-bit mono seek cheaply, so windows far apart are
    // read one by one; FLAC is read straight through.
    struct Case {
        test::SoundFormat format;
        int channels;
    };
    for (const Case& file : {Case{test::SoundFormat::wavFloat, 2}, Case{test::SoundFormat::wav16, 1},
                             Case{test::SoundFormat::flac16, 2}}) {
        std::vector<float> interleaved;
        for (std::size_t i = 0; i < frames; ++i)
            for (int c = 0; c < file.channels; ++c) interleaved.push_back(channels[std::size_t(c)][i]);
        // The number in the name is the channel count, which gives noise2.wav and noise1.wav. The
        // cancellation check after the loop reads noise1.wav, so these names have to match.
        const auto path = dir / (file.format == test::SoundFormat::flac16 ? "noise.flac"
                                 : "noise" + std::to_string(file.channels) + ".wav");
        ASSERT_TRUE(test::writeSoundFile(path, file.format, 48'000, file.channels, interleaved));
        // The buffer holds what the file decodes to.
        interleaved = test::readSoundFile(path);
        std::vector<std::vector<float>> decoded(std::size_t(file.channels), std::vector<float>(frames));
        for (std::size_t i = 0; i < frames; ++i)
            for (int c = 0; c < file.channels; ++c)
                decoded[std::size_t(c)][i] = interleaved[i * std::size_t(file.channels) + std::size_t(c)];
        const auto buffer = planar(48'000, decoded);

        // Overlapping windows (hop 64), windows far apart (hop 12,000 and
        // 2,400: more columns than one batch of separate reads), and one
        // column measured long before the file's end.
        for (const std::int64_t columns :
             {std::int64_t{32'768}, std::int64_t{100}, std::int64_t{500}, std::int64_t{1}}) {
            int used = -1;
            // The file is measured with 8 processors allowed and the buffer with 1, so equality
            // also shows that splitting the work does not change a single value. Asking for 32,768
            // columns yields only 1,200,000 / 64 = 18,750.
            const auto fromFile = SpectrogramBuilder::compute(path, columns, 128, nullptr, {8, &used});
            const auto fromBuffer = SpectrogramBuilder::compute(buffer, columns, 128, nullptr, {1});
            // Among these cases only the single column falls below 64 and runs on one processor.
            EXPECT_EQ(used, columns < 64 ? 1 : 8);
            ASSERT_FALSE(fromFile.isEmpty());
            EXPECT_EQ(fromFile, fromBuffer) << columns << " columns, format " << int(file.format);
        }
    }
    // A cancelled computation gives nothing, on either way of reading.
    const auto token = CancelToken::make();
    token->cancel();
    for (const std::int64_t columns : {std::int64_t{32'768}, std::int64_t{100}})
        EXPECT_EQ(SpectrogramBuilder::compute(dir / "noise1.wav", columns, 128, token.get()), Spectrogram::empty());
    // A file that cannot be opened is an error for the caller to handle, unlike cancellation,
    // which quietly gives an empty result.
    EXPECT_THROW(SpectrogramBuilder::compute(dir / "missing.wav", 100, 128), AudioFileError);
}

TEST(SpectrogramPictureTest, RampAndPixelGroups) {
    // The ramp holds four bytes per level in the order red, green, blue, alpha, so level 128
    // starts at byte 512.
    const std::uint8_t* ramp = SpectrogramPicture::rampRGBA();
    const auto colour = [&](int level) {
        return std::vector<int>{ramp[4 * level], ramp[4 * level + 1], ramp[4 * level + 2], ramp[4 * level + 3]};
    };
    EXPECT_EQ(colour(0), (std::vector<int>{10, 10, 15, 255}));
    EXPECT_EQ(colour(128), (std::vector<int>{127, 40, 125, 255}));
    EXPECT_EQ(colour(255), (std::vector<int>{237, 232, 92, 255}));

    // Two bands of 100 columns: band 0 counts up, band 1 is dark but for column 50.
    Spectrogram s{100, 2, std::vector<std::uint8_t>(200, 0), 20'000, 0};
    for (int c = 0; c < 100; ++c) s.values[std::size_t(c)] = std::uint8_t(c);
    // Values are stored band after band, so index 150 is band 1, column 50: 1 × 100 + 50.
    s.values[150] = 255;
    WaveformViewport whole(10);
    // A limit of 1,000 pixels does not stretch the picture; it stays at one pixel per column.
    const auto full = SpectrogramPicture::image(s, whole, 1'000);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width, 100);
    EXPECT_EQ(full->height, 2);
    const auto pixel = [](const RgbaImage& image, std::int64_t x, std::int64_t y) {
        const auto* p = image.pixels.data() + 4 * (y * image.width + x);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(*full, 50, 0), colour(255)) << "the highest band is the top row";
    EXPECT_EQ(pixel(*full, 37, 1), colour(37));

    const auto narrow = SpectrogramPicture::image(s, whole, 30);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->width, 30);
    for (std::int64_t x = 0; x < 30; ++x) {
        // Pixel x covers the columns from 100x / 30 up to 100(x + 1) / 30 in whole numbers and
        // shows the loudest. As band 0 rises, that is the last column of the group: pixel 0 covers
        // 0 to 2 and shows 2, pixel 2 covers 6 to 9 and shows 9.
        const std::int64_t groupEnd = 100 * (x + 1) / 30;
        EXPECT_EQ(pixel(*narrow, x, 1), colour(int(groupEnd - 1))) << x;
        EXPECT_TRUE(groupEnd - 100 * x / 30 == 3 || groupEnd - 100 * x / 30 == 4);
    }

    WaveformViewport past(10);
    // The visible range lies wholly beyond the length of 10. The picture then falls back to the
    // last column, 99, instead of being empty or reading past the data.
    past.visible = {12, 14};
    const auto last = SpectrogramPicture::image(s, past, 10);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width, 1);
    EXPECT_EQ(pixel(*last, 0, 1), colour(99));

    // No columns, a viewport of zero length or a width of 0 leaves nothing to draw, so no image is
    // returned.
    EXPECT_FALSE(SpectrogramPicture::image(Spectrogram::empty(), whole, 10));
    EXPECT_FALSE(SpectrogramPicture::image(s, WaveformViewport(0), 10));
    EXPECT_FALSE(SpectrogramPicture::image(s, whole, 0));
}

}  // namespace
}  // namespace velk
