// The language model's generation speed and memory, beside the checkpoint's
// reference implementation (transformers) generating the same request on the
// same number of threads in the same run. BM_LanguageModelCaption needs the
// network test's checkpoint in the kept test cache (the network test fetches
// it); BM_LanguagePackFirstCaption the installed pack (TESSMERE_MODELS_DIR).
// Both need the reference venv (Tools/LanguageReference/run.sh makes it;
// LANGUAGE_REFERENCE_VENV names another); without them they skip.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"
#include "VelkCore/Features/Search/Sentences/Language/InstructionsPreparation.hpp"
#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"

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
nlohmann::json reference(int threads, const fs::path& folder = checkpoint()) {
    const char* venv = std::getenv("LANGUAGE_REFERENCE_VENV");
    const fs::path python = fs::path(venv && *venv ? venv : "/tmp/language-reference-venv") / "bin/python";
    const fs::path script = fs::path(VELK_SOURCE_DIR) / "Tools/LanguageReference/reference.py";
    if (!fs::exists(python)) return nullptr;
    // Fixed paths of our own and a number: nothing outside goes into the
    // command. Its BLAS gets the same threads as its own operations, or a
    // "1 thread" reference would use every core for its products.
    const std::string n = std::to_string(threads);
    const std::string command = "OPENBLAS_NUM_THREADS=" + n + " OMP_NUM_THREADS=" + n + " " + python.string() + " " +
                                script.string() + " " + folder.string() + " --bench " + n + " 2>/dev/null";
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


// One request timed token by token: when each token was there.
struct TimedAnswer {
    std::vector<std::int32_t> ids;
    std::vector<double> at;  // seconds from the start to each token
    // Seconds from the start to the model taken (any wait and the load
    // done) and to the instructions read (kept or read through every layer).
    double modelTaken = 0, instructionsRead = 0;
};

TimedAnswer timed(LocalLanguageModel& model, const SentenceRequest& request, std::chrono::steady_clock::time_point start) {
    TimedAnswer out;
    std::vector<double> calls;
    // Asked before the model is taken, once it is made, as the prompt is
    // about to be read, then before every token after the first: from the
    // fourth call on, each marks the token before it.
    constexpr std::size_t beforeTokens = 3;
    out.ids = model.generate(request, [&] {
        calls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return false;
    });
    const double end = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (calls.size() >= beforeTokens) {
        out.modelTaken = calls[1];
        out.instructionsRead = calls[2];
    }
    for (std::size_t i = beforeTokens; i < calls.size(); ++i) out.at.push_back(calls[i]);
    out.at.push_back(end);
    out.at.resize(std::min(out.at.size(), std::max<std::size_t>(out.ids.size(), 1)));
    return out;
}

// Tokens until the answer's first complete line held a caption the search keeps.
std::size_t firstCaptionTokens(const LocalLanguageModel& model, const QueryCaptions& query, const std::vector<std::int32_t>& ids) {
    for (std::size_t n = 1; n <= ids.size(); ++n) {
        std::string text = model.tokenizer().decode(std::vector<std::int32_t>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n)));
        const auto end = text.rfind('\n');
        if (n < ids.size()) {
            if (end == std::string::npos) continue;
            text.resize(end);
        }
        if (!query.captions(text).empty()) return n;
    }
    return ids.size();
}

// The installed pack (SmolLM2-1.7B-Instruct) as the window uses it, on 4
// threads: the first caption after a start (the pack checked, the decoder
// made, the instructions read, the request read and answered up to its first
// kept caption): at the process's start, where the runtime module loads
// too, with the kept instructions' file there or, without it, once the
// window's background run has prepared it (the caption's and the names'
// instructions read through every layer and their files written;
// LANGUAGE_KEPT_DIR names a folder kept from one run to the next, so a second
// run starts as a user's second start does, the file in the page cache); a
// caption asked as that run starts, when nothing is kept yet (as right after
// the install); and with a new model in the same process once the file is
// there (as after an idle release); the first
// caption once loaded (after another caption request), decoding speed, and
// the peak resident memory of the loads against the weights' file. Beside
// them the reference's prompt read and decoding on as many threads, after
// this model has given its memory back.
void BM_LanguagePackFirstCaption(benchmark::State& state) {
    const fs::path pack = ModelLocator::modelsDirectory() / LocalLanguageModel::packageName;
    if (!fs::exists(pack / "model.safetensors")) {
        state.SkipWithError("the language pack is not installed (TESSMERE_MODELS_DIR)");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    const QueryCaptions query{"something dark and metallic for a techno intro", QueryCaptions::mostWanted};
    const QueryCaptions earlier{"a warm pad that slowly opens up like a sunrise", QueryCaptions::mostWanted};
    // What the window's background run prepares: a caption's and a name's instructions.
    CollectionWords::Brief brief;
    brief.count = CollectionWords::fewestSounds;
    brief.names = {"kick 1", "kick 2"};
    brief.categories = {"Drums"};
    const std::vector<SentenceRequest> prepared{earlier.request(), CollectionWords::request(brief, "English")};
    std::ifstream referenceFile(fs::path(VELK_SOURCE_DIR) / "Tests/VelkCoreTests/Fixtures/language-reference-pinned.json");
    const nlohmann::json pinned = nlohmann::json::parse(referenceFile, nullptr, false);
    // A kept folder of this run's own, empty at the start, unless one is given.
    const char* given = std::getenv("LANGUAGE_KEPT_DIR");
    const bool keepFolder = given && *given == '/';
    const fs::path kept = keepFolder ? fs::path(given)
                                     : fs::temp_directory_path() / ("tessmere-kept-instructions-" + std::to_string(::getpid()));
    double cold = 0, warm = 0, perToken = 0, coldFirstToken = 0, warmFirstToken = 0, load = 0, check = 0;
    double firstStart = 0, firstStartLoad = 0, preparation = 0, duringPreparation = 0, duringPreparationRun = 0;
    double withoutPreparation = 0;
    // Where the two captions' time goes: to the model taken, then to the instructions read.
    TimedAnswer duringSteps, withoutSteps;
    int preparedDuring = 0;
    bool fileAtStart = false;
    std::size_t ownTokens = 0;
    long peakKiB = 0, before = 0;
    std::size_t captionTokens = 0;
    bool agrees = false, sameAtBothStarts = false;
    for (auto _ : state) {
        before = velk::bench::peakResidentKiB();
        if (!keepFolder) fs::remove_all(kept);
        fileAtStart = fs::exists(kept) && !fs::is_empty(kept);
        std::vector<std::int32_t> firstIds;
        // The process's first model, then another once the file is there, each from nothing.
        for (const bool fileThere : {false, true}) {
            const auto start = std::chrono::steady_clock::now();
            std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(pack);
            model->keepInstructionsIn(kept);
            check = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            auto asked = start;
            if (!fileThere) {
                // The window's background run, at the start or once installed:
                // it loads nothing when the file is there. Without the file the
                // caption is asked once it has finished, the decoder it made
                // still there (as within the idle time after an install).
                InstructionsPreparation run;
                run.start(model, prepared);
                run.wait();
                preparation = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (!fileAtStart) asked = std::chrono::steady_clock::now();
            }
            // Makes the decoder (its load and one-token check count in the time).
            model->decoder().setThreads(threads);
            load = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            ownTokens = model->promptIds(query.request()).size() - model->instructionIds(query.request()).size();
            const TimedAnswer first = timed(*model, query.request(), asked);
            peakKiB = velk::bench::peakResidentKiB();
            captionTokens = firstCaptionTokens(*model, query, first.ids);
            const double caption = first.at.at(std::min(captionTokens, first.at.size()) - 1);
            if (!fileThere) {
                firstStart = caption;
                firstStartLoad = load;
                firstIds = first.ids;
                continue;  // its end waits for the kept file
            }
            sameAtBothStarts = first.ids == firstIds;
            cold = caption;
            coldFirstToken = first.at.front();
            (void)model->generate(earlier.request(), {});
            const auto again = std::chrono::steady_clock::now();
            const TimedAnswer second = timed(*model, query.request(), again);
            warm = second.at.at(std::min(firstCaptionTokens(*model, query, second.ids), second.at.size()) - 1);
            warmFirstToken = second.at.front();
            perToken = second.at.size() > 1 ? (second.at.back() - second.at.front()) / static_cast<double>(second.at.size() - 1) : 0;
            // Against the reference's greedy tokens of the same request.
            if (pinned.is_object()) {
                for (const auto& c : pinned["cases"]) {
                    if (c.value("sentence", std::string()) != query.sentence) continue;
                    auto want = c["generated_ids"].get<std::vector<std::int32_t>>();
                    if (!want.empty() && want.back() == model->tokenizer().endOfTurn()) want.pop_back();
                    std::vector<std::int32_t> made = second.ids;
                    made.resize(std::min(made.size(), want.size()));
                    agrees = !made.empty() &&
                             made == std::vector<std::int32_t>(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(made.size()));
                }
            }
        }
        // Nothing kept yet (as right after the install): a caption asked as
        // the window's background run starts waits for the step it is in.
        // Last, so that the peak above is the loads' alone.
        if (!keepFolder) {
            // The same caption with nothing kept and no background run: what
            // the one asked beside the run is measured against.
            {
                fs::remove_all(kept);
                ::malloc_trim(0);
                const auto alone = std::chrono::steady_clock::now();
                std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(pack);
                model->keepInstructionsIn(kept);
                const TimedAnswer answer = timed(*model, query.request(), alone);
                withoutPreparation = answer.at.at(std::min(firstCaptionTokens(*model, query, answer.ids), answer.at.size()) - 1);
                withoutSteps = answer;
            }
            fs::remove_all(kept);
            ::malloc_trim(0);
            const auto asked = std::chrono::steady_clock::now();
            std::shared_ptr<LocalLanguageModel> model = LocalLanguageModel::open(pack);
            model->keepInstructionsIn(kept);
            InstructionsPreparation run;
            run.start(model, prepared);
            const TimedAnswer during = timed(*model, query.request(), asked);
            duringPreparation = during.at.at(std::min(firstCaptionTokens(*model, query, during.ids), during.at.size()) - 1);
            duringSteps = during;
            run.wait();
            preparedDuring = run.prepared();
            duringPreparationRun = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        }
    }
    std::error_code ec;
    if (!keepFolder) fs::remove_all(kept, ec);
    const double weights = static_cast<double>(fs::file_size(fs::canonical(pack / "model.safetensors")));
    state.counters["threads"] = threads;
    state.counters["start_caption_s"] = firstStart;
    state.counters["start_load_s"] = firstStartLoad;
    state.counters["start_preparation_s"] = preparation;
    state.counters["caption_during_preparation_s"] = duringPreparation;
    state.counters["caption_without_preparation_s"] = withoutPreparation;
    for (const auto& [name, steps] : {std::pair{"during", &duringSteps}, std::pair{"without", &withoutSteps}}) {
        const std::string at = std::string("caption_") + name + "_";
        state.counters[at + "model_taken_s"] = steps->modelTaken;
        state.counters[at + "instructions_read_s"] = steps->instructionsRead - steps->modelTaken;
        state.counters[at + "first_token_s"] = steps->at.empty() ? 0 : steps->at.front() - steps->instructionsRead;
    }
    state.counters["preparation_with_a_caption_s"] = duringPreparationRun;
    state.counters["files_the_run_wrote_beside_it"] = preparedDuring;
    state.counters["kept_file_at_start"] = fileAtStart ? 1 : 0;
    state.counters["same_answer_from_the_kept_file"] = sameAtBothStarts ? 1 : 0;
    state.counters["cold_first_caption_s"] = cold;
    state.counters["cold_first_token_s"] = coldFirstToken;
    state.counters["load_s"] = load;
    state.counters["check_s"] = check;
    state.counters["own_prompt_tokens"] = static_cast<double>(ownTokens);
    state.counters["first_caption_s"] = warm;
    state.counters["first_token_s"] = warmFirstToken;
    state.counters["first_caption_tokens"] = static_cast<double>(captionTokens);
    state.counters["tokens_per_s"] = perToken > 0 ? 1.0 / perToken : 0;
    state.counters["peak_resident_vs_weights"] = static_cast<double>(peakKiB) * 1024.0 / weights;
    state.counters["peak_resident_gib"] = static_cast<double>(peakKiB) / (1024.0 * 1024.0);
    state.counters["resident_before_gib"] = static_cast<double>(before) / (1024.0 * 1024.0);
    state.counters["agrees_with_reference"] = agrees ? 1 : 0;
    // This model's memory is given back before the reference takes its own.
    ::malloc_trim(0);
    const nlohmann::json ref = reference(threads, pack);
    if (ref.is_object()) {
        const double refPerToken = 1.0 / ref["tokens_per_s"].get<double>();
        state.counters["reference_tokens_per_s"] = ref["tokens_per_s"].get<double>();
        state.counters["reference_first_token_s"] = ref["first_token_s"].get<double>();
        // The reference reads the whole prompt for every request.
        state.counters["reference_first_caption_s"] =
                ref["first_token_s"].get<double>() + static_cast<double>(captionTokens - 1) * refPerToken;
        state.counters["ratio_vs_reference"] = (perToken > 0 ? 1.0 / perToken : 0) / ref["tokens_per_s"].get<double>();
    }
}
BENCHMARK(BM_LanguagePackFirstCaption)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace velk
