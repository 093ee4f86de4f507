/*
 * Copies parsed MIDI tracks into a new melody pattern, keeping pitch, start, length and velocity
 * unrounded. The bar count is settled first from the furthest note end, since the pattern is built
 * with it and its step count then decides whether music was cut off. Each track is added before
 * its notes are handed over by track id.
 */
#include "VelkCore/Features/Music/MIDI/MelodyImport.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Music/MIDI/MidiText.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace MelodyImport {

MelodyImportResult pattern(const std::vector<MidiTrack>& from, std::optional<std::int64_t> sampleID,
                           std::int64_t wantedBars, std::int64_t rootNote) {
    std::int64_t bars = MelodyPattern::clampedBars(wantedBars);
    if (from.empty()) return {MelodyPattern({}, bars), std::string(MidiText::noNotesNotice)};
    const std::size_t used = std::min(from.size(), MelodyPattern::maxTracks);

    // A damaged end that is not a number never lengthens the pattern.
    double lastEnd = 0;
    // The order of the arguments matters: std::max returns its first when the second is NaN, so
    // such an end is passed over. An infinite one gets through and is stopped by the check below.
    for (std::size_t t = 0; t < used; ++t)
        for (const MidiNote& note : from[t].notes) lastEnd = std::max(lastEnd, note.start + note.length);
    if (std::isfinite(lastEnd)) {
        // Compared as doubles before the cast, so an end too large for an integer picks the cap
        // and is never converted. An end 4.1 bars in needs 5 bars.
        const double needed = std::ceil(lastEnd / MelodyPattern::stepsPerBar);
        if (needed > static_cast<double>(MelodyPattern::maxBars))
            bars = MelodyPattern::maxBars;
        else if (needed > static_cast<double>(bars))
            bars = static_cast<std::int64_t>(needed);
    }

    MelodyPattern made({}, bars);
    const auto end = static_cast<double>(made.stepCount());
    bool cut = false;
    for (std::size_t t = 0; t < used; ++t) {
        made.addTrack(sampleID, MidiText::trackLabel(from[t].name, t), rootNote);
        std::vector<MelodyNote> notes;
        notes.reserve(from[t].notes.size());
        for (const MidiNote& note : from[t].notes) {
            // The bars were already grown to fit, so when all ends are finite this is true only
            // where the bar cap was hit. The note is passed on regardless.
            if (note.start + note.length > end) cut = true;
            notes.push_back(MelodyNote{randomUUIDString(), note.pitch, note.start, note.length, note.velocity});
        }
        // The new track is the last one, and `used` never exceeds maxTracks, so each pass has room
        // for its track.
        made.setNotes(made.tracks.back().id, std::move(notes));
    }

    std::vector<std::string> sentences;
    if (used < from.size())
        sentences.push_back(MidiText::filledCounts(
            "Used %lld of %lld tracks: the melody holds %lld.",
            {static_cast<std::int64_t>(used), static_cast<std::int64_t>(from.size()),
             static_cast<std::int64_t>(MelodyPattern::maxTracks)}));
    if (cut)
        sentences.push_back(MidiText::filledCounts(
            "Music after %lld bars was left out: that is far longer than a song, so the file may be damaged.",
            {MelodyPattern::maxBars}));
    return {std::move(made), MidiText::joinedNotice(sentences)};
}

}  // namespace MelodyImport

}  // namespace velk
