#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "VelkCore/Features/Search/Sentences/SentenceCaptions.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// The keys counted most often first, ties in key order.
std::vector<std::string> mostCountedKeys(const std::map<std::string, int>& counts, std::size_t most) {
    std::vector<std::pair<std::string, int>> pairs(counts.begin(), counts.end());
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < pairs.size() && i < most; ++i) keys.push_back(pairs[i].first);
    return keys;
}

std::string joinedWords(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

std::size_t wordsIn(std::string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

}  // namespace

const std::string CollectionWords::instructions =
    "You name collections of sounds in a sample library. You write the name a musician would save one under, the "
    "way they would say it out loud: two to four words, such as \"Late night 90s breaks\" or \"Stairwell clangs\". "
    "You never explain, list or recommend: you answer with the name only.";

std::optional<CollectionWords::Brief> CollectionWords::brief(int count, const std::vector<Sound>& sounds) {
    if (count < fewestSounds) return std::nullopt;
    std::map<std::string, int> categoryCounts;
    std::map<std::string, int> moodCounts;
    std::vector<std::string> names;
    for (const Sound& sound : sounds) {
        if (sound.category) ++categoryCounts[*sound.category];
        for (const auto& mood : std::set<std::string>(sound.moods.begin(), sound.moods.end())) ++moodCounts[mood];
        if (!sound.name.empty() && names.size() < namesShown) names.push_back(sound.name);
    }
    if (names.empty() && categoryCounts.empty()) return std::nullopt;
    Brief out{count, std::move(names), {}, {}};
    for (const auto& key : mostCountedKeys(categoryCounts, categoriesShown))
        out.categories.push_back(SoundCategories::displayName(key));
    for (const auto& key : mostCountedKeys(moodCounts, moodsShown)) out.moods.push_back(SoundMoods::displayName(key));
    return out;
}

std::string CollectionWords::described(const Brief& brief) {
    std::vector<std::string> sentences;
    if (!brief.names.empty()) {
        std::vector<std::string> quoted;
        for (const auto& name : brief.names) quoted.push_back("\u201C" + name + "\u201D");
        sentences.push_back("Their names: " + joinedWords(quoted, ", ") + ".");
    }
    if (!brief.categories.empty()) sentences.push_back("What they are: " + joinedWords(brief.categories, ", ") + ".");
    if (!brief.moods.empty()) sentences.push_back("Moods: " + joinedWords(brief.moods, ", ") + ".");
    return joinedWords(sentences, " ");
}

SentenceRequest CollectionWords::request(const Brief& brief, std::string_view language) {
    std::string prompt = "A musician is saving a collection of " + std::to_string(brief.count) + " sounds. " +
                         described(brief) +
                         "\n\nWrite the name to save it under: two to four words that say what this collection is, "
                         "built from what the sounds are and how they sound. No numbering, no quotes, no explanation, "
                         "and write in " +
                         std::string(language) + " whatever language the sound names are in.";
    return {instructions, std::move(prompt)};
}

std::optional<std::string> CollectionWords::name(std::string_view answer) {
    std::size_t start = 0;
    while (start <= answer.size()) {
        const std::size_t end = std::min(answer.find('\n', start), answer.size());
        const std::string_view line = answer.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::string cleaned = AnswerLine::clean(line);
        if (cleaned.empty() || UnicodeText::characterCount(cleaned) > longest) continue;
        const std::size_t words = wordsIn(cleaned);
        if (words >= fewestWords && words <= mostWords) return cleaned;
    }
    return std::nullopt;
}

}  // namespace velk
