#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/Text/StringMap.hpp"

namespace velk {

// Every correction the user made to the detected sounds of recordings, read
// in one go so that ranking code consults it without the database.
struct SoundCorrections {
    using SpansBySound = StringMap<std::vector<TimeSpan>>;

    // Sample id to sound to the spans, in ascending start order.
    std::unordered_map<std::int64_t, SpansBySound> manual;     // the user's sound tags
    std::unordered_map<std::int64_t, SpansBySound> dismissed;  // spans where a sound was rejected
    // Lengths of the corrected recordings whose length is known and above 0.
    std::unordered_map<std::int64_t, double> durations;

    struct OverlappingTag {
        std::string sound;
        TimeSpan span;
        bool operator==(const OverlappingTag&) const = default;
    };

    static const SoundCorrections& none();

    // `durations` is not looked at.
    bool isEmpty() const { return manual.empty() && dismissed.empty(); }
    // Empty for an absent sound: absence does not mean every sound.
    std::vector<TimeSpan> manualSpans(const std::optional<std::string>& sound, std::int64_t sampleID) const;
    std::vector<TimeSpan> dismissedSpans(const std::optional<std::string>& sound, std::int64_t sampleID) const;
    // The recording's tags that overlap `span` by more than touching: larger
    // overlap first, then earlier tag start, then sound name.
    std::vector<OverlappingTag> overlappingTags(std::int64_t sampleID, TimeSpan span) const;

    bool operator==(const SoundCorrections&) const = default;
};

}  // namespace velk
