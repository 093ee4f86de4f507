/*
 * Builds the menus of a collection as plain lists of entries whose closures do the work when an
 * item is chosen. The row menu and the header menu draw on one shared helper for the description,
 * cover and pack items. Some items change the collections or devices state, others call the
 * coordinator or the view's own callbacks. Which items appear is settled while the menu is built,
 * but the closures run later, so they copy the record or its id and refer to the states and the
 * coordinator, which must outlive the menu.
 */
#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"

#include <string>

#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Composition/Collections/CollectionViewValues.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"

namespace velk {

// ---- The row menu --------------------------------------------------------------------

namespace {

using Entry = SampleMenuEntry;

// The description, cover and pack items both menus share, each group
// closed by a divider.
void addSharedItems(std::vector<Entry>& menu, const CollectionRecord& record, CollectionsState& collections,
                    CollectionsCoordinator& actions, bool divideCover) {
    menu.push_back(Entry::action("Edit Description…", [&collections, record] { collections.setDescriptionTarget(record); }));
    if (record.description)
        menu.push_back(Entry::action("Clear Description", [&actions, record] { actions.clearDescription(record); }));
    // Only the header asks for this divider; in the row menu the cover items follow the
    // description items directly.
    if (divideCover) menu.push_back(Entry::divider());
    menu.push_back(Entry::action(std::string(setCoverTitle), [&actions, record] { actions.chooseCoverImage(record); }));
    if (record.coverUpdated)
        menu.push_back(Entry::action("Remove Cover Image", [&actions, record] { actions.removeCover(record); }));
    menu.push_back(Entry::divider());
    menu.push_back(Entry::action("Export Sample Pack…", [&collections, id = record.id] { collections.openSamplePack(id); }));
}

}  // namespace

void deleteCollectionAsked(const CollectionRecord& record, const CollectionMenuContext& context) {
    // Counted when the item is chosen, not when the menu was built, so a sub-collection added in
    // between still leads to the question.
    if (context.collections.subCollectionCount(record.id) < 1) {
        context.actions.deleteCollection(record.id);
        return;
    }
    // Without a callback nothing is deleted: a collection with sub-collections never goes unasked.
    if (context.confirmDelete) context.confirmDelete(record);
}

std::vector<SampleMenuEntry> collectionMenu(const CollectionRecord& record, const CollectionMenuContext& context) {
    std::vector<Entry> menu;
    const std::int64_t id = record.id;
    const bool top = !record.parentID;
    CollectionsState& collections = context.collections;
    CollectionsCoordinator& actions = context.actions;
    if (top) {
        menu.push_back(Entry::action("New Sub-collection…", [&collections, setOpen = context.setOpen, id] {
            // The callback may be empty, so it is tested first. Opening the parent's row lets the
            // new sub-collection be seen.
            if (setOpen) setOpen(id, true);
            collections.setNewCollectionParent(id);
            collections.setNewCollectionSeed(std::vector<std::int64_t>{});
        }));
    }
    menu.push_back(Entry::action("Rename…", [rename = context.rename, record] {
        if (rename) rename(record);
    }));
    // A collection that has sub-collections is not offered a move into another one, as its own
    // would then sit a level deeper.
    if (top && collections.subCollectionCount(id) == 0) {
        std::vector<Entry> targets;
        for (const CollectionNode& node : collections.tree()) {
            // A collection cannot move into itself. If it is the only node in the tree, no target
            // remains and the submenu is left out.
            if (node.id() == id) continue;
            targets.push_back(Entry::action(node.record.name, [&actions, setOpen = context.setOpen, id, target = node.id()] {
                if (setOpen) setOpen(target, true);
                actions.move(id, target);
            }));
        }
        if (!targets.empty()) menu.push_back(Entry::submenu("Move Into", std::move(targets)));
    }
    if (!top) menu.push_back(Entry::action("Move to Top Level", [&actions, id] { actions.move(id, std::nullopt); }));
    menu.push_back(Entry::divider());
    addSharedItems(menu, record, collections, actions, false);
    DevicesState& devices = context.devices;
    if (devices.hasDevices()) {
        menu.push_back(Entry::divider());
        for (const DeviceProfile& profile : devices.connectedProfiles()) {
            if (!profile.supportsCollectionSend()) continue;
            menu.push_back(Entry::action("Send to " + profile.name + "…", [&devices, profile, id] {
                // Asked again on choosing, because the last device may have been disconnected
                // while the menu was open.
                if (!devices.hasDevices()) return;
                devices.setCollectionDevice(profile);
                devices.setCollectionID(id);
            }));
        }
    }
    menu.push_back(Entry::divider());
    // The context is captured by copy, which keeps its callbacks alive; its references still point
    // at the same states and coordinator.
    menu.push_back(
        Entry::destructiveAction("Delete Collection", [context, record] { deleteCollectionAsked(record, context); }));
    return menu;
}

std::vector<SampleMenuEntry> collectionHeaderMenu(const CollectionRecord& record, CollectionsState& collections,
                                                  CollectionsCoordinator& actions) {
    std::vector<Entry> menu;
    addSharedItems(menu, record, collections, actions, true);
    return menu;
}

}  // namespace velk
