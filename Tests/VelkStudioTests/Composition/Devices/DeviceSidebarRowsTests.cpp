/*
 * Builds sidebar sections from plain values and checks the rows and right-click menus that
 * DeviceSidebarRows derives from them. A test fills a Section with drives, the contents read from
 * them, the open row keys and perhaps a rename, then calls rows() and passes one of the resulting
 * rows to menu(). The volume ID ties it all together: it finds a drive's contents and is part of
 * the open keys and the selections. Rows below a drive or a set appear once the key of the row
 * above is in the open set, so tests open rows from the outside in. The last tests check which
 * keys a selection needs open and how a new set name is judged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkStudio/Composition/Devices/DeviceSidebarRows.hpp"

using namespace velk;

namespace {

using Kind = DeviceRowKind;
using Action = DeviceMenuItem::Action;

// The one id serves as name, volume ID and part of the path, so a drive made with "X" has the row
// title "X", the contents key "X" and the tooltip "/media/X/CARD".
DeviceDrive driveOf(const DeviceProfile& profile, const std::string& id, std::string format = "FAT32") {
    UsbDrive usb;
    usb.url = "/media/" + id + "/CARD";
    usb.name = id;
    usb.formatDescription = std::move(format);
    usb.volumeID = id;
    return DeviceDrive{usb, profile};
}

// The filled numbers are taken slots, and the free ones are what is left of slots: {1, 2, 3, 4, 5}
// of 8 leaves 3. The set name repeats the name of the set that holds the bank, with nullopt for
// the unnamed one.
DeviceBank bank(std::optional<std::string> set, std::int64_t number, std::string name, std::set<std::int64_t> filled,
                std::int64_t slots = 8) {
    DeviceBank made;
    made.set = std::move(set);
    made.number = number;
    made.name = std::move(name);
    made.filled = std::move(filled);
    made.slotCount = slots;
    return made;
}

DeviceSet set(std::optional<std::string> name, std::vector<DeviceBank> banks = {},
              std::vector<DevicePoolFolder> pool = {}) {
    DeviceSet made;
    made.name = std::move(name);
    made.banks = std::move(banks);
    made.poolFolders = std::move(pool);
    // Read from the member, since pool has been moved from by now. A set made without folders
    // therefore has no Pool.
    made.hasPool = !made.poolFolders.empty();
    return made;
}

// The path is the whole way down from the Pool, not just the last step, so a child of "A" is made
// with {"A", "B"}. It must hold at least one part, because back() on an empty vector is undefined.
DevicePoolFolder folder(std::vector<std::string> path, std::int64_t samples, std::vector<DevicePoolFolder> children = {}) {
    DevicePoolFolder made;
    // The name has to be taken before the next line moves the path away.
    made.name = path.back();
    made.path = std::move(path);
    made.sampleCount = samples;
    made.children = std::move(children);
    return made;
}

// One state of the section: drives, what was read, open rows, the rename.
struct Section {
    std::vector<DeviceDrive> drives;
    std::vector<UsbDrive> others;
    // Keyed by volume ID. A drive without an entry still gets its own row and menu.
    std::map<std::string, DeviceContents> contents;
    SidebarNestingState nesting;
    std::optional<UsbRename> renaming;
    // The devices offered by the set-up menu of a drive without a profile; a test may clear the
    // list to see that menu disabled.
    std::vector<DeviceProfile> profiles = DeviceProfile::builtIn();

    // Put together again on each call, so a change to the section shows in the next rows() or
    // menu() without any refresh step.
    DeviceSidebarInputs inputs() const { return {drives, others, contents, nesting, renaming, profiles}; }
    std::vector<SidebarRow> rows() const { return DeviceSidebarRows::rows(inputs()); }
    // Takes the keys of drives, sets and Pool folders alike, as they share one collection.
    void open(const std::string& key) { nesting.openSticks.insert(key); }
    // The row says what was clicked and the inputs say how things stand now, so a row taken
    // earlier can be asked again after the contents change.
    std::vector<DeviceMenuItem> menu(const SidebarRow& row) const { return DeviceSidebarRows::menu(row, inputs()); }
};

std::vector<std::string> titles(const std::vector<SidebarRow>& rows) {
    std::vector<std::string> made;
    for (const SidebarRow& row : rows) made.push_back(row.title);
    return made;
}

// Dividers become "-", so one comparison covers the items, their order and their grouping.
std::vector<std::string> menuTitles(const std::vector<DeviceMenuItem>& items) {
    std::vector<std::string> made;
    for (const DeviceMenuItem& item : items) made.push_back(item.action == Action::divider ? "-" : item.title);
    return made;
}

// Gives the first match, or null when the menu lacks the action, which is how tests tell a missing
// item from a disabled one. The pointer leads into the list passed in: with a temporary menu it is
// good only within that one expression.
const DeviceMenuItem* itemOf(const std::vector<DeviceMenuItem>& items, Action action) {
    for (const DeviceMenuItem& item : items)
        if (item.action == action) return &item;
    return nullptr;
}

// Returns a reference into the caller's list, so callers that pass section.rows() directly must
// copy the row. Where two rows share a title the first one wins.
const SidebarRow& rowTitled(const std::vector<SidebarRow>& rows, const std::string& title) {
    for (const SidebarRow& row : rows)
        if (row.title == title) return row;
    // Throwing fails the test with the missing title in the message, where a reference to nothing
    // could not be returned.
    throw std::runtime_error("no row " + title);
}

// A Squid card, open, holding what the test gives.
Section squidWith(DeviceContents contents, std::string format = "FAT32") {
    Section section;
    section.drives = {driveOf(DeviceProfile::squidSalmple(), "X", std::move(format))};
    section.contents["X"] = std::move(contents);
    // Only the drive is opened. Its sets are listed, but a test that needs banks or Pool folders
    // must open those rows too.
    section.open(SidebarStickKey::drive("X"));
    return section;
}

}  // namespace

// Row 0 is the drive, so the note is expected at row 1, pushing the first set to row 2. An empty
// format counts as unreadable and is worded "unknown".
TEST(DeviceSidebarRows, FormatNoteComesFirstWhenTheDeviceCannotReadTheCard) {
    struct Case {
        std::string format;
        std::optional<std::string> note;
    };
    for (const Case& c : std::vector<Case>{{"ExFAT", "Formatted as ExFAT. The module reads FAT32."},
                                           {"", "Formatted as unknown. The module reads FAT32."},
                                           {"FAT32", std::nullopt}}) {
        DeviceContents contents;
        contents.sets = {set("Live", {bank("Live", 1, "", {1})})};
        const auto rows = squidWith(contents, c.format).rows();
        ASSERT_GE(rows.size(), 2u) << c.format;
        if (c.note) {
            EXPECT_EQ(rows[1].deviceKind, Kind::formatNote) << c.format;
            EXPECT_EQ(rows[1].title, *c.note);
            EXPECT_EQ(rows[1].symbol, "exclamationmark.triangle");
            // The note is plain text in the list: it selects nothing and offers no menu.
            EXPECT_FALSE(rows[1].selection);
            EXPECT_FALSE(rows[1].hasMenu);
            EXPECT_EQ(rows[2].title, "Live") << "the sets follow the note";
        } else {
            EXPECT_EQ(rows[1].title, "Live");
        }
    }
}

// The unnamed set is listed as "Default" in two cases: it has banks of its own, or there is no
// named set to show instead.
TEST(DeviceSidebarRows, WhichSetsAreListed) {
    struct Case {
        const char* name;
        DeviceContents contents;
        std::vector<std::string> titles;
    };
    // Contents without any set, as opposed to the empty case below, which holds one unnamed set.
    // The first lists nothing under the drive, the second lists "Default".
    DeviceContents notRead;
    DeviceContents namedOnly;
    // The unnamed set has no banks here and a named one stands beside it, so it is left out.
    namedOnly.sets = {set(std::nullopt), set("Live", {bank("Live", 1, "", {})})};
    DeviceContents empty;
    empty.sets = {set(std::nullopt)};
    DeviceContents both;
    both.sets = {set(std::nullopt, {bank(std::nullopt, 1, "", {})}), set("Live")};
    for (const Case& c : std::vector<Case>{{"not read yet", notRead, {"X"}},
                                           {"named sets, no root banks", namedOnly, {"X", "Live"}},
                                           {"no named set, no bank", empty, {"X", "Default"}},
                                           {"root banks beside a set", both, {"X", "Default", "Live"}}}) {
        EXPECT_EQ(titles(squidWith(c.contents).rows()), c.titles) << c.name;
    }
    DeviceContents zero;
    zero.sets = {set(std::nullopt)};
    // The set listed for want of any other shows a count of 0.
    EXPECT_EQ(rowTitled(squidWith(zero).rows(), "Default").count, 0);
}

// The count follows the device: Squid sets count their banks, filled or not, while a reel set
// counts its filled files.
TEST(DeviceSidebarRows, SetRowsCountBanksOrReelsAndOfferNewBankWhereTheDeviceHasBankFolders) {
    DeviceContents squid;
    squid.sets = {set("Live", {bank("Live", 1, "", {1}), bank("Live", 2, "", {})})};
    Section section = squidWith(squid);
    // Copied, because the list returned by rows() is gone after this line.
    const SidebarRow live = rowTitled(section.rows(), "Live");
    EXPECT_EQ(live.count, 2);
    EXPECT_EQ(live.symbol, "square.stack.3d.up");
    EXPECT_EQ(live.tooltip, "Set Live");
    // The open key is the volume ID, a bar and the set name. For the unnamed set nothing follows
    // the bar.
    EXPECT_EQ(live.openKey, "X|Live");
    EXPECT_TRUE(live.hasChildren);
    EXPECT_EQ(menuTitles(section.menu(live)),
              (std::vector<std::string>{"Send Samples Here\u2026", "New Bank", "-", "Rename", "Show in File Manager",
                                        "-", "Move to Trash"}));
    EXPECT_TRUE(itemOf(section.menu(live), Action::newBank)->enabled);
    EXPECT_TRUE(itemOf(section.menu(live), Action::trashSet)->destructive);

    // Every bank number of the layout taken: New Bank shows, disabled.
    DeviceContents full;
    std::vector<DeviceBank> banks;
    // The limit is read from the profile, so the set stays exactly full if that number changes.
    for (std::int64_t n = 1; n <= DeviceProfile::squidSalmple().banks->maxBanksPerSet; ++n)
        banks.push_back(bank("Full", n, "", {}));
    full.sets = {set("Full", banks)};
    Section fullSection = squidWith(full);
    EXPECT_FALSE(itemOf(fullSection.menu(rowTitled(fullSection.rows(), "Full")), Action::newBank)->enabled);

    Section reels;
    reels.drives = {driveOf(DeviceProfile::morphagene(), "M")};
    DeviceContents reelContents;
    // Three files in a bank of 32 slots: the row counts 3, not the 1 bank and not the 32 slots.
    reelContents.sets = {set(std::nullopt, {bank(std::nullopt, 1, "", {1, 2, 5}, 32)})};
    reels.contents["M"] = reelContents;
    reels.open(SidebarStickKey::drive("M"));
    const SidebarRow reelRow = rowTitled(reels.rows(), "Reels");
    EXPECT_EQ(reelRow.count, 3) << "the filled reels";
    // The set holds a bank, yet the row cannot be opened, since its reels are files and not bank
    // folders.
    EXPECT_FALSE(reelRow.hasChildren);
    EXPECT_EQ(itemOf(reels.menu(reelRow), Action::newBank), nullptr);

    Section kits;
    kits.drives = {driveOf(DeviceProfile::rample(), "R")};
    DeviceContents kitContents;
    kitContents.sets = {set("A", {bank("A", 1, "", {1}, 4)})};
    kits.contents["R"] = kitContents;
    kits.open(SidebarStickKey::drive("R"));
    // A set with a real name and a free voice layout still gets no New Bank item on this device;
    // the item is absent, not disabled.
    EXPECT_EQ(itemOf(kits.menu(rowTitled(kits.rows(), "A")), Action::newBank), nullptr);
}

// The badge is slots minus filled, so 8 - 5 gives 3, and a full bank has no badge at all instead
// of a 0. A full bank also loses Add Samples. Rename, Duplicate and Move to Trash depend on the
// device profile.
TEST(DeviceSidebarRows, BankRowsUnderAnOpenSet) {
    struct Case {
        const char* name;
        DeviceProfile profile;
        DeviceBank bank;
        // Left empty where the title is not compared.
        std::string title;
        std::optional<std::int64_t> badge;
        std::vector<std::string> menu;
    };
    const std::vector<Case> cases{
            {"named, three free", DeviceProfile::squidSalmple(), bank("Live", 2, "Kicks", {1, 2, 3, 4, 5}),
             "Bank 2 \u00b7 Kicks", 3,
             {"Rename", "Add Samples\u2026", "Duplicate", "-", "Show in File Manager", "-", "Move to Trash"}},
            {"unnamed and full", DeviceProfile::squidSalmple(), bank("Live", 2, "", {1, 2, 3, 4, 5, 6, 7, 8}),
             "Bank 2", std::nullopt, {"Rename", "Duplicate", "-", "Show in File Manager", "-", "Move to Trash"}},
            {"reels: no duplicate, no trash", DeviceProfile::morphagene(), bank("Live", 1, "", {1}, 32), "",
             31, {"Add Samples\u2026", "-", "Show in File Manager"}},
            {"voices keep both", DeviceProfile::rample(), bank("Live", 1, "", {1, 2, 3, 4}, 4), "", std::nullopt,
             {"Duplicate", "-", "Show in File Manager", "-", "Move to Trash"}},
    };
    for (const Case& c : cases) {
        Section section;
        section.drives = {driveOf(c.profile, "X")};
        DeviceContents contents;
        contents.sets = {set("Live", {c.bank})};
        section.contents["X"] = contents;
        section.open(SidebarStickKey::drive("X"));
        // Both the drive and the set must be open before a bank row can appear.
        section.open(SidebarStickKey::set("X", std::string("Live")));
        const auto rows = section.rows();
        const auto found = std::find_if(rows.begin(), rows.end(), [](const SidebarRow& r) { return r.deviceKind == Kind::bank; });
        const bool reels = c.profile.layout().bankLayout().isRootFiles;
        if (reels) {
            // A reel set never opens: the bank's menu is read from a row made as the list would.
            SidebarRow row;
            // Kind, drive ID and selection are enough for menu() to find the bank in the contents,
            // so no listed row is needed.
            row.deviceKind = Kind::bank;
            row.driveID = "X";
            row.selection = SidebarSelection{UsbSelection{"X", UsbSelection::Bank{std::string("Live"), 1}}};
            // The set's key is in the open set here, and still no bank row is made.
            EXPECT_EQ(found, rows.end()) << c.name;
            EXPECT_EQ(menuTitles(section.menu(row)), c.menu) << c.name;
            continue;
        }
        // Must stop the test on failure, as the lines below dereference the iterator.
        ASSERT_NE(found, rows.end()) << c.name;
        if (!c.title.empty()) {
            EXPECT_EQ(found->title, c.title) << c.name;
        }
        // One nesting step is 18, the same as for the first level of Pool folders.
        EXPECT_EQ(found->indent, 18) << c.name;
        EXPECT_EQ(found->symbol, "square.grid.2x2");
        EXPECT_EQ(found->badge, c.badge) << c.name;
        EXPECT_TRUE(found->tooltip.empty());
        EXPECT_EQ(menuTitles(section.menu(*found)), c.menu) << c.name;
    }
}

// The row keeps the name as given in its title even when the device would not take it as it is;
// the sign alone tells the two apart.
TEST(DeviceSidebarRows, BankNameSignOnlyForANameTheDeviceChanges) {
    DeviceContents contents;
    contents.sets = {set("Live", {bank("Live", 1, "Kicks", {}), bank("Live", 2, "A name far too long for it", {})})};
    Section section = squidWith(contents);
    section.open(SidebarStickKey::set("X", std::string("Live")));
    const auto rows = section.rows();
    EXPECT_FALSE(rowTitled(rows, "Bank 1 \u00b7 Kicks").nameReport);
    // A reference is fine here because rows is a local that lives to the end of the test.
    const auto& long_ = rowTitled(rows, "Bank 2 \u00b7 A name far too long for it");
    // Checked first, since the next line reads the report through the optional.
    ASSERT_TRUE(long_.nameReport);
    EXPECT_FALSE(long_.nameReport->isClean());
}

// Without Rename and Move to Trash the divider that would set the trash item apart goes too, so
// the menu does not end in a "-".
TEST(DeviceSidebarRows, TheUnnamedSetHasNoSignRenameOrTrash) {
    DeviceContents contents;
    contents.sets = {set(std::nullopt, {bank(std::nullopt, 1, "", {})})};
    Section section = squidWith(contents);
    const SidebarRow row = rowTitled(section.rows(), "Default");
    EXPECT_FALSE(row.nameReport);
    EXPECT_EQ(row.tooltip, "Banks in the ALM022 folder");
    EXPECT_EQ(menuTitles(section.menu(row)),
              (std::vector<std::string>{"Send Samples Here\u2026", "New Bank", "-", "Show in File Manager"}));
}

// On a device whose sets each hold a Pool, the set row stands for that Pool: it counts samples and
// opens straight into folders.
TEST(DeviceSidebarRows, PoolSetRowsOfACardWithAPoolPerSet) {
    Section section;
    section.drives = {driveOf(DeviceProfile::octatrack(), "O")};
    DeviceContents contents;
    contents.sets = {set("One", {}, {folder({"Kicks"}, 4), folder({"Loops"}, 2)}), set("Two", {}, {folder({"Kicks"}, 1)})};
    section.contents["O"] = contents;
    section.open(SidebarStickKey::drive("O"));
    // A rename of "One" is running on purpose, to show that this kind of row takes no notice of
    // it.
    section.renaming = UsbRename{UsbRename::Set{"O", "One"}};
    auto rows = section.rows();
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"O", "One", "Two"}));
    const SidebarRow one = rowTitled(rows, "One");
    EXPECT_EQ(one.deviceKind, Kind::poolSet);
    EXPECT_EQ(one.symbol, "tray.2");
    // The samples of both folders, 4 + 2.
    EXPECT_EQ(one.count, 6);
    EXPECT_EQ(one.tooltip, "The Audio Pool of set One");
    EXPECT_FALSE(one.renaming) << "a Pool-set row has no rename mode";
    EXPECT_EQ(menuTitles(section.menu(one)),
              (std::vector<std::string>{"Send Samples Here\u2026", "Show in File Manager"}));
    // The item carries the pool flag, so the samples go to the set's Pool and not to a bank.
    EXPECT_TRUE(itemOf(section.menu(one), Action::sendHere)->pool);

    // Open: its folders, with no Pool row above them; the same folder name
    // in the other set opens on its own.
    section.open(SidebarStickKey::set("O", std::string("One")));
    section.open(SidebarStickKey::set("O", std::string("Two")));
    rows = section.rows();
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"O", "One", "Kicks", "Loops", "Two", "Kicks"}));
    // Rows 2 and 5 are both "Kicks", one under each set. The set is part of the key, so opening
    // one leaves the other as it was.
    EXPECT_NE(rows[2].openKey, rows[5].openKey);
    EXPECT_EQ(rows[2].selection, (SidebarSelection{UsbSelection{"O", UsbSelection::SetPoolFolder{"One", {"Kicks"}}}}));
}

// The Pool row comes after the sets, and its title and help text depend on the device profile.
TEST(DeviceSidebarRows, TheDrivesPoolRowFollowsTheSets) {
    struct Case {
        DeviceProfile profile;
        std::string help;
    };
    for (const Case& c : std::vector<Case>{
                 {DeviceProfile::squidSalmple(), "Loose samples and folders the module can load into any channel"},
                 {DeviceProfile::nebulae(), "The samples the module reads from this card"}}) {
        Section section;
        section.drives = {driveOf(c.profile, "X")};
        DeviceContents contents;
        contents.sets = {set("Live", {bank("Live", 1, "", {})})};
        // The flag alone brings the row; no folders are given here.
        contents.hasPool = true;
        section.contents["X"] = contents;
        section.open(SidebarStickKey::drive("X"));
        const auto rows = section.rows();
        EXPECT_EQ(rows.back().deviceKind, Kind::pool) << c.profile.name;
        EXPECT_EQ(rows.back().tooltip, c.help);
        EXPECT_EQ(rows.back().title, c.profile.pool->title);
    }
}

// Each folder has its own open key, and a row shows only if the rows above it are open as well.
TEST(DeviceSidebarRows, PoolFoldersNestAndKeepTheirOpenState) {
    DeviceContents contents;
    contents.hasPool = true;
    // The counts 1, 2 and 4 add up differently for any choice of levels, so the 7 expected on "A"
    // proves that it takes in B and C, each once.
    contents.poolFolders = {folder({"A"}, 1, {folder({"A", "B"}, 2, {folder({"A", "B", "C"}, 4)})}), folder({"KICKS"}, 3)};
    Section section = squidWith(contents);
    // The empty path is the key of the Pool row itself; the folders below it follow with their
    // full paths.
    section.open(SidebarStickKey::pool("X", {}, std::nullopt));
    section.open(SidebarStickKey::pool("X", {"A"}, std::nullopt));
    section.open(SidebarStickKey::pool("X", {"A", "B"}, std::nullopt));
    auto rows = section.rows();
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"X", "Pool", "A", "B", "C", "KICKS"}));
    // The indent is 18 for each level below the Pool: A at 18, B at 36, C at 54.
    EXPECT_EQ(rows[2].indent, 18);
    EXPECT_EQ(rows[3].indent, 36);
    EXPECT_EQ(rows[4].indent, 54);
    EXPECT_EQ(rows[2].count, 7) << "counts take in the subfolders";
    EXPECT_TRUE(rows[4].hasDisclosure) << "the chevron's place stays";
    EXPECT_FALSE(rows[4].hasChildren);
    EXPECT_EQ(rows[3].tooltip, DeviceProfile::squidSalmple().layout().poolDisplayPath(std::nullopt, {"A", "B"}));
    // Keys ignore letter case, so a folder read back as "kicks" keeps the open state of "KICKS".
    EXPECT_EQ(SidebarStickKey::pool("X", {"KICKS"}, std::nullopt), SidebarStickKey::pool("X", {"kicks"}, std::nullopt));

    // Closing A hides both below it; A/B stays open.
    section.nesting.openSticks.erase(SidebarStickKey::pool("X", {"A"}, std::nullopt));
    rows = section.rows();
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"X", "Pool", "A", "KICKS"}));
    // Closing a row removes its own key only, so what was open inside it is still remembered when
    // it is opened again.
    EXPECT_TRUE(section.nesting.isStickRowOpen(SidebarStickKey::pool("X", {"A", "B"}, std::nullopt)));

    // The Pool row closed: only it shows.
    section.nesting.openSticks.erase(SidebarStickKey::pool("X", {}, std::nullopt));
    EXPECT_EQ(titles(section.rows()), (std::vector<std::string>{"X", "Pool"}));

    // The row comes from the list read before the Pool was closed. The menu does not need the row
    // to be on show.
    const auto menu = section.menu(rowTitled(rows, "A"));
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"Send Samples Here\u2026", "-", "Show in File Manager", "-",
                                                          "Move to Trash"}));
}

// This folder name belongs to the device's own layout, so its menu has no trash item, unlike the
// freely named "A" on the Squid card above.
TEST(DeviceSidebarRows, FixedPoolFoldersCannotBeTrashed) {
    Section section;
    section.drives = {driveOf(DeviceProfile::arbhar(), "A")};
    DeviceContents contents;
    contents.hasPool = true;
    contents.poolFolders = {folder({"1_1_sample"}, 1)};
    section.contents["A"] = contents;
    section.open(SidebarStickKey::drive("A"));
    section.open(SidebarStickKey::pool("A", {}, std::nullopt));
    const auto menu = section.menu(rowTitled(section.rows(), "1_1_sample"));
    EXPECT_EQ(itemOf(menu, Action::trashPoolFolder), nullptr);
}

TEST(DeviceSidebarRows, DriveRowsAndTheirMenus) {
    // With no drives the section is empty, without so much as a heading row.
    EXPECT_TRUE(Section{}.rows().empty());

    Section section = squidWith(DeviceContents{});
    // Changes the section's own copy of the drive; the flag is what selects the card symbol.
    section.drives[0].drive.isSDCard = true;
    const SidebarRow drive = section.rows().front();
    EXPECT_EQ(drive.symbol, "sdcard.fill");
    EXPECT_EQ(drive.tooltip, "/media/X/CARD");
    EXPECT_EQ(drive.openKey, "drive|X");
    EXPECT_EQ(menuTitles(section.menu(drive)),
              (std::vector<std::string>{"New Set", "Send Samples Here\u2026", "Normalize All Samples\u2026", "-",
                                        "Show in File Manager", "Eject"}));
    EXPECT_TRUE(itemOf(section.menu(drive), Action::newSet)->enabled) << "nothing read counts as no set";

    DeviceContents sixteen;
    for (int i = 1; i <= 16; ++i) sixteen.sets.push_back(set("S" + std::to_string(i)));
    // Replaces the contents under the same ID. The drive row from before then gives a menu where
    // New Set is still present but disabled.
    section.contents["X"] = sixteen;
    EXPECT_FALSE(itemOf(section.menu(drive), Action::newSet)->enabled);

    struct Case {
        DeviceProfile profile;
        bool newSet;
        bool normalize;
    };
    // Neither drive has contents or is open. These items are decided by the profile, so the drive
    // row's menu is complete before anything is read.
    for (const Case& c : std::vector<Case>{{DeviceProfile::octatrack(), false, false},
                                           {DeviceProfile::morphagene(), false, true}}) {
        Section other;
        other.drives = {driveOf(c.profile, "D")};
        const auto menu = other.menu(other.rows().front());
        EXPECT_EQ(itemOf(menu, Action::newSet) != nullptr, c.newSet) << c.profile.name;
        EXPECT_EQ(itemOf(menu, Action::normalize) != nullptr, c.normalize) << c.profile.name;
    }
}

// A drive without a profile gets a bare row below the device drives: nothing to open, and a menu
// led by the choice of a device.
TEST(DeviceSidebarRows, OtherDrivesComeLastWithTheirSetUpMenu) {
    Section section;
    section.drives = {driveOf(DeviceProfile::squidSalmple(), "X")};
    UsbDrive stick;
    stick.url = "/media/u/CARD";
    stick.name = "Tom & Jerry";
    stick.volumeID = "S";
    section.others = {stick};
    const auto rows = section.rows();
    // Stops here if the row is missing, because the lines below index it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].deviceKind, Kind::otherDrive);
    EXPECT_EQ(rows[1].symbol, "externaldrive");
    EXPECT_EQ(rows[1].tooltip, "/media/u/CARD: not set up for a device. Right-click to set it up.");
    EXPECT_FALSE(rows[1].hasDisclosure);
    auto menu = section.menu(rows[1]);
    EXPECT_EQ(menuTitles(menu), (std::vector<std::string>{"Set Up for Device", "-", "Show in File Manager", "Eject"}));
    EXPECT_TRUE(menu[0].enabled);
    // The submenu has one entry for each profile in the section.
    EXPECT_EQ(menu[0].items.size(), section.profiles.size());
    // With no device to choose, the set-up item is disabled while the file manager item at index 2
    // still works.
    section.profiles.clear();
    menu = section.menu(rows[1]);
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_TRUE(menu[2].enabled);
    // The doubled ampersand stays a literal one in menus that read a single "&" as a shortcut
    // mark.
    EXPECT_EQ(DeviceSidebarRows::menuTitle("Tom & Jerry"), "Tom && Jerry");
}

// The keys run from the outermost row inwards and stop above the selected row, whose own key is
// left out: being visible does not require it to be open.
TEST(DeviceSidebarRows, RevealOpensTheRowsAboveASelection) {
    struct Case {
        const char* name;
        std::optional<UsbSelection> selection;
        std::vector<std::string> keys;
    };
    const auto pool = [](std::vector<std::string> path, std::optional<std::string> set = std::nullopt) {
        return SidebarStickKey::pool("X", path, set);
    };
    // A folder path of three parts gives the drive, the Pool and the two folders above it, so
    // "A/B/C" ends with the key of A/B. For a set's Pool folder the set key comes in after the
    // drive.
    const std::vector<Case> cases{
            {"nothing", std::nullopt, {}},
            {"a set", UsbSelection{"X", UsbSelection::Set{std::string("Live")}}, {"drive|X"}},
            {"the Pool", UsbSelection{"X", UsbSelection::Pool{}}, {"drive|X"}},
            {"a bank of the unnamed set", UsbSelection{"ID", UsbSelection::Bank{std::nullopt, 2}}, {"drive|ID", "ID|"}},
            {"a Pool folder", UsbSelection{"X", UsbSelection::PoolFolder{{"A", "B", "C"}}},
             {"drive|X", pool({}), pool({"A"}), pool({"A", "B"})}},
            {"a set's Pool folder", UsbSelection{"X", UsbSelection::SetPoolFolder{"One", {"A", "B"}}},
             {"drive|X", "X|One", pool({}, "One"), pool({"A"}, "One")}},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceSidebarRows::revealKeys(c.selection), c.keys) << c.name;
}

// Both drives have sets "A" and "B" and both are open, so four rows could match. Only the one that
// fits in drive ID and name may be in rename mode.
TEST(DeviceSidebarRows, RenameMarksOnlyThatSetOnThatDrive) {
    DeviceContents contents;
    contents.sets = {set("A"), set("B")};
    Section section = squidWith(contents);
    section.drives.push_back(driveOf(DeviceProfile::squidSalmple(), "Y"));
    section.contents["Y"] = contents;
    section.open(SidebarStickKey::drive("Y"));
    section.renaming = UsbRename{UsbRename::Set{"X", "A"}};
    std::vector<std::string> renaming;
    for (const SidebarRow& row : section.rows())
        if (row.renaming) renaming.push_back(row.driveID + ":" + row.title);
    EXPECT_EQ(renaming, (std::vector<std::string>{"X:A"}));

    const DeviceLayout layout = DeviceProfile::squidSalmple().layout();
    // The arguments are the present name, then the wanted one. The contents supply the sibling
    // names, and the set being renamed must not count as its own rival.
    EXPECT_TRUE(DeviceSidebarRows::renameReport(layout, contents, "A", "B").isBlocked()) << "another set's name";
    EXPECT_FALSE(DeviceSidebarRows::renameReport(layout, contents, "A", "A").isBlocked()) << "its own name";
}
