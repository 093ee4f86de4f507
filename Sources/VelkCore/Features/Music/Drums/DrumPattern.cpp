/*
 * Edits a drum pattern row by row and converts between patterns and grooves. Steps are not changed
 * in place: an edit builds a new run and hands it over whole, so copies of the pattern keep
 * theirs. A groove enters as one bar from DrumPreset::hits(), which repeated() stretches over
 * totalSteps(), and leaves through makePreset(), which reads the first bar back. The length
 * follows `bars`, so steps are fitted after `bars` is set.
 */
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"

#include <cmath>
#include <map>
#include <unordered_map>

#include "VelkCore/Features/Music/Drums/DrumStarter.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

const DrumTrack::Hits& DrumTrack::noHits() {
    static const Hits none;
    return none;
}

bool DrumTrack::anyHit() const { return hits().any(); }

bool DrumTrack::operator==(const DrumTrack& other) const {
    return id == other.id && sampleID == other.sampleID && label == other.label &&
           (sharesHitsWith(other) || hits() == other.hits()) && volume == other.volume && muted == other.muted &&
           solo == other.solo && alternatives == other.alternatives && locked == other.locked &&
           history == other.history;
}

// The pointer leads into `tracks`, so adding or removing a row ends its use. If an id occurs
// twice, the first row wins.
DrumTrack* DrumPattern::track(std::string_view id) {
    const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const DrumTrack& t) { return t.id == id; });
    return found == tracks.end() ? nullptr : &*found;
}

DrumTrack::Hits DrumPattern::repeated(const std::vector<bool>& bar) const {
    DrumTrack::Hits steps(static_cast<std::size_t>(totalSteps()), false);
    if (bar.empty()) return steps;
    // A silent bar is done here, which spares a walk over as many as 1.6 million steps. Otherwise
    // step i copies bar[i % 16]: with two bars, step 20 repeats step 4.
    if (std::none_of(bar.begin(), bar.end(), [](bool on) { return on; })) return steps;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (bar[i % bar.size()]) steps.set(i, true);
    return steps;
}

bool DrumPattern::addTrack(std::int64_t sampleID, std::string label, const std::optional<std::string>& category,
                           std::vector<std::int64_t> alternatives, bool starter,
                           const std::optional<DrumPreset>& preset, std::optional<std::int64_t> at) {
    if (isFull()) return false;
    std::vector<bool> bar(stepCount, false);
    if (starter && preset) {
        // Counted by role, not label: a Clap added beside one Snare has count 1, and House, with a
        // single Snare rhythm, wraps that to rhythm 0. `role` can be a view into `label`, so it
        // must be used before the label is moved below.
        const std::string_view role = DrumPreset::roleOf(label);
        const auto count = std::count_if(tracks.begin(), tracks.end(),
                                         [&](const DrumTrack& t) { return DrumPreset::roleOf(t.label) == role; });
        bar = preset->hits(label, count);
    } else if (starter) {
        bar = DrumStarter::hits(category);
    }
    DrumTrack made;
    made.id = randomUUIDString();
    made.sampleID = sampleID;
    made.label = std::move(label);
    made.setHits(repeated(bar));
    made.alternatives = std::move(alternatives);
    const auto count = static_cast<std::int64_t>(tracks.size());
    // A position out of range lands at the nearer end: with 5 tracks, -3 becomes 0 and 99 becomes
    // 5.
    const std::int64_t position = at ? std::clamp<std::int64_t>(*at, 0, count) : count;
    tracks.insert(tracks.begin() + position, std::move(made));
    return true;
}

void DrumPattern::toggle(std::string_view id, std::int64_t step) {
    DrumTrack* found = track(id);
    // The size test covers a track whose steps are shorter than the pattern, which the public
    // `tracks` allows; a flip past its end would write outside its blocks.
    if (!found || step < 0 || step >= totalSteps() || static_cast<std::size_t>(step) >= found->hits().size()) return;
    DrumTrack::Hits steps = found->hits();
    steps.flip(static_cast<std::size_t>(step));
    found->setHits(std::move(steps));
}

void DrumPattern::toggleMuted(std::string_view id) {
    if (DrumTrack* found = track(id)) found->muted = !found->muted;
}

// Leaves the other rows alone, so several tracks can be solo at once.
void DrumPattern::toggleSolo(std::string_view id) {
    if (DrumTrack* found = track(id)) found->solo = !found->solo;
}

void DrumPattern::toggleLocked(std::string_view id) {
    if (DrumTrack* found = track(id)) found->locked = !found->locked;
}

void DrumPattern::setVolume(float volume, std::string_view id) {
    if (DrumTrack* found = track(id)) found->volume = volume;
}

void DrumPattern::setLabel(std::string label, std::string_view id) {
    if (DrumTrack* found = track(id)) found->label = std::move(label);
}

void DrumPattern::addAlternative(std::int64_t sampleID, std::string_view id) {
    DrumTrack* found = track(id);
    if (!found) return;
    auto& list = found->alternatives;
    if (std::find(list.begin(), list.end(), sampleID) == list.end()) list.push_back(sampleID);
}

void DrumPattern::replaceSample(std::string_view id, std::int64_t with) {
    DrumTrack* found = track(id);
    if (!found || found->sampleID == with) return;
    auto& history = found->history;
    history.push_back(found->sampleID);
    if (history.size() > DrumTrack::historyLimit)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(DrumTrack::historyLimit));
    found->sampleID = with;
}

// Goes back one way, as the sample given up is not remembered. After samples 5, 6 and 7 the
// history is 5, 6; one call returns 6 and leaves 5. An unassigned sample is remembered too, so a
// result of 0 differs from none.
std::optional<std::int64_t> DrumPattern::restorePreviousSample(std::string_view id) {
    DrumTrack* found = track(id);
    if (!found || found->history.empty()) return std::nullopt;
    const std::int64_t previous = found->history.back();
    found->history.pop_back();
    found->sampleID = previous;
    return previous;
}

void DrumPattern::clearHits() {
    // One run of rests serves every track.
    const auto silent = std::make_shared<const DrumTrack::Hits>(static_cast<std::size_t>(totalSteps()), false);
    // A later toggle() gives its own track a new run, so the rows still sharing this one stay
    // silent.
    for (auto& t : tracks) t.shareHits(silent);
}

void DrumPattern::removeTrack(std::string_view id) {
    const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const DrumTrack& t) { return t.id == id; });
    if (found != tracks.end()) tracks.erase(found);
}

namespace {

// Steps kept where they fit, the rest off; the same steps, still shared,
// when the length is already right.
void fitDrumHits(DrumTrack& track, std::int64_t totalSteps) {
    const auto length = static_cast<std::size_t>(totalSteps);
    if (track.hits().size() == length) return;
    DrumTrack::Hits steps = track.hits();
    steps.resize(length, false);
    track.setHits(std::move(steps));
}

}  // namespace

void DrumPattern::setBars(std::int64_t newBars) {
    // Set first, because totalSteps() reads it. Going from 1 bar to 2 adds 16 rests and does not
    // repeat the rhythm; steps cut off by a shorter length do not come back.
    bars = clampedBars(newBars);
    for (auto& t : tracks) fitDrumHits(t, totalSteps());
}

DrumPattern DrumPattern::sanitized() const {
    DrumPattern clean = *this;
    if (clean.tracks.size() > maxTracks) clean.tracks.resize(maxTracks);
    for (auto& t : clean.tracks) {
        fitDrumHits(t, clean.totalSteps());
        // Tested before the clamp, which would let a NaN through since its comparisons are false.
        // An infinite volume also becomes 0.9, not 1.
        if (!std::isfinite(t.volume)) t.volume = DrumTrack::newTrackVolume;
        t.volume = std::clamp(t.volume, 0.0f, 1.0f);
        if (t.history.size() > DrumTrack::historyLimit)
            t.history.erase(t.history.begin(),
                            t.history.end() - static_cast<std::ptrdiff_t>(DrumTrack::historyLimit));
    }
    if (!std::isfinite(clean.swing)) clean.swing = 0;
    clean.swing = std::clamp(clean.swing, -maxSwing, maxSwing);
    return clean;
}

std::vector<std::string> DrumPattern::displayLabels() const {
    std::unordered_map<std::string_view, std::int64_t> carrying;
    for (const auto& t : tracks) ++carrying[t.label];
    std::unordered_map<std::string_view, std::int64_t> numbered;
    std::vector<std::string> out;
    out.reserve(tracks.size());
    for (const auto& t : tracks) {
        std::string shown = SoundCategories::displayName(t.label);
        // Numbered by the raw label in row order: Kick, Snare, Kick get " #1", nothing and " #2".
        // The map keys are views into the tracks' labels, which do not change here.
        if (carrying[t.label] > 1) shown += " #" + std::to_string(++numbered[t.label]);
        out.push_back(std::move(shown));
    }
    return out;
}

void DrumPattern::apply(const DrumPreset& preset) {
    std::map<std::string, std::int64_t, std::less<>> seen;
    for (auto& t : tracks) {
        // Snare and Clap share one count, since both have the role Snare. The count rises only
        // after use, so the first track of a role gets rhythm 0. Existing steps are replaced in
        // each row, muted and locked ones included.
        std::int64_t& count = seen[std::string(DrumPreset::roleOf(t.label))];
        t.setHits(repeated(preset.hits(t.label, count)));
        ++count;
    }
    swing = preset.swing();
}

std::optional<DrumPreset> DrumPattern::makePreset(std::string_view name, std::string id, double bpm) const {
    auto cleaned = DrumPreset::cleanName(name);
    if (!cleaned) return std::nullopt;
    if (std::none_of(tracks.begin(), tracks.end(), [](const DrumTrack& t) { return t.anyHit(); })) return std::nullopt;
    DrumPreset preset;
    preset.id = std::move(id);
    preset.name = std::move(*cleaned);
    preset.bpm = std::clamp(bpm, minGrooveBPM, maxGrooveBPM);
    // The reverse of DrumPreset::swing(): 0.08 becomes 54, and 54 gives 0.08 again.
    preset.swingPercent = swing * 50 + 50;
    preset.isUser = true;
    for (const auto& t : tracks) {
        std::string bar(static_cast<std::size_t>(stepCount), '.');
        const auto& steps = t.hits();
        for (std::size_t i = 0; i < bar.size() && i < steps.size(); ++i)
            if (steps[i]) bar[i] = 'x';
        // Bars are added in row order, the order in which apply() counts occurrences, so applying
        // the groove to the same rows gives each its own first bar again.
        preset.rhythms[std::string(DrumPreset::roleOf(t.label))].push_back(std::move(bar));
    }
    return preset;
}

}  // namespace velk
