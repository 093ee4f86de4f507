#pragma once

// Whether species listening can run, from the packs on disk: set when a
// library opens and after each species pass.

#include <optional>

#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"

namespace velk {

class ModelState;

namespace SpeciesCapability {

// Missing while the models could not be looked at or the species pack is not
// downloaded, unavailable while its list of names is absent, else ready.
Capability of(const std::optional<ModelAvailability>& availability);

// The species member of the state's capabilities, from `availability` or,
// without one, from the installed packs; observers are told only of a change.
void refresh(ModelState& state, const std::optional<ModelAvailability>& availability);

}  // namespace SpeciesCapability

}  // namespace velk
