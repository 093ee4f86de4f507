/*
 * Checks that the help items open the right addresses, that a link which cannot be opened is
 * reported in the status line, and that the welcome item follows the state of the welcome. Each
 * test builds its own library and model, then runs commands through the model's menus or calls an
 * entry's perform directly. The library's platform object stands in for the desktop: it records
 * opened addresses in openedURLs, and its linksOpen flag decides whether opening succeeds. Results
 * are read back from that record and from the model's areas.
 */
#include <gtest/gtest.h>

#include <string>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Menus/AppMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/HelpLinkEntry.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace {

TEST(HelpMenuTest, ItemsOpenTheirLinksWithTheRunningSystem) {
    ModelLibrary library;
    AppModel& model = *library.make();
    const auto menus = makeAppModelMenus(model);
    // The expected addresses come from the same functions the items use, so the test holds for
    // whatever addresses a build names, including none.
    const std::pair<std::string, std::string> links[] = {
        {"help", HelpLinks::guide()},
        {"privacyPolicy", HelpLinks::privacy()},
        {"askQuestion", HelpLinks::askQuestion()},
        {"reportProblem", HelpLinks::reportProblem(SystemDescription::current())},
        {"emailSupport", HelpLinks::emailSupport(SystemDescription::current())},
    };
    // An item whose address this build does not name is not offered: it
    // would open nothing, or a made-up page.
    for (const auto& [command, address] : links) {
        if (address.empty()) {
            EXPECT_FALSE(menus->canPerform(command)) << command;
            continue;
        }
        ASSERT_TRUE(menus->canPerform(command)) << command;
        menus->perform(command, {});
        EXPECT_EQ(library.platform->openedURLs.back(), address);
        // A development build says so in its problem report.
        if (command == "reportProblem") {
            const std::string version = HelpLinks::queryValue(SystemDescription::current().appVersionText());
            // The closing "&" pins the whole value: without it, a version "1.2" would also match
            // an address carrying "1.25".
            EXPECT_NE(address.find("app-version=" + version + "&"), std::string::npos);
        }
    }

    menus->perform("releaseNotes", {});
    const auto& notes = area<UpdatesCoordinator>(model).releaseNotesAlert();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->title, "Tessmere release notes");
}

// A link nothing could open is not dropped silently: the status line names
// the address (or the mail address), so it can be used by hand. The
// addresses are given here: the default build names none.
TEST(HelpMenuTest, ALinkNothingOpensIsToldWithItsAddress) {
    ModelLibrary library;
    AppModel& model = *library.make();
    const MenuEntry page =
        helpLinkEntry("askQuestion", 300, 10, "Ask a Question…", [] { return std::string("https://example.org/ask"); });
    // The reported text keeps just the mail address: the "mailto:" in front and everything from
    // "?" on are dropped.
    const MenuEntry mail = helpLinkEntry("emailSupport", 300, 30, "Email Support…",
                                         [] { return std::string("mailto:help@example.org?subject=Tessmere"); });
    library.platform->linksOpen = false;
    page.perform(model, {});
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(),
              "No web browser could open the page. Its address is https://example.org/ask");
    mail.perform(model, {});
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(),
              "No mail program could open the message. Write to help@example.org");
    library.platform->linksOpen = true;
    // The failure text from the mail entry is still standing. Blanking it lets the last check show
    // that a successful opening writes no status.
    area<MessagesCoordinator>(model).setStatusMessage("");
    page.perform(model, {});
    // Calling back() on an empty list is undefined, so the test must stop here if nothing was
    // opened.
    ASSERT_FALSE(library.platform->openedURLs.empty());
    EXPECT_EQ(library.platform->openedURLs.back(), "https://example.org/ask");
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(), "");
}

TEST(HelpMenuTest, TheWelcomeItemWaitsForTheWelcomeToClose) {
    ModelLibrary library;
    AppModel& model = *library.make();
    const auto menus = makeAppModelMenus(model);
    EXPECT_TRUE(menus->menuFacts().get<AppMenuFacts>().welcomeClosed);
    auto& firstRun = area<FirstRunCoordinator>(model);
    firstRun.setShowWelcome(true);
    EXPECT_FALSE(menus->menuFacts().get<AppMenuFacts>().welcomeClosed);
    firstRun.setShowWelcome(false);  // closing: still off
    EXPECT_FALSE(menus->menuFacts().get<AppMenuFacts>().welcomeClosed);
    // Hiding the welcome is not enough to count as closed. The fact turns true again once the
    // dismissal is reported, so the order is show, hide, dismissed.
    firstRun.welcomeDismissed();
    EXPECT_TRUE(menus->menuFacts().get<AppMenuFacts>().welcomeClosed);
}

}  // namespace
