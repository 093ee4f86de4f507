/*
 * Turns the sidebar's state into plain values that a view can draw: a flat list of rows, the menus
 * of headers and folders, and the texts of the removal alert. The row builder walks the shown
 * sections in layout order, adds a header for each and lets a helper per kind of section append
 * the rows below it. The menus are built separately from the same layout and roots, so a row only
 * carries a flag that it has one. Key presses are passed on to the key registry under the scope of
 * the place they are routed for.
 */
#include "VelkStudio/Composition/Library/SidebarValues.hpp"

#include <algorithm>
#include <filesystem>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/Store/FolderRemovalSummary.hpp"
#include "VelkStudio/Composition/Collections/CollectionViewValues.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"

namespace velk {

std::string_view title(SidebarSection section) {
    switch (section) {
    case SidebarSection::filters: return "Filters";
    case SidebarSection::collections: return "Collections";
    case SidebarSection::categories: return "Categories";
    case SidebarSection::moods: return "Moods";
    case SidebarSection::tags: return "Tags";
    case SidebarSection::usbDrives: return "Drives";
    case SidebarSection::folders: return "Folders";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can warn when a new section is not handled.
    return "";
}

std::optional<std::string_view> availabilityNote(SidebarSection section) {
    switch (section) {
    case SidebarSection::categories:
    case SidebarSection::moods:
    case SidebarSection::tags: return "Listed once the library has some.";
    case SidebarSection::usbDrives: return "Listed while an external drive is connected.";
    case SidebarSection::filters:
    case SidebarSection::collections:
    case SidebarSection::folders: return std::nullopt;
    }
    return std::nullopt;
}

// A folder of 40 files with 3 missing reads "3 of 40 files not found".
std::string missingTip(const FolderNode& node) {
    return std::to_string(node.missingCount) + " of " + std::to_string(node.count) + " files not found";
}

namespace {

using Row = SidebarRow;

void addSmartRows(std::vector<Row>& rows, const std::vector<SmartFilter>& filters) {
    for (const SmartFilter filter : filters) {
        Row row;
        row.section = SidebarSection::filters;
        row.title = title(filter);
        row.symbol = std::string(symbol(filter));
        row.selection = SidebarSelection{SidebarSelection::Smart{filter}};
        rows.push_back(std::move(row));
    }
}

// Serves categories, moods and tags, which differ in label, symbol and kind of selection. The
// selection and tooltip carry the stored name, not the display name, so a change of wording leaves
// the selection's identity alone.
void addCountedRows(std::vector<Row>& rows, SidebarSection section, const std::vector<LibraryCount>& items) {
    for (const LibraryCount& item : items) {
        Row row;
        row.section = section;
        row.count = item.count;
        row.tooltip = item.name;
        switch (section) {
        case SidebarSection::categories:
            row.title = SoundCategories::displayName(item.name);
            row.symbol = std::string(SoundCategories::symbol(item.name));
            row.selection = SidebarSelection{SidebarSelection::Category{item.name}};
            break;
        case SidebarSection::moods:
            row.title = SoundMoods::displayName(item.name);
            row.symbol = std::string(SoundMoods::symbol(item.name));
            row.selection = SidebarSelection{SidebarSelection::Mood{item.name}};
            break;
        default:
            row.title = item.name;
            // Tags have no symbol, so their text is moved in by the icon column and its spacing,
            // 22 + 6 = 28, to line up with the titles of rows that have one.
            row.leadingInset = SidebarMetrics::tagInset;
            row.selection = SidebarSelection{SidebarSelection::Tag{item.name}};
            break;
        }
        rows.push_back(std::move(row));
        // Reads the name from item, which is still intact; row was moved from just above. The
        // divider belongs to this one category, so a list without it gets none.
        if (section == SidebarSection::categories && item.name == SoundCategories::fieldRecording) {
            Row divider;
            divider.kind = Row::Kind::divider;
            divider.section = section;
            rows.push_back(std::move(divider));
        }
    }
}

// False for an empty list, which leaves folder rows without a menu.
bool knownRoot(std::int64_t id, const std::vector<RootRecord>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const RootRecord& root) { return root.id == id; });
}

// Appends the folder rows that the nesting state yields, in its order, then the row for adding a
// folder. That last row comes even when there are no folders, so an expanded section is never
// blank.
void addFolderRows(std::vector<Row>& rows, const SidebarInputs& inputs) {
    for (const SidebarFolderRow& folder : inputs.nesting.folderRows(inputs.folders, 0)) {
        const FolderNode& node = folder.node;
        Row row;
        row.section = SidebarSection::folders;
        row.isFolder = true;
        row.title = node.name;
        row.symbol = node.isUnavailable ? "folder.badge.questionmark" : "folder";
        row.count = node.count;
        row.selection = SidebarSelection{SidebarSelection::Folder{node.id}};
        row.tooltip = node.path.empty() ? node.name : node.path;
        row.depth = static_cast<int>(folder.depth);
        // Children that are absent and children that are an empty list both count as none.
        row.hasChildren = node.children.has_value() && !node.children->empty();
        row.isOpen = inputs.nesting.isFolderOpen(node.id);
        // An unavailable folder already shows its state through its symbol, so it gets no warning
        // about missing files as well.
        if (node.missingCount >= 1 && !node.isUnavailable) row.missingTip = missingTip(node);
        row.folderID = node.id;
        // The same test as at the top of folderMenu. Keep the two alike, or a row would announce a
        // menu that folderMenu then refuses to build.
        row.hasMenu = node.path.empty() && knownRoot(node.rootID, inputs.roots);
        rows.push_back(std::move(row));
    }
    Row add;
    add.kind = Row::Kind::addFolder;
    add.section = SidebarSection::folders;
    add.title = "Add Folder…";
    add.symbol = "plus";
    add.leadingInset = SidebarMetrics::addFolderInset;
    rows.push_back(std::move(add));
}

}  // namespace

// The default of a reference member in SidebarInputs binds to this object, so it has to outlive
// the inputs. A local static is built once, on the first call, and lasts until the program ends;
// the two functions below work the same way.
const std::vector<CollectionRecord>& SidebarInputs::noCollectionRecords() {
    static const std::vector<CollectionRecord> none;
    return none;
}

const std::set<std::int64_t>& SidebarInputs::noCoveredCollections() {
    static const std::set<std::int64_t> none;
    return none;
}

const std::vector<SidebarRow>& SidebarInputs::noDriveRows() {
    static const std::vector<SidebarRow> none;
    return none;
}

std::vector<SidebarRow> sidebarRows(const SidebarInputs& inputs) {
    std::vector<Row> rows;
    for (const SidebarSection section : inputs.layout.shown(inputs.available)) {
        Row header;
        header.kind = Row::Kind::header;
        header.section = section;
        header.title = std::string(title(section));
        header.collapsed = inputs.layout.isCollapsed(section);
        header.hasMenu = true;
        rows.push_back(std::move(header));
        // A collapsed section keeps its header, which is where the user can expand it again.
        if (inputs.layout.isCollapsed(section)) continue;
        switch (section) {
        case SidebarSection::filters: addSmartRows(rows, inputs.smartFilters); break;
        case SidebarSection::categories: addCountedRows(rows, section, inputs.categories); break;
        case SidebarSection::moods: addCountedRows(rows, section, inputs.moods); break;
        case SidebarSection::tags: addCountedRows(rows, section, inputs.tags); break;
        case SidebarSection::folders: addFolderRows(rows, inputs); break;
        case SidebarSection::collections:
            addCollectionRows(rows, inputs.collections, inputs.nesting, inputs.coveredCollections);
            break;
        case SidebarSection::usbDrives:
            // These rows arrive finished and are copied unchanged; the drives section is not
            // assembled here.
            rows.insert(rows.end(), inputs.driveRows.begin(), inputs.driveRows.end());
            break;
        }
    }
    return rows;
}

// ---- Menus ------------------------------------------------------------------------

namespace {

using Item = SidebarMenuItem;

// A default-made item has the divider action, so nothing needs to be set.
Item sidebarDivider() { return Item{}; }
Item item(Item::Action action, std::string text, bool enabled = true) {
    Item made;
    made.action = action;
    made.title = std::move(text);
    made.enabled = enabled;
    return made;
}

}  // namespace

// Builds a header's menu in groups split by dividers: adding a folder (folders section only),
// collapsing, moving, hiding and showing, then settings. Items that cannot be used now are
// disabled rather than left out, except the submenu of hidden sections, which is dropped when it
// would be empty.
std::vector<SidebarMenuItem> sectionMenu(SidebarSection section, const SidebarLayout& layout,
                                         const std::set<SidebarSection>& available) {
    std::vector<Item> items;
    const std::string name(title(section));
    if (section == SidebarSection::folders) {
        items.push_back(item(Item::Action::addFolder, "Add Folder…"));
        items.push_back(sidebarDivider());
    }
    const std::string flip = layout.isCollapsed(section) ? "Expand " : "Collapse ";
    items.push_back(item(Item::Action::toggleCollapsed, flip + name));
    items.push_back(sidebarDivider());
    const std::vector<SidebarSection> shown = layout.shown(available);
    const auto at = std::find(shown.begin(), shown.end(), section);
    // A section that is not among the shown ones can move neither way. This check must come first
    // in the conditions below, since at + 1 is not valid on the end iterator. With filters, tags
    // and folders shown, filters can only move down, tags both ways and folders only up.
    const bool listed = at != shown.end();
    items.push_back(item(Item::Action::moveUp, "Move Up", listed && at != shown.begin()));
    items.push_back(item(Item::Action::moveDown, "Move Down", listed && at + 1 != shown.end()));
    items.push_back(sidebarDivider());
    items.push_back(item(Item::Action::hide, "Hide " + name));
    Item hidden = item(Item::Action::showHidden, "Show Hidden Section");
    // The fixed order of the sections, whatever the user's order.
    for (const SidebarSection candidate : allSidebarSections) {
        if (!layout.isHidden(candidate)) continue;
        Item show = item(Item::Action::show, std::string(title(candidate)));
        // Names the section to bring back, not the one whose header was clicked.
        show.section = candidate;
        hidden.items.push_back(std::move(show));
    }
    if (!hidden.items.empty()) items.push_back(std::move(hidden));
    items.push_back(sidebarDivider());
    items.push_back(item(Item::Action::settings, "Sidebar Settings…"));
    // Gives the remaining top-level entries the clicked section. The loop does not descend into
    // submenus, so the items for hidden sections keep the section set above, and dividers stay
    // without one.
    for (Item& entry : items) {
        if (entry.action != Item::Action::divider && entry.action != Item::Action::show && !entry.section)
            entry.section = section;
    }
    return items;
}

// Subfolders have a non-empty path and get no menu, nor does a folder whose root is no longer
// listed. Locating and rescanning depend on the two flags; showing and removing stay enabled
// whatever they are.
std::optional<std::vector<SidebarMenuItem>> folderMenu(const FolderNode& node, const std::vector<RootRecord>& roots,
                                                       bool canLocateFolder, bool isLibraryFrozen) {
    if (!node.path.empty() || !knownRoot(node.rootID, roots)) return std::nullopt;
    std::vector<Item> items;
    items.push_back(item(Item::Action::locate, "Locate Moved Folder…", canLocateFolder));
    items.push_back(item(Item::Action::rescan, "Rescan", !isLibraryFrozen));
    items.push_back(item(Item::Action::showInFileManager, "Show in File Manager"));
    Item remove = item(Item::Action::remove, "Remove from Library…");
    remove.destructive = true;
    items.push_back(std::move(remove));
    for (Item& entry : items) entry.section = SidebarSection::folders;
    return items;
}

// Works without a request too: the title then says "folder" and the message is the one for an
// unavailable summary.
RootRemovalAlert rootRemovalAlert(const std::optional<RootRemovalRequest>& request) {
    RootRemovalAlert alert;
    std::string name = "folder";
    if (request) {
        // A root stored with a trailing slash still names its folder.
        std::filesystem::path path(request->root.path);
        // For "/Music/Kits/" the filename is empty, so the parent path "/Music/Kits" is used and
        // gives "Kits". A bare "/" still has no filename after this step, and the name stays
        // "folder".
        if (!path.has_filename()) path = path.parent_path();
        if (!path.filename().empty()) name = path.filename().string();
    }
    alert.title = "Remove \u201c" + name + "\u201d from the library?";
    // A request whose summary is absent gets the same fallback text as no request at all.
    alert.message = request && request->summary ? request->summary->message(RemovalScope::folder)
                                                 : FolderRemovalSummary::unavailableMessage(RemovalScope::folder);
    return alert;
}

// ---- Keys ---------------------------------------------------------------------------

KeyRoute WindowKeys::root(const KeyPress& press, const KeyContext& context) {
    // The three functions here differ only in the scope they pass, which selects the set of
    // registered keys to match. A route with an empty action means the key goes on to whoever
    // handles it next.
    return KeyRegistry::route(KeyScope::root, press, context);
}

KeyRoute WindowKeys::sidebarArrow(const KeyPress& press, const KeyContext& context) {
    return KeyRegistry::route(KeyScope::sidebarArrow, press, context);
}

KeyRoute WindowKeys::searchEscape(const KeyPress& press, const KeyContext& context) {
    return KeyRegistry::route(KeyScope::searchEscape, press, context);
}

}  // namespace velk
