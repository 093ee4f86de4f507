/*
 * Holds the open rows of a sidebar and turns an arrow key on the chosen row into a change of them.
 * setNestedItems finds the chosen row in the host's collections, folders or drives and goes on
 * only if it has something nested. The update methods and revealFolder all end in change(), which
 * edits a copy, publishes it and then saves it if saving is on. The host is passed in for a key
 * press and not kept, whereas the preferences are held by reference and must outlive the object.
 */
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"

#include <optional>

#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Support/DataStructures/Overloaded.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarHost.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"

namespace velk {

SidebarNesting::SidebarNesting(Preferences& preferences, SidebarNestingState state, bool savesChanges)
    : preferences_(preferences), savesChanges_(savesChanges) {
    state_.set(std::move(state));
}

// The snapshot case starts from an empty state and turns saving off as well. Both are needed: with
// saving on, the first change would write the nearly empty state over the saved rows.
std::unique_ptr<SidebarNesting> SidebarNesting::initial(Preferences& preferences) {
    // Screenshot and fuzz runs leave the user's settings untouched.
    if (isSnapshotRun()) return std::make_unique<SidebarNesting>(preferences, SidebarNestingState{}, false);
    return std::make_unique<SidebarNesting>(preferences, SidebarNestingState::load(preferences), true);
}

// `apply` edits the copy and returns whether it changed anything. On false the copy is dropped, so
// nothing is published or written.
template <class F>
bool SidebarNesting::change(F&& apply) {
    SidebarNestingState next = state_.untracked();
    if (!apply(next)) return false;
    state_.set(std::move(next));
    // Saves from the published state, because `next` has been moved from by now. Saving therefore
    // has to come after the set.
    if (savesChanges_) state_.untracked().save(preferences_);
    return true;
}

bool SidebarNesting::updateFolder(const std::string& path, bool open) {
    return change([&](SidebarNestingState& state) { return state.setFolder(path, open); });
}

bool SidebarNesting::updateCollection(std::int64_t id, bool open) {
    return change([&](SidebarNestingState& state) { return state.setCollection(id, open); });
}

bool SidebarNesting::updateStickRow(const std::string& key, bool open) {
    return change([&](SidebarNestingState& state) { return state.setStickRow(key, open); });
}

// The result is dropped because callers get no answer here; folders that are already open lead to
// no new state.
void SidebarNesting::revealFolder(const std::string& path, const std::vector<FolderNode>& tree) {
    (void)change([&](SidebarNestingState& state) { return state.revealFolder(path, tree); });
}

// Selections other than a drive row, a collection or a folder end in the generic case and return
// false. For a row that can open, the answer is that of its update method.
bool SidebarNesting::setNestedItems(const SidebarSelection& selection, bool open, SidebarHost& model) {
    return std::visit(
        Overloaded{
            [&](const UsbSelection& usb) { return setStickRow(usb, open, model); },
            [&](const SidebarSelection::Collection& chosen) {
                // Collections nest one level deep: only a top-level one opens.
                for (const CollectionNode& node : model.collections().tree()) {
                    // Only the top level of the tree is walked, so the id of a sub-collection
                    // matches nothing and ends in the false after the loop.
                    if (node.id() != chosen.id) continue;
                    if (!node.children || node.children->empty()) return false;
                    return updateCollection(chosen.id, open);
                }
                return false;
            },
            [&](const SidebarSelection::Folder& chosen) {
                // The selection may name a folder that has left the tree, hence the null check
                // before its children are read.
                const FolderNode* node = FolderNode::find(chosen.id, model.folderTree());
                if (!node || !node->children || node->children->empty()) return false;
                return updateFolder(chosen.id, open);
            },
            [](const auto&) { return false; },
        },
        selection.value);
}

// Works in two steps: the visit gives a key only for a row that can open, and then that key is
// updated. No key means that the row has nothing to open or is gone.
bool SidebarNesting::setStickRow(const UsbSelection& selection, bool open, SidebarHost& model) {
    const DevicesState& devices = model.devices();
    const std::optional<DeviceDrive> drive = devices.drive(selection.drive);
    if (!drive) return false;
    // A connected drive may have no entry in the contents yet. An empty DeviceContents then takes
    // its place, so the lookups below need no special case.
    const auto known = devices.contents().find(drive->id());
    const DeviceLayout layout = drive->device.layout();
    const bool poolIsPerSet = layout.poolLayout().poolIsPerSet;
    const DeviceContents contents = known == devices.contents().end() ? DeviceContents{} : known->second;

    const std::optional<std::string> key = std::visit(
        Overloaded{
            [&](const UsbSelection::Set& area) -> std::optional<std::string> {
                const DeviceSet* set = contents.set(area.name);
                if (!set) return std::nullopt;
                // What a set nests depends on the layout. With a pool per set only its pool
                // folders count, so a set with 3 banks and no pool folders stays closed. Otherwise
                // its banks count, unless the bank layout is root files.
                const bool opens =
                    poolIsPerSet ? !set->poolFolders.empty() : !set->banks.empty() && !layout.bankLayout().isRootFiles;
                if (!opens) return std::nullopt;
                return SidebarStickKey::set(drive->id(), area.name);
            },
            [](const UsbSelection::Bank&) -> std::optional<std::string> { return std::nullopt; },
            [&](const UsbSelection::PoolFolder& area) -> std::optional<std::string> {
                const DevicePoolFolder* folder = contents.poolFolder(area.path);
                if (!folder || folder->children.empty()) return std::nullopt;
                return SidebarStickKey::pool(drive->id(), area.path, std::nullopt);
            },
            [&](const UsbSelection::SetPoolFolder& area) -> std::optional<std::string> {
                const DeviceSet* set = contents.set(area.set);
                const DevicePoolFolder* folder = set ? set->poolFolder(area.path) : nullptr;
                if (!folder || folder->children.empty()) return std::nullopt;
                // The set goes into the key next to the path, whereas a folder of the shared pool
                // passes none.
                return SidebarStickKey::pool(drive->id(), area.path, area.set);
            },
            [&](const UsbSelection::Pool&) -> std::optional<std::string> {
                // The shared pool row opens only if the drive has a pool, the device supports one,
                // the pool is not kept per set and there are folders in it. Its key has an empty
                // path, as it stands above the pool folders.
                const bool opens = contents.hasPool && drive->device.supportsPool() && !poolIsPerSet &&
                                   !contents.poolFolders.empty();
                if (!opens) return std::nullopt;
                return SidebarStickKey::pool(drive->id(), {}, std::nullopt);
            },
        },
        selection.area);
    if (!key) return false;
    return updateStickRow(*key, open);
}

}  // namespace velk
