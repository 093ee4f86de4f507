/*
 * Holds the sound categories as groups of entries, each a name with descriptive phrases, and
 * derives the working lists from them. all() joins the four groups, classified() and
 * segmentVocabulary() each drop entries from the list before, and names() adds a label that has no
 * phrases. Each list is built on first call and then kept, so one can use another whichever is
 * asked for first, and returned references stay valid. Names are spelled out again in the drop
 * lists and the icon rows, so a rename must reach those too.
 */
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"

#include <algorithm>
#include <utility>

namespace velk::SoundCategories {

namespace {

// Matches whole names exactly and keeps the order of the rest. A dropped name that no entry bears
// is ignored without notice, so a misspelling leaves the entry in the list.
std::vector<VocabularyEntry> without(const std::vector<VocabularyEntry>& entries,
                                     std::initializer_list<std::string_view> dropped) {
    std::vector<VocabularyEntry> kept;
    for (const auto& entry : entries) {
        if (std::find(dropped.begin(), dropped.end(), entry.name) == dropped.end()) kept.push_back(entry);
    }
    return kept;
}

}  // namespace

// These 22 entries come first, at positions 0 (Kick) to 21 (Ambience) in all() and names();
// inserting one shifts everything after it. The phrase "field recording" under Ambience only
// describes that category and is separate from the label "Field recording".
const std::vector<VocabularyEntry>& musical() {
    static const std::vector<VocabularyEntry> list = {
        {"Kick", {"a kick drum", "a bass drum hit", "an 808 kick"}},
        {"Snare", {"a snare drum", "a snare hit", "a tight electronic snare"}},
        {"Rimshot", {"a rimshot", "a rim click", "a snare rim shot", "a sidestick"}},
        {"Clap", {"a hand clap", "claps", "a clap drum machine sound"}},
        {"Hi-hat", {"a hi-hat", "a closed hi-hat", "an open hi-hat", "a tight closed hi-hat"}},
        {"Cymbal", {"a crash cymbal", "a ride cymbal", "a cymbal", "a splash cymbal"}},
        {"Tom", {"a tom drum", "a floor tom", "tom drum hit"}},
        {"Percussion", {"percussion", "a shaker", "congas and bongos"}},
        {"Cowbell", {"a cowbell", "a cowbell hit", "an 808 cowbell"}},
        {"Drum Loop", {"a drum loop", "a drum beat", "a repeated drum pattern"}},
        {"Bass", {"a bass sound", "a sub bass", "a bass guitar", "a synth bass"}},
        {"Synth", {"a synthesizer", "a synth chord", "an electronic synth sound"}},
        {"Lead", {"a synth lead", "a lead melody", "a solo lead synthesizer"}},
        {"Pad", {"a warm pad", "an ambient synth pad", "a sustained pad"}},
        {"Pluck", {"a pluck", "a plucked synth", "a short plucked note"}},
        {"Keys", {"a piano", "an electric piano", "an organ", "keyboard"}},
        {"Guitar", {"a guitar", "an electric guitar", "an acoustic guitar"}},
        {"Strings", {"strings", "a violin", "a cello", "an orchestra string section"}},
        {"Brass & Winds", {"brass", "a trumpet", "a saxophone", "a flute"}},
        {"Vocal", {"a human voice", "a vocal", "singing", "a spoken word"}},
        {"FX", {"a sound effect", "a riser", "an impact", "a sweep or whoosh"}},
        {"Ambience", {"an ambient atmosphere", "field recording", "background noise", "a drone texture"}},
    };
    return list;
}

// Follows the musical group, from position 22 (Birds) to 37 (Bells).
const std::vector<VocabularyEntry>& environment() {
    static const std::vector<VocabularyEntry> list = {
        {"Birds", {"birds singing", "a bird chirping", "birdsong in the morning"}},
        {"Water", {"flowing water", "a stream or river", "waves on a shore", "a water fountain"}},
        {"Rain", {"rain falling", "raindrops on a roof", "a heavy rain shower"}},
        {"Wind", {"wind blowing", "a strong wind howling", "wind in the trees"}},
        {"Thunder", {"thunder rumbling", "a thunderstorm"}},
        {"Fire", {"a crackling fire", "flames burning", "a campfire"}},
        {"Insects", {"insects buzzing", "crickets chirping", "cicadas", "a fly buzzing"}},
        {"Animals", {"a dog barking", "an animal calling", "cows and sheep", "frogs croaking"}},
        {"Speech", {"people speaking", "a person talking", "a conversation", "a voice announcing"}},
        {"Crowd", {"a crowd of people", "a busy crowd murmuring", "people cheering", "children playing"}},
        {"Footsteps", {"footsteps", "someone walking on gravel", "steps on a wooden floor"}},
        {"Traffic", {"traffic noise", "cars passing on a road", "a busy street", "a car horn"}},
        {"Aircraft", {"an airplane flying overhead", "a helicopter", "a jet engine"}},
        {"Trains", {"a train passing", "a train on tracks", "a subway arriving"}},
        {"Machinery", {"machinery running", "an engine humming", "a motor", "a factory"}},
        {"Bells", {"church bells ringing", "a bell chiming", "wind chimes"}},
    };
    return list;
}

// A group of its own at position 38. classified() takes Break out by name, while names() and
// symbol() keep it.
const std::vector<VocabularyEntry>& breaks() {
    static const std::vector<VocabularyEntry> list = {
        {"Break", {"a drum break", "an amen break", "a funk breakbeat", "a sampled breakbeat"}},
    };
    return list;
}

// Joined last, at positions 39 to 44, so appending here leaves the other entries of all() where
// they are; in names() just the label added at the end moves.
const std::vector<VocabularyEntry>& additions() {
    static const std::vector<VocabularyEntry> list = {
        {"Click", {"a metronome click", "a click track", "a metronome ticking", "an electronic click"}},
        {"Tambourine", {"a tambourine", "a tambourine shake", "a tambourine jingle", "a tambourine hit"}},
        {"Maracas", {"maracas", "a maraca shake", "a maraca rattle", "maracas rattling"}},
        {"Snap", {"a finger snap", "a hand snap", "a snap", "a finger snap close"}},
        {"Mallet", {"a steel drum", "a steel pan", "a kalimba"}},
        {"Drone", {"a sustained drone", "a dark drone texture", "a long held tone", "an evolving ambient drone"}},
    };
    return list;
}

const std::vector<VocabularyEntry>& all() {
    static const std::vector<VocabularyEntry> list = [] {
        std::vector<VocabularyEntry> joined;
        // Pointers let the loop visit the lists without copying them. Their order here fixes the
        // positions: 22 + 16 + 1 + 6 entries make 45.
        for (const auto* part : {&musical(), &environment(), &breaks(), &additions()}) {
            joined.insert(joined.end(), part->begin(), part->end());
        }
        return joined;
    }();
    return list;
}

// A separate copy holding 44 of the 45 entries, in the order of all().
const std::vector<VocabularyEntry>& classified() {
    static const std::vector<VocabularyEntry> list = without(all(), {"Break"});
    return list;
}

const std::vector<std::string>& names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const auto& entry : all()) out.push_back(entry.name);
        // Without phrases it is a name but no entry of all(). It brings the total to 46, which
        // fits the 64 bits a SoundSet has for vocabulary labels; names ranked past 63 would be
        // held as text.
        out.emplace_back(fieldRecording);
        return out;
    }();
    return list;
}

// Starts from classified(), so Break is absent as well: 44 less Ambience and FX leaves 42.
const std::vector<VocabularyEntry>& segmentVocabulary() {
    static const std::vector<VocabularyEntry> list = without(classified(), {"Ambience", "FX"});
    return list;
}

// The returned view points at a string literal, from the table or the fallback, so it stays valid
// for the whole run.
std::string_view symbol(std::string_view name) {
    static const StringMap<std::string_view> symbols = [] {
        StringMap<std::string_view> map;
        struct Row {
            std::string_view icon;
            std::vector<const char*> categories;
        };
        const Row rows[] = {
            {"circle.circle", {"Kick", "Tom"}},
            {"scribble.variable",
             {"Snare", "Rimshot", "Clap", "Percussion", "Tambourine", "Maracas", "Drum Loop"}},
            {"hand.tap", {"Snap"}},
            {"music.quarternote.3", {"Mallet"}},
            {"repeat", {"Break"}},
            {"sparkle", {"Hi-hat", "Cymbal"}},
            {"bell", {"Cowbell", "Bells"}},
            {"metronome", {"Click"}},
            {"waveform.path", {"Bass"}},
            {"pianokeys", {"Synth", "Lead", "Pad", "Pluck"}},
            {"waveform", {"Drone"}},
            {"music.note", {"Keys"}},
            {"guitars", {"Guitar", "Strings"}},
            {"wind", {"Brass & Winds", "Wind"}},
            {"mic", {"Vocal"}},
            {"wand.and.stars", {"FX"}},
            {"cloud", {"Ambience"}},
            {"leaf", {"Field recording"}},
            {"bird", {"Birds"}},
            {"water.waves", {"Water"}},
            {"cloud.rain", {"Rain"}},
            {"cloud.bolt", {"Thunder"}},
            {"flame", {"Fire"}},
            {"ant", {"Insects"}},
            {"pawprint", {"Animals"}},
            {"person.wave.2", {"Speech"}},
            {"person.3", {"Crowd"}},
            {"figure.walk", {"Footsteps"}},
            {"car", {"Traffic"}},
            {"airplane", {"Aircraft"}},
            {"tram", {"Trains"}},
            {"gearshape.2", {"Machinery"}},
        };
        for (const auto& [icon, categories] : rows) {
            // Turns each row round into one lookup per category: the first row yields Kick and
            // Tom, both with circle.circle. If a category were listed twice, emplace would keep
            // the icon of the earlier row.
            for (const char* category : categories) map.emplace(category, icon);
        }
        return map;
    }();
    auto found = symbols.find(name);
    // A category added without a row above gets the tag icon, as do labels from outside the
    // vocabulary.
    return found == symbols.end() ? std::string_view("tag") : found->second;
}

}  // namespace velk::SoundCategories
