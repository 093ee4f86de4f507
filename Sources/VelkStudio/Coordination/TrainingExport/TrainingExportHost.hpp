#pragma once

#include <optional>
#include <string>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"

namespace velk {

class IndexingState;
class LibraryStore;
class MainQueue;

// What the training-data export needs of the application model. The model
// implements it.
class TrainingExportHost {
public:
    virtual ~TrainingExportHost() = default;

    virtual MainQueue& queue() = 0;
    // The open library; none while it is closed.
    virtual LibraryStore* store() = 0;
    virtual const IndexingState& indexing() = 0;
    // The version tag of the installed listening model.
    virtual std::string listeningModelVersion() = 0;
    // The advanced setting: only hand-made labels are exported.
    virtual bool exportManualLabelsOnly() = 0;
    // A modal folder panel: the chosen path, none when cancelled.
    virtual std::optional<std::string> runFolderPanel(const FolderPanel& panel) = 0;
    // Seconds since 1970.
    virtual double now() = 0;
    // Work that reads the open store: held until it ends.
    virtual void holdStoreTask(TaskHandle task) = 0;
};

}  // namespace velk
