/*
 * Checks the decisions behind the sidebar and the window keys as plain values: which menu items,
 * rows, alert texts and key routes come out for a given state, with no widget involved. The
 * section menu tests build a SidebarLayout and a set of available sections and read the returned
 * items through find and titles. The row tests share a fixture whose members are the inputs;
 * rows() derives the list anew on each call, so a test changes a member first and then asks again.
 * The key tests copy a KeyContext that lets an action through and change it step by step, so a
 * refusal can be traced to the flag that was added.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"
#include "VelkCore/Storage/Store/FolderRemovalSummary.hpp"

namespace velk {
namespace {

using S = SidebarSection;
using Item = SidebarMenuItem;
using Action = SidebarMenuItem::Action;

// Passed as the available set where a test is not about availability, so that the layout alone
// decides what is shown.
const std::set<S> everySection{S::filters, S::collections, S::categories, S::moods, S::tags, S::usbDrives, S::folders};

// Returns a pointer into the given vector, so the menu must outlive the result; a temporary menu
// will do where the pointer is merely compared with nullptr. It looks at the top level and does
// not descend into an item's own items.
const Item* find(const std::vector<Item>& items, Action action) {
    for (const Item& item : items)
        if (item.action == action) return &item;
    return nullptr;
}

// Writes a divider as "-", so one comparison covers the texts, their order and the grouping
// between them.
std::vector<std::string> titles(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& item : items) out.push_back(item.action == Action::divider ? "-" : item.title);
    return out;
}

// ---- Section menus -----------------------------------------------------------------

TEST(SectionMenu, MovesAreDisabledAtTheEndsOfTheShownSections) {
    // With Filters hidden, the shown sections are Collections and then Folders. Collections is
    // first and can move down only; Folders is last and can move up only.
    SidebarLayout layout;
    layout.setHidden(S::filters, true);  // the first shown is then Collections
    const std::set<S> available{S::filters, S::collections, S::folders};
    struct Case {
        S section;
        bool up, down;
    };
    for (const Case& c : {Case{S::collections, false, true}, Case{S::folders, true, false},
                          // Hidden, or not available: neither way.
                          Case{S::filters, false, false}, Case{S::tags, false, false}}) {
        // The result of find is dereferenced straight away, so both move items must be in the menu
        // even for a section that is not shown: they are disabled there, not left out.
        const auto menu = sectionMenu(c.section, layout, available);
        EXPECT_EQ(find(menu, Action::moveUp)->enabled, c.up) << toString(c.section);
        EXPECT_EQ(find(menu, Action::moveDown)->enabled, c.down) << toString(c.section);
    }
    // Folders is now the single section shown, first and last at once, so neither move is
    // possible.
    layout.setHidden(S::collections, true);
    const auto single = sectionMenu(S::folders, layout, available);
    EXPECT_FALSE(find(single, Action::moveUp)->enabled);
    EXPECT_FALSE(find(single, Action::moveDown)->enabled);
}

TEST(SectionMenu, HasItsItemsInOrderAndOnlyFoldersAddsAFolder) {
    SidebarLayout layout;
    // Only Folders is collapsed. Its menu therefore offers Expand, while the loop below expects
    // Collapse from the other sections.
    layout.setCollapsed(S::folders, true);
    EXPECT_EQ(titles(sectionMenu(S::folders, layout, everySection)),
              (std::vector<std::string>{"Add Folder…", "-", "Expand Folders", "-", "Move Up", "Move Down", "-",
                                        "Hide Folders", "-", "Sidebar Settings…"}));
    for (const S section : allSidebarSections) {
        if (section == S::folders) continue;
        const auto menu = sectionMenu(section, layout, everySection);
        // Without the Add Folder item and its divider, the collapse item moves up to the front of
        // the menu.
        EXPECT_EQ(menu.front().title, "Collapse " + std::string(title(section)));
        EXPECT_EQ(find(menu, Action::addFolder), nullptr);
    }
}

TEST(SectionMenu, HiddenSectionsAreListedInTheFixedOrder) {
    // This order puts Tags first and Filters last. The submenu is expected to read Filters, Tags,
    // the reverse, which shows that it does not follow the user's own order.
    SidebarLayout layout({"tags", "folders", "moods", "categories", "usbDrives", "collections", "filters"});
    // With nothing hidden the item is absent rather than disabled or empty.
    EXPECT_EQ(find(sectionMenu(S::folders, layout, everySection), Action::showHidden), nullptr);
    layout.setHidden(S::tags, true);
    layout.setHidden(S::filters, true);
    const auto menu = sectionMenu(S::folders, layout, everySection);
    const Item* hidden = find(menu, Action::showHidden);
    // Must stop the test here on failure, since the next lines read through the pointer.
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(titles(hidden->items), (std::vector<std::string>{"Filters", "Tags"}));
    EXPECT_EQ(hidden->items.back().section, S::tags);
}

// ---- Rows ---------------------------------------------------------------------------

struct RowsFixture : ::testing::Test {
    SidebarLayout layout;
    // The three sections an empty library shows. Tests about counted sections insert theirs before
    // calling rows().
    std::set<S> available{S::filters, S::collections, S::folders};
    std::vector<SmartFilter> smart{SmartFilter::all, SmartFilter::favorites};
    std::vector<LibraryCount> categories, moods, tags;
    std::vector<FolderNode> folders;
    SidebarNestingState nesting;
    // Root 1 is the one known root. Folder nodes refer to it by that number, and a node with
    // another number stands for a root that is no longer added.
    std::vector<RootRecord> roots{RootRecord{1, "/music/Drum Loops"}};

    // Reads the members as they are at the time of the call, in the order SidebarInputs takes
    // them. A vector returned earlier does not change when a member does.
    std::vector<SidebarRow> rows() const {
        return sidebarRows(SidebarInputs{layout, available, smart, categories, moods, tags, folders, nesting, roots});
    }
    std::vector<std::string> headers() const {
        std::vector<std::string> out;
        for (const auto& row : rows())
            if (row.kind == SidebarRow::Kind::header) out.push_back(row.title);
        return out;
    }
    // Matches item rows alone, so a header with the same text is not taken for one. The row is
    // returned as a copy because the list it was found in is a temporary that ends with this
    // function.
    std::optional<SidebarRow> rowTitled(const std::string& name) const {
        for (const auto& row : rows())
            if (row.title == name && row.kind == SidebarRow::Kind::item) return row;
        return std::nullopt;
    }
};

TEST_F(RowsFixture, AnEmptyLibraryShowsFiltersCollectionsAndFolders) {
    EXPECT_EQ(headers(), (std::vector<std::string>{"Filters", "Collections", "Folders"}));
    // Row 0 is the Filters header, so row 1 is the first smart filter. Its count is absent, which
    // is different from a count of 0.
    const auto all = rows();
    EXPECT_EQ(all[1].title, "All Samples");
    EXPECT_EQ(all[1].count, std::nullopt);
    // There are no folder nodes, yet the Folders section still ends with the row for adding one.
    EXPECT_EQ(all.back().kind, SidebarRow::Kind::addFolder);
    EXPECT_EQ(all.back().leadingInset, SidebarMetrics::chevron + SidebarMetrics::folderSpacing);
    // The filter rows are gone, so index 1 now holds the header of the next section, Collections.
    layout.setCollapsed(S::filters, true);
    EXPECT_EQ(rows()[1].kind, SidebarRow::Kind::header) << "a collapsed section shows its header only";
}

TEST_F(RowsFixture, CountedSectionsDivideAfterFieldRecordingAndLineTagsUp) {
    available.insert({S::categories, S::tags});
    tags = {{"rain", 2}};
    // The divider belongs to the Field recording row: with that row it follows directly after it,
    // and without it no divider appears, although Kick and Snare are both still there.
    for (const bool withFieldRecording : {true, false}) {
        categories = withFieldRecording
                             ? std::vector<LibraryCount>{{"Kick", 3}, {"Field recording", 2}, {"Snare", 1}}
                             : std::vector<LibraryCount>{{"Kick", 3}, {"Snare", 1}};
        std::vector<std::string> order;
        // Leaves out the section's header and keeps the divider as "-", so its place among the
        // names is checked as well.
        for (const auto& row : rows())
            if (row.section == S::categories && row.kind != SidebarRow::Kind::header)
                order.push_back(row.kind == SidebarRow::Kind::divider ? "-" : row.tooltip);
        const std::vector<std::string> expected =
                withFieldRecording ? std::vector<std::string>{"Kick", "Field recording", "-", "Snare"}
                                   : std::vector<std::string>{"Kick", "Snare"};
        EXPECT_EQ(order, expected);
    }
    // A tag row has no symbol, so its inset is the icon column plus the label spacing. That puts
    // its text in line with the labels of rows that do have one.
    const auto tag = rowTitled("rain");
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->symbol.empty());
    EXPECT_EQ(tag->leadingInset, SidebarMetrics::iconColumn + SidebarMetrics::labelSpacing);
    EXPECT_EQ(tag->count, 2);
    EXPECT_EQ(tag->selection, (SidebarSelection{SidebarSelection::Tag{"rain"}}));
}

TEST_F(RowsFixture, FolderRowsWarnNestAndCarryMenusOnlyOnKnownRoots) {
    // The values feed the expectations below: 40 files with 3 missing become "3 of 40 files not
    // found", and the path "Loops/" becomes the tooltip. The flag set on the second node marks the
    // folder itself as missing.
    FolderNode loops{"1|Loops/", "Loops", "Loops/", 1, 40, 3, false, std::nullopt};
    FolderNode gone{"1|Gone/", "Gone", "Gone/", 1, 2, 2, true, std::nullopt};
    // The parent's 42 and 5 are the sums of its children, 40 + 2 and 3 + 2. The second top node
    // names root 7, which is not among the fixture's roots.
    folders = {FolderNode{"1|", "Drum Loops", "", 1, 42, 5, false, std::vector<FolderNode>{loops, gone}},
               FolderNode{"7|", "Old Drive", "", 7, 3, 0, true, std::nullopt}};
    EXPECT_FALSE(rowTitled("Loops")) << "closed folders hide their children";
    // Folders are opened by node id, here "1|", and not by title.
    nesting.setFolder("1|", true);
    const SidebarRow root = *rowTitled("Drum Loops");
    EXPECT_TRUE(root.hasChildren);
    EXPECT_TRUE(root.isOpen);
    EXPECT_TRUE(root.hasMenu);
    // The path of a root node is empty, so the tooltip falls back to the folder's name.
    EXPECT_EQ(root.tooltip, "Drum Loops");
    const SidebarRow nested = *rowTitled("Loops");
    EXPECT_EQ(nested.depth, 1);
    EXPECT_EQ(nested.missingTip, "3 of 40 files not found");
    EXPECT_EQ(nested.tooltip, "Loops/");
    EXPECT_FALSE(nested.hasMenu);
    EXPECT_FALSE(nested.hasChildren);
    // Both of its files are missing, yet there is no tip: a missing folder is shown by its symbol
    // instead of by a file count.
    const SidebarRow missing = *rowTitled("Gone");
    EXPECT_EQ(missing.symbol, "folder.badge.questionmark");
    EXPECT_EQ(missing.missingTip, std::nullopt);
    const SidebarRow unknown = *rowTitled("Old Drive");
    EXPECT_FALSE(unknown.hasMenu) << "a root no longer added has no menu";
}

TEST(FolderMenu, FollowsLocatingAndFreezing) {
    const std::vector<RootRecord> roots{RootRecord{1, "/music/Drum Loops"}};
    const FolderNode root{"1|", "Drum Loops", "", 1, 4, 0, false, std::nullopt};
    // A menu needs a node that is itself a root and whose root is known. The first node has a path
    // below root 1, and the second is a root numbered 2, which is not in the list; neither gets a
    // menu.
    EXPECT_EQ(folderMenu(FolderNode{"1|A/", "A", "A/", 1}, roots, true, false), std::nullopt);
    EXPECT_EQ(folderMenu(FolderNode{"2|", "B", "", 2}, roots, true, false), std::nullopt);
    // With this pair of flags the menu keeps its four items and disables the first two. The
    // opposite pair further down enables them again.
    const auto menu = folderMenu(root, roots, false, true);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Locate Moved Folder…", "Rescan", "Show in File Manager",
                                                        "Remove from Library…"}));
    EXPECT_FALSE((*menu)[0].enabled);
    EXPECT_FALSE((*menu)[1].enabled);
    EXPECT_TRUE((*menu)[3].destructive);
    const auto open = folderMenu(root, roots, true, false);
    EXPECT_TRUE((*open)[0].enabled);
    EXPECT_TRUE((*open)[1].enabled);
}

TEST(RootRemovalAlertTexts, NameTheFolderAndFallBackWithoutASummary) {
    // The path ends in a slash on purpose: the title must still read "Drum Loops" and not an empty
    // name.
    RootRemovalRequest request{RootRecord{1, "/music/Drum Loops/"}, std::nullopt};
    RootRemovalAlert alert = rootRemovalAlert(request);
    EXPECT_EQ(alert.title, "Remove \u201cDrum Loops\u201d from the library?");
    EXPECT_EQ(alert.message, FolderRemovalSummary::unavailableMessage(RemovalScope::folder));
    // The alert is computed from the request on each call, so adding the summary changes the
    // message the next time it is asked for.
    request.summary = FolderRemovalSummary{12, 1, 0, 0, 0};
    EXPECT_EQ(rootRemovalAlert(request).message, request.summary->message(RemovalScope::folder));
    // With no request at all the title still reads as a sentence, using the word "folder" in place
    // of a name.
    EXPECT_EQ(rootRemovalAlert(std::nullopt).title, "Remove \u201cfolder\u201d from the library?");
}

// ---- Keys ------------------------------------------------------------------------------

KeyPress typed(std::string text) {
    KeyPress press;
    // Space is set both as a key and as text, while other characters arrive as text alone. The
    // comparison has to come before the move below, which gives the string away.
    if (text == " ") press.key = KeyPress::Key::space;
    press.text = std::move(text);
    return press;
}

TEST(WindowKeysRouting, RootKeysFollowTheSelectionAndStayOutOfFields) {
    KeyContext none;
    KeyContext selected;
    selected.hasActionTargets = selected.hasSelectedSample = selected.selectedIsKnown = true;
    // Each context copies the one before and adds to it. In the last one the selection would allow
    // every action, so editingText alone explains why a key is refused.
    KeyContext field = selected;
    field.selectedIsFieldRecording = true;
    KeyContext editing = field;
    editing.editingText = true;
    KeyPress ctrl3 = typed("3");
    ctrl3.ctrl = true;
    KeyPress keypad3 = typed("3");
    keypad3.keypad = true;
    // This is the Arabic-Indic digit three: a digit by its Unicode class, but not the ASCII "3"
    // that plays a cue.
    KeyPress arabic3 = typed("\u0663");
    KeyPress shiftF = typed("F");
    shiftF.shift = true;
    KeyPress altF = typed("f");
    altF.alt = true;
    struct Case {
        const char* name;
        KeyPress press;
        KeyContext context;
        KeyRoute route;
    };
    // An empty route means the key does nothing here. Space and the digits work without a
    // selection, f needs a target, and g also needs the selected sample to be a field recording.
    // The digit is passed on as a number, and 0 is a valid one.
    const Case cases[] = {
            {"space", typed(" "), none, {"togglePlayback"}},
            {"space in a field", typed(" "), editing, {}},
            {"f with targets", typed("f"), selected, {"toggleFavorite"}},
            {"f without", typed("f"), none, {}},
            {"shift f", shiftF, selected, {}},
            {"alt f", altF, selected, {}},
            {"m", typed("m"), selected, {"addCueAtMarker"}},
            {"t", typed("t"), selected, {"toggleTrimTool"}},
            {"c", typed("c"), selected, {"toggleCueTool"}},
            {"g on a sample", typed("g"), selected, {}},
            {"g on a field recording", typed("g"), field, {"toggleTagTool"}},
            {"3", typed("3"), none, {"playCue", 3}},
            {"0", typed("0"), none, {"playCue", 0}},
            {"ctrl 3", ctrl3, none, {}},
            {"keypad 3", keypad3, none, {}},
            {"another script's 3", arabic3, none, {}},
            {"3 in a field", typed("3"), editing, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowKeys::root(c.press, c.context), c.route) << c.name;
}

TEST(WindowKeysRouting, SidebarArrowsActOnceOnAFocusedList) {
    KeyPress right;
    right.key = KeyPress::Key::right;
    KeyPress left = right;
    left.key = KeyPress::Key::left;
    KeyContext list;
    list.listFocused = true;
    EXPECT_EQ(WindowKeys::sidebarArrow(right, list).action, "openNested");
    EXPECT_EQ(WindowKeys::sidebarArrow(left, list).action, "closeNested");
    // An arrow key may carry the keypad flag and still act, unlike the digits in the root keys,
    // where the flag blocks the cue.
    KeyPress keypad = right;
    keypad.keypad = true;
    EXPECT_EQ(WindowKeys::sidebarArrow(keypad, list).action, "openNested") << "the pad's flag is no modifier";

    // From here each press or context departs from the accepted pair in one respect, so each
    // condition is shown to be enough on its own to stop the arrow.
    KeyPress held = right;
    held.isRepeat = true;
    KeyPress shifted = right;
    shifted.shift = true;
    KeyContext table;  // the library table, or no list
    KeyContext dialog = list;
    dialog.dialogOpen = true;
    KeyContext other = list;
    other.windowIsActive = false;
    KeyContext editing = list;
    editing.editingText = true;
    for (const auto& [press, context] : {std::pair{held, list}, std::pair{shifted, list}, std::pair{right, table},
                                         std::pair{right, dialog}, std::pair{right, other}, std::pair{right, editing}})
        EXPECT_EQ(WindowKeys::sidebarArrow(press, context).action, "");
}

TEST(WindowKeysRouting, EscapeLeavesTheSearchFieldThenClearsTheSearch) {
    KeyPress escape;
    escape.key = KeyPress::Key::escape;
    KeyContext inField;
    inField.searchFieldEditing = inField.editingText = true;
    inField.searchEmpty = false;
    // The state after the first Escape: the field is no longer being edited but the search still
    // has text, so a second Escape clears it.
    KeyContext afterwards;
    afterwards.searchEmpty = false;
    EXPECT_EQ(WindowKeys::searchEscape(escape, inField).action, "endSearchEditing");
    EXPECT_EQ(WindowKeys::searchEscape(escape, afterwards).action, "clearSearch");

    KeyContext empty;
    // Text is being edited somewhere other than the search field. Escape must not clear the search
    // from there, even though the search has text.
    KeyContext otherField = afterwards;
    otherField.editingText = true;
    KeyContext dialog = inField;
    dialog.dialogOpen = true;
    KeyContext otherWindow = inField;
    otherWindow.windowIsActive = false;
    for (const KeyContext& context : {empty, otherField, dialog, otherWindow})
        EXPECT_EQ(WindowKeys::searchEscape(escape, context).action, "");
    // The context would clear the search, so it is the key that decides here.
    EXPECT_EQ(WindowKeys::searchEscape(typed("x"), afterwards).action, "");
}

}  // namespace
}  // namespace velk
