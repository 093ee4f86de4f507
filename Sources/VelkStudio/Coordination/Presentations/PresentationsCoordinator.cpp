// What the root sheets, confirmations and prompts call on the model beyond
// the flows that exist.
#include "VelkStudio/Coordination/Presentations/PresentationsCoordinator.hpp"

#include <string>

#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Presentations/PresentationsHost.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"

namespace velk {

void PresentationsCoordinator::samplePackDismissed() { host_.samplePacks().samplePackDismissed(); }

void PresentationsCoordinator::createCollection(const std::string& name, const std::vector<std::int64_t>& seed,
                                std::optional<std::int64_t> parent) {
    host_.collectionActions().createCollection(name, seed, parent);
}

}  // namespace velk
