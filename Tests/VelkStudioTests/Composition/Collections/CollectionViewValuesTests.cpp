/*
 * Turns collection records into sidebar rows, menus, header looks and description texts, and
 * compares the results with expected values, without drawing anything. The row and menu tests
 * flatten the structures into short strings, so that one comparison covers order, nesting and
 * content. The menu tests work on a stored tree, Rain with Drums inside and Wind beside it, and
 * swap the interface's callbacks for lists that record what was called. Header and description
 * tests pass plain values in and need no store. Many tests walk a table of cases, and in the menu
 * table the cases share one store, so their order matters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../../Coordination/Collections/CollectionsFixture.hpp"
#include "VelkStudio/Composition/Collections/CollectionViewValues.hpp"
#include "VelkStudio/Coordination/Collections/CollectionMenus.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"

namespace velk {
namespace {

using Lines = std::vector<std::string>;

// The row shows count, which takes in sub-collections; ownCount holds the direct members alone.
// Rain has 2 of its own plus 6 in Drums and 4 in Birds, hence 12.
CollectionRecord collectionNamed(std::int64_t id, std::string name, std::optional<std::int64_t> parent = std::nullopt,
                                 std::int64_t count = 0, std::int64_t own = 0) {
    CollectionRecord record;
    record.id = id;
    record.name = std::move(name);
    record.parentID = parent;
    record.count = count;
    record.ownCount = own;
    return record;
}

// One line per row: name, depth, inset, disclosure, icon, count.
Lines describeRows(const std::vector<CollectionRecord>& records, const SidebarNestingState& nesting,
                   const std::set<std::int64_t>& covered = {}) {
    std::vector<SidebarRow> rows;
    addCollectionRows(rows, records, nesting, covered);
    Lines lines;
    for (const SidebarRow& row : rows) {
        // The button row has no depth, icon or count worth listing, so a plus sign and its title
        // stand for it.
        if (row.kind == SidebarRow::Kind::newCollection) {
            lines.push_back("+" + row.title);
            continue;
        }
        // A dash means that the row has no disclosure column at all, while "none" means that the
        // column is kept for alignment but the row has no children.
        std::string disclosure = "-";
        // Children are checked before the open state, so a childless row reads "none" even if its
        // nesting state says open.
        if (row.hasDisclosure) disclosure = !row.hasChildren ? "none" : row.isOpen ? "open" : "closed";
        // A missing count is written as -1, which keeps it apart from a real count of 0.
        lines.push_back(row.title + " " + std::to_string(row.depth) + " " + std::to_string(row.leadingInset) + " " +
                        disclosure + " " + row.symbol + " " + std::to_string(row.count.value_or(-1)));
    }
    return lines;
}

// Rain (Drums and Birds inside) and Wind; counts with sub-collections differ
// from the direct members'.
std::vector<CollectionRecord> rainAndWind() {
    return {collectionNamed(1, "Rain", std::nullopt, 12, 2), collectionNamed(2, "Drums", 1, 6, 6),
            collectionNamed(3, "Birds", 1, 4, 4), collectionNamed(4, "Wind", std::nullopt, 3, 3)};
}

TEST(CollectionRows, TreeDisclosuresIndentsIconsAndCounts) {
    SidebarNestingState closed;
    SidebarNestingState open;
    open.setCollection(1, true);
    std::vector<CollectionRecord> covered = rainAndWind();
    // Rain and Birds get a cover and Drums does not, so the same tree shows both kinds of icon
    // among the children.
    covered[0].coverUpdated = 10;
    covered[2].coverUpdated = 11;
    std::vector<CollectionRecord> uncovered = covered;
    // Birds keeps its cover here; only Rain loses the stored one, while its case below still lists
    // thumbnail 1.
    uncovered[0].coverUpdated.reset();
    struct Case {
        const char* what;
        std::vector<CollectionRecord> records;
        SidebarNestingState nesting;
        // Ids of the collections with a thumbnail at hand. An id here is not enough for a "cover"
        // icon: the record must have coverUpdated as well.
        std::set<std::int64_t> thumbnails;
        Lines rows;
    };
    // The records list Drums before Birds, so the open cases also prove the sorting by name. One
    // level of depth adds 20 to the inset. The third case keeps Rain marked open, yet without any
    // sub-collection the whole disclosure column goes.
    const std::vector<Case> cases{
        {"Rain closed", rainAndWind(), closed, {}, {"Rain 0 0 closed rectangle.stack 12", "Wind 0 0 none rectangle.stack 3", "+New Collection"}},
        {"Rain open: children by name, indented",
         rainAndWind(),
         open,
         {},
         {"Rain 0 0 open rectangle.stack 12", "Birds 1 20 - folder 4", "Drums 1 20 - folder 6",
          "Wind 0 0 none rectangle.stack 3", "+New Collection"}},
        {"no nesting anywhere: no disclosure column",
         {collectionNamed(1, "Rain", std::nullopt, 2, 2), collectionNamed(4, "Wind", std::nullopt, 3, 3)},
         open,
         {},
         {"Rain 0 0 - rectangle.stack 2", "Wind 0 0 - rectangle.stack 3", "+New Collection"}},
        {"drawn covers replace the symbol",
         covered,
         open,
         {1, 3},
         {"Rain 0 0 open cover 12", "Birds 1 20 - cover 4", "Drums 1 20 - folder 6",
          "Wind 0 0 none rectangle.stack 3", "+New Collection"}},
        {"a removed cover brings the symbol back though a thumbnail is cached",
         uncovered,
         closed,
         {1},
         {"Rain 0 0 closed rectangle.stack 12", "Wind 0 0 none rectangle.stack 3", "+New Collection"}},
        {"no collections: the button alone", {}, closed, {}, {"+New Collection"}},
    };
    for (const Case& c : cases) EXPECT_EQ(describeRows(c.records, c.nesting, c.thumbnails), c.rows) << c.what;
}

TEST(CollectionRows, RowsSelectTheirCollectionAndTheSidebarListsThem) {
    SidebarLayout layout;
    const std::set<SidebarSection> available{SidebarSection::collections};
    const std::vector<SmartFilter> smart;
    const std::vector<LibraryCount> none;
    const std::vector<FolderNode> folders;
    const SidebarNestingState nesting;
    const std::vector<RootRecord> roots;
    const auto records = rainAndWind();
    // The inputs are filled by position, and the one empty count list serves three of them. With
    // collections as the only available section, no other section can add rows.
    const auto rows = sidebarRows(SidebarInputs{layout, available, smart, none, none, none, folders, nesting, roots,
                                                records});
    // Header, Rain, Wind and the button make 4; Drums and Birds stay hidden because nothing is
    // marked open. The assert also guards the indexing below.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].kind, SidebarRow::Kind::header);
    EXPECT_EQ(rows[1].selection, (SidebarSelection{SidebarSelection::Collection{1}}));
    EXPECT_EQ(rows[1].tooltip, "Rain");
    EXPECT_TRUE(rows[1].hasMenu);
    EXPECT_EQ(rows[3].kind, SidebarRow::Kind::newCollection);
    // Collapsing leaves the header as the single row, so the button goes along with the
    // collections.
    layout.setCollapsed(SidebarSection::collections, true);
    EXPECT_EQ(sidebarRows(SidebarInputs{layout, available, smart, none, none, none, folders, nesting, roots, records})
                      .size(),
              1u);
}

// ---- Menus ---------------------------------------------------------------------------

Lines collectionMenuLines(const std::vector<SampleMenuEntry>& entries) {
    Lines titles;
    for (const auto& entry : entries) {
        if (entry.kind == SampleMenuEntry::Kind::divider) {
            titles.push_back("-");
        } else if (entry.kind == SampleMenuEntry::Kind::submenu) {
            // A submenu becomes one line with its children after the arrow, such as "Move Into >
            // A&B Rain". The children are joined by spaces, so the line suits titles whose
            // boundaries are plain from the case.
            std::string line = entry.title + " >";
            for (const auto& child : entry.children) line += " " + child.title;
            titles.push_back(line);
        } else {
            titles.push_back(entry.title);
        }
    }
    return titles;
}

// Searches depth first in menu order and returns the first match, or null. The result points into
// the given entries, so the caller must keep that vector alive and unchanged while using it.
const SampleMenuEntry* entryTitled(const std::vector<SampleMenuEntry>& entries, const std::string& title) {
    for (const auto& entry : entries) {
        if (entry.title == title) return &entry;
        if (const auto* inner = entryTitled(entry.children, title)) return inner;
    }
    return nullptr;
}

// Cards differ by mount and profile alone; the name and format are the same for all of them.
DeviceDrive collectionCard(const DeviceProfile& profile, const std::string& mount) {
    UsbDrive drive;
    drive.url = mount;
    drive.name = "CARD";
    drive.formatDescription = "FAT32";
    return DeviceDrive{drive, profile};
}

// Opening, renaming and asking before a delete belong to the interface, so the fixture records
// these calls in lists. Everything else goes through the real state and actions of the base
// fixture.
struct CollectionMenus : test::CollectionsFixture {
    std::vector<std::pair<std::int64_t, bool>> opened;
    std::vector<std::string> renamed, asked;
    std::int64_t rain = 0, wind = 0, drums = 0;

    void SetUp() override {
        // The base set-up comes first because the sample ids used below come from it. Rain must
        // then be made before Drums, which needs its id as parent.
        CollectionsFixture::SetUp();
        rain = made("Rain", {ids[0]});
        drums = made("Drums", {ids[1]}, rain);
        wind = made("Wind");
    }
    DevicesState& devices() { return area<DevicesState>(*model); }
    // The callbacks capture this fixture, so a menu built from the context must not be run after
    // the test ends.
    CollectionMenuContext context() {
        return {state(), actions(), devices(),
                [this](std::int64_t id, bool open) { opened.emplace_back(id, open); },
                [this](const CollectionRecord& record) { renamed.push_back(record.name); },
                [this](const CollectionRecord& record) { asked.push_back(record.name); }};
    }
    std::vector<SampleMenuEntry> menuOf(const CollectionRecord& record) { return collectionMenu(record, context()); }
    // Builds the menu afresh, so it reflects the state left by earlier choices, and keeps it in a
    // local because the found entry points into it.
    void choose(const CollectionRecord& record, const std::string& title) {
        const auto entries = menuOf(record);
        const SampleMenuEntry* entry = entryTitled(entries, title);
        // A failed assert leaves just this helper. It prevents the null call below, but the
        // calling test carries on with its next line.
        ASSERT_NE(entry, nullptr) << title;
        entry->run();
    }
};

TEST_F(CollectionMenus, ItemsFollowTheCollectionItsNeighboursAndTheDrives) {
    // A changed copy that is never stored: the menu has to take the description and cover from the
    // record it is given.
    CollectionRecord described = named("Rain");
    described.description = "Wet";
    described.coverUpdated = 5;
    struct Case {
        const char* what;
        std::function<void(CollectionMenus&)> setup;
        std::function<CollectionRecord(CollectionMenus&)> record;
        Lines titles;
    };
    // Nesting stops at one level. Drums therefore has no "New Sub-collection…", and Rain, which
    // has a child, has no "Move Into" although Wind is there to receive it. Wind has no children
    // and may move into either of the other top-level collections.
    const std::vector<Case> cases{
        {"top level with a sub-collection",
         nullptr,
         [](CollectionMenus& t) { return t.named("Rain"); },
         {"New Sub-collection…", "Rename…", "-", "Edit Description…", "Set Cover Image…", "-", "Export Sample Pack…",
          "-", "Delete Collection"}},
        {"with a description and a cover",
         nullptr,
         [described](CollectionMenus&) { return described; },
         {"New Sub-collection…", "Rename…", "-", "Edit Description…", "Clear Description", "Set Cover Image…",
          "Remove Cover Image", "-", "Export Sample Pack…", "-", "Delete Collection"}},
        {"top level alone among others: Move Into the others in tree order, named as they are",
         [](CollectionMenus& t) { t.made("A&B"); },
         [](CollectionMenus& t) { return t.named("Wind"); },
         {"New Sub-collection…", "Rename…", "Move Into > A&B Rain", "-", "Edit Description…", "Set Cover Image…", "-",
          "Export Sample Pack…", "-", "Delete Collection"}},
        {"a sub-collection",
         nullptr,
         [](CollectionMenus& t) { return t.named("Drums"); },
         {"Rename…", "Move to Top Level", "-", "Edit Description…", "Set Cover Image…", "-", "Export Sample Pack…",
          "-", "Delete Collection"}},
        {"a connected drive that takes no collections: the divider only",
         [](CollectionMenus& t) {
             // A connected drive adds a divider even when it yields no send item, which is why two
             // dashes follow each other in the expected titles.
             t.devices().setDrives({collectionCard(DeviceProfile::queenOfPentacles(), "/media/Q")});
         },
         [](CollectionMenus& t) { return t.named("Drums"); },
         {"Rename…", "Move to Top Level", "-", "Edit Description…", "Set Cover Image…", "-", "Export Sample Pack…",
          "-", "-", "Delete Collection"}},
        {"a Squid: its send item",
         [](CollectionMenus& t) {
             // With both drives connected, just the one that takes collections gets an item, and
             // the two share a single divider.
             t.devices().setDrives({collectionCard(DeviceProfile::queenOfPentacles(), "/media/Q"),
                                    collectionCard(DeviceProfile::squidSalmple(), "/media/S")});
         },
         [](CollectionMenus& t) { return t.named("Drums"); },
         {"Rename…", "Move to Top Level", "-", "Edit Description…", "Set Cover Image…", "-", "Export Sample Pack…",
          "-", "Send to ALM Squid Salmple…", "-", "Delete Collection"}},
    };
    for (const Case& c : cases) {
        // A case without set-up holds an empty function, and calling that would throw.
        if (c.setup) c.setup(*this);
        // The record is fetched after the set-up, so it sees what the set-up changed in the store.
        const auto menu = menuOf(c.record(*this));
        EXPECT_EQ(collectionMenuLines(menu), c.titles) << c.what;
        // Deleting is the one destructive item, wherever the menu is built.
        for (const SampleMenuEntry& entry : menu)
            EXPECT_EQ(entry.destructive, entry.title == "Delete Collection") << c.what << ": " << entry.title;
        // Drives are taken away again after each case, but collections are not: "A&B" stays in the
        // store for the cases after it.
        devices().setDrives({});
    }
}

TEST_F(CollectionMenus, ItemsCallTheirActions) {
    choose(named("Rain"), "New Sub-collection…");
    // The parent is asked to open, so that a sub-collection made in it will be visible.
    EXPECT_EQ(opened, (std::vector<std::pair<std::int64_t, bool>>{{rain, true}}));
    EXPECT_EQ(state().newCollectionParent(), rain);
    EXPECT_EQ(state().newCollectionSeed(), std::vector<std::int64_t>{});

    choose(named("Wind"), "Rename…");
    EXPECT_EQ(renamed, Lines{"Wind"});

    choose(named("Wind"), "Edit Description…");
    EXPECT_EQ(state().descriptionTarget(), named("Wind"));

    // The first choice already recorded Rain as opened; without clearing, the comparison below
    // would find two entries.
    opened.clear();
    // No top-level item is titled "Rain", so the search goes down into the submenu and finds the
    // target there.
    choose(named("Wind"), "Rain");  // Move Into
    EXPECT_EQ(named("Wind").parentID, rain);
    EXPECT_EQ(opened, (std::vector<std::pair<std::int64_t, bool>>{{rain, true}}));
    // This item is offered to sub-collections, so the step depends on the move just made.
    choose(named("Wind"), "Move to Top Level");
    EXPECT_EQ(named("Wind").parentID, std::nullopt);
}

TEST_F(CollectionMenus, SendingSetsTheDeviceBeforeTheCollection) {
    devices().setDrives({collectionCard(DeviceProfile::squidSalmple(), "/media/S")});
    // Kept for the whole test, because the same entry is run a second time after the drive is
    // gone.
    const auto entries = menuOf(named("Wind"));
    const SampleMenuEntry* send = entryTitled(entries, "Send to ALM Squid Salmple…");
    ASSERT_NE(send, nullptr);
    std::optional<std::string> deviceWhenAsked;
    // Told as the collection is stored: the device must be there already.
    auto watch = Observation::track([&] { (void)devices().collectionID(); }, [&] {
        // The three outcomes stay apart: no value if the observer was never told, an empty string
        // if the collection was stored before the device, and the device's id if the order was
        // right.
        deviceWhenAsked = devices().collectionDevice() ? devices().collectionDevice()->id : "";
    });
    send->run();
    EXPECT_EQ(devices().collectionID(), wind);
    EXPECT_EQ(deviceWhenAsked, DeviceProfile::squidSalmple().id);

    // Once the drives went, the item does nothing.
    devices().setCollectionID(std::nullopt);
    devices().setDrives({});
    // The entry was built while the drive was connected, so the drive must be looked up when the
    // item runs, not just when the menu is made.
    send->run();
    EXPECT_EQ(devices().collectionID(), std::nullopt);
}

TEST_F(CollectionMenus, DeletingAsksOnlyWhenSubCollectionsGoToo) {
    // Wind has no sub-collections and is deleted at once. Rain holds Drums, so choosing the item
    // merely asks and leaves Rain in the list.
    choose(named("Wind"), "Delete Collection");
    EXPECT_FALSE(listed("Wind"));
    EXPECT_TRUE(asked.empty());
    choose(named("Rain"), "Delete Collection");
    EXPECT_EQ(asked, Lines{"Rain"});
    EXPECT_TRUE(listed("Rain"));

    struct Case {
        std::int64_t subCollections;
        const char* message;
    };
    // The number is passed in and not counted from the store, where Rain has one sub-collection.
    // The cases cover the singular, the plural and the grouping of 1200 as "1,200".
    for (const Case& c : {Case{1, "Also deletes its 1 sub-collection. Samples stay in your library."},
                          Case{3, "Also deletes its 3 sub-collections. Samples stay in your library."},
                          Case{1200, "Also deletes its 1,200 sub-collections. Samples stay in your library."}}) {
        const CollectionDeleteAlert alert = collectionDeleteAlert(named("Rain"), c.subCollections);
        EXPECT_EQ(alert.title, "Delete \u201cRain\u201d?");
        EXPECT_EQ(alert.message, c.message);
        EXPECT_EQ(alert.confirm, "Delete Collection and Sub-collections");
    }
}

TEST_F(CollectionMenus, TheHeaderMenuHoldsTheSharedItemsInGroups) {
    CollectionRecord record = named("Rain");
    // The header menu leaves out renaming, moving, sending and deleting, and unlike the row menu
    // it puts a divider between the description items and the cover items.
    EXPECT_EQ(collectionMenuLines(collectionHeaderMenu(record, state(), actions())),
              (Lines{"Edit Description…", "-", "Set Cover Image…", "-", "Export Sample Pack…"}));
    record.description = "Wet";
    record.coverUpdated = 1;
    EXPECT_EQ(collectionMenuLines(collectionHeaderMenu(record, state(), actions())),
              (Lines{"Edit Description…", "Clear Description", "-", "Set Cover Image…", "Remove Cover Image", "-",
                     "Export Sample Pack…"}));
}

// ---- The header ----------------------------------------------------------------------

TEST(CollectionHeaderLook, FacesLinesHeightsAndAccessibility) {
    // The id is fixed at 7, so in the cases below a busy cover 7 is this collection's own and 8 is
    // another's.
    const auto rain = [](std::optional<std::string> description, std::optional<double> cover) {
        CollectionRecord record = collectionNamed(7, "Rain");
        record.description = std::move(description);
        record.coverUpdated = cover;
        return record;
    };
    struct Case {
        const char* what;
        CollectionRecord record;
        // Fields that a case does not name keep their defaults; the default is a description that
        // fits on one line.
        CollectionHeaderInputs inputs;
        CoverFace cover;
        DescriptionLine line;
        std::string description;
        std::optional<std::string> toggle;
        int minHeight;
    };
    // The height is 88 as soon as the record has a cover or a description, and 76 with neither. It
    // follows the record and not the picture, so a cover that did not decode still gets 88. A
    // running edit of this cover wins over an image already there.
    const std::vector<Case> cases{
        {"plain", rain(std::nullopt, std::nullopt), {}, CoverFace::placeholder, DescriptionLine::add,
         "Add a Description…", std::nullopt, 76},
        {"a cover alone", rain(std::nullopt, 3), {.hasCoverImage = true}, CoverFace::image, DescriptionLine::add,
         "Add a Description…", std::nullopt, 88},
        {"a stored cover that did not decode", rain(std::nullopt, 3), {}, CoverFace::placeholder,
         DescriptionLine::add, "Add a Description…", std::nullopt, 88},
        {"a fitting line", rain("Soft rain", std::nullopt), {}, CoverFace::placeholder, DescriptionLine::whole,
         "Soft rain", std::nullopt, 88},
        {"too wide", rain("Soft rain", std::nullopt), {.fitsOnOneLine = false}, CoverFace::placeholder,
         DescriptionLine::folded, "Soft rain", "More", 88},
        {"a short text with a line break", rain("Soft\u2028rain", std::nullopt), {}, CoverFace::placeholder,
         DescriptionLine::folded, "Soft", "More", 88},
        {"unfolded", rain("Soft\nrain", std::nullopt), {.showFullDescription = true}, CoverFace::placeholder,
         DescriptionLine::unfolded, "Soft\nrain", "Less", 88},
        {"this collection's cover edit", rain(std::nullopt, 3), {.busyCoverID = 7, .hasCoverImage = true},
         CoverFace::busy, DescriptionLine::add, "Add a Description…", std::nullopt, 88},
        {"another's cover edit", rain(std::nullopt, std::nullopt), {.busyCoverID = 8}, CoverFace::placeholder,
         DescriptionLine::add, "Add a Description…", std::nullopt, 76},
    };
    for (const Case& c : cases) {
        const CollectionHeaderLook look = collectionHeader(c.record, c.inputs);
        EXPECT_EQ(look.cover, c.cover) << c.what;
        EXPECT_EQ(look.line, c.line) << c.what;
        EXPECT_EQ(look.description, c.description) << c.what;
        EXPECT_EQ(look.toggle, c.toggle) << c.what;
        EXPECT_EQ(look.minHeight, c.minHeight) << c.what;
    }
}

TEST(CollectionHeaderLook, MetadataFailureAndAccessibleLabel) {
    CollectionRecord rain = collectionNamed(7, "Rain");
    CollectionHeaderInputs inputs;
    inputs.subCollections = 1;
    EXPECT_EQ(collectionHeader(rain, inputs).accessibility, "Rain, 1 sub-collection, No cover image");
    EXPECT_EQ(collectionHeader(rain, inputs).metadata, "1 sub-collection");
    // Zero gives no metadata at all, not "0 sub-collections".
    inputs.subCollections = 0;
    EXPECT_EQ(collectionHeader(rain, inputs).metadata, std::nullopt);
    inputs.subCollections = 2;
    EXPECT_EQ(collectionHeader(rain, inputs).metadata, "2 sub-collections");
    rain.coverUpdated = 4;
    rain.description = "Wet";
    // The label is put together in a fixed order: name, sub-collections, cover state and, if there
    // is one, the description.
    EXPECT_EQ(collectionHeader(rain, inputs).accessibility, "Rain, 2 sub-collections, Cover image set, Wet");

    inputs.coverFailure = "The image could not be read.";
    // A failure carries the id of its collection, so an error from 8 must not appear in the header
    // of 7.
    inputs.coverFailureID = 8;
    EXPECT_EQ(collectionHeader(rain, inputs).failure, std::nullopt) << "another collection's failure";
    inputs.coverFailureID = 7;
    EXPECT_EQ(collectionHeader(rain, inputs).failure, "The image could not be read.");
}

TEST(CollectionHeaderLook, LineBreaksAreTheUnicodeOnes) {
    struct Case {
        std::string text;
        std::string first;
    };
    // U+2027 sits right before the line separator U+2028 and shares its first two UTF-8 bytes, so
    // a match on those bytes alone would fail here. A tab and accented letters are no breaks
    // either.
    for (const Case& c : {Case{"a\nb", "a"}, Case{"a\rb", "a"}, Case{"a\vb", "a"}, Case{"a\fb", "a"},
                          Case{"a\u0085b", "a"}, Case{"a\u2028b", "a"}, Case{"a\u2029b", "a"},
                          Case{"a\u2027b\tc", "a\u2027b\tc"}, Case{"\u00e9t\u00e9", "\u00e9t\u00e9"}}) {
        EXPECT_EQ(firstLine(c.text), c.first) << c.text;
        // Ties the two functions together: a break is reported exactly when the first line is
        // shorter than the text.
        EXPECT_EQ(hasLineBreak(c.text), c.first != c.text) << c.text;
    }
}

// ---- The description sheet ---------------------------------------------------------------

TEST(DescriptionSheetValues, TheCounterCountsCharactersAndTheLimitCuts) {
    EXPECT_EQ(descriptionCounter("", "en_US"), "0 of 4,000 characters");
    // One user-perceived character of two scalars.
    EXPECT_EQ(descriptionCounter("e\u0301", "en_US"), "1 of 4,000 characters");
    // The locale changes the digit grouping, while the words stay the same.
    EXPECT_EQ(descriptionCounter("", "de_DE"), "0 of 4.000 characters");
    // No value means that nothing had to be cut, and a text of exactly 4000 characters still fits.
    EXPECT_EQ(limitedDescription(std::string(4000, 'x')), std::nullopt);
    const auto cut = limitedDescription(std::string(5000, 'x'));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, std::string(4000, 'x'));
    EXPECT_EQ(descriptionCounter(*cut, "en_US"), "4,000 of 4,000 characters");
    std::string accents;
    // Each pair is one character of two scalars and three bytes, so 4001 of them take 12003 bytes
    // and are one character over the limit. Cutting to 4000 characters leaves 12000 bytes;
    // counting scalars would leave 6000.
    for (int i = 0; i < 4001; ++i) accents += "e\u0301";
    const auto accented = limitedDescription(accents);
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->size(), 4000u * 3u) << "cut between characters, not inside one";
}

}  // namespace
}  // namespace velk
