/*
 * These tests fix the scaling and the packed layout of the real DFT behind csimd_dft. A real
 * signal of length n is split into even and odd samples, transformed, and compared with a textbook
 * sum, with FFTW's own real-to-complex output, or with the original signal after a round trip.
 * Setups are created for one length and one direction and must outlive the calls that use them.
 * The last test shares a cached setup between threads while other setups are being created.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <fftw3.h>

#include "VelkCore/Features/Audio/FrontEnd/SharedDFT.hpp"
#include "Spectral/csimd_dft.h"

using namespace velk;

namespace {

std::vector<float> randomSignal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = dist(rng);
    return x;
}

// Packs a real signal the way the transform takes it: even samples in re, odd samples in im. For
// example {1, 2, 3, 4} becomes re {1, 3} and im {2, 4}.
void split(const std::vector<float>& x, std::vector<float>& re, std::vector<float>& im) {
    re.resize(x.size() / 2);
    im.resize(x.size() / 2);
    for (std::size_t i = 0; i < x.size() / 2; ++i) {
        re[i] = x[2 * i];
        im[i] = x[2 * i + 1];
    }
}

// Textbook DFT in double precision, bins 0 .. n / 2.
std::vector<std::complex<double>> naiveDFT(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> spectrum(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // The phase repeats every n steps, so reducing k * j first keeps the angle within one
            // turn and its sine and cosine accurate. With n = 960, k = 480 and j = 3, 1440 becomes
            // 480 and the angle is -pi.
            const double angle = -2.0 * M_PI * static_cast<double>((k * j) % n) / static_cast<double>(n);
            sum += static_cast<double>(x[j]) * std::polar(1.0, angle);
        }
        spectrum[k] = sum;
    }
    return spectrum;
}

// Owns one setup for the length of a scope, so it is freed even when a failed ASSERT returns from
// the test early.
struct OwnedSetup {
    explicit OwnedSetup(int n, bool forward) : setup(csimd_dft_setup_create(n, forward ? 1 : 0)) {}
    ~OwnedSetup() { csimd_dft_setup_destroy(setup); }
    csimd_dft_setup* setup;
};

}  // namespace

TEST(PackedDFT, ForwardIsTwiceTheDFTWithNyquistInBinZero) {
    for (int n : {960, 1024, 2048, 4096}) {
        SCOPED_TRACE(n);
        const auto x = randomSignal(static_cast<std::size_t>(n), static_cast<unsigned>(n));
        std::vector<float> re, im, outRe(n / 2), outIm(n / 2);
        split(x, re, im);
        OwnedSetup forward(n, true);
        ASSERT_NE(forward.setup, nullptr);
        csimd_dft_execute(forward.setup, re.data(), im.data(), outRe.data(), outIm.data());

        const auto expected = naiveDFT(x);
        // Rounding error grows with the sums, so the bound grows with n: 0.0192 at 960 and about
        // 0.082 at 4096.
        const double tolerance = 2e-5 * n;
        EXPECT_NEAR(outRe[0], 2 * expected[0].real(), tolerance);
        // For real input both bin 0 and bin n / 2 have no imaginary part. That frees the imaginary
        // slot of bin 0 to carry the n / 2 value, and n / 2 slots hold the whole spectrum.
        EXPECT_NEAR(outIm[0], 2 * expected[n / 2].real(), tolerance);
        for (int k = 1; k < n / 2; ++k) {
            ASSERT_NEAR(outRe[k], 2 * expected[k].real(), tolerance) << k;
            ASSERT_NEAR(outIm[k], 2 * expected[k].imag(), tolerance) << k;
        }
    }
}

TEST(PackedDFT, PackedLayoutIsTheRealToComplexResultRearranged) {
    for (int n : {960, 1024, 2048, 4096, 8192}) {
        SCOPED_TRACE(n);
        const auto x = randomSignal(static_cast<std::size_t>(n), 7);
        float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
        fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n) / 2 + 1);
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
        // The input is copied after planning because FFTW may overwrite the arrays while it plans,
        // depending on the planner flags.
        std::memcpy(in, x.data(), x.size() * sizeof(float));
        fftwf_execute(plan);

        std::vector<float> re, im, outRe(n / 2), outIm(n / 2);
        split(x, re, im);
        OwnedSetup forward(n, true);
        csimd_dft_execute(forward.setup, re.data(), im.data(), outRe.data(), outIm.data());
        // Exact equality, unlike the tolerance in the textbook comparison: the packed result must
        // be FFTW's own floats doubled, and doubling a float adds no rounding.
        EXPECT_EQ(outRe[0], 2 * out[0][0]);
        EXPECT_EQ(outIm[0], 2 * out[n / 2][0]);
        for (int k = 1; k < n / 2; ++k) {
            ASSERT_EQ(outRe[k], 2 * out[k][0]) << k;
            ASSERT_EQ(outIm[k], 2 * out[k][1]) << k;
        }
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
}

TEST(PackedDFT, ForwardThenInverseGivesTwiceNTimesTheInput) {
    for (int n : {960, 1024, 2048, 4096, 8192}) {
        SCOPED_TRACE(n);
        const auto x = randomSignal(static_cast<std::size_t>(n), 3);
        std::vector<float> re, im;
        split(x, re, im);
        std::vector<float> specRe(n / 2), specIm(n / 2);
        OwnedSetup forward(n, true), inverse(n, false);
        csimd_dft_execute(forward.setup, re.data(), im.data(), specRe.data(), specIm.data());
        // In place: input and output arrays are the same.
        csimd_dft_execute(inverse.setup, specRe.data(), specIm.data(), specRe.data(), specIm.data());
        for (int i = 0; i < n / 2; ++i) {
            // The forward pass contributes a factor of 2 and the unnormalised inverse a factor of
            // n, so at n = 960 each sample comes back 1,920 times larger. A caller has to divide
            // by 2n.
            ASSERT_NEAR(specRe[i], 2.0f * n * re[i], 2e-3 * n) << i;
            ASSERT_NEAR(specIm[i], 2.0f * n * im[i], 2e-3 * n) << i;
        }
    }
}

TEST(PackedDFT, InverseIsTheUnnormalisedHermitianSum) {
    const int n = 960;
    auto spectrum = randomSignal(n, 11);  // packed: re = first half, im = second half
    std::vector<float> inRe(spectrum.begin(), spectrum.begin() + n / 2), inIm(spectrum.begin() + n / 2, spectrum.end());
    std::vector<float> outRe(n / 2), outIm(n / 2);
    OwnedSetup inverse(n, false);
    csimd_dft_execute(inverse.setup, inRe.data(), inIm.data(), outRe.data(), outIm.data());
    for (int j = 0; j < n; ++j) {
        // y[j] = Z0 + Z_{n/2} (-1)^j + 2 Re sum_{k=1}^{n/2-1} Z_k e^{+2 pi i k j / n}
        double y = inRe[0] + inIm[0] * ((j & 1) ? -1.0 : 1.0);
        for (int k = 1; k < n / 2; ++k) {
            const double angle = 2.0 * M_PI * static_cast<double>((k * j) % n) / n;
            y += 2.0 * (inRe[k] * std::cos(angle) - inIm[k] * std::sin(angle));
        }
        // Output samples are interleaved like the input: sample 4 is outRe[2] and sample 5 is
        // outIm[2].
        const float got = (j & 1) ? outIm[j / 2] : outRe[j / 2];
        ASSERT_NEAR(got, y, 2e-3) << j;
    }
}

TEST(PackedDFT, RefusesLengthsWithoutAPackedForm) {
    // Lengths that are negative, zero or odd give a null setup, since the even and odd halves must
    // be equal and not empty.
    for (int n : {-2, 0, 1, 3, 1023}) EXPECT_EQ(csimd_dft_setup_create(n, 1), nullptr) << n;
    csimd_dft_setup_destroy(nullptr);
    // The shortest accepted length. Its only bins are 0 and n / 2, so both results land in slot 0.
    OwnedSetup two(2, true);
    ASSERT_NE(two.setup, nullptr);
    const float re = 3, im = 5;
    float outRe = 0, outIm = 0;
    csimd_dft_execute(two.setup, &re, &im, &outRe, &outIm);
    EXPECT_EQ(outRe, 16.0f);  // 2 (3 + 5)
    EXPECT_EQ(outIm, -4.0f);  // 2 (3 - 5)
}

TEST(PackedDFT, SharedSetupsAreMadeOnceAndRunOnManyThreads) {
    const auto x = randomSignal(2048, 5);
    std::vector<float> re, im;
    split(x, re, im);
    std::vector<float> expectRe(1024), expectIm(1024);
    // The test does not destroy this setup, because the cache hands out the same pointer again for
    // the same length and direction.
    const csimd_dft_setup* first = SharedDFT::Cache::shared().setup(2048, true);
    csimd_dft_execute(first, re.data(), im.data(), expectRe.data(), expectIm.data());

    std::vector<std::thread> threads;
    // One int per thread, not vector<bool>, whose packed bits would make neighbouring threads
    // write to the same memory.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and stays alive until the joins.
        threads.emplace_back([&, t] {
            bool same = SharedDFT::Cache::shared().setup(2048, true) == first;
            // Other lengths are planned while the shared one runs.
            csimd_dft_setup_destroy(csimd_dft_setup_create(512 + 64 * t, t & 1));
            std::vector<float> outRe(1024), outIm(1024);
            for (int round = 0; round < 50; ++round) {
                csimd_dft_execute(first, re.data(), im.data(), outRe.data(), outIm.data());
                same = same && outRe == expectRe && outIm == expectIm;
            }
            ok[static_cast<std::size_t>(t)] = same;
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[static_cast<std::size_t>(t)]) << t;
    // Direction is part of what identifies a cached setup, so the inverse of the same length is a
    // different object.
    EXPECT_NE(SharedDFT::Cache::shared().setup(2048, false), first);
}
