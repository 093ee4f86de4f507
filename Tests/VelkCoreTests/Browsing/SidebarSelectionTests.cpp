/*
 * Checks the text tags that stand for a sidebar selection, in both directions. One table feeds
 * tags to fromDebugTag and expects a selection or nothing; the other writes selections with
 * debugTag, reads them back and compares. The usb tags are assembled from control characters by a
 * helper, so the expected text does not depend on the code under test.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"

namespace velk {
namespace {

using Sel = SidebarSelection;
// The ASCII unit, record and group separators. US divides the fields of a usb tag, RS splits its
// text field in two, and GS stands for a set name that is present but empty.
const std::string US = "\x1F";
const std::string RS = "\x1E";
const std::string GS = "\x1D";

// The text field is written even when empty, so a tag made here has at least three US separators.
// The table below shows that a pool tag with two is refused.
std::string usbTag(const std::string& kind, const std::string& text, const std::string& drive) {
    return "usb" + US + kind + US + text + US + drive;
}

TEST(SidebarSelection, ReadsTags) {
    struct Case {
        std::string tag;
        std::optional<Sel> expected;
    };
    // The first prefix decides, so tag.col.5 is a Tag named col.5 and not a Collection. Empty path
    // parts are dropped: /Kicks//Hard gives Kicks and Hard, while a lone slash leaves no path,
    // which poolfolder refuses and setpoolfolder accepts. A bank needs its RS even without a set
    // name.
    const Case cases[] = {
        {"smart.Favorites", Sel{Sel::Smart{SmartFilter::favorites}}},
        {"smart.favorites", std::nullopt},
        {"smart.Not Heard in 90 Days", Sel{Sel::Smart{SmartFilter::notPlayedRecently}}},
        {"col.42", Sel{Sel::Collection{42}}},
        {"col.-7", Sel{Sel::Collection{-7}}},
        {"col.", std::nullopt},
        {"col.4x", std::nullopt},
        {"cat.", Sel{Sel::Category{""}}},
        {"mood.Dark", Sel{Sel::Mood{"Dark"}}},
        {"tag.col.5", Sel{Sel::Tag{"col.5"}}},
        {"12|", Sel{Sel::Folder{"12|"}}},
        {"12|Drums/", Sel{Sel::Folder{"12|Drums/"}}},
        {"|Drums/", std::nullopt},
        {"x|Drums/", std::nullopt},
        {"Drums", std::nullopt},
        {usbTag("pool", "", "VOL-1"), Sel{UsbSelection{"VOL-1", UsbSelection::Pool{}}}},
        {"usb" + US + "pool" + US + "VOL-1", std::nullopt},
        {usbTag("pool", "", ""), Sel{UsbSelection{"", UsbSelection::Pool{}}}},
        {usbTag("poolfolder", "/", "D"), std::nullopt},
        {usbTag("poolfolder", "", "D"), std::nullopt},
        {usbTag("poolfolder", "/Kicks//Hard", "D"), Sel{UsbSelection{"D", UsbSelection::PoolFolder{{"Kicks", "Hard"}}}}},
        {usbTag("setpoolfolder", "A" + RS + "Kicks", "D"), Sel{UsbSelection{"D", UsbSelection::SetPoolFolder{"A", {"Kicks"}}}}},
        {usbTag("setpoolfolder", GS + RS + "/", "D"), Sel{UsbSelection{"D", UsbSelection::SetPoolFolder{"", {}}}}},
        {usbTag("setpoolfolder", RS + "Kicks", "D"), std::nullopt},
        {usbTag("bank", "3" + RS, "D"), Sel{UsbSelection{"D", UsbSelection::Bank{std::nullopt, 3}}}},
        {usbTag("bank", "3", "D"), std::nullopt},
        {usbTag("bank", "x" + RS + "A", "D"), std::nullopt},
        {usbTag("sets", "", "D"), std::nullopt},
        // The drive id keeps what follows the third separator, separators included.
        {usbTag("set", "A", "D" + US + "E"), Sel{UsbSelection{"D" + US + "E", UsbSelection::Set{"A"}}}},
    };
    for (const auto& c : cases) {
        // PrintToString shows the control characters as escapes, so a failing tag stays readable.
        EXPECT_EQ(Sel::fromDebugTag(c.tag), c.expected) << ::testing::PrintToString(c.tag);
    }
}

TEST(SidebarSelection, TagsRoundTripAndNameTheirSection) {
    struct Case {
        Sel selection;
        SidebarSection section;
        std::string tag;  // empty: not checked literally
    };
    // An absent set name and an empty one must stay distinct: the first writes an empty text
    // field, the second writes GS.
    const Case cases[] = {
        {Sel{Sel::Smart{SmartFilter::all}}, SidebarSection::filters, "smart.All Samples"},
        {Sel{Sel::Folder{"3|A/"}}, SidebarSection::folders, "3|A/"},
        {Sel{Sel::Collection{-9}}, SidebarSection::collections, "col.-9"},
        {Sel{Sel::Tag{"kick"}}, SidebarSection::tags, "tag.kick"},
        {Sel{Sel::Category{"Drums"}}, SidebarSection::categories, "cat.Drums"},
        {Sel{Sel::Mood{""}}, SidebarSection::moods, "mood."},
        {Sel{UsbSelection{"D", UsbSelection::Set{std::nullopt}}}, SidebarSection::usbDrives, usbTag("set", "", "D")},
        {Sel{UsbSelection{"D", UsbSelection::Set{""}}}, SidebarSection::usbDrives, usbTag("set", GS, "D")},
        {Sel{UsbSelection{"D", UsbSelection::Bank{std::nullopt, 3}}}, SidebarSection::usbDrives,
         usbTag("bank", "3" + RS, "D")},
        {Sel{UsbSelection{"D", UsbSelection::Bank{"", -2}}}, SidebarSection::usbDrives, ""},
        {Sel{UsbSelection{"/media/x", UsbSelection::PoolFolder{{"a", "b"}}}}, SidebarSection::usbDrives, ""},
        {Sel{UsbSelection{"D", UsbSelection::SetPoolFolder{"", {"a"}}}}, SidebarSection::usbDrives, ""},
    };
    for (const auto& c : cases) {
        const auto tag = c.selection.debugTag();
        // Cases without a literal tag still go through the section and round-trip checks below.
        if (!c.tag.empty()) {
            EXPECT_EQ(tag, c.tag);
        }
        EXPECT_EQ(c.selection.section(), c.section) << ::testing::PrintToString(tag);
        EXPECT_EQ(Sel::fromDebugTag(tag), c.selection) << ::testing::PrintToString(tag);
    }
}

TEST(SidebarSelection, DrivesAndAreasBothDecideEquality) {
    // The comparisons below differ from this selection in one part at a time, first the drive and
    // then the area.
    const Sel a{UsbSelection{"D", UsbSelection::Pool{}}};
    EXPECT_NE(a, (Sel{UsbSelection{"E", UsbSelection::Pool{}}}));
    EXPECT_NE(a, (Sel{UsbSelection{"D", UsbSelection::Set{std::nullopt}}}));
    // A pool folder without a path writes a tag that reads as nothing.
    EXPECT_EQ(Sel::fromDebugTag(Sel{UsbSelection{"D", UsbSelection::PoolFolder{}}}.debugTag()), std::nullopt);
}

}  // namespace
}  // namespace velk
