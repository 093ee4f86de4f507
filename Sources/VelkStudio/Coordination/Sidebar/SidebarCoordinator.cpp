// The sidebar's side of the model: which sections and smart lists show, the
// chosen row read from and written into the library inputs, and hiding a
// section.

#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

#include <variant>

#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/DataStructures/Overloaded.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarHost.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {

SidebarCoordinator::SidebarCoordinator(SidebarHost& host, Preferences& preferences)
    : host_(host), state_(preferences) {}

// Edits a copy of the inputs and hands it back in one `setInputs` call, so the library state never
// holds a half-cleared choice.
void SidebarCoordinator::selectSidebar(const SidebarSelection& selection) {
    LibraryInputs inputs = host_.library().inputs();
    // Read before the resets below, which would otherwise lose the value the comparison needs.
    const std::optional<std::int64_t> previousCollection = inputs.collectionID;
    inputs.usb.reset();
    inputs.folderSelection.reset();
    inputs.folder.reset();
    inputs.collectionID.reset();
    inputs.tag.reset();
    inputs.descriptor.clearCategoryAndMoods();
    // The base for every other kind of row: choosing a tag, for example, leaves the smart list at
    // `all` with only the tag narrowing it.
    inputs.smart = SmartFilter::all;
    // Exactly one branch runs, on inputs already cleared, so two kinds of row are never set
    // together by this method.
    std::visit(Overloaded{
                   [&](const SidebarSelection::Smart& chosen) { inputs.smart = chosen.filter; },
                   [&](const SidebarSelection::Folder& chosen) { inputs.folderSelection = chosen.id; },
                   [&](const SidebarSelection::Collection& chosen) { inputs.collectionID = chosen.id; },
                   [&](const SidebarSelection::Tag& chosen) { inputs.tag = chosen.name; },
                   [&](const SidebarSelection::Category& chosen) { inputs.descriptor.setCategory(chosen.name); },
                   [&](const SidebarSelection::Mood& chosen) { inputs.descriptor.setMoods({chosen.name}); },
                   [&](const UsbSelection& chosen) { inputs.usb = chosen; },
               },
               selection.value);
    // Going from collection 3 to 5, or from 3 to a folder, counts as a change; choosing 3 again
    // does not, and its loaded members are kept.
    const bool collectionChanged = inputs.collectionID != previousCollection;
    // The members of another collection must never narrow this one's list.
    if (collectionChanged) inputs.collectionMembers.reset();
    // The new inputs must be in place before the two calls below, since `refilter` rebuilds the
    // lists from them.
    host_.library().setInputs(std::move(inputs));
    if (collectionChanged) host_.reloadCollections();
    host_.refilter();
}

// The reverse of `selectSidebar`. The order of the tests matters because the inputs can hold
// several of these at once: a category together with one mood reports the category.
SidebarSelection SidebarCoordinator::sidebarSelection() const {
    const LibraryInputs& inputs = host_.library().inputs();
    if (inputs.usb) return SidebarSelection{*inputs.usb};
    if (inputs.folderSelection) return SidebarSelection{SidebarSelection::Folder{*inputs.folderSelection}};
    // The collection is taken from the collections state, not from `inputs.collectionID` as the
    // other rows are from the inputs.
    if (const auto collection = host_.collections().selectionValue())
        return SidebarSelection{SidebarSelection::Collection{*collection}};
    if (inputs.tag) return SidebarSelection{SidebarSelection::Tag{*inputs.tag}};
    if (const auto& category = inputs.descriptor.currentCategory())
        return SidebarSelection{SidebarSelection::Category{*category}};
    // Two or more moods match no single row, so they fall through to the smart list.
    if (const auto& moods = inputs.descriptor.currentMoods(); moods.size() == 1)
        return SidebarSelection{SidebarSelection::Mood{*moods.begin()}};
    return SidebarSelection{SidebarSelection::Smart{inputs.smart}};
}

// Tells what has something to show, without regard to sections the user has hidden; that choice
// lives in the layout.
std::set<SidebarSection> SidebarCoordinator::availableSidebarSections() const {
    std::set<SidebarSection> sections{SidebarSection::filters, SidebarSection::collections, SidebarSection::folders};
    const LibraryView& view = host_.libraryView();
    if (!view.categoryCounts.empty()) sections.insert(SidebarSection::categories);
    if (!view.moodCounts.empty()) sections.insert(SidebarSection::moods);
    if (!view.tagCounts.empty()) sections.insert(SidebarSection::tags);
    if (host_.devices().hasDevices() || !host_.devices().otherDrives().empty()) sections.insert(SidebarSection::usbDrives);
    return sections;
}

std::vector<SmartFilter> SidebarCoordinator::visibleSmartFilters() const {
    const LibraryView& view = host_.libraryView();
    const SmartFilter selected = host_.library().smartFilterValue();
    std::vector<SmartFilter> shown;
    for (const SmartFilter filter : allSmartFilters) {
        bool listed = false;
        if (filter == SmartFilter::all) {
            listed = true;
        } else if (filter == SmartFilter::hidden) {
            // Gone with the last hidden sample, even while it is chosen.
            listed = view.hiddenCount > 0;
        } else if (filter == selected || !view.smartCounts) {
            listed = true;
        } else {
            const auto count = view.smartCounts->find(filter);
            // A list missing from the counts is treated like one with zero samples.
            listed = count != view.smartCounts->end() && count->second > 0;
        }
        if (listed) shown.push_back(filter);
    }
    return shown;
}

// Only hiding can move the choice. With a tag chosen, hiding the tags section selects `all`, while
// hiding the folders section leaves the tag in place.
void SidebarCoordinator::setSidebar(SidebarSection section, bool hidden) {
    state_.modifyLayout([&](SidebarLayout& layout) { layout.setHidden(section, hidden); });
    if (!hidden) return;
    const SidebarSelection current = sidebarSelection();
    const SidebarSelection all{SidebarSelection::Smart{SmartFilter::all}};
    // The second test avoids a needless rebuild when the filters section is hidden while `all` is
    // already chosen.
    if (current.section() == section && !(current == all)) selectSidebar(all);
}

}  // namespace velk
