#pragma once

#include <vector>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class CollectionsState;
struct FolderNode;
struct LibraryView;

// What the texts in place of empty lists read of the rest of the application
// model; every read is tracked, so a view that shows them redraws on change.
class EmptyListsHost : public ModelHost {
public:
    virtual const std::vector<FolderNode>& folderTree() const = 0;
    virtual const CollectionsState& collections() const = 0;
    // The library holds samples of its own (not only of connected drives).
    virtual bool hasLibraryRecords() const = 0;
    virtual const LibraryView& libraryView() const = 0;
};

}  // namespace velk
