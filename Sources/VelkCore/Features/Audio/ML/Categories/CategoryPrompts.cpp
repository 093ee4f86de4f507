/*
 * Holds the fixed table of sound categories and the phrases that describe each one to a text
 * encoder. LibraryCategorizer::forModel reads it when the embeddings come from a model the trained
 * head does not belong to: it picks entries by name and has their phrases embedded, keeping each
 * embedding under the phrase's exact text. An edit here needs a new CategoryPrompts::version as
 * well, because that string is part of the tags stored with the results; with the old string,
 * results made from the former phrases would still count as current.
 */
#include "VelkCore/Features/Audio/ML/Categories/CategoryPrompts.hpp"

#include <string>
#include <utility>

namespace velk {

// Each entry pairs a category name with its phrases. The name is compared character by character
// with the names a caller asks for, so a change of case or spelling, such as "Hi-Hat" for
// "Hi-hat", makes the entry unreachable by its old name without any error. A name entered twice
// would be chosen twice and give two classes of the same name. Keep one pair of braces around the
// phrases: a second pair around exactly two literals would select std::string's iterator-pair
// constructor and read from unrelated pointers.
const std::vector<Categorizer::PromptCategory>& CategoryPrompts::all() {
    // Instruments and other sounds made for music are described as recorded
    // in a studio, sounds of places and things as they are. Chosen on notes
    // rendered from three General MIDI soundfonts, synthetic and desktop
    // voices, desktop sounds and drum kits, a change kept only where the
    // recordings of each source held or gained, and measured on notes and
    // kits from other sources: single notes need "note" in their
    // descriptions, and a short word is heard as speech only when the voice
    // is said to be synthetic.
    static const std::vector<Categorizer::PromptCategory> prompts = {
        {"Kick", {"a kick drum recorded in a studio", "a deep punchy kick recorded in a studio"}},
        {"Snare",
         {"a snare drum recorded in a studio", "a snare drum hit recorded in a studio",
          "a crisp snare recorded in a studio"}},
        {"Rimshot", {"a snare rim click recorded in a studio", "a side stick on a drum rim recorded in a studio"}},
        {"Clap", {"people clapping hands once recorded in a studio", "a drum machine clap recorded in a studio"}},
        {"Hi-hat", {"a closed hi-hat recorded in a studio", "an open hi-hat cymbal recorded in a studio"}},
        {"Cymbal", {"a cymbal crash recorded in a studio", "a crash cymbal ringing recorded in a studio"}},
        {"Tom", {"a tom drum recorded in a studio", "a tom drum hit recorded in a studio"}},
        {"Percussion",
         {"percussion recorded in a studio", "a hand drum recorded in a studio",
          "a conga or bongo hit recorded in a studio"}},
        {"Cowbell", {"a cowbell recorded in a studio", "a cowbell hit recorded in a studio"}},
        {"Drum Loop",
         {"a drum loop recorded in a studio", "a drum beat recorded in a studio",
          "a drummer playing a groove recorded in a studio"}},
        {"Bass",
         {"a bass guitar note recorded in a studio", "a slap bass note recorded in a studio",
          "a synth bass note recorded in a studio"}},
        {"Synth", {"a synthesizer recorded in a studio", "an electronic synth sound recorded in a studio"}},
        {"Lead",
         {"a sawtooth lead synth recorded in a studio", "a monophonic synth lead recorded in a studio",
          "a synth lead note recorded in a studio"}},
        {"Pad",
         {"a warm synth pad chord recorded in a studio", "a slowly evolving synth pad recorded in a studio",
          "a soft sustained synthesizer chord recorded in a studio"}},
        {"Pluck",
         {"a harp note recorded in a studio", "a banjo note recorded in a studio",
          "a pizzicato string note recorded in a studio", "a plucked string instrument recorded in a studio",
          "a koto note recorded in a studio"}},
        {"Keys", {"an acoustic piano note recorded in a studio", "a church organ note recorded in a studio"}},
        {"Guitar",
         {"a distorted electric guitar recorded in a studio", "a nylon string guitar note recorded in a studio",
          "an overdriven electric guitar note recorded in a studio"}},
        {"Strings",
         {"a string section recorded in a studio", "a violin note recorded in a studio",
          "a cello note recorded in a studio", "a string ensemble holding a note recorded in a studio"}},
        {"Brass & Winds",
         {"a trumpet note recorded in a studio", "a flute note recorded in a studio",
          "a saxophone note recorded in a studio", "a trombone note recorded in a studio",
          "a wind instrument note recorded in a studio", "a brass instrument note recorded in a studio"}},
        {"Vocal", {"a choir singing a note recorded in a studio", "a voice singing ooh recorded in a studio"}},
        {"FX", {"an electronic beep", "a computer notification chime"}},
        {"Ambience", {"room ambience", "a quiet background atmosphere", "ambient noise of a place"}},
        {"Birds", {"birds singing", "a bird chirping", "birdsong"}},
        {"Water", {"flowing water", "a stream", "water splashing", "dripping water"}},
        {"Rain", {"rain", "rain falling", "rain on a window"}},
        {"Wind", {"wind", "wind blowing", "a howling wind"}},
        {"Thunder", {"thunder", "a thunderstorm", "rolling thunder"}},
        {"Fire", {"fire", "a crackling fire", "a burning campfire"}},
        {"Insects", {"insects", "crickets chirping", "a buzzing fly", "bees buzzing"}},
        {"Animals", {"an animal", "a dog barking", "a cat meowing", "a horse"}},
        {"Speech", {"a text to speech voice", "a spoken word", "a word spoken by a synthesized voice"}},
        {"Crowd", {"a crowd", "people chattering", "a cheering crowd"}},
        {"Footsteps", {"footsteps", "someone walking", "steps on a floor"}},
        {"Traffic", {"traffic", "cars driving by", "a busy street"}},
        {"Aircraft", {"an airplane", "a jet flying overhead", "a helicopter"}},
        {"Trains", {"a train", "a train passing", "a railway"}},
        {"Machinery", {"machinery", "an engine running", "a motor", "industrial machines"}},
        {"Bells", {"a ringing bell recorded in a studio", "a bell", "a church bell recorded in a studio"}},
        {"Click", {"a click", "a short click", "a mouse click", "a tick"}},
        {"Tambourine", {"a tambourine recorded in a studio", "a tambourine shake recorded in a studio"}},
        {"Maracas",
         {"a shaker recorded in a studio", "a rattle shaking recorded in a studio",
          "maracas shaking recorded in a studio"}},
        {"Snap", {"a finger snap recorded in a studio", "fingers snapping recorded in a studio"}},
        {"Mallet",
         {"a xylophone recorded in a studio", "a marimba recorded in a studio", "a glockenspiel recorded in a studio",
          "a vibraphone recorded in a studio"}},
        {"Drone", {"a drone", "a low sustained drone", "a long droning tone"}},
    };
    // The table is built on the first call and lives until the program ends, so the reference
    // stays valid and may be shared between threads, as nothing changes it afterwards. A caller
    // that wants a subset copies entries out. Without a list of names forModel copies the whole
    // table, with "Kick" as the first class and "Drone" as the last. With the list "Rain", "Kick"
    // it copies those two in that order, which have three and two phrases, so an encoder with
    // nothing cached has five texts to embed.
    return prompts;
}

}  // namespace velk
