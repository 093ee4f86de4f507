#pragma once

#include <memory>
#include <set>
#include <string>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class ModelPackSource;
class ModelState;

// What the model packs need of the application model. The model implements
// it (ModelPacksLink.cpp); tests may give a double.
class ModelPacksHost : public ModelHost {
public:
    virtual ModelState& modelState() = 0;
    virtual std::shared_ptr<ModelPackSource> packSource() = 0;
    // The model problems shown in this run.
    virtual std::set<std::string>& shownModelProblems() = 0;
    // Indexing is idle or only listening for species.
    virtual bool indexingIdleOrListening() const = 0;
    // A pass with a scan of all folders.
    virtual void startIndexingAll() = 0;
    // At least one folder is added to the library.
    virtual bool hasRoots() const = 0;
    // Species views refresh.
    virtual void speciesChanged() = 0;
    virtual bool isWelcomeOpen() const = 0;
    virtual bool isSnapshotRun() const = 0;
    // The search as the offer reads it.
    virtual std::string searchText() const = 0;
    virtual bool isExampleSearch() const = 0;
    // The filter bar's offer banner.
    virtual bool listeningModelOfferVisible() const = 0;
    virtual void setListeningModelOfferVisible(bool visible) = 0;
    // Lets the text encoder's kept load failure go (SearchCoordinator);
    // true when there was one.
    virtual bool forgetTextEncoderFailure() = 0;
};

}  // namespace velk
