/*
 * Turns the core's entries for the collection tree into menu entries, recursing for submenus, with
 * actions that reach the collection areas only when chosen.
 */
#include "VelkStudio/Coordination/Drums/LoadedSoundsMenu.hpp"

#include "VelkStudio/Composition/Music/DrumControlsValues.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"

namespace velk {

namespace {

std::vector<SampleMenuEntry> loadedSoundsItems(AppModel& model, LoadedSounds::Scope scope,
                                               const std::vector<LoadedSoundsEntry>& entries) {
    using Kind = LoadedSoundsEntry::Kind;
    std::vector<SampleMenuEntry> menu;
    for (const LoadedSoundsEntry& entry : entries) {
        switch (entry.kind) {
        case Kind::divider: menu.push_back(SampleMenuEntry::divider()); break;
        case Kind::add:
            // The id is copied because the entries are a temporary of loadedSoundsMenu(), gone by
            // the time the action runs. The model is held by reference, so it must outlive the
            // menu. An add entry must carry a collection, since its optional is dereferenced here.
            menu.push_back(SampleMenuEntry::action(entry.title, [&model, scope, id = *entry.collection] {
                const auto ids = area<DrumSwapsCoordinator>(model).loadedSoundIDs(scope);
                area<CollectionsCoordinator>(model).addToCollection(ids, id);
            }));
            break;
        case Kind::newCollection:
        case Kind::parent:
            // Both kinds share one action: the optional is passed on as it is, so an entry without
            // a collection hands over no parent.
            menu.push_back(SampleMenuEntry::action(entry.title, [&model, scope, parent = entry.collection] {
                area<DrumSwapsCoordinator>(model).newCollectionWithLoadedSounds(scope, parent);
            }));
            break;
        case Kind::newIn:
            // Children get the same model and scope, so the menu nests as deep as the entries do.
            menu.push_back(SampleMenuEntry::submenu(entry.title, loadedSoundsItems(model, scope, entry.children)));
            break;
        }
    }
    return menu;
}

}  // namespace

std::vector<SampleMenuEntry> loadedSoundsMenu(AppModel& model, LoadedSounds::Scope scope) {
    return loadedSoundsItems(model, scope, loadedSoundsEntries(area<CollectionsState>(model).tree()));
}

}  // namespace velk
