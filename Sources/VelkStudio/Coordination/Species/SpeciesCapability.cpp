/*
 * Works out whether species listening can run and puts the answer into the model state. of()
 * checks in order for a known availability, the packs and the installed classifier, and the first
 * failure decides the answer; refresh() stores the result if it differs.
 */
#include "VelkStudio/Coordination/Species/SpeciesCapability.hpp"

#include <string>
#include <vector>

#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"

namespace velk {

namespace SpeciesCapability {

Capability of(const std::optional<ModelAvailability>& availability) {
    constexpr ModelFeature feature = ModelFeature::species;
    if (!availability) return Capability::missing("The models are checked when the app starts.");
    const std::vector<ModelPack> missing = availability->missingPacks(feature);
    // Names only the first missing pack, even if several are missing.
    if (!missing.empty()) return Capability::missing("Download " + missing.front().title);
    if (!SpeciesClassifier::isInstalled())
        return Capability::unavailable("The list of names that goes with the species model is missing.");
    const std::vector<ModelPack> packs = ModelCatalog::packsFor(feature);
    // The feature's own name serves as id when the catalog lists no pack, since front() needs a
    // non-empty list.
    const std::string id = packs.empty() ? std::string(toString(feature)) : packs.front().id;
    return Capability::ready(ModelProvider{id, title(feature)});
}

void refresh(ModelState& state, const std::optional<ModelAvailability>& availability) {
    Capability species = of(availability ? availability : ModelAvailability::standard());
    if (state.capabilities().species == species) return;
    // Changes a copy of the whole set, so that the capabilities of the other features stay as they
    // are.
    ModelCapabilities capabilities = state.capabilities();
    capabilities.species = std::move(species);
    state.setCapabilities(std::move(capabilities));
}

}  // namespace SpeciesCapability

}  // namespace velk
