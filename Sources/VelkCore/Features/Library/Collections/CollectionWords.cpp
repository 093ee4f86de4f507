#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "VelkCore/Features/Search/Sentences/CaptionJoin.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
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

// "kick, snare and clap".
std::string listed(const std::vector<std::string>& items) {
    if (items.size() < 2) return joinedWords(items, ", ");
    return joinedWords(std::vector<std::string>(items.begin(), items.end() - 1), ", ") + " and " + items.back();
}

bool asciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

// "FM", "808", "TR", "DnB": an initialism or a name keeps its letters; any
// other word is lowered.
bool keepsItsCase(std::string_view word) {
    if (word.size() == 1 && asciiUpper(word[0])) return true;
    return std::any_of(word.begin(), word.end(), asciiDigit) ||
           (word.size() > 1 && std::any_of(word.begin() + 1, word.end(), asciiUpper));
}

// A lowered plural as it reads before "sounds": "drums" -> "drum". "Bass",
// "brass", "chorus" and "analysis" end in s but are not plurals; "key
// sounds" would be keys of a lock, so the category of pianos and organs
// reads "keyboard".
std::string modifierForm(std::string word) {
    const auto ends = [&](std::string_view end) { return word.size() > end.size() && word.ends_with(end); };
    if (word == "keys") return "keyboard";
    if (word.size() <= 3 || ends("ss") || ends("us") || ends("is")) return word;
    if (ends("ies")) return word.substr(0, word.size() - 3) + "y";
    if (ends("ches") || ends("shes") || ends("xes") || ends("zzes") || ends("sses"))
        return word.substr(0, word.size() - 2);
    if (ends("s")) word.pop_back();
    return word;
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

// Lower-case words of letters and digits.
std::vector<std::string> lowerWords(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : UnicodeText::lowercased(text)) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u >= 0x80) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// The answer's lines that are not empty.
std::vector<std::string_view> lines(std::string_view answer) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= answer.size()) {
        const std::size_t end = std::min(answer.find('\n', start), answer.size());
        if (end > start) out.push_back(answer.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// "Powerful" and "Power", "Groovy" and "Grooves": the same mood.
bool sameStem(std::string_view a, std::string_view b) {
    const std::size_t n = std::min<std::size_t>({5, a.size(), b.size()});
    return n >= 4 && a.substr(0, n) == b.substr(0, n);
}

// Words that say nothing of what the sounds are.
constexpr std::string_view emptyWords[] = {"a",     "an",    "the",  "and",   "of",    "in",   "with", "for",
                                           "vibes", "vibe",  "mood", "moods", "feel",  "feels", "feeling",
                                           "energy", "power", "tones", "sounds", "sound", "collection"};

// The brief's own wording, which a name must not copy.
constexpr std::string_view briefLabels[] = {"moods",    "their names", "what they are", "what the analysis",
                                            "they are", "they feel",   "a collection of", "their files"};

// Categories whose sounds a name may call drums, and the words of a file
// name that say a drum without a category.
constexpr std::string_view drumKinds[] = {"Kick", "Snare",    "Rimshot", "Clap",       "Hi-hat",  "Cymbal", "Tom",
                                          "Percussion", "Cowbell", "Drum Loop", "Break", "Tambourine", "Maracas"};
constexpr std::string_view drumNameWords[] = {"drum", "drums", "kick", "kicks", "snare", "snares", "hat", "hats",
                                              "hihat", "tom", "toms", "cymbal", "clap", "perc", "break", "breaks",
                                              "bd", "sd", "hh"};

bool saysWord(const std::vector<std::string>& words, std::initializer_list<std::string_view> any) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        return std::find(any.begin(), any.end(), word) != any.end();
    });
}

// A name says drums only of sounds that are drums: a drum kind among the
// categories, or a drum word in a file name. A brief that knows neither
// (no categories, no names) leaves the name alone.
bool drumsUnsaid(const CollectionWords::Brief& brief) {
    if (brief.categories.empty() && brief.names.empty()) return false;
    for (const auto& category : brief.categories)
        if (std::find(std::begin(drumKinds), std::end(drumKinds), category) != std::end(drumKinds)) return false;
    for (const auto& name : brief.names)
        for (const auto& word : lowerWords(name))
            if (std::find(std::begin(drumNameWords), std::end(drumNameWords), word) != std::end(drumNameWords))
                return false;
    return true;
}

// The words of a name with plurals folded, so "Dusty Lofi Drum" is the example too.
std::vector<std::string> foldedWords(std::string_view text) {
    std::vector<std::string> out;
    for (auto& word : lowerWords(text)) out.push_back(modifierForm(std::move(word)));
    return out;
}

std::string seconds(double value) {
    const double rounded = value < 10 ? std::round(value * 10) / 10 : std::round(value);
    std::string text = std::to_string(rounded);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

// Everything fixed is in the instructions, whose keys and values the decoder
// keeps: a request reads only its own brief.
const std::string CollectionWords::instructions =
    "You name collections of sounds in a sample library. You are told what kind of sounds they are, what was "
    "measured of them, how they feel and their file names. You answer with the name a musician would save the "
    "collection under: one or two words of how the sounds sound or what they are for, then what kind of sounds they "
    "are, such as \"Dusty lofi drums\", \"Warm analog pads\" or \"Stairwell clangs\". The name is for all the "
    "sounds together: never one sound's file name, never a list, never moods alone, never the description's "
    "wording. You never explain, number, quote or recommend: you answer with the name only, on one line.";

CollectionWords::Sound CollectionWords::soundOf(const SampleRecord& record) {
    return {record.name, record.effectiveCategory(), record.moods(), record.duration, record.isLoop,
            record.effectiveBPM()};
}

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
    Brief out{count, std::move(names), {}, {}, measuredOf(sounds)};
    const bool anyRead = std::any_of(sounds.begin(), sounds.end(), [](const Sound& s) { return s.loop.has_value(); });
    out.oneShots = anyRead && std::none_of(sounds.begin(), sounds.end(), [](const Sound& s) { return s.loop.value_or(false); });
    for (const auto& key : mostCountedKeys(categoryCounts, categoriesShown))
        out.categories.push_back(SoundCategories::displayName(key));
    for (const auto& key : mostCountedKeys(moodCounts, moodsShown)) out.moods.push_back(SoundMoods::displayName(key));
    return out;
}

std::string CollectionWords::kindWords(std::string_view category) {
    // Words of a conjunct end before "and"; each end sits before "sounds".
    std::vector<std::string> words;
    std::vector<bool> lowered;
    std::size_t start = 0;
    while (start < category.size()) {
        const std::size_t end = std::min(category.find(' ', start), category.size());
        std::string word(category.substr(start, end - start));
        start = end + 1;
        if (word.empty()) continue;
        if (word == "&") word = "and";
        // "Hi-Hat" is "hi-hat", "TR-808" stays: each part of a joined word on its own.
        std::string out;
        bool lastLowered = false;
        std::size_t from = 0;
        while (from <= word.size()) {
            const std::size_t to = std::min(word.find('-', from), word.size());
            const std::string_view part = std::string_view(word).substr(from, to - from);
            lastLowered = !keepsItsCase(part);
            out += lastLowered ? UnicodeText::lowercased(part) : std::string(part);
            if (to < word.size()) out += '-';
            from = to + 1;
        }
        words.push_back(std::move(out));
        lowered.push_back(lastLowered);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool endsConjunct = i + 1 == words.size() || words[i + 1] == "and";
        if (!endsConjunct || !lowered[i] || words[i] == "and") continue;
        const std::size_t hyphen = words[i].rfind('-');
        const std::size_t tail = hyphen == std::string::npos ? 0 : hyphen + 1;
        words[i] = words[i].substr(0, tail) + modifierForm(words[i].substr(tail));
    }
    return joinedWords(words, " ");
}

std::string CollectionWords::described(const Brief& brief) {
    // Every part is said as a sentence, not a field: the model copies a label
    // back. The kind comes first and the file names last: a small model
    // otherwise answers with the first file name.
    std::vector<std::string> sentences;
    if (!brief.categories.empty()) {
        std::vector<std::string> kinds;
        for (const auto& category : brief.categories) kinds.push_back(kindWords(category));
        sentences.push_back("They are " + listed(kinds) + " sounds.");
    }
    if (!brief.measured.empty()) sentences.push_back(brief.measured);
    if (!brief.moods.empty()) {
        std::vector<std::string> lower;
        for (const auto& mood : brief.moods) lower.push_back(UnicodeText::lowercased(mood));
        sentences.push_back("They feel " + listed(lower) + ".");
    }
    if (!brief.names.empty()) {
        std::vector<std::string> quoted;
        for (const auto& name : brief.names) quoted.push_back("\u201C" + name + "\u201D");
        sentences.push_back("Their files are named " + joinedWords(quoted, ", ") + ".");
    }
    return joinedWords(sentences, " ");
}

std::string CollectionWords::measuredOf(const std::vector<Sound>& sounds) {
    int loops = 0;
    int shots = 0;
    double shortest = 0;
    double longest = 0;
    double slowest = 0;
    double fastest = 0;
    for (const Sound& sound : sounds) {
        if (sound.loop) ++(*sound.loop ? loops : shots);
        if (sound.seconds > 0) {
            shortest = shortest > 0 ? std::min(shortest, sound.seconds) : sound.seconds;
            longest = std::max(longest, sound.seconds);
        }
        if (sound.loop.value_or(false) && sound.bpm && *sound.bpm > 0) {
            slowest = slowest > 0 ? std::min(slowest, *sound.bpm) : *sound.bpm;
            fastest = std::max(fastest, *sound.bpm);
        }
    }
    std::vector<std::string> parts;
    if (loops > 0 && shots == 0) parts.push_back("They are loops");
    else if (shots > 0 && loops == 0) parts.push_back("They are one-shots");
    else if (loops > 0) parts.push_back(std::to_string(loops) + " are loops and " + std::to_string(shots) + " one-shots");
    if (longest > 0) {
        const std::string span = seconds(shortest) == seconds(longest) ? "about " + seconds(longest)
                                                                         : seconds(shortest) + " to " + seconds(longest);
        parts.push_back(parts.empty() ? "They are " + span + " seconds long" : span + " seconds long");
    }
    if (fastest > 0) {
        const auto bpm = [](double v) { return std::to_string(static_cast<long>(std::lround(v))); };
        const std::string span = bpm(slowest) == bpm(fastest) ? bpm(fastest) : bpm(slowest) + " to " + bpm(fastest);
        parts.push_back("at " + span + " BPM");
    }
    if (parts.empty()) return {};
    return joinedWords(parts, ", ") + ".";
}

bool CollectionWords::refused(std::string_view name, const Brief& brief) {
    const std::string lower = UnicodeText::lowercased(name);
    if (lower.find(':') != std::string::npos) return true;
    // A sentence of the brief copied on ("Kick. Moods"); "Vol. 2" is a name.
    for (std::size_t stop = name.find(". "); stop != std::string_view::npos; stop = name.find(". ", stop + 1))
        if (stop + 2 < name.size() && name[stop + 2] >= 'A' && name[stop + 2] <= 'Z') return true;
    for (const auto label : briefLabels)
        if (lower.find(label) != std::string::npos) return true;
    // One sound's name names one sound, not the collection.
    for (const auto& sound : brief.names)
        if (UnicodeText::lowercased(sound) == lower) return true;
    const auto words = lowerWords(name);
    const auto folded = foldedWords(name);
    for (const auto example : exampleNames)
        if (foldedWords(example) == folded) return true;
    if (brief.oneShots && saysWord(words, {"loop", "loops", "looped", "looping"})) return true;
    if (drumsUnsaid(brief) && saysWord(words, {"drum", "drums", "drumkit", "drumkits"})) return true;
    // Only moods (and words that say nothing) describe how the sounds feel, not what they are.
    std::vector<std::string> moods;
    for (const auto& mood : brief.moods) moods.push_back(UnicodeText::lowercased(mood));
    for (const auto& key : SoundMoods::names()) moods.push_back(UnicodeText::lowercased(SoundMoods::displayName(key)));
    for (const auto& word : words) {
        const bool empty = std::find(std::begin(emptyWords), std::end(emptyWords), word) != std::end(emptyWords);
        const bool mood = std::any_of(moods.begin(), moods.end(), [&](const auto& m) { return sameStem(word, m); });
        if (!empty && !mood) return false;
    }
    return true;
}

bool CollectionWords::namesKind(std::string_view name, const Brief& brief) {
    const auto said = lowerWords(name);
    const auto names = [&](const std::string& word) {
        return std::any_of(said.begin(), said.end(), [&](const std::string& w) {
            return w == word || w == word + "s" || word == w + "s" || w + "es" == word || w == word + "es";
        });
    };
    for (const auto& category : brief.categories)
        for (const auto& word : lowerWords(category))
            if (word.size() > 2 && names(word)) return true;
    std::string what = joinedWords(brief.categories, ", ") + ", " + joinedWords(brief.names, ", ");
    const auto sources = CaptionJoin::sources(what);
    const auto named = CaptionJoin::sources(name);
    return std::any_of(named.begin(), named.end(), [&](const std::string& source) {
        return std::find(sources.begin(), sources.end(), source) != sources.end();
    });
}

SentenceRequest CollectionWords::request(const Brief& brief, std::string_view language) {
    std::string prompt = "A collection of " + std::to_string(brief.count) + " sounds. " + described(brief);
    // Offered in the instructions to every request, the way out was taken for
    // sounds whose kind the brief says (13 of the fixed set's 20 sets, kicks
    // among them): it is offered only when nothing but file names is known.
    if (brief.categories.empty())
        prompt += " When the file names say nothing of what the sounds are, answer only: " + std::string(noName) + ".";
    prompt += "\n\nA name for all of them, in " + std::string(language) + ":";
    return {instructions, std::move(prompt)};
}

CollectionWords::Suggestion CollectionWords::suggest(SentenceWriter& writer, const Brief& brief,
                                                    std::string_view language, const std::function<bool()>& cancelled) {
    Suggestion out;
    out.answer = writer.reply(request(brief, language), cancelled);
    out.name = name(out.answer, brief);
    return out;
}

bool CollectionWords::saysNoName(std::string_view answer) {
    for (const auto& line : lines(answer)) {
        std::string cleaned = AnswerLine::clean(line);
        while (!cleaned.empty() && (cleaned.back() == '.' || cleaned.back() == '!')) cleaned.pop_back();
        if (UnicodeText::lowercased(cleaned) == UnicodeText::lowercased(noName)) return true;
    }
    return false;
}

std::optional<std::string> CollectionWords::name(std::string_view answer, const Brief& brief) {
    if (saysNoName(answer)) return std::nullopt;
    for (const auto& line : lines(answer)) {
        std::string cleaned = AnswerLine::clean(line);
        if (cleaned.empty() || UnicodeText::characterCount(cleaned) > longest) continue;
        const std::size_t words = wordsIn(cleaned);
        if (words >= fewestWords && words <= mostWords && !refused(cleaned, brief)) return cleaned;
    }
    return std::nullopt;
}

}  // namespace velk
