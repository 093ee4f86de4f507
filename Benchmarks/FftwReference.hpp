#pragma once

// The reference of the spectral benchmarks: plain FFTW real-to-complex
// transforms of the frames a kernel would transform, measured in the same run.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace velk::bench {

// Seconds per round of `transforms` plain r2c transforms of n points over
// the signal, averaged over enough rounds to take about 0.2 s.
inline double fftwSecondsPerRound(const std::vector<float>& signal, int n, std::int64_t transforms, std::int64_t hop) {
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n) / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    using Clock = std::chrono::steady_clock;
    std::int64_t rounds = 0;
    const auto begin = Clock::now();
    while (Clock::now() - begin < std::chrono::milliseconds(200)) {
        for (std::int64_t t = 0; t < transforms; ++t) {
            const std::int64_t start = (t * hop) % static_cast<std::int64_t>(signal.size() - static_cast<std::size_t>(n));
            std::copy_n(signal.begin() + start, n, in);
            fftwf_execute(plan);
            benchmark::DoNotOptimize(out[1][0]);
        }
        ++rounds;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    return seconds / static_cast<double>(rounds);
}

}  // namespace velk::bench
