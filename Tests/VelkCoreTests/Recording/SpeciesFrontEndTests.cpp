// The species model's input image, checked against a double-precision
// computation of the same steps with its own transform.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/SlaneyMel.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesFrontEnd.hpp"
#include "Vectors/csimd_half.h"
#include "csimd_species.h"

// Its own namespace: in a unity batch, file-local names of other tests share the unit.
namespace speciesFrontEndTests {
using namespace velk;
namespace {

using FrontEnd = SpeciesFrontEnd;
// Signed, since positions before the window's start, such as 512 × 0 - 1024, are negative.
constexpr std::int64_t window = FrontEnd::windowSamples;
constexpr std::int64_t bands = FrontEnd::melBands;
constexpr std::int64_t frames = FrontEnd::frames;

const FrontEnd& frontEnd() { return FrontEnd::shared(); }

// count may be less than samples holds. The scratch keeps the decibels, power and horiz of the
// last image written, which several tests read afterwards.
std::vector<float> imageF32(const std::vector<float>& samples, std::int64_t count, FrontEnd::Scratch& scratch) {
    // Filled with NaN, which equals nothing, itself included, so a cell left unwritten fails an
    // exact comparison.
    std::vector<float> image(FrontEnd::imageValues, std::numeric_limits<float>::quiet_NaN());
    frontEnd().writeSpectrogramF32(samples.data(), count, image.data(), scratch);
    return image;
}

std::vector<float> whiteNoise(std::int64_t count, unsigned seed) {
    // The engine's sequence is fixed by the standard but the distribution's is not, so the noise
    // can differ between standard libraries. The tests therefore compare results from the same
    // samples and hold no figures taken from the noise.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(static_cast<std::size_t>(count));
    for (auto& v : x) v = uniform(rng);
    return x;
}

// One window sampled at 32000 Hz. 1500, 4000 and 9000 Hz fall exactly on bins 96, 256 and 576 of a
// 2048-point transform.
std::vector<float> tone(double hz, double amplitude = 0.5) {
    std::vector<float> x(window);
    for (std::int64_t i = 0; i < window; ++i)
        x[static_cast<std::size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 32000.0));
    return x;
}

// ---- the reference ----

// Radix-2 transform in double, in place.
void referenceFFT(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Bit-reversed reordering, which needs n to be a power of two: j counts up from the top bit
    // while i counts from the bottom. With n = 8, i = 1 meets j = 4 and swaps; i = 4 meets j = 1
    // and must not, or the pair would be swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length, doubling len up to n. The negative angle makes it the
    // forward transform.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                // Computed anew for each k rather than by repeated multiplication, so rounding
                // errors don't build up.
                const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
                // Both values are read before either is overwritten, as the work is done in place.
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

struct Reference {
    std::vector<double> image;
    std::vector<double> decibels;  // band-major, before the range and the normalisation
};

// The image in double: reflected centred frames, Hann window, power
// spectrum of the plain DFT, the front end's mel bank and resize tables,
// decibels, the 100 dB range and the inverted normalisation.
Reference referenceImage(const std::vector<float>& samples, std::int64_t count) {
    const std::int64_t n = std::clamp<std::int64_t>(count, 0, window);
    // Reads the window with both ends mirrored: -1 gives sample 1, and window gives window - 2, so
    // the edge sample isn't doubled. The mirroring comes before the test against n, so in a short
    // window the mirrored tail is zero where no samples were given.
    auto x = [&](std::int64_t p) -> double {
        if (p < 0) p = -p;
        if (p > window - 1) p = 2 * (window - 1) - p;
        return p < n ? samples[static_cast<std::size_t>(p)] : 0.0;
    };
    const auto& mel = frontEnd().melBank();
    std::vector<double> db(static_cast<std::size_t>(bands * frames));
    std::vector<std::complex<double>> frame(2048);
    // The 1025 bins up to Nyquist and three more that stay zero, as weight runs are padded to a
    // multiple of four.
    std::vector<double> power(1028, 0.0);
    for (std::int64_t t = 0; t < frames; ++t) {
        for (std::int64_t i = 0; i < 2048; ++i) {
            // Divides by 2048, not 2047: the periodic form of the window.
            const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / 2048.0);
            // Frame t is centred on sample 512 × t: frame 0 starts at -1024, and frame 2 is the
            // first to start at 0.
            frame[static_cast<std::size_t>(i)] = x(512 * t - 1024 + i) * hann;
        }
        referenceFFT(frame);
        // Real input gives a mirrored spectrum, so the bins above 1024 hold nothing new.
        for (std::size_t k = 0; k <= 1024; ++k) power[k] = std::norm(frame[k]);
        for (std::int64_t b = 0; b < bands; ++b) {
            double e = 0;
            for (std::int32_t i = 0; i < mel.binCount4[static_cast<std::size_t>(b)]; ++i)
                e += double(mel.weights[static_cast<std::size_t>(mel.weightOffset[static_cast<std::size_t>(b)] + i)]) *
                     power[static_cast<std::size_t>(mel.binStart[static_cast<std::size_t>(b)] + i)];
            // The floor of 1e-10 turns silence into -100 dB instead of the logarithm of zero.
            db[static_cast<std::size_t>(b * frames + t)] = 10 * std::log10(std::max(e, 1e-10));
        }
    }
    // db is copied here, before the loop below limits it, so decibels stays raw.
    Reference reference{{}, db};
    // Taken over all bands, also those left out of the image.
    const double loudest = *std::max_element(db.begin(), db.end());
    double a = -1e300, bLow = 1e300;
    // Runs over bands 1 to keptBands; band 0 and the bands above keptBands have no part in a and
    // bLow.
    for (std::int64_t i = frames; i < (FrontEnd::keptBands + 1) * frames; ++i) {
        auto& v = db[static_cast<std::size_t>(i)];
        v = std::max(v, loudest - 100);
        a = std::max(a, v);
        bLow = std::min(bLow, v);
    }
    const auto& cols = frontEnd().columnTable();
    const auto& rows = frontEnd().rowTable();
    std::vector<double> horiz(static_cast<std::size_t>(FrontEnd::keptBands * FrontEnd::columns));
    for (std::int64_t r = 0; r < FrontEnd::keptBands; ++r) {
        auto band = [&](std::int32_t t) {
            // Row 0 is the highest kept band, hence keptBands - r. The loudest value becomes 0 and
            // the quietest almost 1; in silence a equals bLow, and the added 1e-10 makes the
            // result 0 instead of 0 / 0.
            return (a - db[static_cast<std::size_t>((FrontEnd::keptBands - r) * frames + t)]) / (a - bLow + 1e-10);
        };
        for (std::size_t c = 0; c < FrontEnd::columns; ++c)
            horiz[static_cast<std::size_t>(r) * FrontEnd::columns + c] =
                cols.w0[c] * band(cols.idx0[c]) + cols.w1[c] * band(cols.idx1[c]);
    }
    std::vector<double> out(FrontEnd::imageValues);
    for (std::size_t r = 0; r < FrontEnd::rows; ++r)
        for (std::size_t c = 0; c < FrontEnd::columns; ++c)
            out[r * FrontEnd::columns + c] =
                rows.w0[r] * horiz[static_cast<std::size_t>(rows.idx0[r]) * FrontEnd::columns + c] +
                rows.w1[r] * horiz[static_cast<std::size_t>(rows.idx1[r]) * FrontEnd::columns + c];
    reference.image = std::move(out);
    return reference;
}

double largestDifference(const std::vector<float>& image, const std::vector<double>& reference) {
    double worst = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        worst = std::max(worst, std::abs(double(image[i]) - reference[i]));
    return worst;
}

std::int64_t loudestRow(const std::vector<float>& image) {
    // The normalisation is inverted, so the loudest cell is the smallest; the first one wins a
    // tie.
    const auto at = std::min_element(image.begin(), image.end()) - image.begin();
    return at / FrontEnd::columns;
}

// ---- tables ----

TEST(SpeciesFrontEndTables, MelScaleAndBank) {
    // Compared exactly: 15.0 instead of 14.999999999999998 would fail, so even a reordering of the
    // arithmetic can show here.
    EXPECT_EQ(SlaneyMel::minLogMel, 14.999999999999998);
    EXPECT_EQ(SlaneyMel::logStep(), 0.06875177742094912);

    const auto& mel = frontEnd().melBank();
    ASSERT_EQ(mel.binStart.size(), 128u);
    for (std::size_t b = 0; b < 128; ++b) {
        SCOPED_TRACE(b);
        EXPECT_GT(mel.binCount4[b], 0);
        EXPECT_EQ(mel.binCount4[b] % 4, 0);
        // Every band's run starts and ends with a kept weight; padding follows.
        const auto offset = static_cast<std::size_t>(mel.weightOffset[b]);
        EXPECT_GT(mel.weights[offset], 0.0f);
        const auto next = b + 1 < 128 ? static_cast<std::size_t>(mel.weightOffset[b + 1]) : mel.weights.size();
        EXPECT_EQ(next - offset, static_cast<std::size_t>(mel.binCount4[b]));
    }
    // Fixed figures for the first and last band and for the total catch a shift that the general
    // checks above would let through.
    EXPECT_EQ(mel.binStart[0], 3);
    EXPECT_EQ(mel.binCount4[0], 4);
    EXPECT_GT(mel.weights[3], 0.0f);  // bins 3 ... 6 all weighted
    EXPECT_EQ(mel.binStart[127], 907);
    EXPECT_EQ(mel.binCount4[127], 56);
    EXPECT_EQ(mel.weights.size(), 2036u);
}

TEST(SpeciesFrontEndTables, EmptyBandsTakeNoWeights) {
    // Far more bands than bins: the narrow low bands fall between bins.
    const auto bank = FrontEnd::buildSlaneyMelCSR(32000, 64, 40, 40, 15000);
    const auto empty = std::count(bank.binCount4.begin(), bank.binCount4.end(), 0);
    // Without an empty band the loop below would check nothing, so the test stops here.
    ASSERT_GT(empty, 0);
    for (std::size_t b = 0; b < bank.binCount4.size(); ++b) {
        if (bank.binCount4[b] != 0) continue;
        EXPECT_EQ(bank.binStart[b], 0);
        // An empty band's offset equals the next band's, or the total if it is the last: its run
        // has length zero.
        const auto next = b + 1 < bank.binCount4.size() ? bank.weightOffset[b + 1] : std::int32_t(bank.weights.size());
        EXPECT_EQ(bank.weightOffset[b], next);
    }
}

TEST(SpeciesFrontEndTables, ResizeTables) {
    struct Case {
        const char* table;
        std::size_t at;
        std::int32_t idx0, idx1;
        float w0, w1;
    };
    // Output centres map to input centres and are held within the ends. Column 1 of 281 over 188
    // frames: 1.5 × 188 / 281 - 0.5 = 0.5036, so frames 0 and 1 weigh 0.4964 and 0.5036. Row 1 of
    // 224 over 125 bands: 1.5 × 125 / 224 - 0.5 = 0.3371. Column 0 would fall at -0.17 and takes
    // frame 0 alone.
    const Case cases[] = {
        {"columns", 0, 0, 0, 1, 0},       {"columns", 1, 0, 1, 0.4964f, 0.5036f},
        {"columns", 140, 93, 94, 0.5f, 0.5f}, {"columns", 280, 187, 187, 1, 0},
        {"rows", 0, 0, 0, 1, 0},          {"rows", 1, 0, 1, 0.6629f, 0.3371f},
        {"rows", 223, 124, 124, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.at));
        const auto& t = std::string(c.table) == "rows" ? frontEnd().rowTable() : frontEnd().columnTable();
        EXPECT_EQ(t.idx0[c.at], c.idx0);
        EXPECT_EQ(t.idx1[c.at], c.idx1);
        // The expected weights are written to four decimals, so the tolerance is half a unit of
        // the last one.
        EXPECT_NEAR(t.w0[c.at], c.w0, 5e-5);
        EXPECT_NEAR(t.w1[c.at], c.w1, 5e-5);
    }
    EXPECT_EQ(frontEnd().columnTable().idx0.size(), 281u);
    EXPECT_EQ(frontEnd().rowTable().idx0.size(), 224u);
}

// ---- images ----

TEST(SpeciesFrontEndImage, SilenceGivesAnAllZeroImage) {
    FrontEnd::Scratch scratch;
    const std::vector<float> zeros(window, 0.0f);
    for (const std::int64_t count : {std::int64_t(0), window}) {
        SCOPED_TRACE(count);
        const auto image = imageF32(zeros, count, scratch);
        EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](float v) { return v == 0.0f; }));
        // The bands outside the image keep their decibels: every one the floor.
        const float floorDb = 10.0f * std::log10(1e-10f);
        // Bands 0, 126 and 127 lie outside the image, whose rows use bands 1 to 125.
        for (const std::int64_t band : {0, 126, 127})
            for (std::int64_t t = 0; t < frames; ++t) ASSERT_EQ(scratch.db()[band * frames + t], floorDb);
    }
}

TEST(SpeciesFrontEndImage, OnlyTheWindowsSamplesCount) {
    const auto noise = whiteNoise(100000, 7);
    FrontEnd::Scratch scratch;
    // Samples past the window are ignored even when count includes them.
    EXPECT_EQ(imageF32(noise, 100000, scratch), imageF32(noise, window, scratch));

    // A short window is its samples followed by zeros; the reflected tail
    // reads zeros too.
    std::vector<float> padded(noise.begin(), noise.begin() + 50000);
    padded.resize(window, 0.0f);
    // noise goes on with sound after its first 50000 samples, so equal images show that nothing
    // past count is used.
    EXPECT_EQ(imageF32(noise, 50000, scratch), imageF32(padded, window, scratch));
}

TEST(SpeciesFrontEndImage, EdgeFramesReflectWithoutRepeatingTheEdgeSample) {
    // A ramp has a different value at each position, so every sample can be told from its
    // neighbours.
    std::vector<float> ramp(window);
    for (std::int64_t i = 0; i < window; ++i) ramp[static_cast<std::size_t>(i)] = float(i) / float(window);
    auto reflected = [&](std::int64_t p) {
        if (p < 0) p = -p;
        if (p > window - 1) p = 2 * (window - 1) - p;
        return ramp[static_cast<std::size_t>(p)];
    };
    // The images are thrown away; what is compared is the decibels each call leaves in its
    // scratch.
    FrontEnd::Scratch edge, plain;
    imageF32(ramp, window, edge);
    // Frame t of the ramp, laid out where frame 2 reads its samples directly
    // (positions 0 ... 2047): the two frames must measure the same.
    for (const std::int64_t t : {0, 1, 187}) {
        // Frames 0 and 1 reach before the start, from -1024 and -512; frame 187 covers 94720 to
        // 96767 and runs past the end.
        SCOPED_TRACE(t);
        std::vector<float> laidOut(window, 0.0f);
        for (std::int64_t i = 0; i < 2048; ++i) laidOut[static_cast<std::size_t>(i)] = reflected(512 * t - 1024 + i);
        if (t == 0) {
            // Spelled out for frame 0: i = 0 is position -1024 and reads sample 1024, i = 1023 is
            // -1 and reads sample 1, and i = 1024 reads sample 0, once.
            EXPECT_EQ(laidOut[0], ramp[1024]);
            EXPECT_EQ(laidOut[1023], ramp[1]);
            EXPECT_EQ(laidOut[1024], ramp[0]);
        }
        imageF32(laidOut, window, plain);
        // Band 0 keeps its decibels: compare them bit for bit.
        EXPECT_EQ(edge.db()[t], plain.db()[2]);
    }
}

TEST(SpeciesFrontEndImage, MatchesTheDoublePrecisionReference) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::int64_t count;
    };
    // The count of 61234 leaves the rest of the second case's noise unread, so zero filling is
    // compared as well. The 9000 Hz tone has a tenth of the other tones' amplitude.
    const Case cases[] = {
        {"white noise", whiteNoise(window, 3), window},
        {"short noise", whiteNoise(window, 4), 61234},
        {"1500 Hz", tone(1500), window},
        {"4000 Hz", tone(4000), window},
        {"9000 Hz", tone(9000, 0.05), window},
    };
    FrontEnd::Scratch scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference reference = referenceImage(c.samples, c.count);
        EXPECT_LT(largestDifference(imageF32(c.samples, c.count, scratch), reference.image), 1e-3);
        // The bands left out of the image keep their decibels, which show the
        // power's scale.
        for (const std::int64_t band : {0, 126, 127})
            for (std::int64_t t = 0; t < frames; ++t) {
                // The image alone would hardly show a wrong scale, since a constant factor in the
                // power shifts all decibels alike and cancels out in the normalisation.
                const auto at = static_cast<std::size_t>(band * frames + t);
                ASSERT_NEAR(scratch.db()[at], reference.decibels[at], 1e-3) << band << " " << t;
            }
    }
    // The four-wide dot products read the three bins behind Nyquist.
    for (std::int64_t k = 1025; k < 1028; ++k) EXPECT_EQ(scratch.power()[k], 0.0f);
}

TEST(SpeciesFrontEndImage, ATonesRowFollowsItsFrequency) {
    const auto& mel = frontEnd().melBank();
    const auto& rows = frontEnd().rowTable();
    // The kept band weighing the tone's bin most, as its row of `horiz`.
    auto bandRow = [&](double hz) {
        const auto bin = static_cast<std::int32_t>(std::lround(hz * 2048 / 32000));
        std::int64_t best = -1;
        float bestWeight = 0;
        for (std::int64_t b = 0; b < bands; ++b) {
            const auto i = static_cast<std::size_t>(b);
            const std::int32_t at = bin - mel.binStart[i];
            if (at < 0 || at >= mel.binCount4[i]) continue;
            const float w = mel.weights[static_cast<std::size_t>(mel.weightOffset[i] + at)];
            // Strictly greater, so padding with weight zero is never chosen and the lower band
            // wins a tie.
            if (w > bestWeight) bestWeight = w, best = b;
        }
        return static_cast<std::int32_t>(FrontEnd::keptBands - best);
    };
    FrontEnd::Scratch scratch;
    // One past the last row, so the first tone passes the comparison whatever its row.
    std::int64_t previous = FrontEnd::rows;
    for (const double hz : {1500.0, 4000.0, 9000.0}) {
        SCOPED_TRACE(hz);
        const auto samples = tone(hz);
        const auto image = imageF32(samples, window, scratch);
        const std::int32_t expected = bandRow(hz);
        // The loudest cell (0 after the inverted normalisation) lies on the
        // tone's band, and the image's loudest row is drawn from that band.
        const float* horiz = scratch.horiz();
        // horiz belongs to the image just written, so it is read before the next tone overwrites
        // the scratch.
        const auto loudestCell = std::min_element(horiz, horiz + FrontEnd::keptBands * FrontEnd::columns) - horiz;
        EXPECT_EQ(loudestCell / FrontEnd::columns, expected);
        EXPECT_LT(horiz[loudestCell], 1e-3f);
        const auto row = static_cast<std::size_t>(loudestRow(image));
        // An image row blends two rows of horiz, and either may be the tone's.
        EXPECT_TRUE(rows.idx0[row] == expected || rows.idx1[row] == expected) << row;
        EXPECT_LT(static_cast<std::int64_t>(row), previous);  // row 0 is the highest band
        previous = static_cast<std::int64_t>(row);
    }
}

TEST(SpeciesFrontEndImage, HalfImageIsTheSingleImageRounded) {
    const auto noise = whiteNoise(window, 11);
    FrontEnd::Scratch scratch;
    const auto single = imageF32(noise, window, scratch);
    std::vector<std::uint16_t> rounded(single.size());
    csimd_f32_to_f16(single.data(), rounded.data(), static_cast<std::int64_t>(single.size()));
    // 0xffff is a NaN in half precision, which no finite cell rounds to, so an unwritten cell
    // would show. Bit patterns are compared, not values.
    std::vector<std::uint16_t> half(single.size(), 0xffff);
    frontEnd().writeSpectrogramF16(noise.data(), window, half.data(), scratch);
    EXPECT_EQ(half, rounded);
}

TEST(SpeciesFrontEndImage, ThreadsShareTheFrontEnd) {
    // Each thread its own scratch, the tables shared: every image alike.
    const auto noise = whiteNoise(window, 12);
    FrontEnd::Scratch scratch;
    const auto expected = imageF32(noise, window, scratch);
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // writes only its own element.
    std::vector<std::vector<float>> images(4);
    std::vector<std::thread> threads;
    for (auto& image : images)
        threads.emplace_back([&noise, &image] {
            // The front end writes its intermediate results into the scratch, so threads must not
            // share one.
            FrontEnd::Scratch own;
            for (int round = 0; round < 3; ++round) image = imageF32(noise, window, own);
        });
    for (auto& thread : threads) thread.join();
    for (const auto& image : images) EXPECT_EQ(image, expected);
}

TEST(SpeciesFrontEndImage, DamagedSamplesCountAsSilence) {
    // Not-a-number and infinite samples are silent samples, as in the other
    // front ends: the image is that of the same sound with zeros there, and
    // every cell the model sees is a number.
    auto samples = whiteNoise(window, 5);
    auto zeroed = samples;
    samples[40000] = std::numeric_limits<float>::quiet_NaN();
    samples[70000] = std::numeric_limits<float>::infinity();
    samples[90000] = -std::numeric_limits<float>::infinity();
    zeroed[40000] = zeroed[70000] = zeroed[90000] = 0;
    FrontEnd::Scratch scratch;
    const auto single = imageF32(samples, window, scratch);
    EXPECT_EQ(single, imageF32(zeroed, window, scratch));
    // An infinite cell could equal its counterpart in the comparison above, so finiteness is
    // checked separately.
    EXPECT_TRUE(std::all_of(single.begin(), single.end(), [](float v) { return std::isfinite(v); }));
    std::vector<std::uint16_t> half(FrontEnd::imageValues), halfZeroed(FrontEnd::imageValues);
    frontEnd().writeSpectrogramF16(samples.data(), window, half.data(), scratch);
    frontEnd().writeSpectrogramF16(zeroed.data(), window, halfZeroed.data(), scratch);
    EXPECT_EQ(half, halfZeroed);
    EXPECT_TRUE(std::isnan(samples[40000])) << "the caller's samples are left as they were";
}

TEST(SpeciesFrontEndImage, NoTransformWritesNothing) {
    const auto noise = whiteNoise(window, 6);
    const auto& f = frontEnd();
    FrontEnd::Scratch s;
    // Marked with 7 so that a write shows, as the calls below get no transform.
    std::vector<float> image(FrontEnd::imageValues, 7.0f);
    std::vector<std::uint16_t> half(FrontEnd::imageValues, 7);
    const auto& m = f.melBank();
    const auto& c = f.columnTable();
    const auto& r = f.rowTable();
    // Calls the C routine directly, as writeSpectrogramF32 takes no transform from its caller. The
    // tables and buffers are the real ones, so the null first argument alone has to stop the work.
    csimd_birdnet_spectrogram_f32(nullptr, noise.data(), window, f.wEven().data(), f.wOdd().data(), m.binStart.data(),
                                  m.binCount4.data(), m.weightOffset.data(), m.weights.data(), c.idx0.data(),
                                  c.idx1.data(), c.w0.data(), c.w1.data(), r.idx0.data(), r.idx1.data(), r.w0.data(),
                                  r.w1.data(), s.re(), s.im(), s.outRe(), s.outIm(), s.power(), s.db(), s.horiz(),
                                  image.data());
    csimd_birdnet_spectrogram_f16(nullptr, noise.data(), window, f.wEven().data(), f.wOdd().data(), m.binStart.data(),
                                  m.binCount4.data(), m.weightOffset.data(), m.weights.data(), c.idx0.data(),
                                  c.idx1.data(), c.w0.data(), c.w1.data(), r.idx0.data(), r.idx1.data(), r.w0.data(),
                                  r.w1.data(), s.re(), s.im(), s.outRe(), s.outIm(), s.power(), s.db(), s.horiz(),
                                  half.data());
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](float v) { return v == 7.0f; }));
    EXPECT_TRUE(std::all_of(half.begin(), half.end(), [](std::uint16_t v) { return v == 7; }));
}

}  // namespace
}  // namespace speciesFrontEndTests
