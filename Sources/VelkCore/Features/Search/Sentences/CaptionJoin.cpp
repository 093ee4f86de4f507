/*
 * Turns text into the instruments and sources it names, and uses that to choose and blend captions
 * for a search query. The text is split into lowercase words, and named() walks these once,
 * collecting group keys from one fixed table and family words from another. agreeing() compares
 * what a caption names with what the sentence names, and sources() lists the group keys alone.
 * query() works on vectors only, so a caller has to embed the kept captions before blending them
 * with the sentence. The only shared state is the constant tables.
 */
#include "VelkCore/Features/Search/Sentences/CaptionJoin.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>

namespace velk {

// Chosen on the development descriptions (Benchmarks/Search/CaptionSearch.md).
const float CaptionJoin::sentenceWeight = 0.5f;

namespace {

// An instrument or source, by the words that name it; a family's plain word
// ("drum", "synth") names every group of it.
struct SourceGroup {
    std::string_view key;
    // Empty when no family word covers the group, as with "guitar"; such a group can only be
    // matched by its own key.
    std::string_view family;
    // Each phrase is a list of words that must follow one another in the text, so {"bass", "drum"}
    // needs both in that order.
    std::vector<std::vector<std::string_view>> phrases;
};

const std::vector<SourceGroup>& groups() {
    static const std::vector<SourceGroup> table = {
        {"kick", "drums", {{"kick"}, {"kickdrum"}, {"bass", "drum"}, {"bassdrum"}}},
        {"snare", "drums", {{"snare"}}},
        {"hi-hat", "drums", {{"hi", "hat"}, {"hihat"}, {"hat"}}},
        {"clap", "drums", {{"clap"}, {"handclap"}}},
        {"cymbal", "drums", {{"cymbal"}, {"crash"}, {"ride"}}},
        {"tom", "drums", {{"floor", "tom"}, {"tom"}}},
        {"rimshot", "drums", {{"rimshot"}, {"rim"}, {"side", "stick"}, {"sidestick"}}},
        {"cowbell", "drums", {{"cowbell"}}},
        {"tambourine", "drums", {{"tambourine"}}},
        {"shaker", "drums", {{"shaker"}, {"maraca"}, {"maracas"}}},
        {"hand drum", "drums", {{"conga"}, {"bongo"}, {"timbale"}, {"tabla"}, {"djembe"}, {"cajon"}}},
        {"woodblock", "drums", {{"wood", "block"}, {"woodblock"}, {"clave"}, {"claves"}}},
        {"bell", "", {{"bell"}, {"chime"}, {"glockenspiel"}, {"celesta"}, {"music", "box"}}},
        {"mallet", "", {{"marimba"}, {"xylophone"}, {"vibraphone"}, {"vibes"}, {"mallet"}, {"kalimba"}}},
        {"keys", "", {{"electric", "piano"}, {"piano"}, {"keys"}, {"rhodes"}, {"harpsichord"}, {"clavinet"}}},
        {"organ", "", {{"organ"}}},
        {"guitar", "", {{"guitar"}}},
        {"pluck", "synth", {{"pluck"}, {"harp"}, {"koto"}, {"banjo"}, {"sitar"}, {"mandolin"}, {"ukulele"}}},
        {"bass", "", {{"bass"}, {"bassline"}}},
        {"strings", "", {{"string"}, {"strings"}, {"violin"}, {"viola"}, {"cello"}, {"fiddle"}}},
        {"brass", "", {{"brass"}, {"trumpet"}, {"trombone"}, {"tuba"}, {"horn"}}},
        {"winds", "", {{"flute"}, {"clarinet"}, {"sax"}, {"saxophone"}, {"oboe"}, {"bassoon"}}},
        {"voice", "", {{"voice"}, {"vocal"}, {"vox"}, {"choir"}, {"singer"}, {"singing"}}},
        {"pad", "synth", {{"pad"}}},
        {"lead", "synth", {{"lead"}}},
        {"rain", "", {{"rain"}, {"raindrop"}}},
        {"thunder", "", {{"thunder"}, {"thunderstorm"}}},
        {"wind", "", {{"wind"}}},
        {"water", "", {{"water"}, {"ocean"}, {"sea"}, {"stream"}, {"river"}}},
        {"birds", "", {{"bird"}, {"birdsong"}}},
        {"insects", "", {{"cricket"}, {"insect"}, {"cicada"}}},
        {"footsteps", "", {{"footstep"}, {"footsteps"}}},
        {"door", "", {{"door"}}},
        {"traffic", "", {{"traffic"}, {"car"}, {"engine"}}},
    };
    return table;
}

// The plain words of a family: they name any of its groups, unless a group's
// word follows at once ("synth pad" is a pad, "snare drum" a snare).
struct FamilyWord {
    std::string_view word;
    std::string_view family;
};
constexpr FamilyWord familyWords[] = {
    {"drum", "drums"}, {"drums", "drums"}, {"percussion", "drums"}, {"percussive", "drums"}, {"drumkit", "drums"},
    {"synth", "synth"}, {"synths", "synth"}, {"synthesizer", "synth"},
};

// Splits at every ASCII character that is neither letter nor digit, so "Hi-Hat 808" gives "hi",
// "hat", "808". Bytes from 0x80 up stay in the word, which keeps UTF-8 letters whole, but only
// ASCII letters are lowercased.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u >= 0x80) {
            word += c;
        } else if (u >= 'A' && u <= 'Z') {
            word += static_cast<char>(u - 'A' + 'a');
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    // The last word has no separator after it to push it out.
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// A word and its plural both name the thing ("kicks", "brushes").
bool names(const std::string& word, std::string_view form) {
    if (word == form) return true;
    if (word.size() == form.size() + 1 && word.back() == 's') return word.compare(0, form.size(), form) == 0;
    if (word.size() == form.size() + 2 && word.ends_with("es")) return word.compare(0, form.size(), form) == 0;
    return false;
}

// The length of the longest phrase of any group starting at `at`, and which group.
std::pair<std::size_t, const SourceGroup*> groupAt(const std::vector<std::string>& text, std::size_t at) {
    std::pair<std::size_t, const SourceGroup*> best{0, nullptr};
    for (const auto& group : groups())
        for (const auto& phrase : group.phrases) {
            // Only a strictly longer phrase replaces the best one, so "bass drum" is a kick (two
            // words) and not a bass (one), and the earlier table entry wins a tie. The second test
            // keeps text[at + i] within the list.
            if (phrase.size() <= best.first || at + phrase.size() > text.size()) continue;
            bool all = true;
            for (std::size_t i = 0; i < phrase.size() && all; ++i) all = names(text[at + i], phrase[i]);
            if (all) best = {phrase.size(), &group};
        }
    return best;
}

const FamilyWord* familyWordAt(const std::vector<std::string>& text, std::size_t at) {
    // Compared exactly, without the plural rule of names(), which is why plurals such as "drums"
    // and "synths" have entries of their own.
    for (const auto& entry : familyWords)
        if (text[at] == entry.word) return &entry;
    return nullptr;
}

// Both sets hold views into the constant tables and not into the analysed text, so they stay valid
// after the word list is gone.
struct Named {
    std::set<std::string_view> groups;
    std::set<std::string_view> families;
};

Named named(std::string_view text) {
    const auto list = words(text);
    Named out;
    // The loop has no step of its own: a matched phrase moves `at` by its length, which is at
    // least one, and any other word by one.
    for (std::size_t at = 0; at < list.size();) {
        if (const auto [length, group] = groupAt(list, at); group) {
            out.groups.insert(group->key);
            at += length;
            // "snare drum": the drum word belongs to the snare.
            if (at < list.size()) {
                // Swallows one family word at most, and only of the group's own family. In "bass
                // synth" the bass has no family, so "synth" stays and is recorded as a family on
                // the next pass.
                if (const auto* word = familyWordAt(list, at); word && word->family == group->family) ++at;
            }
            continue;
        }
        if (const auto* word = familyWordAt(list, at)) {
            // A family word directly before a group's phrase is dropped, whatever family that
            // group has: "synth pad" records only the pad. In "drum and bass" the word "and"
            // stands between them, so both the drums family and the bass group are recorded.
            const bool modifies = at + 1 < list.size() && groupAt(list, at + 1).second != nullptr;
            if (!modifies) out.families.insert(word->family);
        }
        ++at;
    }
    return out;
}

std::string_view familyOf(std::string_view key) {
    for (const auto& group : groups())
        if (group.key == key) return group.family;
    return {};
}

}  // namespace

std::vector<std::string> CaptionJoin::sources(std::string_view text) {
    const auto found = named(text);
    // The set has already sorted the keys and removed repeats; here they are copied into strings.
    return {found.groups.begin(), found.groups.end()};
}

std::vector<std::string> CaptionJoin::agreeing(std::string_view sentence, const std::vector<std::string>& captions) {
    const auto asked = named(sentence);
    // With nothing named there is nothing a caption could contradict.
    if (asked.groups.empty() && asked.families.empty()) return captions;
    std::vector<std::string> kept;
    for (const auto& caption : captions) {
        const auto said = named(caption);
        // A caption passes when each group it names was asked for by key or through its family.
        // For the sentence "drum loop" a kick caption passes by the drums family; for "snare" it
        // is dropped, since the sentence names no family. A caption that names no group passes,
        // because all_of is true for an empty set.
        const bool agrees = std::all_of(said.groups.begin(), said.groups.end(), [&](std::string_view key) {
            const auto family = familyOf(key);
            // The test for an empty family keeps groups without one from being looked up as a
            // family.
            return asked.groups.contains(key) || (!family.empty() && asked.families.contains(family));
        });
        if (agrees) kept.push_back(caption);
    }
    return kept;
}

std::vector<float> CaptionJoin::query(const std::vector<float>& sentence, const std::vector<std::vector<float>>& captions,
                                      float weight) {
    std::vector<const std::vector<float>*> same;
    // Captions of another length than the sentence are left out, so the indexing below stays in
    // range and the shares are counted over usable vectors only.
    for (const auto& caption : captions)
        if (caption.size() == sentence.size()) same.push_back(&caption);
    if (same.empty()) return sentence;
    std::vector<float> joined(sentence.size(), 0.0f);
    // The division by the count is done here, so the loop below needs only the plain sum, despite
    // the name `mean`. With weight 0.5 and two captions, share is 0.25; values 0.2 and 0.6 sum to
    // 0.8 and add 0.2, which is half of their mean 0.4.
    const float share = (1.0f - weight) / static_cast<float>(same.size());
    for (std::size_t i = 0; i < joined.size(); ++i) {
        float mean = 0.0f;
        for (const auto* caption : same) mean += (*caption)[i];
        joined[i] = weight * sentence[i] + share * mean;
    }
    double norm = 0.0;
    for (const float v : joined) norm += static_cast<double>(v) * v;
    // A zero vector, as when the parts cancel out or are empty, has no direction to scale, and
    // dividing by its length would not give numbers. The sentence is then returned as it came,
    // without being brought to unit length.
    if (norm <= 0.0) return sentence;
    const auto scale = static_cast<float>(1.0 / std::sqrt(norm));
    for (float& v : joined) v *= scale;
    return joined;
}

}  // namespace velk
