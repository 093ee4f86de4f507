#pragma once

#include <cstdint>
#include <string>

namespace velk {

// What is being forgotten: an added folder, or a selection of samples.
enum class RemovalScope { folder, notFoundSelection };

// What removing a folder or forgetting samples would lose, for the
// confirmation the user sees first.
struct FolderRemovalSummary {
    std::int64_t samples = 0;
    std::int64_t favorites = 0;
    std::int64_t tagged = 0;         // samples with at least one tag
    std::int64_t inCollections = 0;  // samples in at least one collection
    std::int64_t cuePoints = 0;

    // The sample count alone is no user data.
    bool hasUserData() const noexcept { return favorites > 0 || tagged > 0 || inCollections > 0 || cuePoints > 0; }

    // "Tessmere forgets its 120 samples, with 3 favorites and 4 cue points.
    // The audio files stay where they are."
    std::string message(RemovalScope scope) const;
    // The sentence shown when no summary could be read.
    static std::string unavailableMessage(RemovalScope scope);

    bool operator==(const FolderRemovalSummary&) const = default;
};

}  // namespace velk
