// The vector index's scan against the memory it has to read: a 100,000 x 512
// index of half floats is 102.4 MB, so scoring is a streaming pass and should
// cost little more than summing the same bytes on as many threads.
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "BenchSupport.hpp"
#include "LibraryVectorIndex.hpp"
#include "CSIMD/Vectors/csimd_dot.h"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Support/DataStructures/TopK.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"

namespace {

using velk::bench::indexDim;
using velk::bench::indexRows;
using velk::bench::libraryIndex;
using velk::bench::randomVector;

// The index's own half floats, without a copy. std::get throws if the index stores its vectors in
// another element type.
const std::vector<std::uint16_t>& halves() { return std::get<std::vector<std::uint16_t>>(libraryIndex().storage()); }

// The vectors lie end to end, so query q starts at q * indexDim. The generator is made anew with a
// fixed seed, so equal counts give equal queries.
std::vector<float> queries(std::int64_t count) {
    velk::SplitMix64 random(11);
    return randomVector(random, count * indexDim);
}

// The bare read: the same bytes summed as 64-bit words with four running
// sums, in the index's chunks.
double sumSeconds(tbb::task_arena& arena) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(halves().data());
    const std::int64_t chunkBytes = velk::VectorIndex::chunkRows * indexDim * 2;
    const std::int64_t totalBytes = indexRows * indexDim * 2;
    // Rounds up so that a shorter last chunk is counted: 10 bytes in chunks of 4 give (10 + 3) / 4
    // = 3.
    const std::int64_t chunks = (totalBytes + chunkBytes - 1) / chunkBytes;
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(chunks));
    return velk::bench::bestSeconds(
        [&] {
            // Running inside the arena limits the loop to the arena's threads. Callers pass the
            // arena they scored in, so both figures use the same thread count.
            arena.execute([&] {
                tbb::parallel_for(std::int64_t{0}, chunks, [&](std::int64_t chunk) {
                    const std::int64_t begin = chunk * chunkBytes;
                    const std::int64_t end = std::min(begin + chunkBytes, totalBytes);
                    std::uint64_t a = 0, b = 0, c = 0, d = 0;
                    // Takes 32 bytes at a time and stops before a partial block. Chunks consist of
                    // whole rows, and a row of 512 halves is 1,024 bytes, or 32 blocks, so no
                    // bytes are left over.
                    for (std::int64_t i = begin; i + 32 <= end; i += 32) {
                        std::uint64_t w[4];
                        // Copying into words avoids reading the half floats through a pointer of
                        // another type, which the aliasing rules forbid.
                        std::memcpy(w, bytes + i, sizeof w);
                        a += w[0], b += w[1], c += w[2], d += w[3];
                    }
                    // Each chunk writes its own slot, so the threads need no lock. Storing the sum
                    // also gives the reads a visible result.
                    sums[static_cast<std::size_t>(chunk)] = a + b + c + d;
                });
            });
            benchmark::DoNotOptimize(sums.data());
        },
        10);
}

void BM_VectorIndexScores(benchmark::State& state) {
    const auto& index = libraryIndex();
    const auto query = queries(1);
    // The argument is the arena's total concurrency, which by default includes a slot for the
    // calling thread.
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    const double scoreSeconds = velk::bench::bestIterationSeconds(state, [&] {
        arena.execute([&] { benchmark::DoNotOptimize(index.scores(query).data()); });
    });
    const double readSeconds = sumSeconds(arena);
    state.counters["scores_ms"] = scoreSeconds * 1e3;
    state.counters["sum_ms"] = readSeconds * 1e3;
    state.counters["ratio_to_sum"] = scoreSeconds / readSeconds;
}
BENCHMARK(BM_VectorIndexScores)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The fused selection keeps each chunk's best while scoring it; the plain
// road scores everything and selects afterwards.
void BM_VectorIndexTopK(benchmark::State& state) {
    const auto& index = libraryIndex();
    // One query vector, used by both roads, so that they select from the same scores.
    const auto query = queries(1);
    const int limit = static_cast<int>(state.range(0));
    tbb::task_arena arena(4);
    const double fusedSeconds = velk::bench::bestIterationSeconds(state, [&] {
        arena.execute([&] { benchmark::DoNotOptimize(index.topK(query, limit).data()); });
    });
    const double plainSeconds = velk::bench::bestSeconds(
        [&] {
            arena.execute([&] {
                // The unfused road: a full list of scores is produced first and only then searched
                // for the best. It runs in the same arena as the fused one.
                const auto scores = index.scores(query);
                benchmark::DoNotOptimize(
                    velk::TopK::selectIndices(0, static_cast<int>(scores.size()), scores.data(), limit).data());
            });
        },
        10);
    state.counters["topK_ms"] = fusedSeconds * 1e3;
    state.counters["scores_select_ms"] = plainSeconds * 1e3;
    state.counters["ratio_to_plain"] = fusedSeconds / plainSeconds;
}
BENCHMARK(BM_VectorIndexTopK)->ArgName("limit")->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// A library of the built-in embedder: 100,000 x 200 half floats whose rows
// are as far from unit length as real sounds are (1e-4 to 16), once scored by
// cosine (one multiply per row after the kernel) and once by the bare dot
// product.
constexpr std::int64_t builtInDim = 200;

// Returns one of two indexes that live until the program ends and are built from the same values,
// so they differ only in how they score. The first call builds both, whichever is asked for, so
// callers fetch them before timing starts.
const velk::VectorIndex& builtInIndex(velk::VectorIndex::Scoring scoring) {
    static const std::vector<std::uint16_t> values = [] {
        velk::SplitMix64 random(13);
        std::vector<float> flat = randomVector(random, indexRows * builtInDim);
        // Rows of random values are near 0.41 long.
        for (std::int64_t row = 0; row < indexRows; ++row) {
            // The power sets the wanted length and the division cancels the row's own length of
            // about 0.41. A draw of 0.5 gives 10^(2.6 - 4), about 0.04, so the row is multiplied
            // by about 0.097 and ends near 0.04 long.
            const float scale = std::pow(10.0f, random.nextFloat() * 5.2f - 4.0f) / 0.41f;
            // Points at the start of this row in the flat array. Inside the loop this name hides
            // the static vector that the lambda is filling.
            float* values = flat.data() + row * builtInDim;
            for (std::int64_t i = 0; i < builtInDim; ++i) values[i] *= scale;
        }
        std::vector<std::uint16_t> halves;
        velk::VectorCodec::appendFloat16(velk::VectorCodec::encodeFloat16(flat), halves);
        return halves;
    }();
    const auto make = [](velk::VectorIndex::Scoring s) {
        std::vector<std::int64_t> ids(indexRows);
        // Ids start at 1, so row i has id i + 1.
        for (std::int64_t i = 0; i < indexRows; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
        return velk::VectorIndex(std::move(ids), values, builtInDim, s);
    };
    static const velk::VectorIndex cosine = make(velk::VectorIndex::Scoring::cosine);
    static const velk::VectorIndex dot = make(velk::VectorIndex::Scoring::dotProduct);
    return scoring == velk::VectorIndex::Scoring::cosine ? cosine : dot;
}

std::vector<float> builtInQuery() {
    // A seed other than the 13 used for the rows, so the query does not repeat the numbers the
    // first row was made from.
    velk::SplitMix64 random(17);
    return randomVector(random, builtInDim);
}

// The best of each, timed in turns (the order swapped every iteration), so
// a busy machine weighs on both alike.
void timeInTurns(benchmark::State& state, const std::function<void()>& cosine, const std::function<void()>& dot) {
    // Starts far above any real time, so the first measurement replaces it.
    double cosineSeconds = 1e9, dotSeconds = 1e9;
    bool cosineFirst = true;
    for (auto _ : state) {
        // One of the two cosine lines runs per iteration, with dot between them. The first
        // iteration times cosine then dot, the second dot then cosine, and so on.
        if (cosineFirst) cosineSeconds = std::min(cosineSeconds, velk::bench::secondsOf(cosine));
        dotSeconds = std::min(dotSeconds, velk::bench::secondsOf(dot));
        if (!cosineFirst) cosineSeconds = std::min(cosineSeconds, velk::bench::secondsOf(cosine));
        cosineFirst = !cosineFirst;
    }
    state.counters["cosine_ms"] = cosineSeconds * 1e3;
    state.counters["dot_ms"] = dotSeconds * 1e3;
    state.counters["ratio_to_dot"] = cosineSeconds / dotSeconds;
}

void BM_VectorIndexScoresByCosine(benchmark::State& state) {
    const auto& cosine = builtInIndex(velk::VectorIndex::Scoring::cosine);
    const auto& dot = builtInIndex(velk::VectorIndex::Scoring::dotProduct);
    const auto query = builtInQuery();
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    const auto scoresOf = [&](const velk::VectorIndex& index) {
        // The returned closure holds references to the index, the arena and the query. That works
        // because the indexes are static and the other two outlive the call to timeInTurns.
        return [&] { arena.execute([&] { benchmark::DoNotOptimize(index.scores(query).data()); }); };
    };
    timeInTurns(state, scoresOf(cosine), scoresOf(dot));
}
// Forty iterations are an even number, so each order is timed 20 times.
BENCHMARK(BM_VectorIndexScoresByCosine)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

void BM_VectorIndexTopKByCosine(benchmark::State& state) {
    const auto& cosine = builtInIndex(velk::VectorIndex::Scoring::cosine);
    const auto& dot = builtInIndex(velk::VectorIndex::Scoring::dotProduct);
    const auto query = builtInQuery();
    const int limit = static_cast<int>(state.range(0));
    tbb::task_arena arena(4);
    const auto bestOf = [&](const velk::VectorIndex& index) {
        // As in the scoring benchmark, the closure refers to objects that must outlive the timing.
        // Here it also refers to the limit, so both indexes return lists of the same length.
        return [&] { arena.execute([&] { benchmark::DoNotOptimize(index.topK(query, limit).data()); }); };
    };
    timeInTurns(state, bestOf(cosine), bestOf(dot));
}
BENCHMARK(BM_VectorIndexTopKByCosine)->ArgName("limit")->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

// Several caption vectors against every segment in one pass, against one
// pass per query.
void BM_DotMaxMulti(benchmark::State& state) {
    const auto& data = halves();
    const std::int64_t queryCount = 4;
    const auto four = queries(queryCount);
    // One best score and one int32 per row for the combined pass, and one score per row for the
    // single pass. All are allocated before timing.
    std::vector<float> best(static_cast<std::size_t>(indexRows)), scores(best.size());
    std::vector<std::int32_t> which(best.size());
    const double multiSeconds = velk::bench::bestIterationSeconds(state, [&] {
        // The kernel is called directly and not through an arena, like the single-query kernel
        // below.
        csimd_dot_f16_max_multi(data.data(), indexRows, indexDim, four.data(), queryCount, best.data(), which.data());
        benchmark::DoNotOptimize(best.data());
    });
    const double singleSeconds = velk::bench::bestSeconds(
        [&] {
            for (std::int64_t q = 0; q < queryCount; ++q) {
                // Each query overwrites the scores of the one before. The maximum over the four is
                // not taken here, so the figure covers just the four passes over the data.
                csimd_dot_f16_rows(data.data(), indexRows, indexDim, four.data() + q * indexDim, scores.data());
                benchmark::DoNotOptimize(scores.data());
            }
        },
        10);
    state.counters["multi_ms"] = multiSeconds * 1e3;
    state.counters["four_single_ms"] = singleSeconds * 1e3;
    state.counters["ratio_to_single"] = multiSeconds / singleSeconds;
}
BENCHMARK(BM_DotMaxMulti)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
