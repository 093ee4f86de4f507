#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"

namespace velk {

// Which packs a feature still needs, and the words of the download prompt.
struct ModelAvailability {
    ModelStore store;

    // Nothing when the models folder cannot be made.
    static std::optional<ModelAvailability> standard();

    std::vector<ModelPack> missingPacks(ModelFeature feature) const;
    bool isAvailable(ModelFeature feature) const { return missingPacks(feature).empty(); }
    // "Download <titles> (<size>)", the size only when the list offers every
    // missing pack; nothing when nothing is missing.
    std::optional<std::string> prompt(ModelFeature feature, const std::optional<ModelManifest>& manifest) const;
};

// The one-time offer of the listening model.
namespace ModelFirstRun {

// Preference set once the offer was shown.
inline constexpr std::string_view askedKey = "models.asked";

bool shouldOfferListeningModel(bool asking, bool missing, bool alreadyOffered);
// Minutes on a 10 Mbit/s connection, at least 1: "about 2 minutes on a slow connection".
std::string timeEstimate(std::int64_t bytes);

}  // namespace ModelFirstRun

}  // namespace velk
