// Reading 10,000 descriptive search sentences into browse filters, against
// only splitting the same sentences into words at white space.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Search/Sentences/SentenceReading.hpp"

namespace {

// Sentences as people type them into the descriptive search: most describe a
// sound, many add a kind, a tempo, a length or a key, some in glued or
// punctuated forms, a few with accents.
std::vector<std::string> typedSentences(std::size_t count) {
    // No entry here is empty, so each sentence has at least a sound. The lists after it contain an
    // empty string, which leaves that part out in some sentences: for kinds, one choice in six.
    const std::vector<std::string> sounds = {"warm analog pad", "punchy 808 kick", "dusty vinyl drum break",
                                             "airy female vocal", "gritty bass", "rain on a tin roof",
                                             "bright pluck", "deep sub boom", "crowd cheering in a stadium",
                                             "glassy bell texture", "café ambience with chatter", "metallic hit"};
    const std::vector<std::string> kinds = {"loop", "loops", "one-shot", "one shot", "field recording", ""};
    const std::vector<std::string> tempos = {"90-110bpm", "at 120 bpm", "around 128 BPM", "under 100 bpm",
                                             "from 85 to 95 bpm", "140bpm", ""};
    const std::vector<std::string> lengths = {"1,5 seconds", "under 2 s", "shorter than 500ms", "about 3 seconds",
                                              "longer than 1 minute", "2.5s", ""};
    const std::vector<std::string> keys = {"in A minor", "in C# major", "key of F", "in Ebm", ""};
    std::mt19937 random(33);
    // Takes the generator's raw output modulo the list size and avoids the standard distributions,
    // whose results may differ between library implementations. With the fixed seed the sentences
    // stay the same.
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::vector<std::string> sentences;
    sentences.reserve(count);
    while (sentences.size() < count) {
        std::string sentence = random() % 3 == 0 ? "A " : "";
        sentence += pick(sounds);
        // A braced list is evaluated from left to right, so the four draws happen in a fixed
        // order. Reordering them changes the sentences that follow. Written as function arguments,
        // their order would be unspecified.
        for (const auto& part : {pick(kinds), pick(tempos), pick(lengths), pick(keys)})
            if (!part.empty()) sentence += (random() % 4 == 0 ? ", " : " ") + part;
        if (random() % 5 == 0) sentence += "!";
        sentences.push_back(std::move(sentence));
    }
    return sentences;
}

// The lower bound: the words of a sentence, split at Unicode white space.
std::size_t splitIntoWords(const std::string& sentence, std::vector<std::string>& words) {
    // Clearing keeps the vector's capacity, so a caller that passes the same one for many
    // sentences avoids growing it each time.
    words.clear();
    std::string word;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sentence.data());
    const auto length = static_cast<std::int32_t>(sentence.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c;
        // Moves at past one whole code point, so the bytes from start to at belong together. The é
        // in "café" takes two bytes, and both are appended in one step.
        U8_NEXT(bytes, at, length, c);
        if (u_isUWhiteSpace(c)) {
            // The check for an empty word makes a run of spaces, or a leading one, add nothing.
            // The clear after the move puts word back into a known state before it is appended to
            // again.
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(sentence, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
        }
    }
    // The last word has no white space after it, so the loop never pushes it. For "gritty bass"
    // the loop pushes "gritty" at the space, this line pushes "bass", and the result is 2.
    if (!word.empty()) words.push_back(std::move(word));
    return words.size();
}

void BM_SentenceReading10k(benchmark::State& state) {
    const auto sentences = typedSentences(10'000);
    std::size_t readings = 0;
    const double reading = velk::bench::bestIterationSeconds(state, [&] {
        // Starts again for each pass, so the counter tells how many of the 10,000 sentences gave a
        // reading in one pass. has_value adds 1 or 0.
        readings = 0;
        for (const auto& sentence : sentences) readings += velk::SentenceReading::read(sentence).has_value();
    });
    // Shared by all calls in the timed part, so the splitting figure is not dominated by
    // allocating a new list per sentence.
    std::vector<std::string> words;
    const double splitting = velk::bench::bestSeconds(
        [&] {
            std::size_t count = 0;
            for (const auto& sentence : sentences) count += splitIntoWords(sentence, words);
            benchmark::DoNotOptimize(count);
        },
        10);
    state.counters["sentences_with_a_reading"] = static_cast<double>(readings);
    // Seconds per pass, divided by the 10,000 sentences and turned into microseconds: a pass of
    // 0.05 s is 5 µs per sentence. The 1e4 has to follow the count given to typedSentences.
    state.counters["read_us_per_sentence"] = reading / 1e4 * 1e6;
    state.counters["split_us_per_sentence"] = splitting / 1e4 * 1e6;
    state.counters["ratio"] = reading / splitting;
}
BENCHMARK(BM_SentenceReading10k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
