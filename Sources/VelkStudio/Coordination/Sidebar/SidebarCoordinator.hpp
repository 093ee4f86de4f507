#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class Preferences;
class SidebarHost;
class SidebarNesting;
struct KeyContext;
struct KeyRoute;
struct SidebarMenuItem;

// The sidebar: its sections, its smart lists and the chosen row, the menus of
// its section headers and added folders, and the window's single keys.
class SidebarCoordinator {
public:
    SidebarCoordinator(SidebarHost& host, Preferences& preferences);
    SidebarCoordinator(const SidebarCoordinator&) = delete;
    SidebarCoordinator& operator=(const SidebarCoordinator&) = delete;

    // The sections' order, folding and hiding, kept in the settings.
    SidebarState& state() { return state_; }
    const SidebarState& state() const { return state_; }
    // What the sidebar reads of the rest of the model (the nesting's rows).
    SidebarHost& host() { return host_; }

    // ---- Sections, smart lists and the chosen row.

    // Makes `selection` the sidebar's row: the inputs' smart list, folder,
    // collection, tag, category, moods and drive area are cleared, the chosen
    // one is set, and the list is built again. The search text and the other
    // descriptor filters stay.
    void selectSidebar(const SidebarSelection& selection);
    // The row the inputs amount to, first that applies: a drive area, a
    // folder, a collection, a tag, a category, exactly one mood, else the
    // smart list.
    SidebarSelection sidebarSelection() const;
    // The sections that can show now: filters, collections and folders
    // always; categories, moods and tags once they have counts; drives while
    // a device or another external drive is connected.
    std::set<SidebarSection> availableSidebarSections() const;
    // The smart lists the Filters section lists, in their own order.
    std::vector<SmartFilter> visibleSmartFilters() const;
    // Hides or shows a section; hiding the section of the chosen row moves
    // the choice to "All Samples".
    void setSidebar(SidebarSection section, bool hidden);

    // ---- The sidebar's menus and the window's single keys.

    // Favourite marks of the samples, one undo step (the collection actions).
    void toggleFavorite(const std::vector<std::int64_t>& ids);
    // "Remove from Library…": what would be forgotten is read at once and the
    // confirmation asked for; nothing while no library store is open.
    void requestRootRemoval(std::int64_t rootID);
    // Shows the added folder in the desktop's file manager; a path that is no
    // longer a folder is never handed on.
    void showRootInFileManager(std::int64_t rootID);
    // One item of a section header's or an added folder's menu. True when the
    // settings window should open ("Sidebar Settings…" chose its tab).
    bool runSidebarMenuItem(const SidebarMenuItem& item, std::optional<std::int64_t> rootID = std::nullopt);
    // The selection's part of what a key press sees.
    KeyContext sampleKeyContext() const;
    // The arrow keys over a focused list: opens or closes its nested items;
    // false when nothing changed or no list is given.
    bool setNested(bool open, SidebarNesting* nesting);

private:
    SidebarHost& host_;
    SidebarState state_;
};

VELK_AREA(SidebarCoordinator);

}  // namespace velk
