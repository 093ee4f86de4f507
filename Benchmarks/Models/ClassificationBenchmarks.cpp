// The classification pass: the category head on one batch, and categories
// and moods for a whole library of 100,000 embedded samples.

#include <cblas.h>

#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "EmbeddedLibrary.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryLabelling.hpp"
#include "VelkCore/Features/Audio/ML/Categories/Categorizer.hpp"
#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"

namespace {

using velk::bench::bestSeconds;
using velk::bench::embeddedLibrary;
using velk::bench::secondsOf;

constexpr int batch = 4096;

std::vector<float> randomValues(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    std::vector<float> out(count);
    for (float& v : out) v = normal(random);
    return out;
}

// One batch through the trained head, against the three single-precision
// products it makes (class matrix, hidden layer in and out) with nothing
// around them: the layer norm, GELU, bias and softmax are the difference.
void BM_ClassifyBatch4096(benchmark::State& state) {
    const velk::Categorizer head = velk::Categorizer::trained();
    const velk::CategoryHead::Weights w = velk::CategoryHead::load();
    const int n = static_cast<int>(w.names.size()), d = static_cast<int>(w.dim), h = static_cast<int>(w.hidden);
    const std::vector<float> x = randomValues(std::size_t(batch) * std::size_t(d), 9);
    velk::MatrixProduct::holdToOneThread();  // the products alone run as the head's do

    const double classifySeconds = velk::bench::bestIterationSeconds(state, [&] {
        auto results = head.classify(x, batch);
        benchmark::DoNotOptimize(results.data());
    });
    std::vector<float> logits(std::size_t(batch) * std::size_t(n)), hidden(std::size_t(batch) * std::size_t(h));
    const double productSeconds = bestSeconds(
        [&] {
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, batch, n, d, 1, x.data(), d, w.matrix.data(), d, 0,
                        logits.data(), n);
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, batch, h, d, 1, x.data(), d, w.w1.data(), d, 0,
                        hidden.data(), h);
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, batch, n, h, 1, hidden.data(), h, w.w2.data(), h, 1,
                        logits.data(), n);
            benchmark::DoNotOptimize(logits.data());
        },
        20);
    state.counters["classify_ms"] = classifySeconds * 1e3;
    state.counters["sgemm_ms"] = productSeconds * 1e3;
    state.counters["ratio_to_sgemm"] = classifySeconds / productSeconds;
    state.counters["blas_threads"] = velk::MatrixProduct::threads();
}
BENCHMARK(BM_ClassifyBatch4096)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The embedding walk alone, as the passes make it: every chunk decoded and
// touched, nothing computed.
double walkSeconds(velk::LibraryStore& store, bool excludingFieldRecordings) {
    const std::string version = velk::ClapEmbedder::versionTag();
    return bestSeconds(
        [&] {
            store.embeddings().forEachEmbeddingChunk(version, velk::LibraryEmbeddings::maxEmbeddingChunk, excludingFieldRecordings,
                                        [](std::span<const std::int64_t>, std::span<const float> flat, std::int64_t) {
                                            benchmark::DoNotOptimize(flat.data());
                                        });
        },
        3);
}

// categorize over the whole backlog of 100,000 samples (every derivation
// removed before each run, outside the timing), against the walk alone.
void BM_CategorizeLibrary100k(benchmark::State& state) {
    auto& store = embeddedLibrary();
    auto& db = store.writeConnection();
    const velk::Categorizer head = velk::Categorizer::trained();
    double seconds = 0;
    std::int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.run("DELETE FROM derivations");
        state.ResumeTiming();
        seconds += secondsOf([&] { written = velk::LibraryLabelling::categorize(store.categories(), head); });
    }
    const double perPass = seconds / static_cast<double>(state.iterations());
    const double walk = walkSeconds(store, false);
    state.counters["written"] = static_cast<double>(written);
    state.counters["categorize_ms"] = perPass * 1e3;
    state.counters["walk_ms"] = walk * 1e3;
    state.counters["ratio_to_walk"] = perPass / walk;
}
BENCHMARK(BM_CategorizeLibrary100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// assignMoods over the same 100,000 samples with the nine moods (random
// directions: no text encoder is needed to time the pass), against the walk.
void BM_AssignMoodsLibrary100k(benchmark::State& state) {
    auto& store = embeddedLibrary();
    std::vector<std::string> names;
    for (const auto& mood : velk::SoundMoods::all()) names.push_back(mood.name);
    const velk::MoodScorer scorer(names, randomValues(names.size() * velk::bench::embeddedWidth, 13),
                                  static_cast<std::int64_t>(velk::bench::embeddedWidth));
    auto& db = store.writeConnection();
    double seconds = 0;
    std::int64_t scored = 0;
    for (auto _ : state) seconds += secondsOf([&] { scored = velk::LibraryLabelling::assignMoods(store, scorer); });
    const double perPass = seconds / static_cast<double>(state.iterations());
    const double walk = walkSeconds(store, true);
    state.counters["scored"] = static_cast<double>(scored);
    state.counters["mood_rows"] = static_cast<double>(db.scalarInt("SELECT COUNT(*) FROM sample_moods").value_or(0));
    state.counters["assign_ms"] = perPass * 1e3;
    state.counters["walk_ms"] = walk * 1e3;
    state.counters["ratio_to_walk"] = perPass / walk;
}
BENCHMARK(BM_AssignMoodsLibrary100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
