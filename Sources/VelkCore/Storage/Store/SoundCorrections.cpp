/*
 * Answers questions about one recording from the corrections held in memory. The two span lookups
 * share one helper and differ only in the map they pass, while the overlap query walks all manual
 * tags of the recording and ranks them.
 */
#include "VelkCore/Storage/Store/SoundCorrections.hpp"

#include <algorithm>

namespace velk {

namespace {

// Returns a copy, and an empty list for a missing sound, sample or entry alike, so callers cannot
// tell these cases apart.
std::vector<TimeSpan> spansOf(const std::unordered_map<std::int64_t, SoundCorrections::SpansBySound>& map,
                              const std::optional<std::string>& sound, std::int64_t sampleID) {
    if (!sound) return {};
    const auto sample = map.find(sampleID);
    if (sample == map.end()) return {};
    const auto spans = sample->second.find(std::string_view(*sound));
    if (spans == sample->second.end()) return {};
    return spans->second;
}

}  // namespace

const SoundCorrections& SoundCorrections::none() {
    // Built on the first call and kept until the program ends, so the returned reference may be
    // held.
    static const SoundCorrections empty;
    return empty;
}

std::vector<TimeSpan> SoundCorrections::manualSpans(const std::optional<std::string>& sound,
                                                    std::int64_t sampleID) const {
    return spansOf(manual, sound, sampleID);
}

std::vector<TimeSpan> SoundCorrections::dismissedSpans(const std::optional<std::string>& sound,
                                                       std::int64_t sampleID) const {
    return spansOf(dismissed, sound, sampleID);
}

std::vector<SoundCorrections::OverlappingTag> SoundCorrections::overlappingTags(std::int64_t sampleID,
                                                                                TimeSpan span) const {
    const auto sample = manual.find(sampleID);
    if (sample == manual.end()) return {};
    struct Kept {
        OverlappingTag tag;
        double overlap;
    };
    std::vector<Kept> kept;
    for (const auto& [sound, spans] : sample->second) {
        for (const TimeSpan& tag : spans) {
            // Zero when the spans only touch, negative when they lie apart. A tag from 1.0 to 3.0
            // against a span from 2.5 to 4.0 gives 3.0 - 2.5 = 0.5.
            const double overlap = std::min(tag.end, span.end) - std::max(tag.start, span.start);
            if (overlap > 0) kept.push_back({{sound, tag}, overlap});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.overlap != b.overlap) return a.overlap > b.overlap;
        if (a.tag.span.start != b.tag.span.start) return a.tag.span.start < b.tag.span.start;
        // The name settles ties between sounds, so the order does not hang on how the map
        // iterates.
        return a.tag.sound < b.tag.sound;
    });
    std::vector<OverlappingTag> out;
    out.reserve(kept.size());
    for (auto& item : kept) out.push_back(std::move(item.tag));
    return out;
}

}  // namespace velk
