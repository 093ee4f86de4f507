// The category resolver runs for every library row that is read or changed:
// its cost per name is compared with a pass that only lower-cases the same
// names and splits them into words, the least any word-based reader must do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"

namespace {

struct Sample {
    std::string folder;
    std::string name;
};

// Folder and file names shaped like those of commercial sample packs.
const std::vector<Sample>& samples() {
    // Built on the first call only; later calls return the same vector.
    static const std::vector<Sample> made = [] {
        const char* folders[] = {"Drums/Kicks/Hard", "Drums/Snares",        "Drums/Hi Hats/Closed",
                                 "808 Pack/One Shots", "Loops/Top Loops",    "Loops/Full/128 BPM",
                                 "Synths/Pads",      "Field/2021 Spring",  "FX/Risers & Sweeps",
                                 "Vocals/Chops",     "Melodic/Keys/Rhodes", "Breaks/Classic"};
        // Each entry is a snprintf format that takes exactly one int; an added name must keep to
        // that.
        const char* names[] = {"BD_808_%d",         "SnareRoll_%d",        "HHOpen %d",
                               "Kick Punchy %d",    "perc loop %d bpm",    "drum and bass %d",
                               "amen break 170 %d", "Pad_Warm_Cm_%d",      "rain on roof take %d",
                               "CLAP_Tight_%d",     "bass_drum_loop_%d",   "Vox_Phrase_Gm_%d",
                               "steel drum C4 %d",  "ambience_city_traffic_%d", "Rhodes_Chord_%d",
                               "Untitled Render %d"};
        std::vector<Sample> out;
        out.reserve(100'000);
        // The fixed start value makes the list identical in each run.
        std::uint32_t state = 12345;
        for (int i = 0; i < 100'000; ++i) {
            state = state * 1664525u + 1013904223u;
            char name[96];
            // The name is picked from bits 8 and up and the folder from bits 20 and up, avoiding
            // the lowest bits, which repeat after few steps in such a generator. The number runs
            // from 0 to 96.
            std::snprintf(name, sizeof name, names[(state >> 8) % std::size(names)], i % 97);
            out.push_back({folders[(state >> 20) % std::size(folders)], std::string(name) + ".wav"});
        }
        return out;
    }();
    return made;
}

// Reference: lower-case into a buffer and count the words, nothing else.
std::size_t lowerAndSplit(const std::string& text, std::string& buffer) {
    // The caller's buffer keeps its capacity between calls, so after the longest text the pass no
    // longer allocates.
    buffer.assign(text);
    std::size_t words = 0;
    bool inWord = false;
    for (char& c : buffer) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Bytes from 0x80 up count as letters, so a UTF-8 character does not split a word; the
        // cast is needed where char is signed. Digits and punctuation separate: "BD_808_12.wav"
        // has 2 words, "bd" and "wav".
        bool letter = (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
        // Counts a word at its first letter, so one that runs to the end of the text needs no
        // extra step.
        if (letter && !inWord) ++words;
        inWord = letter;
    }
    return words;
}

void BM_CategoryResolver(benchmark::State& state) {
    // Fetched before the loop, which keeps building the 100,000 samples out of both timings.
    const auto& all = samples();
    double resolverSeconds = 0, plainSeconds = 0;
    std::string buffer;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& sample : all) {
            benchmark::DoNotOptimize(
                velk::CategoryResolver::resolvedCategory(sample.folder, sample.name, std::string_view("Kick")));
        }
        // One clock reading ends the first pass and starts the second, so both run over the same
        // names within the same iteration.
        auto middle = std::chrono::steady_clock::now();
        for (const auto& sample : all) {
            // Using the sum of both counts keeps the compiler from removing either call.
            benchmark::DoNotOptimize(lowerAndSplit(sample.folder, buffer) + lowerAndSplit(sample.name, buffer));
        }
        auto end = std::chrono::steady_clock::now();
        resolverSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // Both sums cover every iteration, so they are divided by 100,000 times the iterations: 0.05 s
    // in one iteration is 500 ns per name.
    double names = static_cast<double>(all.size()) * static_cast<double>(state.iterations());
    state.counters["resolver_ns_per_name"] = resolverSeconds * 1e9 / names;
    state.counters["plain_ns_per_name"] = plainSeconds * 1e9 / names;
    state.counters["ratio"] = resolverSeconds / plainSeconds;
}
BENCHMARK(BM_CategoryResolver)->Unit(benchmark::kMillisecond);

}  // namespace
