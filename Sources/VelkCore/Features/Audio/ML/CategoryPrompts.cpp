/*
 * Supplies the fixed table that pairs each sound category's name with a few short English phrases
 * describing it. The table is built once, at the first call, and handed out by const reference, so
 * callers share one copy and cannot change it through that reference. The code here is plain data:
 * it neither embeds the phrases nor compares them with audio. Editing an entry therefore changes
 * what every caller sees, with no other step in between.
 */
#include "VelkCore/Features/Audio/ML/CategoryPrompts.hpp"

#include <string>
#include <utility>

namespace velk {

// The reference stays valid until the program's static objects are destroyed, so callers may keep
// it instead of copying the table. Entries come back in the order written below.
const std::vector<Categorizer::PromptCategory>& CategoryPrompts::all() {
    // A function-local static is initialised exactly once, even when several threads make the
    // first call together: the others wait until the table is complete. Building it on demand also
    // keeps it usable from another static object's constructor, whatever the order in which source
    // files are initialised. No name and no phrase occurs twice; a phrase listed under two names
    // would describe both alike. The number of phrases differs by entry, from two for "Cowbell" to
    // five for "Brass & Winds", so readers must not assume a fixed length.
    static const std::vector<Categorizer::PromptCategory> prompts = {
        {"Kick", {"a kick drum", "a bass drum hit", "a deep punchy kick"}},
        {"Snare", {"a snare drum", "a snare drum hit", "a crisp snare"}},
        {"Rimshot", {"a rimshot", "a snare rim click", "a side stick on a drum rim"}},
        {"Clap", {"a hand clap", "people clapping hands once", "a drum machine clap"}},
        {"Hi-hat", {"a hi-hat", "a closed hi-hat", "an open hi-hat cymbal"}},
        {"Cymbal", {"a cymbal crash", "a ride cymbal", "a crash cymbal ringing"}},
        {"Tom", {"a tom drum", "a floor tom hit", "a tom-tom drum"}},
        {"Percussion", {"percussion", "a hand drum", "a conga or bongo hit"}},
        {"Cowbell", {"a cowbell", "a cowbell hit"}},
        {"Drum Loop", {"a drum loop", "a drum beat", "a drummer playing a groove"}},
        {"Bass", {"a bass guitar", "a synth bass note", "a low bass line"}},
        {"Synth", {"a synthesizer", "an electronic synth sound", "an analog synthesizer chord"}},
        {"Lead", {"a synth lead melody", "a lead synthesizer", "a solo melody line"}},
        {"Pad", {"a synth pad", "a soft sustained pad chord", "an ambient pad"}},
        {"Pluck", {"a plucked synth", "a short plucked note", "a pizzicato pluck"}},
        {"Keys", {"a piano", "an electric piano", "an organ chord", "keyboard notes"}},
        {"Guitar", {"a guitar", "an acoustic guitar strum", "an electric guitar riff"}},
        {"Strings", {"a string section", "a violin", "a cello", "orchestral strings"}},
        {"Brass & Winds", {"a trumpet", "a saxophone", "a flute", "brass instruments", "a clarinet"}},
        {"Vocal", {"a singing voice", "a vocal melody", "a choir singing"}},
        {"FX", {"a sound effect", "a whoosh", "a riser sweep", "a glitchy electronic effect"}},
        {"Ambience", {"room ambience", "a quiet background atmosphere", "ambient noise of a place"}},
        {"Birds", {"birds singing", "a bird chirping", "birdsong"}},
        {"Water", {"flowing water", "a stream", "water splashing", "dripping water"}},
        {"Rain", {"rain", "rain falling", "rain on a window"}},
        {"Wind", {"wind", "wind blowing", "a howling wind"}},
        {"Thunder", {"thunder", "a thunderstorm", "rolling thunder"}},
        {"Fire", {"fire", "a crackling fire", "a burning campfire"}},
        {"Insects", {"insects", "crickets chirping", "a buzzing fly", "bees buzzing"}},
        {"Animals", {"an animal", "a dog barking", "a cat meowing", "a horse"}},
        {"Speech", {"a person speaking", "speech", "a man talking", "a woman talking"}},
        {"Crowd", {"a crowd", "people chattering", "a cheering crowd"}},
        {"Footsteps", {"footsteps", "someone walking", "steps on a floor"}},
        {"Traffic", {"traffic", "cars driving by", "a busy street"}},
        {"Aircraft", {"an airplane", "a jet flying overhead", "a helicopter"}},
        {"Trains", {"a train", "a train passing", "a railway"}},
        {"Machinery", {"machinery", "an engine running", "a motor", "industrial machines"}},
        {"Bells", {"a bell", "bells ringing", "a church bell", "a chime"}},
        {"Click", {"a click", "a short click", "a mouse click", "a tick"}},
        {"Tambourine", {"a tambourine", "a tambourine shake"}},
        {"Maracas", {"maracas", "a shaker", "a rattle shaking"}},
        {"Snap", {"a finger snap", "fingers snapping"}},
        {"Mallet", {"a xylophone", "a marimba", "a glockenspiel", "a vibraphone"}},
        {"Drone", {"a drone", "a low sustained drone", "a long droning tone"}},
    };
    return prompts;
}

}  // namespace velk
