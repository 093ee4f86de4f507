#pragma once

#include <memory>
#include <string>

namespace velk {

class CollectionsCoordinator;
class CollectionsState;
class SamplePackCoordinator;

// What the root sheets', confirmations' and prompts' own operations need of
// the application model. The model implements it; tests may give a double.
class PresentationsHost {
public:
    virtual ~PresentationsHost() = default;

    virtual CollectionsState& collections() = 0;
    virtual CollectionsCoordinator& collectionActions() = 0;
    virtual SamplePackCoordinator& samplePacks() = 0;
};

}  // namespace velk
