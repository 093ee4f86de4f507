#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Search/Sentences/SentenceWriter.hpp"

namespace velk {

struct SampleRecord;

// The words around a suggested name for a new collection: a short brief of
// its sounds, the request made of the language model from it, and the name
// picked out of the answer.
struct CollectionWords {
    static constexpr int fewestSounds = 4;
    static constexpr int soundsShown = 24;
    static constexpr std::size_t namesShown = 8;
    static constexpr std::size_t categoriesShown = 3;
    static constexpr std::size_t moodsShown = 3;
    static constexpr std::size_t fewestWords = 2;
    static constexpr std::size_t mostWords = 4;
    static constexpr std::size_t longest = 40;  // characters

    // The short fixed answer the model is told to give when no name fits.
    static constexpr std::string_view noName = "No name";
    static const std::string instructions;
    // The names the instructions give as examples: a small model answers
    // with one of them whatever the sounds are, so none is ever taken.
    static constexpr std::string_view exampleNames[] = {"Dusty lofi drums", "Warm analog pads", "Stairwell clangs"};

    struct Sound {
        std::string name;
        std::optional<std::string> category;  // category key
        std::vector<std::string> moods;        // mood keys
        // What the analysis measured: length (0 when not read), loop or
        // one-shot, tempo.
        double seconds = 0;
        std::optional<bool> loop{};
        std::optional<double> bpm{};
        bool operator==(const Sound&) const = default;
    };

    struct Brief {
        int count = 0;
        std::vector<std::string> names;
        std::vector<std::string> categories;  // display names
        std::vector<std::string> moods;       // display names
        // A sentence of what the analysis measured; empty when it measured nothing.
        std::string measured{};
        // Every sound the analysis read is a one-shot (none read as a loop).
        bool oneShots = false;
        bool operator==(const Brief&) const = default;
    };

    // A library sound as a brief sees it: what the window shows of it and
    // what the analysis measured.
    static Sound soundOf(const SampleRecord& record);
    // None for fewer than fewestSounds, or when the sounds give neither names
    // nor categories. `count` is the collection's size, `sounds` its first ones.
    static std::optional<Brief> brief(int count, const std::vector<Sound>& sounds);
    // A category's display name as the plain noun phrase of "They are ...
    // sounds.": "Field recording" -> "field recording", "Drums" -> "drum",
    // "Brass & Winds" -> "brass and wind"; initialisms and names ("FX",
    // "TR-808") keep their letters.
    static std::string kindWords(std::string_view category);
    static SentenceRequest request(const Brief& brief, std::string_view language);
    // The first line of the answer that reads as a name of 2-4 words and is
    // neither a copy of the brief's wording ("Moods: Dark") nor moods alone,
    // nor one of the instructions' examples, nor a name that says loops for
    // one-shots or drums for sounds no drum kind or file name speaks of;
    // none when the model said there is no name.
    static std::optional<std::string> name(std::string_view answer, const Brief& brief);
    // Whether the answer is the fixed answer for no name (a line of it alone).
    static bool saysNoName(std::string_view answer);
    // The same without a brief: only the vocabulary's moods count as moods.
    static std::optional<std::string> name(std::string_view answer) { return name(answer, Brief{}); }
    // Whether a name says what the sounds are: it names one of the brief's
    // categories, or an instrument or source the sounds' names or categories name.
    static bool namesKind(std::string_view name, const Brief& brief);

    // The road every suggestion takes, the window's and the tools': the
    // request of the brief, answered by `writer` (which may throw), read by
    // name(). `cancelled` is asked between words.
    struct Suggestion {
        std::string answer;
        std::optional<std::string> name;  // none: no name (said or refused)
    };
    static Suggestion suggest(SentenceWriter& writer, const Brief& brief, std::string_view language,
                              const std::function<bool()>& cancelled);

private:
    static std::string described(const Brief& brief);
    static std::string measuredOf(const std::vector<Sound>& sounds);
    static bool refused(std::string_view name, const Brief& brief);
};

}  // namespace velk
