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

// One round is `transforms` plain r2c transforms of n points over the
// signal, `hop` samples apart, each frame copied into the plan's input.
class FftwRounds {
public:
    FftwRounds(const std::vector<float>& signal, int n, std::int64_t transforms, std::int64_t hop)
        : signal_(signal), n_(n), transforms_(transforms), hop_(hop),
          in_(fftwf_alloc_real(static_cast<std::size_t>(n))),
          out_(fftwf_alloc_complex(static_cast<std::size_t>(n) / 2 + 1)),
          plan_(fftwf_plan_dft_r2c_1d(n, in_, out_, FFTW_ESTIMATE)) {}
    ~FftwRounds() {
        fftwf_destroy_plan(plan_);
        fftwf_free(in_);
        fftwf_free(out_);
    }
    FftwRounds(const FftwRounds&) = delete;
    FftwRounds& operator=(const FftwRounds&) = delete;

    void run() {
        const auto span = static_cast<std::int64_t>(signal_.size() - static_cast<std::size_t>(n_));
        for (std::int64_t t = 0; t < transforms_; ++t) {
            std::copy_n(signal_.begin() + (t * hop_) % span, n_, in_);
            fftwf_execute(plan_);
            benchmark::DoNotOptimize(out_[1][0]);
        }
    }

private:
    const std::vector<float>& signal_;
    int n_;
    std::int64_t transforms_, hop_;
    float* in_;
    fftwf_complex* out_;
    fftwf_plan plan_;
};

// Seconds per round, averaged over enough rounds to take about 0.2 s.
inline double fftwSecondsPerRound(const std::vector<float>& signal, int n, std::int64_t transforms, std::int64_t hop) {
    FftwRounds rounds(signal, n, transforms, hop);
    using Clock = std::chrono::steady_clock;
    std::int64_t count = 0;
    const auto begin = Clock::now();
    while (Clock::now() - begin < std::chrono::milliseconds(200)) {
        rounds.run();
        ++count;
    }
    return std::chrono::duration<double>(Clock::now() - begin).count() / static_cast<double>(count);
}

}  // namespace velk::bench
