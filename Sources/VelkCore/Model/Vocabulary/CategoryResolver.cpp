/*
 * Finds a sample's category from its folder path and file name. A folder whose whole name is known
 * decides at once; otherwise NameScanner cuts the file name into words, follows short phrases and
 * collects the categories they name. If several remain, resolve narrows them by fixed preferences
 * and uses the automatic category just to break a tie. The look-up tables are built on first use
 * and read-only afterwards, while a scanner holds the state of a single name and is made anew for
 * the next one.
 */
#include "VelkCore/Model/Vocabulary/CategoryResolver.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::CategoryResolver {

namespace {

// Categories are indexes into SoundCategories::all(); a group of them is a
// bit mask (there are fewer than 64).
using Category = int;
using CategoryMask = std::uint64_t;
// Also marks an empty slot in WordTable, so it can never be stored there as a word's category.
constexpr Category noCategory = -1;

// The category must be spelled exactly as in SoundCategories::all(), because Tables looks it up
// without testing for a miss. Words must be lower case and at most 16 bytes, as the scanner lowers
// ASCII letters and skips longer words. A word with a hyphen, such as "hi-hats", can match just as
// a folder name, since the scanner ends a word at the hyphen.
struct WordRow {
    const char* category;
    const char* words;  // separated by single spaces
};

// Single words of file names, each naming one category.
constexpr WordRow wordNames[] = {
    {"Kick", "kick kicks bassdrum bassdrums kdrum"},
    {"Snare", "snare snares snaredrum snaredrums"},
    {"Rimshot", "rim rims rimshot rimshots sidestick sidesticks"},
    {"Clap", "clap claps handclap handclaps cp"},
    {"Hi-hat", "hat hats hihat hihats hh chh ohh"},
    {"Cymbal", "cymbal cymbals ride rides crash crashes splash china chinese cy"},
    {"Tom", "tom toms ftom ftoms"},
    {"Percussion",
     "conga congas bongo bongos shaker shakers percussion djembe tabla darbuka doumbek castanet castanets "
     "woodblock woodblocks clave claves guiro guiros cabasa agogo timbale timbales cuica triangle vibraslap "
     "whistle whistles"},
    {"Cowbell", "cowbell cowbells cb"},
    {"Bass", "bass basses reese subbass"},
    {"Synth", "synth synths arpeggio arpeggios osc oscillator"},
    {"Lead", "lead leads"},
    {"Pad", "pad pads"},
    {"Pluck", "pluck plucks"},
    {"Keys", "piano pianos organ organs rhodes wurlitzer wurli clavinet clav harpsichord epiano"},
    {"Guitar", "guitar guitars gtr banjo mandolin ukulele ukelele"},
    {"Strings", "string strings violin violins viola violas cello cellos fiddle"},
    {"Brass & Winds",
     "brass trumpet sax flute trombone trombones tuba saxophone saxophones clarinet clarinets flutes oboe "
     "bassoon frenchhorn"},
    {"Vocal", "vocal vocals voice voices acapella cappella choir"},
    {"FX", "fx swoosh whoosh swsh riser impact glitch laser zap explosion gun guns static spark sparks arc elec"},
    {"Ambience", "amb ambs ambience atmos weather air room roomtone"},
    {"Birds", "bird birds chirp crow gull seagull"},
    {"Water", "water watr stream ocean sea waves surf river drip"},
    {"Rain", "rain drizzle"},
    {"Wind", "wind gust breeze"},
    {"Thunder", "thunder"},
    {"Fire", "fire campfire crackle flame"},
    {"Insects", "insect insects insc cricket crickets bee bees buzz mosquito"},
    {"Animals",
     "animal animals anml dog dogs bark cat cats meow frog frogs horse horses cow cows sheep pig pigs goat lion "
     "monkey"},
    {"Speech", "speech talking whisper dialog dialogue"},
    {"Crowd", "crowd crwd applause chatter people"},
    {"Footsteps", "foot feet footstep footsteps walk walking run running"},
    {"Traffic", "traf traffic city street siren horn horns car cars bus truck motorcycle"},
    {"Aircraft", "aircraft airplane plane jet helicopter"},
    {"Trains", "train trains railway railroad subway metro"},
    {"Machinery",
     "mach machine machines machinery engine engines motor motors fan fans drill tool tools electricity welding "
     "generator vacuum"},
    {"Bells", "bell bells chime chimes"},
    {"Break", "break breaks breakbeat breakbeats amen"},
    {"Click", "click clicks tick ticks"},
    {"Tambourine", "tambourine tambourines tamb tambs"},
    {"Maracas", "maraca maracas mar"},
    {"Snap", "snap snaps"},
    {"Mallet",
     "kalimba kalimbas marimba marimbas vibraphone vibraphones steeldrum steeldrums xylophone xylophones vibes"},
    {"Drone", "drone drones"},
};

// Words that name a category both in file names and as whole folder names.
constexpr WordRow wordAliases[] = {
    {"Hi-hat", "hats hat hihat hihats hi-hats chh ohh hh"},
    {"Kick", "bd bassdrum bassdrums"},
    {"Snare", "sd snaredrum snaredrums"},
    {"Cymbal", "cy crash crashes ride rides splash china chinese"},
    {"Rimshot", "rims sidestick sidesticks"},
    {"Clap", "handclap handclaps"},
    {"Percussion", "congas bongos shakers shaker perc percs percussion"},
    {"Tambourine", "tamb tambs"},
    {"Maracas", "maraca"},
    {"Break", "breakbeat breakbeats"},
    {"Bass", "basses"},
    {"Keys", "keys pianos organs"},
    {"Vocal", "acapella"},
    {"Mallet", "kalimba kalimbas marimba marimbas vibraphone vibraphones glockenspiel"},
};

// Phrases are matched against a whole folder name after lowercasing, so they must be lower case.
// File names do not use them: there the phrase states of NameScanner do that work.
struct PhraseRow {
    const char* category;
    std::vector<const char*> phrases;
};

// Multi-word folder names.
const PhraseRow phraseAliases[] = {
    {"Hi-hat",
     {"hi hat", "hi hats", "closed hat", "open hat", "closed hats", "open hats", "closed hi-hat", "open hi-hat",
      "closed hi-hats", "open hi-hats", "hi-hat closed", "hi-hat open"}},
    {"Kick", {"bass drum", "bass drums"}},
    {"Snare", {"snare drum", "snare drums"}},
    {"Rimshot", {"rim shot", "rim shots"}},
    {"Clap", {"hand clap", "hand claps"}},
    {"Snap", {"finger snap", "finger snaps"}},
    {"Drum Loop",
     {"drum loops", "top loop", "top loops", "percussion loop", "percussion loops", "beat loop", "beat loops"}},
    {"Vocal", {"a cappella"}},
    {"Mallet", {"steel drum", "steel drums"}},
};

// When one of these is named, other matches are ignored.
constexpr const char* environmentNames[] = {"Traffic", "Rain",     "Thunder",   "Wind",   "Water",  "Fire",
                                            "Crowd",   "Machinery", "Birds",    "Insects", "Animals", "Footsteps",
                                            "Speech",  "Trains",   "Aircraft",  "Ambience", "FX"};

// A word of at most 16 bytes packed into two integers, byte i at bits 8i.
struct WordKey {
    // For "bd" the bytes 0x62 and 0x64 give lo = 0x6462 and hi = 0. Letters are never zero bytes,
    // so words of different length get different keys.
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;

    constexpr void pack(std::size_t index, std::uint8_t byte) {
        if (index < 8) {
            // Widened before the shift, because the shift goes up to 56 bits and would overflow an
            // int.
            lo |= std::uint64_t{byte} << (8 * index);
        } else if (index < 16) {
            hi |= std::uint64_t{byte} << (8 * (index - 8));
        }
    }
    static constexpr WordKey of(std::string_view word) {
        WordKey key;
        // Bytes past the sixteenth are ignored, so longer table words would share a key with their
        // first 16 bytes.
        for (std::size_t i = 0; i < word.size() && i < 16; ++i) key.pack(i, static_cast<std::uint8_t>(word[i]));
        return key;
    }
    constexpr bool operator==(const WordKey&) const = default;
};

// Open-addressing table from word keys to categories; a few hundred words
// in 1,024 slots keep probe runs short.
class WordTable {
public:
    void set(WordKey key, Category category) {
        // find gives the slot that already holds the key or the empty one where it belongs, so
        // setting a word twice replaces its category.
        std::size_t slot = find(key);
        slots_[slot].key = key;
        slots_[slot].category = category;
    }
    // An unknown word ends at an empty slot, whose category is noCategory, so a miss needs no test
    // of its own.
    Category get(WordKey key) const { return slots_[find(key)].category; }

private:
    struct Slot {
        WordKey key;
        Category category = noCategory;
    };
    // Must stay above the number of stored words: the probe loop in find ends at a match or an
    // empty slot, and a full table would have no empty one.
    static constexpr std::size_t size = 1024;

    std::size_t find(WordKey key) const {
        // Both halves take part, so "saxophone" and "saxophones", which share their first 8 bytes,
        // can still start at different slots.
        std::uint64_t mixed = (key.lo ^ std::rotl(key.hi, 29)) * 0x9e3779b97f4a7c15ULL;
        // The top 10 bits give a slot from 0 to 1023. This shift and the table size have to change
        // together.
        std::size_t slot = static_cast<std::size_t>(mixed >> 54);
        while (slots_[slot].category != noCategory && !(slots_[slot].key == key)) slot = (slot + 1) % size;
        return slot;
    }
    std::array<Slot, size> slots_{};
};

// Words the phrase states react to, packed at compile time so that a test compares two integers
// instead of text.
constexpr WordKey kBass = WordKey::of("bass"), kBasses = WordKey::of("basses"), kDrum = WordKey::of("drum"),
                  kDrums = WordKey::of("drums"), kAnd = WordKey::of("and"), kN = WordKey::of("n"),
                  kSteel = WordKey::of("steel"), kTop = WordKey::of("top"), kPerc = WordKey::of("perc"),
                  kPercussion = WordKey::of("percussion"), kBeat = WordKey::of("beat"), kLoop = WordKey::of("loop"),
                  kLoops = WordKey::of("loops");

struct Tables {
    StringMap<Category> index;  // category name → index in SoundCategories::all()
    WordTable packedWordNames;
    StringMap<Category> folderNames;
    CategoryMask environment = 0;
    Category kick = noCategory, snare = noCategory, rimshot = noCategory, click = noCategory,
             insects = noCategory, animals = noCategory, ambience = noCategory, bass = noCategory,
             percussion = noCategory, mallet = noCategory, drumLoop = noCategory;

    Tables() {
        const auto& all = SoundCategories::all();
        // Has to be filled first, since named reads it in all the steps that follow.
        for (std::size_t i = 0; i < all.size(); ++i) index.emplace(all[i].name, static_cast<Category>(i));
        // Dereferences the result directly: a name that is not in SoundCategories::all() is not
        // allowed here.
        auto named = [&](std::string_view name) { return index.find(name)->second; };
        kick = named("Kick");
        snare = named("Snare");
        rimshot = named("Rimshot");
        click = named("Click");
        insects = named("Insects");
        animals = named("Animals");
        ambience = named("Ambience");
        bass = named("Bass");
        percussion = named("Percussion");
        mallet = named("Mallet");
        drumLoop = named("Drum Loop");
        // The 64-bit one is needed because category indexes can go beyond the width of an int.
        for (const char* name : environmentNames) environment |= CategoryMask{1} << named(name);

        auto eachWord = [](const WordRow& row, auto body) {
            std::string_view words = row.words;
            while (!words.empty()) {
                std::size_t space = words.find(' ');
                // For the last word space is npos, and substr then takes all that is left.
                body(words.substr(0, space));
                words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
            }
        };
        // Aliases come second: a later entry replaces an earlier one.
        for (auto rows : {std::span<const WordRow>(wordNames), std::span<const WordRow>(wordAliases)}) {
            for (const auto& row : rows) {
                eachWord(row, [&](std::string_view word) { packedWordNames.set(WordKey::of(word), named(row.category)); });
            }
        }

        for (std::size_t i = 0; i < all.size(); ++i) {
            std::string lower = UnicodeText::lowercased(all[i].name);
            // A name that ends in "s" gets no second form: "Kick" is entered as "kick" and
            // "kicks", but "Birds" just as "birds".
            bool plural = !lower.empty() && lower.back() == 's';
            folderNames.insert_or_assign(lower, static_cast<Category>(i));
            if (!plural) folderNames.insert_or_assign(lower + "s", static_cast<Category>(i));
        }
        // Comes after the category names, so an alias wins where both give the same key. The words
        // of wordNames are not added here: "gtr", for example, counts in a file name but is no
        // folder alias.
        for (const auto& row : wordAliases) {
            eachWord(row, [&](std::string_view word) { folderNames.insert_or_assign(std::string(word), named(row.category)); });
        }
        for (const auto& row : phraseAliases) {
            for (const char* phrase : row.phrases) folderNames.insert_or_assign(phrase, named(row.category));
        }
    }
};

const Tables& tables() {
    // A local static is built once, on the first call, even when several threads arrive together;
    // references to it stay valid from then on.
    static const Tables built;
    return built;
}

// Needs a real index: callers must rule out noCategory first, as -1 would turn into a huge
// position.
std::string nameOf(Category category) { return SoundCategories::all()[static_cast<std::size_t>(category)].name; }

// An automatic category that is missing or unknown gives nullopt, which resolve treats as having
// no tie-breaker.
std::optional<Category> categoryOf(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    const auto& index = tables().index;
    auto found = index.find(*name);
    if (found == index.end()) return std::nullopt;
    return found->second;
}

std::optional<Category> single(CategoryMask mask) {
    // An empty mask is turned away as well as one with several bits; the mask 8 has one bit set,
    // at position 3, and gives category 3.
    if (std::popcount(mask) != 1) return std::nullopt;
    return std::countr_zero(mask);
}

// Two or more distinct categories were named: fixed preferences first, then
// the automatic category.
std::optional<Category> resolve(CategoryMask set, std::optional<Category> automatic) {
    const Tables& t = tables();
    auto bit = [](Category c) { return CategoryMask{1} << c; };
    // "snare rim" names Snare and Rimshot; the more specific Rimshot stays and becomes the answer.
    if (set & bit(t.rimshot)) set &= ~(bit(t.snare) | bit(t.click));
    if (set & bit(t.insects)) set &= ~bit(t.animals);
    // An environment category pushes all others aside, so "kick rain" gives Rain. This branch
    // always returns, and the rest of the set is not looked at again.
    if (CategoryMask environment = set & t.environment) {
        if (auto only = single(environment)) return only;
        // Ambience yields to one more exact category: "ambience birds" gives Birds.
        if (auto only = single(environment & ~bit(t.ambience))) return only;
        // The automatic category counts just when the name mentions it too. For "rain wind", Wind
        // picks Wind, while Kick leaves the sample without a category.
        if (automatic && (environment & bit(*automatic))) return automatic;
        return std::nullopt;
    }
    if (auto only = single(set)) return only;
    if (automatic && (set & bit(*automatic))) return automatic;
    return std::nullopt;
}

// What the words so far may still grow into. In bass and percussion a category is waiting to be
// recorded; drum, drumAnd, steel and loopPrefix hold none, so a lone "top" or "steel" names
// nothing.
enum class PhraseState { none, bass, drum, drumAnd, steel, loopPrefix, percussion };

// Reads the words of a file name byte by byte, with the phrase machine for
// "bass drum", "steel drum", "drum loop" and "drum and bass".
class NameScanner {
public:
    explicit NameScanner(const Tables& tables) : t_(tables) {}

    void scan(std::string_view name) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
        std::size_t size = name.size();
        for (std::size_t i = 0; i < size; ++i) {
            std::uint8_t b = bytes[i];
            if (b >= 'a' && b <= 'z') {
                append(b);
                previousLower_ = true;
                continue;
            }
            if (b >= 'A' && b <= 'Z') {
                bool nextLower = i + 1 < size && bytes[i + 1] >= 'a' && bytes[i + 1] <= 'z';
                // A capital starts a new word after a lower-case letter, as in "kickHard", or when
                // it follows at least two letters and a lower-case one comes next: "BDKick" splits
                // into "bd" and "kick". A single leading capital stays attached, so "AKick" is
                // read as "akick".
                if (length_ > 0 && (previousLower_ || (length_ > 1 && nextLower))) endWord();
                append(static_cast<std::uint8_t>(b - 'A' + 'a'));
            } else if (b >= 0x80) {
                append(b);
                // The bytes of a non-ASCII letter belong to the word but rule out a match, so
                // "kické" is not taken for "kick".
                matchable_ = false;
            } else if (b >= '0' && b <= '9') {
                // A digit ends the phrase as well as the word: "bass2drum" gives Bass, not Kick.
                endWord();
                settle();
            } else {
                // Other separators end just the word, so "bass_drum" and "bass - drum" still form
                // the phrase.
                endWord();
            }
            previousLower_ = false;
        }
        // The name may stop inside a word or phrase. The word has to be read before settle, or the
        // "bass" at the end of "sub_bass" would never be recorded.
        endWord();
        settle();
    }

    std::optional<std::string> result(std::optional<std::string_view> automatic) const {
        // An empty set means at most one category was named, and then the automatic one has no
        // say.
        if (set_ == 0) return single_ == noCategory ? std::nullopt : std::optional(nameOf(single_));
        auto resolved = resolve(set_, categoryOf(automatic));
        return resolved ? std::optional(nameOf(*resolved)) : std::nullopt;
    }

private:
    void append(std::uint8_t b) {
        key_.pack(length_, b);
        // Keeps counting past 16, where pack stores nothing more, so that endWord can tell a
        // cut-off key from a complete one.
        ++length_;
    }

    void record(Category category) {
        if (single_ == noCategory) {
            single_ = category;
        } else if (category != single_) {
            // The set starts with the second distinct category and takes in the first one then;
            // "kick kicks" repeats one category and leaves it at 0.
            if (set_ == 0) set_ = CategoryMask{1} << single_;
            set_ |= CategoryMask{1} << category;
        }
    }

    // A pending "bass" or "percussion" names its category once the phrase
    // can no longer continue.
    void settle() {
        if (state_ == PhraseState::percussion) record(t_.percussion);
        if (state_ == PhraseState::bass) record(t_.bass);
        state_ = PhraseState::none;
    }

    void endWord() {
        // Separators in a row come here without a word and must not disturb a pending phrase.
        if (length_ == 0) return;
        if (!matchable_ || length_ > 16) {
            // A word that cannot match still stands between its neighbours, so it closes the
            // phrase.
            settle();
        } else {
            readWord();
        }
        length_ = 0;
        key_ = WordKey{};
        matchable_ = true;
    }

    void readWord() {
        const WordKey& w = key_;
        bool isDrum = w == kDrum || w == kDrums;
        bool isLoop = w == kLoop || w == kLoops;
        using enum PhraseState;
        if (state_ == bass && isDrum) {
            record(t_.kick);
            // Stays in drum so that the phrase can go on: "bass drum loop" records Kick and then
            // Drum Loop, and resolve has to choose.
            state_ = drum;
        } else if ((state_ == drum || state_ == drumAnd) && (w == kBass || w == kBasses)) {
            // Covers "drum and bass", "drum n bass" and "drum bass". Caught before the last
            // branch, which would leave this "bass" pending as a category.
            state_ = none;  // drum and bass names no category
        } else if (state_ == drum && (w == kAnd || w == kN)) {
            state_ = drumAnd;
        } else if (state_ == steel && isDrum) {
            record(t_.mallet);
            state_ = drum;
        } else if ((state_ == drum || state_ == loopPrefix || state_ == percussion) && isLoop) {
            // In "percussion loop" the waiting Percussion is dropped, because the state is cleared
            // without a call to settle.
            record(t_.drumLoop);
            state_ = none;
        } else {
            // The word does not continue the phrase, so a waiting category is recorded before the
            // word is tried as a new start: "bass kick" names Bass and then Kick.
            settle();
            if (w == kBass) {
                state_ = bass;
            } else if (w == kPercussion) {
                state_ = percussion;
            } else if (w == kDrum) {
                state_ = drum;
            } else if (w == kSteel) {
                state_ = steel;
            } else if (w == kTop || w == kPerc || w == kBeat) {
                state_ = loopPrefix;
            } else if (length_ >= 2) {
                // Reached by words of two letters or more that start no phrase. A lone letter is
                // not looked up, though "n" still counts inside "drum n bass".
                Category category = t_.packedWordNames.get(w);
                if (category != noCategory) record(category);
            }
        }
    }

    const Tables& t_;
    WordKey key_;
    std::size_t length_ = 0;
    bool matchable_ = true;
    bool previousLower_ = false;
    PhraseState state_ = PhraseState::none;
    Category single_ = noCategory;
    CategoryMask set_ = 0;
};

}  // namespace

std::optional<std::string> folderCategory(std::string_view folderPath) {
    const auto& folderNames = tables().folderNames;
    std::size_t end = folderPath.size();
    while (end > 0) {
        // The loop condition keeps end - 1 from wrapping around at 0. For "Drums/Kicks/" the first
        // component is empty and skipped, then "kicks" is looked up and gives Kick; the deepest
        // known folder wins over its parents.
        std::size_t slash = folderPath.rfind('/', end - 1);
        std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        std::string_view component = folderPath.substr(start, end - start);
        if (!component.empty()) {
            // The whole component has to match once trimmed and lowercased; words inside a longer
            // folder name are not searched for.
            std::string key = UnicodeText::lowercased(UnicodeText::trimmingWhitespaces(component));
            auto found = folderNames.find(key);
            if (found != folderNames.end()) return nameOf(found->second);
        }
        if (slash == std::string_view::npos) break;
        end = slash;
    }
    return std::nullopt;
}

std::optional<std::string> nameCategory(std::string_view fileName, std::optional<std::string_view> automatic) {
    NameScanner scanner(tables());
    scanner.scan(fileName);
    return scanner.result(automatic);
}

std::optional<std::string> resolvedCategory(std::string_view folder, std::string_view name,
                                            std::optional<std::string_view> automatic) {
    return resolvedCategoryForFolderCategory(folderCategory(folder), name, automatic);
}

std::optional<std::string> resolvedCategoryForFolderCategory(const std::optional<std::string>& folderCategory,
                                                             std::string_view name,
                                                             std::optional<std::string_view> automatic) {
    // The folder wins even against a clear file name: "kick.wav" in "Snares" is a Snare. If
    // neither names a category the result is empty, and the automatic category is not put in its
    // place.
    if (folderCategory) return folderCategory;
    return nameCategory(name, automatic);
}

}  // namespace velk::CategoryResolver
