#include "VelkStudio/Coordination/Core/ModelState.hpp"

#include "VelkCore/Features/Audio/ML/ModelAvailability.hpp"

namespace velk {

bool ModelState::isAvailable(ModelFeature feature) const {
    if (availability) return availability(feature);
    const auto installed = ModelAvailability::standard();
    return installed && installed->isAvailable(feature);
}

}  // namespace velk
