#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"

namespace velk {

class AppPlatform;
class CollectionsCoordinator;
class CollectionsState;
class DevicesState;
class LibraryState;
class LibraryStore;
class SampleTable;
class SelectionState;
struct FolderNode;
struct LibraryView;
struct RootRecord;
struct RootRemovalRequest;
enum class SettingsTab;

// What the sidebar, its menus and the window's single keys need of the
// application model. The model implements it; tests may give a double.
class SidebarHost {
public:
    virtual ~SidebarHost() = default;

    virtual LibraryState& library() = 0;
    virtual CollectionsState& collections() = 0;
    virtual DevicesState& devices() = 0;
    virtual SelectionState& selectionState() = 0;
    virtual AppPlatform& platform() = 0;
    // The open store; none without an open library.
    virtual LibraryStore* store() = 0;
    virtual const SampleTable& sampleByID() const = 0;
    virtual const LibraryView& libraryView() const = 0;
    virtual const std::vector<RootRecord>& roots() const = 0;
    virtual const std::vector<FolderNode>& folderTree() const = 0;

    // Rebuilds the lists from the library inputs.
    virtual void refilter() = 0;
    virtual void reloadCollections() = 0;
    // Favourites and the other collection actions.
    virtual CollectionsCoordinator& collectionActions() = 0;
    virtual void setRootRemoval(RootRemovalRequest request) = 0;
    virtual void setSettingsTab(SettingsTab tab) = 0;
    virtual void chooseFolder() = 0;
    virtual void openLocateFolder(std::int64_t rootID) = 0;
    virtual void startIndexing(const IndexingSchedule::Scan& scan) = 0;
    // Notes a call in the log of calls between areas (`placeholderCalls()`).
    virtual void notePlaceholder(std::string call) = 0;
};

}  // namespace velk
