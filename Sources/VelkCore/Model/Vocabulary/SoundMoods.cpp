/*
 * Keeps the mood table and derives the name list and the sort order from it. Names are copied off
 * the table once, and sorting ranks a mood by its place in that list. The icon table is separate
 * but keyed by the same nine spellings, so a mood added or renamed in one has to be changed in the
 * other too, or it gets the default icon.
 */
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"

#include <algorithm>
#include <climits>

namespace velk::SoundMoods {

const std::vector<VocabularyEntry>& all() {
    // An entry's position is its sort rank, so moving a row changes what sorted returns. The
    // number of prompts differs per mood, from three for "Epic" to twelve for "Dark".
    static const std::vector<VocabularyEntry> list = {
        {"Aggressive",
         {"an angry, aggressive sound", "aggressive distorted music", "a furious growling sound",
          "an enraged, violent sound", "furious screaming noise", "brutal explosive anger",
          "a crazy, chaotic sound", "wild unhinged music", "a manic frantic noise"}},
        {"Rebellious",
         {"a rebellious, defiant sound", "raw punk attitude music", "a gritty, rough, rowdy sound"}},
        {"Powerful",
         {"a powerful, massive sound", "strong forceful music", "a hard-hitting, heavy impact",
          "a confident, bold sound", "strong self-assured music", "a swaggering beat"}},
        {"Epic", {"an epic, cinematic sound", "huge dramatic orchestral music", "a heroic soaring theme"}},
        {"Dark",
         {"a dark, ominous sound", "dark moody music", "a menacing sinister atmosphere",
          "a depressing, hopeless sound", "heavy sorrowful music", "a bleak numb atmosphere",
          "a scary, frightening sound", "tense horror music", "a creepy, fearful atmosphere",
          "a serious, grave sound", "solemn dramatic music", "a stern, intense atmosphere"}},
        {"Dreamy", {"a dreamy, floating sound", "ethereal dreamlike music", "a hazy shimmering atmosphere"}},
        {"Happy",
         {"a happy, joyful sound", "upbeat cheerful music", "a bright, bouncy melody", "a playful, cheeky sound",
          "bouncy whimsical music", "a quirky, fun melody", "a carefree, light-hearted sound",
          "cheerful easygoing music", "a breezy sunny tune"}},
        {"Uplifting",
         {"an uplifting, inspiring sound", "triumphant hopeful music", "a rising, energizing melody",
          "an emotional, moving sound", "heartfelt emotional music", "a tender, touching melody"}},
        {"Groovy", {"a groovy, funky sound", "a head-nodding groove", "smooth rhythmic funk music"}},
    };
    return list;
}

const std::vector<std::string>& names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const auto& entry : all()) out.push_back(entry.name);
        return out;
    }();
    return list;
}

std::vector<std::string> sorted(std::vector<std::string> moods) {
    static const StringMap<int> index = [] {
        StringMap<int> map;
        for (std::size_t i = 0; i < names().size(); ++i) map.emplace(names()[i], static_cast<int>(i));
        return map;
    }();
    // An unknown name gets INT_MAX, which is above every real index (0 to 8), so it lands behind
    // the whole vocabulary.
    auto rank = [](const std::string& name) {
        auto found = index.find(name);
        return found == index.end() ? INT_MAX : found->second;
    };
    // The text comparison only decides between equal ranks, which means unknown names or
    // duplicates; duplicates are kept. For example Zen, Dark, Calm, Epic have ranks INT_MAX, 4,
    // INT_MAX, 3 and come out as Epic, Dark, Calm, Zen.
    std::stable_sort(moods.begin(), moods.end(), [&](const std::string& a, const std::string& b) {
        int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a < b;
    });
    return moods;
}

std::string_view symbol(std::string_view name) {
    // The views point at string literals, so a returned icon name stays valid for the whole run.
    static const StringMap<std::string_view> symbols = {
        {"Aggressive", "flame"}, {"Rebellious", "bolt"},   {"Powerful", "dumbbell"},
        {"Epic", "mountain.2"},  {"Dark", "moon.fill"},    {"Dreamy", "sparkles"},
        {"Happy", "sun.max"},    {"Uplifting", "arrow.up.circle"}, {"Groovy", "metronome"},
    };
    auto found = symbols.find(name);
    return found == symbols.end() ? std::string_view("face.smiling") : found->second;
}

}  // namespace velk::SoundMoods
