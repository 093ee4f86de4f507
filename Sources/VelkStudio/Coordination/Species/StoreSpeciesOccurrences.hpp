#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkStudio/Coordination/Species/SpeciesOccurrenceReader.hpp"

namespace velk {

class LibraryStore;

// The species the open library keeps, with their kinds from the detector's
// label list (read once per library; without it every kind is none).
class StoreSpeciesOccurrences final : public SpeciesOccurrenceReader {
public:
    explicit StoreSpeciesOccurrences(LibraryStore& store) : store_(store) {}

    std::vector<SpeciesOccurrence> speciesOccurrences(std::int64_t sampleID, double minimumConfidence) override;
    std::optional<SpeciesKind> kind(std::string_view scientific) override;

private:
    LibraryStore& store_;
    std::once_flag labelsRead_;
    std::optional<SpeciesLabels> labels_;
};

}  // namespace velk
