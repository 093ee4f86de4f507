// The species detector's per-window work: the model's input image beside the
// bare FFTW transforms it is built on, and the best-species selection beside a
// plain scalar loop, each measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "AllocationCounter.hpp"
#include "BenchSupport.hpp"
#include "FftwReference.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesFrontEnd.hpp"
#include "Vectors/csimd_half.h"
#include "csimd_species.h"

// Its own namespace: in a unity batch, file-local names of other benchmarks share the unit.
namespace speciesBenchmarks {
using namespace velk;
namespace {

// Measures two steps of species detection on synthetic data: turning a window of sound into the
// model's input image, and picking the best few scores from the model's output. Each step exists
// for 32-bit and 16-bit floats, and a shared template does the timing while the benchmark passes
// in the call to be measured. Images are compared with plain FFTW transforms, and selections with
// a scalar loop that follows a simple sorted insertion. Inputs come from fixed seeds and are made
// before timing starts.
std::vector<float> birdsong() {
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> x(SpeciesFrontEnd::windowSamples);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 32000.0;
        const double chirp = 3000 + 1500 * std::sin(2 * M_PI * 3 * t);
        x[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * chirp * t)) + noise(rng);
    }
    return x;
}

// A window and a round of the reference, one after the other in every
// iteration, so both see the same machine; the fastest of each counts (the
// machine is shared and noisy), with the operator new calls of the windows.
template <class Write>
void speciesWindow(benchmark::State& state, Write&& write) {
    const auto samples = birdsong();
    // One scratch serves all iterations, so anything it allocates on first use is paid for once
    // and not again in later windows.
    SpeciesFrontEnd::Scratch scratch;
    const SpeciesFrontEnd& frontEnd = SpeciesFrontEnd::shared();
    bench::FftwRounds fftw(samples, 2048, SpeciesFrontEnd::frames, 512);
    double window = 1e9, reference = 1e9;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        // The count is read on both sides of the window alone, so allocations made by the FFTW
        // round are left out.
        const auto before = bench::allocationCount();
        window = std::min(window, bench::secondsOf([&] { write(frontEnd, samples, scratch); }));
        allocations += bench::allocationCount() - before;
        reference = std::min(reference, bench::secondsOf([&] { fftw.run(); }));
    }
    state.counters["windows_per_s"] = 1.0 / window;
    state.counters["fftw_windows_per_s"] = 1.0 / reference;
    // Above 1 means the image takes longer than the bare transforms; 30 µs against 20 µs gives
    // 1.5.
    state.counters["ratio_to_fftw"] = window / reference;
    // An average over all iterations: three allocations in the first window and none in 299 more
    // give 0.01. The lower bound of 1 keeps the division defined when no iteration ran.
    state.counters["allocations_per_window"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

void BM_SpeciesWindowF32(benchmark::State& state) {
    // Allocated before the timed loop and overwritten by each window, so the allocation counter is
    // not charged for the output.
    std::vector<float> image(SpeciesFrontEnd::imageValues);
    speciesWindow(state, [&](const SpeciesFrontEnd& f, const std::vector<float>& x, SpeciesFrontEnd::Scratch& s) {
        f.writeSpectrogramF32(x.data(), static_cast<std::int64_t>(x.size()), image.data(), s);
        benchmark::DoNotOptimize(image.data());
    });
}
BENCHMARK(BM_SpeciesWindowF32)->Unit(benchmark::kMicrosecond);

void BM_SpeciesWindowF16(benchmark::State& state) {
    std::vector<std::uint16_t> image(SpeciesFrontEnd::imageValues);
    speciesWindow(state, [&](const SpeciesFrontEnd& f, const std::vector<float>& x, SpeciesFrontEnd::Scratch& s) {
        f.writeSpectrogramF16(x.data(), static_cast<std::int64_t>(x.size()), image.data(), s);
        benchmark::DoNotOptimize(image.data());
    });
}
BENCHMARK(BM_SpeciesWindowF16)->Unit(benchmark::kMicrosecond);

// ---- best species ----

constexpr std::int32_t speciesCount = 11560;
// Also the length of the index and value arrays in speciesCandidates, so the selection must never
// be asked for more than this.
constexpr std::int32_t bestCount = 5;
constexpr float scoreFloor = 0.1f;

// One window's scores: nearly all tiny, a handful above the floor.
std::vector<float> windowScores() {
    std::mt19937 rng(9);
    // The small scores stay well below scoreFloor and the high ones start at it, so the floor
    // separates the two groups.
    std::uniform_real_distribution<float> tiny(0.0f, 0.02f), high(0.1f, 0.95f);
    std::uniform_int_distribution<std::int32_t> where(0, speciesCount - 1);
    std::vector<float> scores(speciesCount);
    for (auto& s : scores) s = tiny(rng);
    // Twelve draws may hit the same position twice, so this leaves at most twelve high scores.
    // That is more than bestCount can hold when the positions differ, which makes the selection
    // replace entries and not just append them.
    for (int i = 0; i < 12; ++i) scores[static_cast<std::size_t>(where(rng))] = high(rng);
    return scores;
}

// The plain loop: every score converted and compared on its own.
template <class Score>
int scalarTopCandidates(std::int32_t count, Score&& score, std::uint32_t* indices, float* values) {
    // The first held entries are kept in descending order, with indices and values moving in step.
    // Entries past held are not written, so the caller may read only as many as are returned.
    int held = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        const float p = score(j);
        // Written as a negation so that a NaN, for which the comparison is false, is dropped too.
        // A score equal to the floor passes.
        if (!(scoreFloor <= p)) continue;
        int at;
        // While there is room the new score takes the next slot. Once full, it must be strictly
        // greater than the last entry, whose slot it then takes over.
        if (held < bestCount) at = held++;
        else if (p > values[bestCount - 1]) at = bestCount - 1;
        else continue;
        // Moves smaller entries down one place until the new score fits. With 0.9, 0.5, 0.3 held
        // and 0.6 arriving, at starts at 3, 0.3 and 0.5 move down, and 0.6 lands at 1. The strict
        // comparison leaves equal scores in the order they were met, lower index first.
        while (at > 0 && values[at - 1] < p) {
            values[at] = values[at - 1];
            indices[at] = indices[at - 1];
            --at;
        }
        values[at] = p;
        indices[at] = static_cast<std::uint32_t>(j);
    }
    return held;
}

// Half to single precision one value at a time, as a scalar loop would.
float widenHalf(std::uint16_t h) {
    // Moves the sign from bit 15 to bit 31; each branch below then adds the exponent and mantissa
    // to it.
    const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1fu;
    std::uint32_t mantissa = h & 0x3ffu;
    std::uint32_t bits;
    if (exponent == 0x1f) {
        // Infinity and NaN: the exponent becomes all ones, and the mantissa is kept so a NaN does
        // not turn into infinity.
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // The exponent bias is 15 in half precision and 127 in single, hence the 112. For 0x3C00
        // the exponent 15 becomes 127 and the result is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // A subnormal half is a normal single, so the mantissa is shifted up until its leading bit
        // reaches bit 10, lowering the exponent each time. For 0x0001 that takes ten shifts, 113
        // falls to 103, and the result is 2 to the power -24. The mantissa is not zero here, so
        // the loop ends.
        exponent = 113;
        while (!(mantissa & 0x400u)) mantissa <<= 1, --exponent;
        // The leading bit is implied in a normal single, so it is masked off before the mantissa
        // is placed.
        bits = sign | (exponent << 23) | ((mantissa & 0x3ffu) << 13);
    }
    float f;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Times a kernel over the benchmark's own iterations and then the scalar version apart from them,
// both writing to the same two arrays. Each callable takes the indices first and the values second
// and returns how many it found.
template <class Kernel, class Scalar>
void speciesCandidates(benchmark::State& state, Kernel&& kernel, Scalar&& scalar) {
    std::uint32_t indices[bestCount];
    float values[bestCount];
    const double perCall = bench::bestIterationSeconds(state, [&] {
        benchmark::DoNotOptimize(kernel(indices, values));
        // Makes the compiler treat the arrays as read, so the writes into them cannot be removed
        // as dead.
        benchmark::ClobberMemory();
    });
    const double scalarPerCall = bench::bestSeconds(
        [&] {
            // One call is short beside the clock's resolution, so a hundred are timed together and
            // the result is divided by 100 below.
            for (int i = 0; i < 100; ++i) {
                benchmark::DoNotOptimize(scalar(indices, values));
                benchmark::ClobberMemory();
            }
        },
        20) / 100;
    state.counters["calls_per_s"] = 1.0 / perCall;
    state.counters["scalar_calls_per_s"] = 1.0 / scalarPerCall;
    state.counters["speedup_over_scalar"] = scalarPerCall / perCall;
}

void BM_SpeciesTopCandidatesF32(benchmark::State& state) {
    const auto scores = windowScores();
    speciesCandidates(
        state,
        [&](std::uint32_t* i, float* v) {
            return csimd_species_top_candidates_f32(scores.data(), speciesCount, nullptr, bestCount, i, v, scoreFloor);
        },
        [&](std::uint32_t* i, float* v) {
            // The scores are already single precision, so the callback is a plain lookup and the
            // reference measures the comparisons alone.
            return scalarTopCandidates(speciesCount, [&](std::int32_t j) { return scores[static_cast<std::size_t>(j)]; },
                                       i, v);
        });
}
BENCHMARK(BM_SpeciesTopCandidatesF32)->Unit(benchmark::kMicrosecond);

void BM_SpeciesTopCandidatesF16(benchmark::State& state) {
    const auto single = windowScores();
    std::vector<std::uint16_t> scores(single.size());
    // The half-precision test searches the same scores as the other one, narrowed before any
    // timing starts.
    csimd_f32_to_f16(single.data(), scores.data(), static_cast<std::int64_t>(single.size()));
    speciesCandidates(
        state,
        [&](std::uint32_t* i, float* v) {
            return csimd_species_top_candidates_f16(scores.data(), speciesCount, nullptr, bestCount, i, v, scoreFloor);
        },
        [&](std::uint32_t* i, float* v) {
            // Widening happens inside the timed scalar loop, once per score, so the reference
            // includes the cost of conversion.
            return scalarTopCandidates(
                speciesCount, [&](std::int32_t j) { return widenHalf(scores[static_cast<std::size_t>(j)]); }, i, v);
        });
}
BENCHMARK(BM_SpeciesTopCandidatesF16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace speciesBenchmarks
