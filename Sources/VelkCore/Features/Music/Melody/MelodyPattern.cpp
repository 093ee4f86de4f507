/*
 * Edits a pattern's tracks and notes, keeping pitches in range and notes inside the pattern's
 * length in steps. Edits to one track's notes find the track by id and do nothing when it is
 * unknown. addNote, moveNote, moveNotes and resizeNote then call settle(), which removes other
 * notes of the same pitch that overlap the edited ones, while setNotes resolves overlaps itself.
 * sanitize() clamps whatever the pattern already holds but leaves overlaps alone, and
 * isSanitized() tests the same rules through the same helpers.
 */
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {
namespace {

// Plain comparisons in this order: a value that is not a number stays one.
template <class Number>
Number melodyKeptWithin(Number value, Number low, Number high) {
    return std::min(std::max(value, low), high);
}

// Both comparisons are strict, so notes that only touch do not overlap: one ending at step 4 and
// another starting at step 4 can share a pitch.
bool melodyNotesOverlap(const MelodyNote& a, const MelodyNote& b) {
    return a.pitch == b.pitch && a.start < b.end() && b.start < a.end();
}

// A new or moved note's length: at least the minimum where the end leaves room.
double fittedNoteLength(double length, double start, std::int64_t stepCount) {
    // The room left wins over the minimum, so a note starting very near the end may be shorter
    // than minLength. With 16 steps, a length of 5 from step 14 becomes 2.
    return std::min(std::max(length, MelodyNote::minLength), static_cast<double>(stepCount) - start);
}

// A finite velocity is clamped, so 1.7 becomes 1, but NaN and the infinities take the default
// instead of a bound.
float noteVelocityOrDefault(float velocity) {
    constexpr float defaultVelocity = 0.8f;
    return std::isfinite(velocity) ? melodyKeptWithin(velocity, 0.0f, 1.0f) : defaultVelocity;
}

float sanitizedTrackVolume(float volume) {
    return std::isfinite(volume) ? melodyKeptWithin(volume, 0.0f, 1.0f) : MelodyTrack::defaultVolume;
}

// A negative start passes here, since sanitizedNoteValues raises it to 0; a start exactly at the
// end is dropped.
bool noteKeptBySanitizing(const MelodyNote& note, double end) {
    return std::isfinite(note.start) && note.start < end;
}

// A kept note's values once sanitized.
struct SanitizedNoteValues {
    std::int64_t pitch;
    double start;
    double length;
    float velocity;
};

// Expects a note that noteKeptBySanitizing accepted, as a start past the end would give a negative
// length. A negative start moves to 0 without the length being cut by the shift. A length that is
// not finite fills the rest of the pattern, unlike in setNotes, where it becomes the minimum.
SanitizedNoteValues sanitizedNoteValues(const MelodyNote& note, std::int64_t stepCount) {
    const double start = std::max(note.start, 0.0);
    const double length = std::isfinite(note.length) ? fittedNoteLength(note.length, start, stepCount)
                                                     : static_cast<double>(stepCount) - start;
    return {MelodyNote::clamped(note.pitch), start, length, noteVelocityOrDefault(note.velocity)};
}

// Bit for bit, so a value sanitizing would turn into another text (-0 into 0,
// or a NaN kept) never counts as unchanged.
template <class Number>
bool sameMelodyNumber(Number a, Number b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Points into tracks, so adding or removing a track can leave the pointer dangling.
MelodyTrack* MelodyPattern::track(std::string_view id) {
    const auto index = trackIndex(id);
    return index ? &tracks[*index] : nullptr;
}

const MelodyTrack* MelodyPattern::track(std::string_view id) const {
    const auto index = trackIndex(id);
    return index ? &tracks[*index] : nullptr;
}

// A linear search; with duplicate ids the first track wins.
std::optional<std::size_t> MelodyPattern::trackIndex(std::string_view id) const {
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == id) return i;
    return std::nullopt;
}

// At the track cap it returns false and changes nothing. The root note is stored as given;
// sanitize() is the step that clamps it.
bool MelodyPattern::addTrack(std::optional<std::int64_t> sampleID, std::string label, std::int64_t rootNote) {
    if (tracks.size() >= maxTracks) return false;
    MelodyTrack made;
    made.id = randomUUIDString();
    made.sampleID = sampleID;
    made.label = std::move(label);
    made.rootNote = rootNote;
    tracks.push_back(std::move(made));
    return true;
}

void MelodyPattern::removeTrack(std::string_view id) {
    if (const auto index = trackIndex(id)) tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(*index));
}

// Call this before removeTrack: the neighbour is found from the position the track still has, and
// once it is gone the removed id would come back as the selection. With tracks A, B and C,
// removing B selects C, removing C selects B, and removing a lone track selects nothing.
std::optional<std::string> MelodyPattern::selection(std::string_view afterRemoving,
                                                    const std::optional<std::string>& selected) const {
    if (!selected || *selected != afterRemoving) return selected;
    const auto index = trackIndex(afterRemoving);
    if (!index) return selected;
    if (*index + 1 < tracks.size()) return tracks[*index + 1].id;
    if (*index > 0) return tracks[*index - 1].id;
    return std::nullopt;
}

std::optional<MelodyNote> MelodyPattern::addNote(std::string_view trackID, std::int64_t pitch, double start,
                                                 double length, float velocity) {
    const auto index = trackIndex(trackID);
    if (!index) return std::nullopt;
    start = std::isnan(start) ? 0 : std::max(start, 0.0);
    // Infinity fails this comparison too, so it is refused, whereas a NaN start has already become
    // 0.
    if (!(start < static_cast<double>(stepCount()))) return std::nullopt;
    MelodyNote note{randomUUIDString(), MelodyNote::clamped(pitch), start, fittedNoteLength(length, start, stepCount()),
                    melodyKeptWithin(velocity, 0.0f, 1.0f)};
    tracks[*index].notes.push_back(note);
    settle(*index, note.id);
    return note;
}

void MelodyPattern::removeNote(std::string_view trackID, std::string_view id) {
    if (MelodyTrack* found = track(trackID))
        std::erase_if(found->notes, [&](const MelodyNote& note) { return note.id == id; });
}

void MelodyPattern::removeNotes(std::string_view trackID, const MelodyNoteIDs& ids) {
    if (ids.empty()) return;
    if (MelodyTrack* found = track(trackID))
        std::erase_if(found->notes, [&](const MelodyNote& note) { return ids.contains(note.id); });
}

// The start stops minLength short of the end, so the note always has that much room. The length
// can only shrink: a note cut at the end does not regain its length when moved back.
void MelodyPattern::moveNote(std::string_view trackID, std::string_view id, std::int64_t pitch, double start) {
    const auto at = locate(trackID, id);
    if (!at) return;
    MelodyNote& note = tracks[at->track].notes[at->note];
    const double end = static_cast<double>(stepCount());
    note.start = std::isnan(start) ? 0 : melodyKeptWithin(start, 0.0, end - MelodyNote::minLength);
    note.pitch = MelodyNote::clamped(pitch);
    note.length = std::min(note.length, end - note.start);
    settle(at->track, id);
}

// Moves the selected notes as one block and returns the shift really applied. The first pass finds
// the block's extremes, so a single limited shift serves every note and the intervals and
// distances between them survive.
MelodyPattern::Movement MelodyPattern::moveNotes(std::string_view trackID, const MelodyNoteIDs& ids,
                                                 std::int64_t pitch, double steps) {
    const auto index = trackIndex(trackID);
    if (!index) return {};
    std::vector<MelodyNote>& notes = tracks[*index].notes;
    bool any = false;
    std::int64_t lowest = 0, highest = 0;
    double earliest = 0, latest = 0;
    for (const MelodyNote& note : notes) {
        if (!ids.contains(note.id)) continue;
        const std::int64_t clamped = MelodyNote::clamped(note.pitch);
        if (!any) {
            lowest = highest = clamped;
            earliest = latest = note.start;
            any = true;
            continue;
        }
        lowest = std::min(lowest, clamped);
        highest = std::max(highest, clamped);
        earliest = std::min(earliest, note.start);
        latest = std::max(latest, note.start);
    }
    if (!any) return {};
    const double end = static_cast<double>(stepCount());
    // Pitches 3 and 10 moved by -5 shift by -3, to 0 and 7; starts 2 and 6 moved by -5 shift by
    // -2, to 0 and 4. The inner 0.0 matters when a note already starts later than minLength before
    // the end: without it the negative bound would pull the block left. Steps that are not finite
    // count as 0, and the pitch shift still applies.
    const Movement applied{
        std::min(MelodyNote::highestPitch - highest, std::max(pitch, -lowest)),
        std::isfinite(steps) ? std::min(std::max(steps, -earliest), std::max(end - MelodyNote::minLength - latest, 0.0))
                             : 0.0};
    // Returns before settle(), so a move that is fully blocked removes no overlapped notes.
    if (applied.pitch == 0 && applied.steps == 0) return {};
    for (MelodyNote& note : notes) {
        if (!ids.contains(note.id)) continue;
        // Clamped first because the extremes were taken from clamped pitches; only then is the sum
        // sure to stay in range.
        note.pitch = MelodyNote::clamped(note.pitch) + applied.pitch;
        note.start += applied.steps;
        note.length = std::min(note.length, end - note.start);
    }
    settle(*index, ids);
    return applied;
}

std::int64_t MelodyPattern::transpose(std::string_view trackID, const MelodyNoteIDs& ids, std::int64_t by) {
    return moveNotes(trackID, ids, by, 0).pitch;
}

// The start stays put. A note stretched over a later one of the same pitch removes it through
// settle().
void MelodyPattern::resizeNote(std::string_view trackID, std::string_view id, double length) {
    const auto at = locate(trackID, id);
    if (!at) return;
    MelodyNote& note = tracks[at->track].notes[at->note];
    note.length = fittedNoteLength(length, note.start, stepCount());
    settle(at->track, id);
}

// Replaces the track's notes, given in any order, and leaves them sorted by start, then pitch.
// Where two of one pitch overlap, the one starting later stays whole and the earlier is dropped,
// not shortened.
void MelodyPattern::setNotes(std::string_view trackID, std::vector<MelodyNote> notes) {
    MelodyTrack* found = track(trackID);
    if (!found) return;
    const double end = static_cast<double>(stepCount());
    std::vector<MelodyNote> cleaned;
    cleaned.reserve(notes.size());
    for (MelodyNote& note : notes) {
        // Must come before the sorts: a NaN start would break the strict ordering std::stable_sort
        // needs.
        if (!std::isfinite(note.start) || !(note.start < end)) continue;
        note.pitch = MelodyNote::clamped(note.pitch);
        note.start = std::max(note.start, 0.0);
        note.length = fittedNoteLength(std::isfinite(note.length) ? note.length : MelodyNote::minLength, note.start,
                                   stepCount());
        note.velocity = noteVelocityOrDefault(note.velocity);
        cleaned.push_back(std::move(note));
    }
    // Grouping by pitch, then start, puts possible overlaps side by side. The sort is stable, so
    // of two notes with equal pitch and start the one given later wins below.
    std::stable_sort(cleaned.begin(), cleaned.end(), [](const MelodyNote& a, const MelodyNote& b) {
        return a.pitch != b.pitch ? a.pitch < b.pitch : a.start < b.start;
    });
    std::vector<MelodyNote> kept;
    kept.reserve(cleaned.size());
    for (MelodyNote& note : cleaned) {
        // Checking the last kept note is enough, because the one before it ended no later than
        // that note started. Notes at 0 to 4 and 2 to 3 leave only the second, and one at 3.5 is
        // then kept as well.
        if (!kept.empty() && kept.back().pitch == note.pitch && note.start < kept.back().end()) kept.pop_back();
        kept.push_back(std::move(note));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const MelodyNote& a, const MelodyNote& b) {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });
    found->notes = std::move(kept);
}

void MelodyPattern::clearNotes() {
    for (MelodyTrack& each : tracks) each.notes.clear();
}

// With an end of 16, a note at 14 of length 4 is cut to 2 and one at 16 is removed. The negated
// test also removes a NaN start. Growing the pattern later does not bring anything back.
void MelodyPattern::setBars(std::int64_t count) {
    bars = clampedBars(count);
    const double end = static_cast<double>(stepCount());
    for (MelodyTrack& each : tracks) {
        std::erase_if(each.notes, [&](const MelodyNote& note) { return !(note.start < end); });
        for (MelodyNote& note : each.notes) note.length = std::min(note.length, end - note.start);
    }
}

// Takes a position in steps and only ever raises bars. With 16 steps to a bar, 33 steps need 3
// bars. The cap is applied while the value is still a double, so a huge one never reaches the
// integer cast.
void MelodyPattern::growBars(double toFit) {
    if (!std::isfinite(toFit)) return;
    const double needed = std::min(std::ceil(toFit / static_cast<double>(stepsPerBar)), static_cast<double>(maxBars));
    if (needed > static_cast<double>(bars)) bars = static_cast<std::int64_t>(needed);
}

// A rejected sound clears only the sampleID; the track and its notes stay. Tracks without a
// sampleID are not passed to the callback.
MelodyPattern MelodyPattern::keepingSounds(const std::function<bool(std::int64_t)>& where) const {
    MelodyPattern copy = *this;
    for (MelodyTrack& each : copy.tracks)
        if (each.sampleID && !where(*each.sampleID)) each.sampleID.reset();
    return copy;
}

// Copies only the tracks under the cap, so surplus ones are never duplicated just to be cut off.
MelodyPattern MelodyPattern::sanitized() const {
    MelodyPattern clean;
    clean.bars = bars;
    const std::size_t count = std::min(tracks.size(), maxTracks);
    clean.tracks.assign(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(count));
    clean.sanitize();
    return clean;
}

// bars is clamped first because the end that notes are measured against follows from it. Notes
// that cannot be kept are erased before the rest are fitted.
void MelodyPattern::sanitize() {
    bars = clampedBars(bars);
    const double end = static_cast<double>(stepCount());
    if (tracks.size() > maxTracks) tracks.resize(maxTracks);
    for (MelodyTrack& each : tracks) {
        each.volume = sanitizedTrackVolume(each.volume);
        each.rootNote = MelodyNote::clamped(each.rootNote);
        std::erase_if(each.notes, [&](const MelodyNote& note) { return !noteKeptBySanitizing(note, end); });
        for (MelodyNote& note : each.notes) {
            const SanitizedNoteValues clean = sanitizedNoteValues(note, stepCount());
            note.pitch = clean.pitch;
            note.start = clean.start;
            note.length = clean.length;
            note.velocity = clean.velocity;
        }
    }
}

// True means sanitize() would change nothing. Keep any new rule in both, best through a shared
// helper.
bool MelodyPattern::isSanitized() const {
    if (bars != clampedBars(bars) || tracks.size() > maxTracks) return false;
    const double end = static_cast<double>(stepCount());
    for (const MelodyTrack& each : tracks) {
        if (!sameMelodyNumber(each.volume, sanitizedTrackVolume(each.volume)) ||
            each.rootNote != MelodyNote::clamped(each.rootNote))
            return false;
        for (const MelodyNote& note : each.notes) {
            if (!noteKeptBySanitizing(note, end)) return false;
            const SanitizedNoteValues clean = sanitizedNoteValues(note, stepCount());
            if (clean.pitch != note.pitch || !sameMelodyNumber(clean.start, note.start) ||
                !sameMelodyNumber(clean.length, note.length) || !sameMelodyNumber(clean.velocity, note.velocity))
                return false;
        }
    }
    return true;
}

// The indices hold only until tracks or the track's notes change, and settle() may shift them.
std::optional<MelodyPattern::Location> MelodyPattern::locate(std::string_view trackID, std::string_view id) const {
    const auto index = trackIndex(trackID);
    if (!index) return std::nullopt;
    const std::vector<MelodyNote>& notes = tracks[*index].notes;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes[i].id == id) return Location{*index, i};
    return std::nullopt;
}

// The kept note is recognised by position, not id, so a second note with the same id is removed if
// it overlaps. The order of the remaining notes is unchanged.
void MelodyPattern::settle(std::size_t trackIndex, std::string_view keeping) {
    if (trackIndex >= tracks.size()) return;
    std::vector<MelodyNote>& notes = tracks[trackIndex].notes;
    const auto kept = std::find_if(notes.begin(), notes.end(), [&](const MelodyNote& n) { return n.id == keeping; });
    if (kept == notes.end()) return;
    // A copy, so the loop does not compare against an element it has already moved from.
    const MelodyNote keptNote = *kept;
    const auto keptAt = kept - notes.begin();
    std::vector<MelodyNote> remaining;
    remaining.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (static_cast<std::ptrdiff_t>(i) == keptAt || !melodyNotesOverlap(notes[i], keptNote))
            remaining.push_back(std::move(notes[i]));
    notes = std::move(remaining);
}

// Only notes outside the set are removed; kept notes that overlap one another all stay. Grouping
// the kept ones by pitch spares each other note comparisons that could not match.
void MelodyPattern::settle(std::size_t trackIndex, const MelodyNoteIDs& keeping) {
    if (trackIndex >= tracks.size()) return;
    std::vector<MelodyNote>& notes = tracks[trackIndex].notes;
    std::unordered_map<std::int64_t, std::vector<const MelodyNote*>> keptByPitch;
    for (const MelodyNote& note : notes)
        if (keeping.contains(note.id)) keptByPitch[note.pitch].push_back(&note);
    if (keptByPitch.empty()) return;
    // Marks first and moves afterwards, because keptByPitch points into notes and must still see
    // the elements intact while comparing.
    std::vector<bool> removed(notes.size(), false);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (keeping.contains(notes[i].id)) continue;
        const auto samePitch = keptByPitch.find(notes[i].pitch);
        if (samePitch == keptByPitch.end()) continue;
        for (const MelodyNote* kept : samePitch->second)
            if (melodyNotesOverlap(notes[i], *kept)) {
                removed[i] = true;
                break;
            }
    }
    std::vector<MelodyNote> remaining;
    remaining.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (!removed[i]) remaining.push_back(std::move(notes[i]));
    notes = std::move(remaining);
}

}  // namespace velk
