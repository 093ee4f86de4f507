/*
 * Checks the rules behind the settings tabs without a window: which tab opens and is remembered,
 * how sidebar sections are listed and moved, and what the privacy tab tells the user. The sidebar
 * tests ask for a move and then apply it to a SidebarLayout, so both sides must count destinations
 * the same way. The privacy tests build the tab's texts from one ServiceSettings value, first with
 * every service set up, then with nothing or too little. The last one compares the hosts named on
 * the tab with the addresses that the model and map code supplies. Each test makes its own layout
 * or settings, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/ServiceSettingsFixture.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Features/App/Support/NetworkConnections.hpp"
#include "VelkCore/Features/App/Support/ServiceSettings.hpp"
#include "VelkCore/Features/Audio/ML/Packs/HubModelList.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"

namespace velk {
namespace {

using Order = std::vector<SidebarSection>;
using S = SidebarSection;

TEST(SettingsSelection, TheStoredNameOrTheInitialTabDecides) {
    struct Case {
        std::optional<SettingsTab> initial;
        std::optional<std::string> stored;
        SettingsTab expected;
    };
    // A given initial tab beats the stored name. Stored names need not match the tab's own:
    // "developer" opens the advanced tab, and both "species" and "birds" open species. Empty,
    // unknown or wrongly capitalised text falls back to general instead of failing.
    const Case cases[] = {
        {std::nullopt, std::nullopt, SettingsTab::general},
        {std::nullopt, "developer", SettingsTab::advanced},
        {std::nullopt, "species", SettingsTab::species},
        {std::nullopt, "birds", SettingsTab::species},
        {std::nullopt, "", SettingsTab::general},
        {std::nullopt, "foo", SettingsTab::general},
        {std::nullopt, "Models", SettingsTab::general},  // raw values are lower case
        {std::nullopt, "models", SettingsTab::models},
        {std::nullopt, "privacy", SettingsTab::privacy},
        {SettingsTab::sidebar, "models", SettingsTab::sidebar},
        {SettingsTab::devices, std::nullopt, SettingsTab::devices},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsSelection(c.initial, c.stored), c.expected) << c.stored.value_or("<none>");
}

TEST(SettingsSelection, ChoosingATabStoresItsRawValueUnlessOpenedOnAGivenTab) {
    // Species is stored as "birds", one of the two names that lead back to it.
    EXPECT_EQ(settingsTabToStore(std::nullopt, SettingsTab::species), "birds");
    EXPECT_EQ(settingsTabToStore(std::nullopt, SettingsTab::advanced), "advanced");
    // When the window was opened on a given tab, nothing is stored, so a later change of tab does
    // not replace the one the user last chose in a normal visit.
    EXPECT_EQ(settingsTabToStore(SettingsTab::general, SettingsTab::advanced), std::nullopt);
    // Every tab's stored value selects that tab again, with its symbol.
    const std::set<std::string_view> symbols = {"gearshape", "sidebar.left", "externaldrive", "bird",
                                                "arrow.down.circle", "hand.raised", "gearshape.2"};
    // Collected as a set and compared whole: an unexpected symbol is extra in it, and if two tabs
    // shared one, an expected symbol would be absent.
    std::set<std::string_view> seen;
    for (const SettingsTab tab : allSettingsTabs) {
        EXPECT_EQ(settingsSelection(std::nullopt, settingsTabToStore(std::nullopt, tab)), tab);
        seen.insert(symbol(tab));
    }
    EXPECT_EQ(seen, symbols);
    EXPECT_EQ(GeneralSettings::channelFor(true), ReleaseChannel::beta);
    EXPECT_EQ(GeneralSettings::channelFor(false), ReleaseChannel::stable);
}

TEST(SidebarSettingsValues, AFreshLayoutListsEverySectionTickedWithItsNotesAndEnds) {
    const SidebarLayout layout;
    const auto rows = SidebarSettings::rows(layout);
    // The test stops here if the count is wrong, because the lines below read the first, third,
    // sixth and last rows directly.
    ASSERT_EQ(rows.size(), 7u);
    std::vector<std::string> titles;
    for (const auto& row : rows) {
        titles.push_back(row.title);
        EXPECT_TRUE(row.checked) << row.title;
        EXPECT_EQ(row.upTip, "Move " + row.title + " up");
        EXPECT_EQ(row.downTip, "Move " + row.title + " down");
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Filters", "Collections", "Categories", "Moods", "Tags", "Drives",
                                                "Folders"}));
    // The buttons are limited by position, not by section: the first row cannot go up and the last
    // cannot go down, whichever sections stand there.
    EXPECT_FALSE(rows.front().canMoveUp);
    EXPECT_TRUE(rows.front().canMoveDown);
    EXPECT_TRUE(rows.back().canMoveUp);
    EXPECT_FALSE(rows.back().canMoveDown);
    EXPECT_EQ(rows[0].note, std::nullopt);
    EXPECT_EQ(rows[2].note, "Listed once the library has some.");
    EXPECT_EQ(rows[5].note, "Listed while an external drive is connected.");
    EXPECT_FALSE(SidebarSettings::resetEnabled(layout));
}

TEST(SidebarSettingsValues, StepsAreListMovesAndResetFollowsOrderAndHidingOnly) {
    // The order after Moods and Categories change places. Two cases reach it from opposite sides,
    // one by moving Moods up and one by moving Categories down.
    const Order moodsUp = {S::filters, S::collections, S::moods, S::categories, S::tags, S::usbDrives, S::folders};
    struct Case {
        std::int64_t position;
        std::int64_t by;
        std::optional<SidebarSettings::Move> move;
        std::optional<Order> order;  // after the move
    };
    // A destination is a gap in the list while the moving row is still in it. Going up from 3
    // gives 2. Going down from 2 gives 4: taking Categories out shifts Moods to 2, and gap 4
    // becomes position 3. A destination of 3 would put the row back where it was.
    const Case cases[] = {
        {3, -1, SidebarSettings::Move{{3}, 2}, moodsUp},  // Moods up
        {2, 1, SidebarSettings::Move{{2}, 4}, moodsUp},   // Categories down: destination counted before removal
        {0, -1, std::nullopt, std::nullopt},              // Filters up
        {6, 1, std::nullopt, std::nullopt},               // Folders down
        {0, 1, SidebarSettings::Move{{0}, 2},
         Order{S::collections, S::filters, S::categories, S::moods, S::tags, S::usbDrives, S::folders}},
    };
    for (const auto& c : cases) {
        SidebarLayout layout;
        const auto move = SidebarSettings::step(layout, c.position, c.by);
        EXPECT_EQ(move, c.move) << c.position << " by " << c.by;
        // The two end cases have no move and therefore no expected order to compare.
        if (!move) continue;
        layout.move(move->offsets, move->destination);
        EXPECT_EQ(layout.order, *c.order) << c.position << " by " << c.by;
        EXPECT_TRUE(SidebarSettings::resetEnabled(layout));
    }

    SidebarLayout layout;
    layout.setCollapsed(S::tags, true);
    EXPECT_FALSE(SidebarSettings::resetEnabled(layout));  // collapsing does not count
    layout.setHidden(S::usbDrives, true);
    EXPECT_TRUE(SidebarSettings::resetEnabled(layout));
    // A hidden section keeps its row and merely loses its tick; otherwise it could not be ticked
    // again. Row 5 is Drives.
    EXPECT_FALSE(SidebarSettings::rows(layout)[5].checked);
    // Showing the section again turns reset off, so reset compares the layout with the default and
    // does not remember that something was once changed.
    layout.setHidden(S::usbDrives, false);
    EXPECT_FALSE(SidebarSettings::resetEnabled(layout));
}

TEST(SidebarSettingsValues, ADropLandsBeforeTheRowAboveOrOnItAfterTheRowBelowAtTheEndOutside) {
    using P = SidebarSettings::DropPlace;
    struct Case {
        std::int64_t row;
        P place;
        std::int64_t destination;
    };
    // With 7 rows there are 8 gaps, 0 to 7. Above or on a row gives that row's index, below gives
    // the next, so below the last row is 7. Outside the list the answer is 7 whatever the other
    // argument says: row 9 with "above" still lands at the end, as does "empty" over row 2.
    const Case cases[] = {
        {0, P::above, 0}, {0, P::on, 0}, {0, P::below, 1}, {6, P::below, 7}, {3, P::above, 3},
        {-1, P::empty, 7}, {2, P::empty, 7}, {9, P::above, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarSettings::dropDestination(c.row, c.place, 7), c.destination) << c.row;
}

TEST(PrivacySettingsValues, SectionsFollowTheTableWithTheToggleInPlaceOfTheUpdatesChoice) {
    const ServiceSettings settings = test::everyServiceSetUp();
    const auto sections = PrivacySettings::sections(&settings);
    ASSERT_EQ(sections.size(), 10u);
    struct Case {
        std::string title;
        bool toggle;
        std::vector<std::string> labels;
    };
    const std::vector<std::string> three = {"When", "Sent", "Kept"};
    const std::vector<std::string> four = {"When", "Sent", "Kept", "Choice"};
    // Update checks have the toggle and so lose the "Choice" row that crash reports and model
    // downloads keep. The others have neither, as there is nothing to choose. Sections are looked
    // up by title, so this table does not fix their order.
    const Case cases[] = {
        {"Update checks and downloads", true, three},
        {"Crash reports you choose to send", false, four},
        {"Opening a place in Maps", false, three},
        {"Help, questions and problem reports", false, three},
        {"Email to support", false, three},
        {"Model downloads", false, four},
    };
    for (const auto& c : cases) {
        const auto found = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.title == c.title; });
        // Ends the test when the title is not found, because the iterator is dereferenced right
        // after.
        ASSERT_NE(found, sections.end()) << c.title;
        EXPECT_EQ(found->toggle, c.toggle) << c.title;
        std::vector<std::string> labels;
        for (const auto& row : found->rows) labels.push_back(row.label);
        EXPECT_EQ(labels, c.labels) << c.title;
    }
    // The table covers six of the ten sections; this count makes sure that none of the other four
    // has a toggle either.
    EXPECT_EQ(std::count_if(sections.begin(), sections.end(), [](const auto& s) { return s.toggle; }), 1);

    const std::string intro = PrivacySettings::introduction(&settings);
    EXPECT_NE(intro.find("never leave this computer"), std::string::npos);
    EXPECT_NE(intro.find("except the automatic update check listed below"), std::string::npos);
    // The introduction leads into the list of sections, so it has to end with a colon, here as
    // well as when nothing is set up.
    EXPECT_EQ(intro.back(), ':');
    const std::string closing = PrivacySettings::closing(&settings);
    for (const std::string& part : {settings.makerName, settings.makerAddress, settings.privacyAuthority,
                                    settings.privacyEmail})
        EXPECT_NE(closing.find(part), std::string::npos) << part;
    EXPECT_TRUE(PrivacySettings::hasPolicyLink(&settings));
}

// With nothing set up the tab names no maker, address, authority or
// service, claims no update check and links to no policy: each text says
// only what this copy does. A maker named only in part is not named.
TEST(PrivacySettingsValues, WithNothingSetUpTheTabSaysOnlyWhatThisCopyDoes) {
    // A maker's name without the details that go with it must behave exactly like no maker, so
    // both settings run through the same checks below.
    ServiceSettings partly;
    partly.makerName = "Example Maker";  // no address, mail or authority
    for (const ServiceSettings& settings : {ServiceSettings{}, partly}) {
        const std::string intro = PrivacySettings::introduction(&settings);
        EXPECT_EQ(intro.find("update check"), std::string::npos) << intro;
        EXPECT_EQ(intro.back(), ':');
        std::vector<std::string> titles;
        for (const auto& section : PrivacySettings::sections(&settings)) {
            titles.push_back(section.title);
            EXPECT_FALSE(section.toggle) << section.title;
        }
        // The whole list is compared, order included. These four uses need no configured service,
        // so they remain when everything else is empty.
        EXPECT_EQ(titles, (std::vector<std::string>{"Model downloads", "Maps and place search",
                                                    "Finding your location", "Opening a place in Maps"}));
        const std::string closing = PrivacySettings::closing(&settings);
        EXPECT_EQ(closing.find("Example Maker"), std::string::npos) << closing;
        // Sentences about who is responsible and where to complain need a maker and an authority.
        // They have to vanish entirely, not appear with gaps.
        EXPECT_EQ(closing.find("responsible"), std::string::npos) << closing;
        EXPECT_EQ(closing.find("complain"), std::string::npos) << closing;
        EXPECT_NE(closing.find("on this computer"), std::string::npos) << closing;
        // Empty brackets would show that an empty address had been put into a sentence.
        EXPECT_EQ(closing.find("()"), std::string::npos) << closing;
        EXPECT_FALSE(PrivacySettings::hasPolicyLink(&settings));
    }
}

// The host of an address or address template: between "://" and the path.
std::string hostIn(std::string_view address) {
    // Text without "://" gives an empty host, which the caller's assertion reports, instead of
    // passing a made-up one on.
    const auto start = address.find("://");
    if (start == std::string_view::npos) return {};
    const std::string_view rest = address.substr(start + 3);
    // Cuts at the first slash, question mark or hash. If there is none, the search returns npos
    // and substr keeps the entire rest, so an address without a path works too.
    return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

// Every address a build with nothing set up reaches, taken from where the
// code that reaches it reads it, is named on the tab in the row of its use,
// and the tab names no other; the location service is named too.
TEST(PrivacySettingsValues, ADefaultBuildNamesEveryAddressItContacts) {
    const ServiceSettings settings{};
    // Pairs a section's title with a host that must be named there. Maps and place search appears
    // twice because tiles and searches have separate addresses.
    const std::pair<std::string, std::string> used[] = {
        {"Model downloads", hostIn(HubModelList::endpoint())},
        {"Maps and place search", hostIn(MapAddresses::defaultTileAddress())},
        {"Maps and place search", hostIn(MapAddresses::defaultSearchAddress())},
        {"Opening a place in Maps", hostIn(GeoPoint::webMapAddress)},
    };
    const auto sections = PrivacySettings::sections(&settings);
    // Joins the row values of the sections with this title. A title that does not exist gives
    // empty text, so the search for a host in it fails as it should.
    const auto text = [&](const std::string& title) {
        std::string all;
        for (const auto& section : sections)
            if (section.title == title)
                for (const auto& row : section.rows) all += row.value + "\n";
        return all;
    };
    for (const auto& [title, host] : used) {
        // Must come before the search: an empty string is found in any text, so an empty host
        // would pass unnoticed.
        ASSERT_FALSE(host.empty()) << title;
        EXPECT_NE(text(title).find(host), std::string::npos) << title << " does not name " << host;
    }
    // GeoClue is a service on the computer and not a web host, so it is checked by name here and
    // stays out of the host comparison.
    EXPECT_NE(text("Finding your location").find("GeoClue"), std::string::npos);

    // The opposite direction. The loop above proves that each used host is named; comparing the
    // two sets also proves that no further host is. Sets are used because the order does not
    // matter and one host may serve several uses.
    std::set<std::string> named;
    for (const auto& row : NetworkConnections::rows(settings)) named.insert(row.hosts.begin(), row.hosts.end());
    std::set<std::string> expected;
    for (const auto& [title, host] : used) expected.insert(host);
    EXPECT_EQ(named, expected);
}

}  // namespace
}  // namespace velk
