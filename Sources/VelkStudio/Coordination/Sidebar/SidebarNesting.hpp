#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class SidebarHost;
class Preferences;

// Which nested rows of one sidebar are open: folders, collections with
// sub-collections and the rows of connected drives. Every change is saved
// at once, unless `savesChanges` is off. Main queue only.
class SidebarNesting {
public:
    SidebarNesting(Preferences& preferences, SidebarNestingState state, bool savesChanges);

    // What a sidebar starts with: the saved rows, saved again after each
    // change; in a screenshot or fuzz run no rows, and nothing saved.
    static std::unique_ptr<SidebarNesting> initial(Preferences& preferences);

    // Observers are told only when the open rows change.
    const SidebarNestingState& state() const { return state_.get(); }
    bool savesChanges() const { return savesChanges_; }
    const ObservedBase& observable() const { return state_; }

    // Open or close one row; true when that changed anything.
    bool updateFolder(const std::string& path, bool open);
    bool updateCollection(std::int64_t id, bool open);
    bool updateStickRow(const std::string& key, bool open);
    // Opens every folder above `path`, so that its row shows.
    void revealFolder(const std::string& path, const std::vector<FolderNode>& tree);

    // The right (open) and left (close) arrow keys on the chosen row: true
    // when the row holds nested rows and so the key was used.
    bool setNestedItems(const SidebarSelection& selection, bool open, SidebarHost& model);

private:
    bool setStickRow(const UsbSelection& selection, bool open, SidebarHost& model);
    // Applies `change` to a copy; a change is published and saved.
    template <class F>
    bool change(F&& apply);

    Preferences& preferences_;
    Observed<SidebarNestingState> state_;
    bool savesChanges_;
};

}  // namespace velk
