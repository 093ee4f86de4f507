#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/SpeciesKinds.hpp"

namespace velk {

// What the inspector reads of the species heard in a recording: the stored
// occurrences at or above a confidence, and the kind the detector's label
// list gives a scientific name. The species store and label list implement
// it; until they exist nothing is heard.
class SpeciesOccurrenceReader {
public:
    virtual ~SpeciesOccurrenceReader() = default;
    // Most detection windows first, then the higher best confidence, then
    // the common name; empty on any failure.
    virtual std::vector<SpeciesOccurrence> speciesOccurrences(std::int64_t sampleID, double minimumConfidence) = 0;
    // None when the label list is missing or does not know the name.
    virtual std::optional<SpeciesKind> kind(std::string_view scientific) = 0;
};

// Stands in until species are stored: hears nothing and keeps the calls it got.
class NoSpeciesOccurrences final : public SpeciesOccurrenceReader {
public:
    std::vector<SpeciesOccurrence> speciesOccurrences(std::int64_t sampleID, double minimumConfidence) override {
        reads.emplace_back(sampleID, minimumConfidence);
        return {};
    }
    std::optional<SpeciesKind> kind(std::string_view) override { return std::nullopt; }

    std::vector<std::pair<std::int64_t, double>> reads;
};

}  // namespace velk
