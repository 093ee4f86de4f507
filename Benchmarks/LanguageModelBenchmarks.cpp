// The language model's generation speed and memory, beside the checkpoint's
// reference implementation (transformers) generating the same request on the
// same number of threads in the same run. Needs the pinned checkpoint in the
// kept test cache (the network test fetches it) and the reference venv
// (Tools/LanguageReference/run.sh makes it); without them it skips.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceCaptions.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

fs::path checkpoint() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const fs::path base = cache && *cache ? fs::path(cache) : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / ".cache";
    return base / "tessmere-tests/hub/HuggingFaceTB/SmolLM2-360M-Instruct/a10cc1512eabd3dde888204e902eca88bddb4951";
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

LocalLanguageModel* model(long& residentGrowthKiB) {
    static long growth = 0;
    static std::unique_ptr<LocalLanguageModel> loaded = [] {
        if (!fs::exists(checkpoint() / "model.safetensors")) return std::unique_ptr<LocalLanguageModel>();
        const long before = residentKiB();
        auto made = LocalLanguageModel::open(checkpoint());
        (void)made->decoder();  // the weights' memory is what the figure counts
        growth = residentKiB() - before;
        return made;
    }();
    residentGrowthKiB = growth;
    return loaded.get();
}

// The reference's figures for the same request: {"first_token_s", "tokens_per_s"}.
nlohmann::json reference(int threads) {
    const char* venv = std::getenv("LANGUAGE_REFERENCE_VENV");
    const fs::path python = fs::path(venv && *venv ? venv : "/tmp/language-reference-venv") / "bin/python";
    const fs::path script = fs::path(VELK_SOURCE_DIR) / "Tools/LanguageReference/reference.py";
    if (!fs::exists(python)) return nullptr;
    // Fixed paths of our own and a number: nothing outside goes into the
    // command. Its BLAS gets the same threads as its own operations, or a
    // "1 thread" reference would use every core for its products.
    const std::string n = std::to_string(threads);
    const std::string command = "OPENBLAS_NUM_THREADS=" + n + " OMP_NUM_THREADS=" + n + " " + python.string() + " " +
                                script.string() + " " + checkpoint().string() + " --bench " + n + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    try {
        return nlohmann::json::parse(out.substr(out.rfind('{')));
    } catch (const std::exception&) {
        return nullptr;
    }
}

void BM_LanguageModelCaption(benchmark::State& state) {
    long growth = 0;
    LocalLanguageModel* m = model(growth);
    if (!m) {
        state.SkipWithError("the checkpoint is not in the test cache");
        return;
    }
    const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : static_cast<int>(state.range(0));
    m->decoder().setThreads(threads);
    const auto prompt = m->promptIds(QueryCaptions{"something dark and metallic for a techno intro", 4}.request());
    // Another caption request: the same instructions before another sentence.
    const auto earlier = m->promptIds(QueryCaptions{"a warm pad that slowly opens up like a sunrise", 4}.request());
    constexpr int tokens = 32;
    auto seconds = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double first = 0, warmFirst = 0, perToken = 0;
    for (auto _ : state) {
        // The whole prompt read, as the reference reads it.
        m->decoder().forget();
        first = seconds([&] { m->decoder().generate(prompt, 1, -1, {}); });
        m->decoder().forget();
        const double total = seconds([&] { m->decoder().generate(prompt, tokens, -1, {}); });
        perToken = (total - first) / (tokens - 1);
        // After another caption request, as a user's second search is.
        m->decoder().generate(earlier, 1, -1, {});
        warmFirst = seconds([&] { m->decoder().generate(prompt, 1, -1, {}); });
    }
    m->decoder().setThreads(static_cast<int>(std::thread::hardware_concurrency()));
    state.counters["threads"] = threads;
    state.counters["first_token_s"] = first;
    state.counters["first_token_after_a_caption_s"] = warmFirst;
    state.counters["tokens_per_s"] = 1.0 / perToken;
    const double weights = static_cast<double>(fs::file_size(fs::canonical(checkpoint() / "model.safetensors")));
    state.counters["resident_vs_weights"] = static_cast<double>(growth) * 1024.0 / weights;
    const nlohmann::json ref = reference(threads);
    if (ref.is_object()) {
        state.counters["reference_tokens_per_s"] = ref["tokens_per_s"].get<double>();
        state.counters["reference_first_token_s"] = ref["first_token_s"].get<double>();
        state.counters["ratio_vs_reference"] = (1.0 / perToken) / ref["tokens_per_s"].get<double>();
        state.counters["first_token_ratio_vs_reference"] = ref["first_token_s"].get<double>() / first;
    }
}
BENCHMARK(BM_LanguageModelCaption)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace velk
