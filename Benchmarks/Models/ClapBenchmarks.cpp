// The listening model's slot pool and the text tokenizer, each beside its
// lower bound.

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Text/Rx.hpp"

namespace {

namespace fs = std::filesystem;
using velk::bench::TempFolder;

// c threads, each running `perThread` calls of body(thread).
double threadsSeconds(int threads, int perThread, const std::function<void(int)>& body) {
    // The time covers starting and joining the threads too, so perThread has to be large enough to
    // make that cost small.
    return velk::bench::secondsOf([&] {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i) body(t);
            });
        for (auto& thread : running) thread.join();
    });
}

// embedRaw from as many threads as there are cores, through the pool (input
// copied into each slot's buffer, output checked and normalised), against
// the same threads calling the model's predict directly on inputs of their own.
void BM_ClapPoolEmbedRaw(benchmark::State& state) {
    // Declared before the embedder and the model, so the folder outlives both handles.
    TempFolder folder;
    const fs::path models = folder.path() / "models";
    ::setenv("TESSMERE_MODELS_DIR", models.c_str(), 1);
    ::setenv("TESSMERE_LAUNCH_GUARD_DIR", (folder.path() / "guard").c_str(), 1);
    fs::create_directories(models);
    fs::copy(fs::path(VELK_MODEL_FIXTURES) / "CLAPAudio.ptpackage", models / "CLAPAudio.ptpackage",
             fs::copy_options::recursive);
    // Loaded only after the variables are set and the package is copied, since the lookup has to
    // find this folder.
    const auto embedder = velk::ClapEmbedder::load();
    (void)embedder->pool();  // loaded before the clock runs
    const auto direct = velk::ModelLocator::load("CLAPAudio", velk::MLComputeUnits::cpuOnly);

    const int threads = velk::BoundedConcurrency::activeProcessorCount();
    constexpr int perThread = 40;
    const velk::MelSpectrogram mel = velk::warmUpSpectrogram(velk::FrontEndConfig::clap);
    // One copy of the spectrogram for each thread, so the direct calls share no input buffer; the
    // pooled calls all read the one in mel.
    std::vector<std::vector<float>> inputs(static_cast<std::size_t>(threads), mel.values);

    // Taken in turns, so both see the same load on a shared machine.
    double pooled = 1e9, bare = 1e9;
    for (auto _ : state) {
        // The fastest round of each side is kept, which drops rounds slowed by other work on the
        // machine.
        pooled = std::min(pooled, threadsSeconds(threads, perThread, [&](int) {
            benchmark::DoNotOptimize(embedder->embedRaw(mel.values.data(), std::int64_t(mel.values.size())));
        }));
        bare = std::min(bare, threadsSeconds(threads, perThread, [&](int t) {
            // The view owns nothing and points into this thread's copy. Its shape stands for 1 x 1
            // x 1001 x 64 = 64,064 floats, so the spectrogram must hold at least that many.
            const velk::NamedArray input{
                "mel", velk::StridedArrayView{inputs[static_cast<std::size_t>(t)].data(), {1, 1, 1001, 64}, {},
                                              velk::StridedArrayView::ElementType::float32}};
            benchmark::DoNotOptimize(direct->predict({input}));
        }));
    }
    const double calls = threads * perThread;
    state.counters["threads"] = threads;
    // Wall time shared out over the calls of all threads, not the time one call takes: 8 threads
    // make 320 calls, and if those last 0.8 s the figure is 2,500 us although each thread spent
    // about 20 ms on a call.
    state.counters["pool_us_per_call"] = pooled / calls * 1e6;
    state.counters["direct_us_per_call"] = bare / calls * 1e6;
    state.counters["ratio"] = pooled / bare;
    ::unsetenv("TESSMERE_MODELS_DIR");
    ::unsetenv("TESSMERE_LAUNCH_GUARD_DIR");
}
// The work runs on other threads, so the benchmark thread's own processor time would miss nearly
// all of it; real time is reported instead.
BENCHMARK(BM_ClapPoolEmbedRaw)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// A word listed twice is harmless to the tokenizer, which skips symbols and merges it already has;
// it is just drawn more often for queries.
const std::vector<std::string>& soundWords() {
    static const std::vector<std::string> words{
        "kick", "snare", "clap", "hat", "hihat", "open", "closed", "cymbal", "crash", "ride", "tom", "rim", "shaker",
        "tambourine", "conga", "bongo", "cowbell", "perc", "percussion", "drum", "drums", "loop", "one", "shot",
        "break", "breakbeat", "fill", "groove", "bass", "sub", "808", "909", "synth", "pad", "lead", "pluck",
        "arp", "chord", "chords", "stab", "piano", "keys", "organ", "rhodes", "guitar", "strings", "violin",
        "cello", "brass", "horn", "trumpet", "sax", "flute", "vocal", "vox", "choir", "chop", "riser", "impact",
        "whoosh", "sweep", "noise", "texture", "ambient", "atmosphere", "drone", "field", "recording", "rain",
        "thunder", "wind", "forest", "birds", "bird", "ocean", "waves", "river", "water", "fire", "crackle",
        "vinyl", "tape", "hiss", "foley", "footsteps", "door", "glass", "metal", "wood", "paper", "click", "beep",
        "glitch", "laser", "zap", "warm", "dark", "bright", "punchy", "soft", "hard", "dry", "wet", "reverb",
        "delay", "distorted", "clean", "lofi", "analog", "digital", "deep", "heavy", "tight", "short", "long",
        "big", "small", "fast", "slow", "minor", "major", "happy", "sad", "tense", "calm", "epic", "cinematic",
        "techno", "house", "trap", "hiphop", "jazz", "funk", "dub", "dnb", "garage", "ambient", "orchestral"};
    return words;
}

// Every word (bare and after a space) is built by merges joining its prefix
// with its next letter, so each word ends as one vocabulary symbol.
velk::BPETokenizer soundTokenizer() {
    std::unordered_map<std::string, std::int32_t> vocab;
    std::vector<std::string> merges;
    std::set<std::string> seen;
    auto add = [&](const std::string& symbol) {
        // Ids start at 3 and follow the order of adding. The size is read before the insertion,
        // and a symbol already present keeps its id, so ids stay unique and without gaps.
        vocab.try_emplace(symbol, static_cast<std::int32_t>(vocab.size() + 3));
    };
    // Each single byte gets a symbol first, so text outside the word list, such as digits or
    // capitals, still has something to fall back on.
    for (int b = 0; b < 256; ++b) add(velk::BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b)));
    const std::string space = velk::BPETokenizer::byteCharacter(' ');
    for (const auto& word : soundWords()) {
        for (const std::string& form : {word, space + word}) {
            // Counts the bytes of the space symbol, which need not be one, so that the first
            // prefix below is the space and the first letter together.
            const std::size_t first = form.starts_with(space) ? space.size() : 0;
            std::string prefix = form.substr(0, first + 1);
            add(prefix);
            for (std::size_t i = first + 1; i < form.size(); ++i) {
                // For "kick" the lines are "k i", "ki c" and "kic k"; the spaced form starts from
                // the space joined to k and goes on in the same way.
                const std::string line = prefix + " " + form[i];
                // A merge's place in the list is its rank, and words with a common start share
                // merges: "hat" and "hard" both need "h a", which is kept once at its first place.
                if (seen.insert(line).second) merges.push_back(line);
                prefix += form[i];
                add(prefix);
            }
            // The join of space and first letter goes to the front to outrank the letter merges.
            // Were "k i" applied first, the k would be used up and the space left alone, as no
            // merge joins it to "ki".
            if (first > 0 && seen.insert(space + " " + form.substr(first, 1)).second)
                merges.insert(merges.begin(), space + " " + form.substr(first, 1));
        }
    }
    return velk::BPETokenizer(vocab, merges);
}

std::vector<std::string> realisticQueries(std::size_t count) {
    // A fixed seed of its own, so repeated runs measure the same queries.
    std::mt19937 random(5);
    const auto& words = soundWords();
    std::vector<std::string> queries;
    for (std::size_t q = 0; q < count; ++q) {
        std::string query;
        // One to five words.
        const int length = 1 + static_cast<int>(random() % 5);
        for (int w = 0; w < length; ++w) {
            std::string word = words[random() % words.size()];
            if (random() % 6 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
            if (!query.empty()) query += random() % 8 == 0 ? "-" : " ";
            query += word;
        }
        // About one query in five ends in a tempo from 70 to 179, which brings in digits that no
        // merge builds up.
        if (random() % 5 == 0) query.append(" ").append(std::to_string(70 + random() % 110)).append(" bpm");
        if (random() % 9 == 0) query += " don't";
        queries.push_back(std::move(query));
    }
    return queries;
}

// encode(…, 48) of 10,000 short queries against the pattern's split of the
// same queries alone (every encode starts with it).
void BM_TokenizerQueries(benchmark::State& state) {
    // The tokenizer, the queries and the pattern are all made before any timing.
    const auto tokenizer = soundTokenizer();
    const auto queries = realisticQueries(10'000);
    const velk::Rx split(velk::BPETokenizer::pattern);
    const double encode = velk::bench::bestIterationSeconds(state, [&] {
        for (const auto& query : queries) benchmark::DoNotOptimize(tokenizer.encode(query, 48));
    });
    const double splitOnly = velk::bench::bestSeconds(
        [&] {
            // Counting the pieces and handing the count on keeps the compiler from dropping the
            // matching as unused.
            std::size_t pieces = 0;
            for (const auto& query : queries) split.forEachMatch(query, [&](std::string_view) { ++pieces; });
            benchmark::DoNotOptimize(pieces);
        },
        10);
    // The 1e4 is the number of queries made above and has to change with it: 0.05 s for the whole
    // list gives 5 us a query.
    state.counters["encode_us_per_query"] = encode / 1e4 * 1e6;
    state.counters["split_us_per_query"] = splitOnly / 1e4 * 1e6;
    // The split is part of encode, so a ratio of 3 means the remaining steps take twice as long as
    // the split.
    state.counters["ratio"] = encode / splitOnly;
}
BENCHMARK(BM_TokenizerQueries)->Unit(benchmark::kMillisecond)->Iterations(10);

// One word of 20,000 letters (sound words run together): the merges of a
// whole long word, against the split of the same text.
void BM_TokenizerLongWord(benchmark::State& state) {
    const auto tokenizer = soundTokenizer();
    std::mt19937 random(9);
    std::string word;
    while (word.size() < 20'000) {
        std::string next = soundWords()[random() % soundWords().size()];
        if (next[0] >= '0' && next[0] <= '9') continue;  // letters only: one piece
        word += next;
    }
    // The last word can run past the limit by up to nine letters; this cuts it there and never
    // pads, as the loop ends only at 20,000 or more.
    word.resize(20'000);
    const velk::Rx split(velk::BPETokenizer::pattern);
    std::size_t tokens = 0;
    const double encode = velk::bench::bestIterationSeconds(state, [&] {
        // Called without the limit of 48 that the query benchmark passes, so the count shows how
        // many tokens the whole word gives.
        tokens = tokenizer.tokenize(word).size();
    });
    const double splitOnly = velk::bench::bestSeconds(
        [&] { split.forEachMatch(word, [&](std::string_view piece) { benchmark::DoNotOptimize(piece); }); }, 10);
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["encode_ms"] = encode * 1e3;
    state.counters["split_ms"] = splitOnly * 1e3;
    state.counters["ratio"] = encode / splitOnly;
}
BENCHMARK(BM_TokenizerLongWord)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
