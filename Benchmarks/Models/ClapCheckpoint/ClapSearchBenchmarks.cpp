// A description typed into the search field on a library of 100,000
// embeddings, with the real text encoder: the searcher's answer to the last
// keystroke (text encoded, every sample scored, recordings' moments raised),
// the encoder alone, and the searcher's own work (the same searcher handed
// the encoded vector) against the bare vector scan of the same index.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.hpp"
#include "ClapCheckpointPack.hpp"
#include "EmbeddedLibrary.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"

namespace {

// The real encoder's answer for the text, given again without running it.
class EncodedText final : public velk::TextEmbedding {
public:
    std::vector<float> vector;
    std::vector<float> embed(std::string_view) const override { return vector; }
};

// What a user types, one keystroke after another's answer.
const std::vector<std::string> descriptions = {
    "low boomy thud", "deep punchy bass drum", "bright metallic shimmer", "dry hand clap", "rain on a window",
    "a crisp backbeat hit", "a hollow pitched drum", "jingling metal discs"};

void BM_ClapDescriptionSearch(benchmark::State& state) {
    auto& models = velk::bench::clapModels();
    auto& store = velk::bench::embeddedLibrary();  // after the pack: its rows carry the pack's version
    velk::TextSearcher searcher(models.text, std::make_shared<velk::SegmentIndexCache>());
    auto encoded = std::make_shared<EncodedText>();
    encoded->vector = models.text->embed("kick drum");
    velk::TextSearcher withoutEncoder(encoded, std::make_shared<velk::SegmentIndexCache>());
    // The index is loaded once, at the first search.
    (void)searcher.results("kick drum", store);
    (void)withoutEncoder.results("kick drum", store);
    const velk::VectorIndex index =
        store.embeddings().embeddingIndex(velk::ClapEmbedder::versionTag(), velk::TextSearcher::loadChunkSize);

    double search = 1e9, encode = 1e9, own = 1e9, scan = 1e9;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& text = descriptions[next++ % descriptions.size()];
        search = std::min(search, velk::bench::secondsOf([&] {
            benchmark::DoNotOptimize(searcher.results(text, store));
        }));
        encode = std::min(encode, velk::bench::secondsOf([&] { encoded->vector = models.text->embed(text); }));
        own = std::min(own, velk::bench::secondsOf([&] {
            benchmark::DoNotOptimize(withoutEncoder.results(text, store));
        }));
        scan = std::min(scan, velk::bench::secondsOf([&] {
            benchmark::DoNotOptimize(index.scores(encoded->vector).data());
        }));
    }
    state.counters["rows"] = double(index.count());
    state.counters["search_ms"] = search * 1e3;
    state.counters["encoder_ms"] = encode * 1e3;
    state.counters["searcher_ms"] = own * 1e3;
    state.counters["scan_ms"] = scan * 1e3;
    state.counters["ratio"] = own / scan;
}
BENCHMARK(BM_ClapDescriptionSearch)->Unit(benchmark::kMillisecond)->Iterations(24)->UseRealTime();

}  // namespace
