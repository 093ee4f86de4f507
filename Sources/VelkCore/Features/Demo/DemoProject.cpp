/*
 * Builds the starter project from two fixed recipes, one of drum rows and one of chords. make()
 * settles each reason to give nothing first, so the half that builds can use its lookups without
 * testing them again. Drum tracks take their hits from the "house" preset by role, while the
 * melody gets a keys track and a bass track filled chord by chord. Starts and lengths are counted
 * in steps, 16 to the bar.
 */
#include "VelkCore/Features/Demo/DemoProject.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Demo/DemoSounds.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {
namespace {

struct DemoDrumRow {
    std::string_view path;
    std::string_view label;
};

// Order matters between rows of one role: the first hat is occurrence 0 and the second is
// occurrence 1 when hits are asked for.
constexpr std::array<DemoDrumRow, 5> demoDrumRecipe = {{
    {"Drums/Studio Kick 01.wav", "Kick"},
    {"Drums/Dusty Snare 01.wav", "Snare"},
    {"Drums/Silver Hat 01.wav", "Hi-hat"},
    {"Drums/Silver Hat 02.wav", "Hi-hat"},
    {"Drums/Wood Percussion 01.wav", "Percussion"},
}};

struct DemoChord {
    double start;
    std::array<std::int64_t, 3> keys;
    std::int64_t bass;
};

// C major, A minor, F major, G major: one every half bar.
constexpr std::array<DemoChord, 4> demoChords = {{
    {0, {60, 64, 67}, 36},
    {8, {57, 60, 64}, 33},
    {16, {53, 57, 60}, 29},
    {24, {55, 59, 62}, 31},
}};

constexpr std::string_view demoKeysPath = "Keys/Velvet Keys C.wav";
constexpr std::string_view demoBassPath = "Bass/Analog Bass C.wav";
constexpr float demoDrumVolume = 0.9f;
constexpr float demoKeysVelocity = 0.7f;
// One step short of the 8 between chords, so a chord at 0 stops at 7 and the next starts at 8.
constexpr double demoKeysLength = 7;
constexpr float demoBassVelocity = 0.85f;
constexpr double demoBassLength = 3;
// For the chord at 8 the bass sounds from 8 to 11 and again from 14 to 16, ending just where the
// next chord begins.
constexpr double demoBassEchoAfter = 6;
constexpr float demoBassEchoVelocity = 0.7f;
constexpr double demoBassEchoLength = 2;
constexpr double demoPatternEnd = 32;

}  // namespace

std::optional<DemoProject> DemoProject::make(const std::map<std::string, std::int64_t>& demoSamples) {
    const auto& grooves = DrumPreset::all();
    const auto groove = std::find_if(grooves.begin(), grooves.end(), [](const DrumPreset& p) { return p.id == "house"; });
    if (groove == grooves.end()) return std::nullopt;
    const auto* keysRow = DemoSounds::find(demoKeysPath);
    const auto* bassRow = DemoSounds::find(demoBassPath);
    if (!keysRow || !bassRow) return std::nullopt;
    const auto sample = [&](std::string_view path) -> std::optional<std::int64_t> {
        const auto found = demoSamples.find(std::string(path));
        if (found == demoSamples.end()) return std::nullopt;
        return found->second;
    };
    // All seven files are checked before anything is built, which is what lets the drum loop
    // dereference sample() directly.
    if (demoSamples.empty() || !sample(demoKeysPath) || !sample(demoBassPath)) return std::nullopt;
    for (const auto& row : demoDrumRecipe)
        if (!sample(row.path)) return std::nullopt;

    std::vector<DrumTrack> tracks;
    for (const auto& row : demoDrumRecipe) {
        if (tracks.size() >= DrumPattern::maxTracks) break;
        const auto role = DrumPreset::roleOf(row.label);
        // Counts the tracks already added with this role, so it must run before the push below;
        // roles are compared, not labels.
        const auto occurrence = std::count_if(tracks.begin(), tracks.end(),
                                              [&](const DrumTrack& t) { return DrumPreset::roleOf(t.label) == role; });
        auto hits = groove->hits(std::string(row.label), occurrence);
        // Pads a short row with silent steps and cuts a long one, so a track has exactly stepCount
        // hits.
        hits.resize(DrumPattern::stepCount, false);
        DrumTrack track;
        track.id = randomUUIDString();
        track.sampleID = *sample(row.path);
        track.label = std::string(row.label);
        track.setHits(std::move(hits));
        track.volume = demoDrumVolume;
        tracks.push_back(std::move(track));
    }

    DemoProject project{*groove, DrumPattern(std::move(tracks), groove->swing(), 1), MelodyPattern({}, 2)};
    auto& melody = project.melody;
    // The root comes from the demo table: 48 for the keys file and 36 for the bass file, both
    // being variation 0.
    melody.addTrack(sample(demoKeysPath), "Keys", keysRow->midiNote().value_or(MelodyTrack::defaultRoot));
    melody.addTrack(sample(demoBassPath), "Bass", bassRow->midiNote().value_or(MelodyTrack::defaultRoot));
    if (melody.tracks.empty()) return project;
    // Keys were added first, so they are at the front and bass is at the back; swapping the two
    // addTrack calls would swap the parts.
    const std::string keysID = melody.tracks.front().id;
    const std::string bassID = melody.tracks.back().id;
    for (const auto& chord : demoChords) {
        const double s = chord.start;
        for (const auto pitch : chord.keys)
            melody.addNote(keysID, pitch, s, std::min(demoPatternEnd - s, demoKeysLength), demoKeysVelocity);
        melody.addNote(bassID, chord.bass, s, std::min(demoPatternEnd - s, demoBassLength), demoBassVelocity);
        const double echo = s + demoBassEchoAfter;
        // The last chord starts at 24, so its echo falls at 30 and its 2 steps end exactly at 32.
        if (echo < demoPatternEnd)
            melody.addNote(bassID, chord.bass, echo, std::min(demoPatternEnd - echo, demoBassEchoLength),
                           demoBassEchoVelocity);
    }
    return project;
}

}  // namespace velk
