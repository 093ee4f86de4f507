/*
 * Registers the File, Edit, View and Help menus and the application's own entries in them. A facts
 * reader copies the update and welcome state into AppMenuFacts, the enabled conditions look at
 * that copy, and the perform callbacks go back to the live model through area<>. Help items that
 * open an address are built by helpLinkEntry, which fetches the address again at the moment of
 * choice and falls back to a status message when the platform can't open it.
 */
#include "VelkStudio/Coordination/Menus/AppMenuEntries.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkCore/Features/App/Support/HelpLinks.hpp"
#include "VelkCore/Model/Product/InstalledBuild.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Menus/HelpLinkEntry.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

namespace velk {

namespace {

// What the status line says when nothing on the desktop opened `url`.
std::string unopenedLink(const std::string& url) {
    constexpr std::string_view mail = "mailto:";
    if (!url.starts_with(mail)) return "No web browser could open the page. Its address is " + url;
    // The count is the distance from the end of "mailto:" to the question mark, so the subject and
    // body stay out of the message: for "mailto:NAME?subject=x" it is 11 - 7 = 4, which gives
    // "NAME". Without a question mark find returns npos, the count is still huge, and substr stops
    // at the end of the string.
    const std::string to = url.substr(mail.size(), url.find('?') - std::min(url.find('?'), mail.size()));
    return "No mail program could open the message. Write to " + to;
}

}  // namespace

// A Help item that opens an address made when it is chosen. Items whose
// address is not set up in this build are not registered at all.
MenuEntry helpLinkEntry(std::string id, int group, int order, std::string title, std::function<std::string()> address) {
    return {.id = std::move(id), .menu = "Help", .group = group, .order = order, .title = std::move(title),
            .perform = [address = std::move(address)](AppModel& model, const std::string&) {
                // Built once per choice and kept in a local, so the address tried and the address
                // shown on the status line are the same text.
                const std::string url = address();
                if (area<AppPlatform>(model).openLink(url)) return;
                // Nothing took it: the address stays readable on the status line.
                area<MessagesCoordinator>(model).setStatusMessage(unopenedLink(url));
            }};
}

namespace {

using namespace MenuKeys;

// Objects in one source file are initialized in the order they are defined, so this string has to
// stay above any static object whose initialization builds the titles from it.
const std::string product(ProductIdentity::name);

// The running system is described when the item is chosen.
std::string problemReport() { return HelpLinks::reportProblem(SystemDescription::current()); }
std::string supportMail() { return HelpLinks::emailSupport(SystemDescription::current()); }

// Entries name their menu by its title, so the strings given to addMenu and the .menu fields must
// match exactly. Conditions that depend on the build are tested here, once; conditions that change
// while the program runs belong in the enabled callbacks.
void registerAppMenus() {
    // The numbers leave gaps for menus added elsewhere: Melody takes 400 in its own registration,
    // between View's 300 and Help's 900.
    MenuRegistry::addMenu("File", 100);
    MenuRegistry::addMenu("Edit", 200);
    MenuRegistry::addMenu("View", 300);
    MenuRegistry::addMenu("Help", 900);

    // The enabled callbacks get MenuFacts and no model, so any state they test must be copied here
    // first.
    MenuRegistry::addFactsReader([](MenuFacts& facts, AppModel& model) {
        auto& app = facts.edit<AppMenuFacts>();
        const auto& updates = area<UpdatesCoordinator>(model);
        app.releaseBuild = updates.installedBuild().isRelease();
        // Stored as the negation of busy, to match the field's default of true: before the first
        // reading, the update item counts as available.
        app.updateIdle = !updates.updateActivity().isBusy();
        app.welcomeClosed = !area<FirstRunCoordinator>(model).onboarding().welcomeIsUpOrClosing();
    });

    // Entries marked byWindow carry no perform callback here; the registration supplies just their
    // place, title and key.
    MenuRegistry::add({.id = "quit", .menu = "File", .group = 900, .title = "Quit", .key = cmd("Q"), .byWindow = true});
    MenuRegistry::add({.id = "settings", .menu = "Edit", .group = 900, .title = "Settings…", .key = cmd(","),
                       .byWindow = true});

    MenuRegistry::add({.id = "about", .menu = "Help", .group = 100, .order = 10, .title = "About " + product,
                       .byWindow = true});
    MenuRegistry::add({.id = "checkForUpdates", .menu = "Help", .group = 100, .order = 20,
                       .title = "Check for Updates…",
                       // A copy that never checks says why rather than staying dim.
                       .enabled = [](const MenuFacts& facts) { return facts.get<AppMenuFacts>().updateIdle; },
                       .perform = [](AppModel& model, const std::string&) {
                           area<UpdatesCoordinator>(model).checkForUpdatesFromMenu();
                       }});
    // An empty address means that this build has no guide, and then the item is left out
    // altogether instead of being dimmed.
    if (!HelpLinks::guide().empty())
        MenuRegistry::add([] {
            // helpLinkEntry has no parameter for a key, so the entry is built in a lambda that is
            // called on the spot, gets its key there, and is then handed to add.
            auto entry = helpLinkEntry("help", 200, 10, product + " Help", [] { return HelpLinks::guide(); });
            entry.key = cmd("?");
            return entry;
        }());
    // Disabled while the welcome sheet is up or still closing, so the tour can't be replayed over
    // itself from this item.
    MenuRegistry::add({.id = "welcome", .menu = "Help", .group = 200, .order = 20, .title = "Welcome to " + product,
                       .enabled = [](const MenuFacts& facts) { return facts.get<AppMenuFacts>().welcomeClosed; },
                       .perform = [](AppModel& model, const std::string&) {
                           area<FirstRunCoordinator>(model).replayTour();
                       }});
    MenuRegistry::add({.id = "keyboardShortcuts", .menu = "Help", .group = 200, .order = 30,
                       .title = "Keyboard Shortcuts", .byWindow = true});
    MenuRegistry::add({.id = "releaseNotes", .menu = "Help", .group = 200, .order = 40, .title = "Release Notes",
                       .perform = [](AppModel& model, const std::string&) {
                           area<UpdatesCoordinator>(model).showReleaseNotes(std::nullopt);
                       }});
    MenuRegistry::add({.id = "acknowledgements", .menu = "Help", .group = 200, .order = 50,
                       .title = "Acknowledgements", .byWindow = true});
    if (!HelpLinks::privacy().empty())
        MenuRegistry::add(helpLinkEntry("privacyPolicy", 200, 60, "Privacy Policy", [] { return HelpLinks::privacy(); }));
    if (!HelpLinks::askQuestion().empty())
        MenuRegistry::add(helpLinkEntry("askQuestion", 300, 10, "Ask a Question…", [] { return HelpLinks::askQuestion(); }));
    // The test asks for the repository slug instead of calling problemReport, which would describe
    // the whole system at registration just to see whether an address comes back. The support mail
    // item below tests its contact for the same reason.
    if (!PublicRepository::slug().empty())
        MenuRegistry::add(helpLinkEntry("reportProblem", 300, 20, "Report a Problem…", problemReport));
    if (!SupportContacts::supportEmail().empty())
        MenuRegistry::add(helpLinkEntry("emailSupport", 300, 30, "Email Support…", supportMail));
    MenuRegistry::add({.id = "copyDiagnostics", .menu = "Help", .group = 300, .order = 40, .title = "Copy Diagnostics",
                       .perform = [](AppModel& model, const std::string&) {
                           area<MessagesCoordinator>(model).copyDiagnostics();
                       }});
}

}  // namespace

VELK_MENU_ENTRIES(registerAppMenus);

}  // namespace velk
