#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"

namespace velk {

class CollectionsCoordinator;
class CollectionsState;
class DevicesState;

// The menus of a collection: its sidebar row's and its header's, whose
// items call the collections area.

// What a row's menu acts on beside the collection actions: the view's own
// nesting and alerts.
struct CollectionMenuContext {
    CollectionsState& collections;
    CollectionsCoordinator& actions;
    DevicesState& devices;
    std::function<void(std::int64_t id, bool open)> setOpen;
    std::function<void(const CollectionRecord&)> rename;
    std::function<void(const CollectionRecord&)> confirmDelete;
};
// The context menu of one collection row; items that do not apply are left out.
std::vector<SampleMenuEntry> collectionMenu(const CollectionRecord& record, const CollectionMenuContext& context);
// What "Delete Collection" does: deletes at once without sub-collections,
// else asks through the context.
void deleteCollectionAsked(const CollectionRecord& record, const CollectionMenuContext& context);

// The header's actions menu: the description, cover and pack items of the row menu.
std::vector<SampleMenuEntry> collectionHeaderMenu(const CollectionRecord& record, CollectionsState& collections,
                                                  CollectionsCoordinator& actions);

}  // namespace velk
