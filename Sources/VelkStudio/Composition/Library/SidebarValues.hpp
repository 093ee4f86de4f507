#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Library/List/Sidebar/FolderNode.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkStudio/Composition/Devices/DeviceSidebarItems.hpp"

namespace velk {

struct RootRemovalRequest;

// What the sidebar shows and offers, decided without the toolkit: the flat
// list of rows the list view draws, the menus of section headers and of
// added folders, the removal alert's texts and the window's single keys.

std::string_view title(SidebarSection section);
// Why an available-only section may be missing from the list; none for the
// sections that always show.
std::optional<std::string_view> availabilityNote(SidebarSection section);

// The row geometry, in pixels.
namespace SidebarMetrics {
inline constexpr int headerHeight = 22;
inline constexpr int iconColumn = 22;    // an icon's frame, the icon centred
inline constexpr int labelSpacing = 6;   // between icon and title
inline constexpr int tagInset = iconColumn + labelSpacing;
inline constexpr int folderIndent = 16;  // per depth
inline constexpr int folderSpacing = 4;  // between the chevron, label, warning and count
inline constexpr int chevron = 10;       // the chevron's frame, or the empty placeholder
inline constexpr int chevronHitWidth = 14;
inline constexpr int addFolderInset = 14;
inline constexpr int chevronTurnMs = 120;
}  // namespace SidebarMetrics

struct SidebarRow {
    enum class Kind : std::uint8_t { header, item, divider, addFolder, newCollection };
    Kind kind = Kind::item;
    SidebarSection section = SidebarSection::filters;
    std::string title;                   // header: the section's; item: the label
    std::string symbol;                  // empty: no icon (tags, headers)
    std::optional<std::int64_t> count;   // none: no count (smart rows)
    std::optional<SidebarSelection> selection;
    std::string tooltip;
    bool collapsed = false;              // headers only
    int leadingInset = 0;                // tags line up with icon rows' titles
    // Folder rows.
    bool isFolder = false;
    int depth = 0;
    bool hasChildren = false;
    bool isOpen = false;
    std::optional<std::string> missingTip;  // the warning triangle's tip
    std::string folderID;
    bool hasMenu = false;                // headers, collections, and top-level rows of known roots
    // Collection rows: a top-level row carries the disclosure column while
    // any collection nests (an empty square without sub-collections).
    std::optional<std::int64_t> collectionID;
    bool hasDisclosure = false;
    // Rows of connected drives (Composition/Devices/DeviceSidebarRows.hpp):
    // what the row stands for, its drive, the key of its open state (empty:
    // it does not open), how far it stands in, the free-slot badge, the name
    // report (its sign shows only with issues) and the in-place rename.
    DeviceRowKind deviceKind = DeviceRowKind::none;
    std::string driveID;
    std::string openKey;
    int indent = 0;
    std::optional<std::int64_t> badge;
    std::optional<DeviceNameReport> nameReport;
    bool renaming = false;

    bool operator==(const SidebarRow&) const = default;
};

// Everything the rows are made from; the sidebar holds no copy of any.
struct SidebarInputs {
    const SidebarLayout& layout;
    const std::set<SidebarSection>& available;
    const std::vector<SmartFilter>& smartFilters;
    const std::vector<LibraryCount>& categories;
    const std::vector<LibraryCount>& moods;
    const std::vector<LibraryCount>& tags;
    const std::vector<FolderNode>& folders;
    const SidebarNestingState& nesting;
    const std::vector<RootRecord>& roots;
    const std::vector<CollectionRecord>& collections = noCollectionRecords();
    // The collections whose cover thumbnail is drawn now.
    const std::set<std::int64_t>& coveredCollections = noCoveredCollections();
    // The drives section's rows, built by its own values.
    const std::vector<SidebarRow>& driveRows = noDriveRows();

    static const std::vector<CollectionRecord>& noCollectionRecords();
    static const std::set<std::int64_t>& noCoveredCollections();
    static const std::vector<SidebarRow>& noDriveRows();
};

// The shown sections in the layout's order, each a header and, unless
// collapsed, its rows.
std::vector<SidebarRow> sidebarRows(const SidebarInputs& inputs);
// "%lld of %lld files not found".
std::string missingTip(const FolderNode& node);

// ---- Menus --------------------------------------------------------------------

struct SidebarMenuItem {
    enum class Action : std::uint8_t {
        divider,
        addFolder,
        toggleCollapsed,
        moveUp,
        moveDown,
        hide,
        showHidden,  // a submenu of `show` items
        show,
        settings,
        locate,
        rescan,
        showInFileManager,
        remove,
    };
    Action action = Action::divider;
    std::string title;
    bool enabled = true;
    bool destructive = false;
    std::optional<SidebarSection> section;  // which section a menu item acts on
    std::vector<SidebarMenuItem> items;     // the submenu

    bool operator==(const SidebarMenuItem&) const = default;
};

// A header's menu; positions are taken among the shown sections.
std::vector<SidebarMenuItem> sectionMenu(SidebarSection section, const SidebarLayout& layout,
                                         const std::set<SidebarSection>& available);
// A folder row's menu: only a top-level row of a root still in `roots` has one.
std::optional<std::vector<SidebarMenuItem>> folderMenu(const FolderNode& node, const std::vector<RootRecord>& roots,
                                                       bool canLocateFolder, bool isLibraryFrozen);

// The confirmation "Remove from Library…" asks for.
struct RootRemovalAlert {
    std::string title;
    std::string message;
    std::string confirm = "Remove from Library";
    std::string cancel = "Cancel";
};
RootRemovalAlert rootRemovalAlert(const std::optional<RootRemovalRequest>& request);

// ---- The window's single keys ---------------------------------------------------

// One key press as the window saw it. `text` is what the key produced.
struct KeyPress {
    enum class Key : std::uint8_t { other, space, left, right, escape };
    Key key = Key::other;
    std::string text;
    bool shift = false, ctrl = false, alt = false, meta = false;
    bool keypad = false;  // the number pad's flag counts as a modifier for digits
    bool isRepeat = false;
};

// Where the press landed and what the window holds.
struct KeyContext {
    bool editingText = false;           // the focus is in a text input
    bool dialogOpen = false;            // a window-modal dialog of the window is open
    bool windowIsActive = true;         // the press went to the (active) main window
    bool listFocused = false;           // a list other than the library table has the focus
    bool searchFieldEditing = false;    // the toolbar search field has the focus
    bool searchEmpty = true;
    bool hasActionTargets = false;
    bool hasSelectedSample = false;     // a sample id is selected
    bool selectedIsKnown = false;       // and its record is in the library
    bool selectedIsFieldRecording = false;
};

// A routed key: the action of the registered key it is (empty: pass, the
// key goes on) and its number (the cue a digit plays). The keys are
// registered by their areas (Composition/Library/KeyRegistry.hpp).
struct KeyRoute {
    std::string action;
    int cueNumber = 0;
    bool passes() const { return action.empty(); }
    bool operator==(const KeyRoute&) const = default;
};

// The registered keys of each place a press is routed.
namespace WindowKeys {
// Space, the letters and the digits of the window's content.
KeyRoute root(const KeyPress& press, const KeyContext& context);
// The left and right arrows while the sidebar shows.
KeyRoute sidebarArrow(const KeyPress& press, const KeyContext& context);
// Escape while the detail column shows.
KeyRoute searchEscape(const KeyPress& press, const KeyContext& context);
}  // namespace WindowKeys

}  // namespace velk
