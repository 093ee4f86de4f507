/*
 * Turns parsed MIDI tracks into drum rows on a step grid, one row per track and with pitch
 * ignored. The tracks are walked twice: the first pass rounds each start to a step and finds the
 * furthest step and note end, which fix the bar count, and the second builds rows of that length
 * and switches their hits on. That order matters, because the positions index straight into the
 * hit lists without a further check.
 */
#include "VelkCore/Features/Music/MIDI/DrumImport.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Music/MIDI/MidiText.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace DrumImport {

namespace {

constexpr std::int64_t midiDrumStepLimit = DrumPattern::maxBars * DrumPattern::stepCount;

// The nearest step of a note's start, or none when the start is damaged or
// past the longest pattern.
std::optional<std::int64_t> midiDrumStep(double start) {
    if (!std::isfinite(start) || start < 0) return std::nullopt;
    const double step = std::round(start);
    // Compared after rounding, so a start just under the limit that rounds up to it is refused
    // too, and the cast below only sees values that fit.
    if (!(step < static_cast<double>(midiDrumStepLimit))) return std::nullopt;
    return static_cast<std::int64_t>(step);
}

}  // namespace

MidiSong read(const std::filesystem::path& file) { return MidiFile::readSong(file, MidiFile::maxBytes, false); }

DrumImportResult pattern(const std::vector<MidiTrack>& from, const DrumPattern& existing,
                         std::optional<std::int64_t> selectedSampleID) {
    if (from.empty()) return {DrumPattern({}, 0, 1), std::string(MidiText::noNotesNotice)};
    const std::size_t used = std::min(from.size(), DrumPattern::maxTracks);

    bool damaged = false;
    std::optional<std::int64_t> lastStep;
    double lastEnd = 0;
    bool anyEnd = false;
    std::vector<std::vector<std::int64_t>> positions(used);
    for (std::size_t t = 0; t < used; ++t) {
        for (const MidiNote& note : from[t].notes) {
            if (const auto step = midiDrumStep(note.start)) {
                positions[t].push_back(*step);
                lastStep = std::max(lastStep.value_or(0), *step);
            } else {
                damaged = true;
            }
            // Ends count towards the length only when finite and inside the limit. A note with a
            // good start but an absurd length keeps its hit and does not stretch the pattern.
            const double end = note.start + note.length;
            if (std::isfinite(note.start) && std::isfinite(end) && note.start >= 0 && end >= 0 &&
                end <= static_cast<double>(midiDrumStepLimit)) {
                lastEnd = anyEnd ? std::max(lastEnd, end) : end;
                anyEnd = true;
            }
        }
    }
    const auto byEnds = anyEnd ? static_cast<std::int64_t>(std::ceil(lastEnd / DrumPattern::stepCount)) : 0;
    // The last step needs its own bar count because rounding can push a hit past its note's end.
    // With 16 steps to a bar, a note at 15.6 of length 0.25 ends at 15.85, which is one bar by
    // ends, yet its hit lands on step 16, the first of bar two.
    const std::int64_t bySteps = lastStep ? *lastStep / DrumPattern::stepCount + 1 : 1;
    const std::int64_t bars = DrumPattern::clampedBars(std::max(byEnds, bySteps));

    std::vector<DrumTrack> rows;
    rows.reserve(used);
    for (std::size_t t = 0; t < used; ++t) {
        DrumTrack row;
        row.id = randomUUIDString();
        // A row still unassigned in the existing pattern counts as having no sound, so the
        // selected sample fills it.
        const bool keepsSound =
            t < existing.tracks.size() && existing.tracks[t].sampleID != DrumTrack::unassignedSampleID;
        row.sampleID =
            keepsSound ? existing.tracks[t].sampleID : selectedSampleID.value_or(DrumTrack::unassignedSampleID);
        row.label = MidiText::trackLabel(from[t].name, t);
        DrumTrack::Hits hits(static_cast<std::size_t>(bars * DrumPattern::stepCount), false);
        // Notes that round to the same step, such as a chord, merge into one hit.
        for (const std::int64_t step : positions[t]) hits[static_cast<std::size_t>(step)] = true;
        row.setHits(std::move(hits));
        rows.push_back(std::move(row));
    }

    std::vector<std::string> sentences;
    if (used < from.size())
        sentences.push_back(MidiText::filledCounts(
            "Used %lld of %lld tracks: the drum machine holds %lld.",
            {static_cast<std::int64_t>(used), static_cast<std::int64_t>(from.size()),
             static_cast<std::int64_t>(DrumPattern::maxTracks)}));
    if (damaged)
        sentences.push_back(MidiText::filledCounts(
            "Some note positions were damaged or beyond %lld bars and were left out.", {DrumPattern::maxBars}));
    return {DrumPattern(std::move(rows), existing.swing, bars), MidiText::joinedNotice(sentences)};
}

}  // namespace DrumImport

}  // namespace velk
