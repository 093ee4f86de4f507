/*
 * Collects loudness envelopes as they arrive, cuts each into pieces and recuts them whenever a
 * setting changes. An entry begins as measuring and leaves that state once, through accept or
 * fail; both look it up by id and generation, so a late or repeated result changes nothing. One
 * silence level is shared by all entries, chosen from a recording unless the user sets it first.
 * The revision grows with each change to the entries or their pieces, so a caller can compare it
 * to notice one.
 */
#include "VelkCore/Features/Recording/Split/SplitAnalysis.hpp"

#include <algorithm>

#include "VelkCore/Features/Recording/Split/SilenceSplitter.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

// The settings and the remembered level carry over from the split before; only the right to choose
// a level automatically is renewed.
std::int64_t SplitAnalysis::start(const std::vector<SplitSource>& sources) {
    ++generation_;
    entries_.clear();
    entries_.reserve(sources.size());
    for (const auto& source : sources) {
        Entry entry;
        entry.id = randomUUIDString();
        entry.source = source;
        entries_.push_back(std::move(entry));
    }
    levelDecided_ = false;
    ++revision_;
    return generation_;
}

// Raising the generation here makes results still under way for the cleared entries be refused.
void SplitAnalysis::stop() {
    ++generation_;
    entries_.clear();
    ++revision_;
}

// Returns null unless the entry still waits for its result, and writes `index` only on success.
// The pointer goes into entries_, so it must not be kept across a change to that vector.
SplitAnalysis::Entry* SplitAnalysis::measuringEntry(const std::string& id, std::int64_t generation,
                                                    std::size_t* index) {
    if (generation != generation_) return nullptr;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id != id) continue;
        if (!std::holds_alternative<Measuring>(entries_[i].state)) return nullptr;
        *index = i;
        return &entries_[i];
    }
    return nullptr;
}

bool SplitAnalysis::accept(LoudnessEnvelope envelope, const std::string& id, std::int64_t generation) {
    std::size_t index = 0;
    Entry* entry = measuringEntry(id, generation, &index);
    if (!entry) return false;
    // The envelope has to be stored before decideLevel, which reads it back through the index.
    entry->envelope_ = std::move(envelope);
    entry->state = Ready{};
    // A newly chosen level also affects recordings that were cut earlier at the provisional one,
    // so every entry is recut. That already raises the revision; otherwise only this entry is cut.
    if (!levelDecided_ && decideLevel(index)) {
        recut();
        return true;
    }
    entry->spans = SilenceSplitter::split(*entry->envelope_, settings_.silenceLevelDB(), settings_.minimumSilence());
    ++revision_;
    return true;
}

bool SplitAnalysis::fail(const std::string& message, const std::string& id, std::int64_t generation) {
    std::size_t index = 0;
    Entry* entry = measuringEntry(id, generation, &index);
    if (!entry) return false;
    entry->state = Failed{message};
    ++revision_;
    return true;
}

// The first recording in source order decides, once every one before it has
// failed; a later failure never hands the choice to a recording that arrived
// earlier, so the level does not jump under the user's eyes.
bool SplitAnalysis::decideLevel(std::size_t index) {
    // With A, B and C in order, B arriving first is cut but decides nothing, and A then decides
    // for both. If A fails after B has arrived, C does not decide either, because B before it is
    // ready, not failed.
    for (std::size_t i = 0; i < index; ++i)
        if (!std::holds_alternative<Failed>(entries_[i].state)) return false;
    levelDecided_ = true;
    const LoudnessEnvelope& envelope = *entries_[index].envelope_;
    float level = SilenceSplitter::suggestedSilenceLevel(envelope);
    // The remembered level is preferred only if it yields at least one piece in this recording.
    if (rememberedLevel_ && !SilenceSplitter::split(envelope, *rememberedLevel_, settings_.minimumSilence()).empty())
        level = *rememberedLevel_;
    settings_.setSilenceLevel(level);
    return true;
}

// Entries without an envelope, those measuring or failed, end up with no pieces.
void SplitAnalysis::recut() {
    for (auto& entry : entries_) {
        entry.spans = entry.envelope_ ? SilenceSplitter::split(*entry.envelope_, settings_.silenceLevelDB(),
                                                               settings_.minimumSilence())
                                      : std::vector<TimeSpan>{};
    }
    ++revision_;
}

void SplitAnalysis::setSilenceLevel(float level) {
    // Set so that an envelope arriving later cannot replace the user's level; the next start
    // clears it.
    levelDecided_ = true;
    settings_.setSilenceLevel(level);
    recut();
}

void SplitAnalysis::setSensitivity(double value) {
    levelDecided_ = true;
    settings_.setSensitivity(value);
    recut();
}

void SplitAnalysis::setMinimumSilence(double seconds) {
    settings_.setMinimumSilence(seconds);
    recut();
}

// An unknown id gives the same empty list as a recording without pieces.
std::vector<TimeSpan> SplitAnalysis::spans(const std::string& id) const {
    for (const auto& entry : entries_)
        if (entry.id == id) return entry.spans;
    return {};
}

bool SplitAnalysis::hasPieceTooLongToPreview(const std::string& id) const {
    for (const auto& entry : entries_) {
        if (entry.id != id) continue;
        // A piece of exactly 300 s can still be previewed.
        return std::any_of(entry.spans.begin(), entry.spans.end(),
                           [](const TimeSpan& span) { return span.end - span.start > longestPreviewedPiece; });
    }
    return false;
}

bool SplitAnalysis::isMeasuring() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& entry) { return std::holds_alternative<Measuring>(entry.state); });
}

std::int64_t SplitAnalysis::totalPieces() const {
    std::int64_t total = 0;
    for (const auto& entry : entries_) total += std::int64_t(entry.spans.size());
    return total;
}

std::int64_t SplitAnalysis::recordingsWithPieces() const {
    return std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return !entry.spans.empty(); });
}

std::vector<SplitRecording> SplitAnalysis::recordings() const {
    std::vector<SplitRecording> result;
    for (const auto& entry : entries_)
        if (!entry.spans.empty()) result.push_back({entry.source.url, entry.spans});
    return result;
}

}  // namespace velk
