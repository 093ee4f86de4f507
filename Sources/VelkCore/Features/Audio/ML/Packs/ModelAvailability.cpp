/*
 * Works out which catalogue packs a feature still lacks by asking the model store for each pack's
 * state, and words the download prompt from that list and the sizes in an optional manifest. The
 * first-run helpers are pure functions that keep no state, so the caller has to remember that the
 * offer was made.
 */
#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

std::optional<ModelAvailability> ModelAvailability::standard() {
    try {
        return ModelAvailability{ModelStore::standard()};
    } catch (const std::exception& error) {
        Log::goingPast(Log::models(), "The model store could not be opened; models count as absent", error);
        return std::nullopt;
    }
}

std::vector<ModelPack> ModelAvailability::missingPacks(ModelFeature feature) const {
    std::vector<ModelPack> missing;
    // packsFor returns copies, so moving a pack out leaves the catalogue intact. A state other
    // than missing counts as present, and a feature without packs is therefore available.
    for (auto& pack : ModelCatalog::packsFor(feature)) {
        if (std::holds_alternative<ModelPackMissing>(store.state(pack))) missing.push_back(std::move(pack));
    }
    return missing;
}

std::optional<std::string> ModelAvailability::prompt(ModelFeature feature,
                                                     const std::optional<ModelManifest>& manifest) const {
    const auto missing = missingPacks(feature);
    if (missing.empty()) return std::nullopt;
    std::vector<std::string> titles;
    std::optional<std::int64_t> total = manifest ? std::optional<std::int64_t>(0) : std::nullopt;
    for (const auto& pack : missing) {
        titles.push_back(pack.title);
        const auto entry = manifest ? manifest->entry(pack.id) : std::nullopt;
        if (total && entry) {
            *total += entry->size;
        } else {
            // One unlisted pack drops the size for good: the empty total also fails the test for
            // later packs, so a partial sum is never shown.
            total.reset();
        }
    }
    std::string text = "Download " + localizedList(titles);
    if (total) text += " (" + fileSizeText(*total) + ")";
    return text;
}

namespace ModelFirstRun {

bool shouldOfferListeningModel(bool asking, bool missing, bool alreadyOffered) {
    return asking && missing && !alreadyOffered;
}

std::string timeEstimate(std::int64_t bytes) {
    // A slow connection: 10 Mbit/s.
    constexpr double bitsPerSecond = 10'000'000;
    // 100,000,000 bytes are 800,000,000 bits, or 80 seconds, which rounds up to 2 minutes; 0 bytes
    // is raised to 1 below.
    const double minutes = std::ceil(static_cast<double>(bytes) * 8 / bitsPerSecond / 60);
    const auto count = static_cast<std::int64_t>(std::max(1.0, minutes));
    return Plural::count(count, "about %lld minute on a slow connection", "about %lld minutes on a slow connection");
}

}  // namespace ModelFirstRun

}  // namespace velk
