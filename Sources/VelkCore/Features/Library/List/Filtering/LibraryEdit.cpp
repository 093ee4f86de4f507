/*
 * Works out which record fields a filter request reads and compares them with the fields an edit
 * changed, to decide whether the visible list is filtered again now, later or only redrawn.
 */
#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"

#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"

namespace velk {

namespace {

// Every smart list reads hidden and root; most add the usage or favorite fields they select by.
LibraryField smartListFields(LibrarySmartFilter smart) {
    const LibraryField always = LibraryField::hidden | LibraryField::root;
    switch (smart) {
        case LibrarySmartFilter::mostUsed:
        case LibrarySmartFilter::neverUsed: return always | LibraryField::used;
        case LibrarySmartFilter::recentlyGrabbed: return always | LibraryField::grabbed;
        case LibrarySmartFilter::neverPlayed: return always | LibraryField::played;
        case LibrarySmartFilter::notPlayedRecently: return always | LibraryField::played | LibraryField::lastPlayed;
        case LibrarySmartFilter::favorites: return always | LibraryField::favorite;
        case LibrarySmartFilter::all:
        case LibrarySmartFilter::hidden: return always;
    }
    return always;
}

}  // namespace

// Must name every field the filter looks at: one left out would let an edit to it pass as
// redrawOnly and leave the list stale.
LibraryField LibraryFilterRequest::fieldsRead() const {
    LibraryField fields = smartListFields(smart);
    if (collectionMembers) fields |= LibraryField::collectionMembership;
    if (folder) fields |= LibraryField::folder | LibraryField::root;
    // Any setting that differs from the default adds the whole group, without checking which
    // setting it is.
    if (descriptor != DescriptorFilter()) {
        fields |= LibraryField::bpm | LibraryField::key | LibraryField::category | LibraryField::moods |
                  LibraryField::descriptor | LibraryField::duration | LibraryField::joined;
    }
    if (tag) fields |= LibraryField::tag;
    if (exampleScores) fields |= LibraryField::descriptor;
    if (!query.empty()) {
        fields |= LibraryField::name | LibraryField::tag;
        if (soundScores) fields |= LibraryField::descriptor;
    }
    return fields;
}

LibraryRebuild LibraryRebuild::decide(const LibraryEdit& edit, LibraryField reads, LibraryField sort) {
    // Hiding or moving samples changes what every list holds.
    if (!edit.fields.isDisjoint(LibraryField::hidden | LibraryField::root)) return now;
    // Only changed fields that the filter or sort reads matter. An edit of used and tag, with used
    // read and a sort by name, leaves used and is deferred; a filter that reads tag makes it now.
    const LibraryField touched = edit.fields & (reads | sort);
    if (touched.isEmpty()) return redrawOnly;
    return touched.isSubset(deferredFields) ? deferred : now;
}

// Leaves the hidden list once nothing is hidden; in all other cases the current list stays.
std::optional<SmartFilter> LibraryRebuild::afterRebuild(SmartFilter smart, std::int64_t hiddenCount) {
    if (smart == SmartFilter::hidden && hiddenCount == 0) return SmartFilter::all;
    return std::nullopt;
}

}  // namespace velk
