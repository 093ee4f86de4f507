#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// The kinds of animal (and plant) the species detector tells apart, in the
// order menus list them.
enum class SpeciesKind { bird, insect, frog, mammal, bat, reptile, fish, spider, plant, other };

namespace SpeciesKinds {

inline constexpr std::array<SpeciesKind, 10> allCases = {
    SpeciesKind::bird,    SpeciesKind::insect, SpeciesKind::frog,   SpeciesKind::mammal, SpeciesKind::bat,
    SpeciesKind::reptile, SpeciesKind::fish,   SpeciesKind::spider, SpeciesKind::plant,  SpeciesKind::other};

// "Frog or toad"
std::string_view name(SpeciesKind kind);
// "Frogs and toads"
std::string_view pluralName(SpeciesKind kind);
// The symbol shown beside the kind: "bird", "ant", "pawprint", ...
std::string_view systemImage(SpeciesKind kind);

// The kind of a taxon from a label list's class and order fields ("Mammalia"
// and "Chiroptera" give bat), compared exactly; anything unknown is other.
SpeciesKind ofTaxon(std::string_view className, std::string_view order);

}  // namespace SpeciesKinds

// The stored text of a kind: "bird", "frog", ...
std::string_view toString(SpeciesKind kind);

namespace SpeciesKinds {
// The kind of a stored text, exactly as toString writes it.
std::optional<SpeciesKind> from(std::string_view rawValue);
}  // namespace SpeciesKinds

// One species heard in one window of a recording.
struct SpeciesDetection {
    double start = 0;  // the window's bounds, seconds from the recording's start
    double end = 0;
    std::string scientific;
    std::string common;
    float confidence = 0;  // the model's score for the species in that window

    bool operator==(const SpeciesDetection&) const = default;
};

// A species heard in one recording: its clearest detection window and the
// moments it is heard, in ascending order of start.
struct SpeciesOccurrence {
    std::string scientific;
    std::string common;
    SpeciesDetection best;  // the first window of the highest confidence
    std::vector<TimeSpan> spans;
    std::int64_t windows = 0;  // detection windows that passed the confidence test

    float confidence() const { return best.confidence; }

    bool operator==(const SpeciesOccurrence&) const = default;
};

}  // namespace velk
