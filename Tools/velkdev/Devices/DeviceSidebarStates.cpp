// The drives section of the sidebar: a card with sets and banks, one whose
// file system the device does not read, a drive set up for no device, a
// Pool three folders deep and a set being renamed in its row.
#include <stdexcept>
#include <string>
#include <vector>

#include "DriveCardFixtures.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Plugs in fixture cards and draws the sidebar with chosen rows open. Each state goes through
// drivesShown, which waits for the cards, opens the rows by key, runs an optional last step and
// then redraws. The keys are built from card ids, so an id changed in a card has to change in its
// keys too. A window without a sidebar ends the state with an exception, so the code after the
// lookup can use the reference directly.
velk::SidebarView& driveSidebarOf(WindowStage& stage) {
    velk::SidebarView* sidebar = velk::SidebarView::of(stage.app.mainView().view(velk::ViewKinds::sidebar));
    if (!sidebar) throw std::runtime_error("The window has no sidebar.");
    return *sidebar;
}

// Named and unnamed banks stand side by side: Bank 2 and Live's Bank 3 have an info.txt, the two
// Bank 1 folders have none. Live's text is long on purpose, and its banks jump from 1 to 3.
const velkdev::FixtureCard squidSetsCard{
        "SQUID", "SQUID-1",
        {"ALM022/Bank 1/1/kick.wav", "ALM022/Bank 1/2/snare.wav", "ALM022/Bank 2/1/hat.wav",
         "ALM022/Set Live/Bank 1/1/pad.wav", "ALM022/Set Live/Bank 3/1/bass.wav", "ALM022/Pool/Loops/loop.wav"},
        "FAT32",
        {{"ALM022/Bank 2/info.txt", "Kicks\n"}, {"ALM022/Set Live/Bank 3/info.txt", "Pads & Bass, far too long\n"}}};

// Plugs the cards and, once they are in, opens the rows named by `keys`.
std::function<void(WindowState&)> drivesShown(std::vector<velkdev::FixtureCard> cards,
                                              std::vector<std::string> keys,
                                              std::function<void(WindowStage&)> then = {}) {
    // The lists are moved into this lambda and then copied into the setup, so each set-up state
    // owns what its later callback reads.
    return [cards = std::move(cards), keys = std::move(keys), then = std::move(then)](WindowState& state) {
        state.samples = 3;
        state.setup = [cards, keys, then](WindowStage& stage) {
            velkdev::plugFixtureCards(stage, cards, [&stage, keys, then] {
                velk::SidebarView& sidebar = driveSidebarOf(stage);
                for (const std::string& key : keys) sidebar.nesting().updateStickRow(key, true);
                if (then) then(stage);
                // The redraw comes last so that the opened rows and whatever `then` changed are
                // drawn together.
                sidebar.renderNow();
            });
        };
    };
}

using Key = std::vector<std::string>;

VELKDEV_WINDOW_STATE("sidebar-drives-sets-banks",
                     drivesShown({squidSetsCard},
                                 {velk::SidebarStickKey::drive("SQUID-1"),
                                  velk::SidebarStickKey::set("SQUID-1", std::nullopt),
                                  velk::SidebarStickKey::set("SQUID-1", std::string("Live"))}));

// The card is an ordinary one but for its last field, "exFAT", where the other Squid cards leave
// the format out or give "FAT32".
VELKDEV_WINDOW_STATE("sidebar-format-warning",
                     drivesShown({velkdev::FixtureCard{"SQUID", "SQUID-1", {"ALM022/Bank 1/1/kick.wav"}, "exFAT"}},
                                 {velk::SidebarStickKey::drive("SQUID-1")}));

// No key is given for the second drive, which holds only a text file, so its row is left as it
// comes.
VELKDEV_WINDOW_STATE("sidebar-other-drive",
                     drivesShown({squidSetsCard, velkdev::FixtureCard{"STICK", "STICK-1", {"notes.txt"}}},
                                 {velk::SidebarStickKey::drive("SQUID-1")}));

// The keys open the drive, the Pool itself (an empty path), A and A/B. That brings C into view as
// the third level, with its own row not opened, so c1 and c2 stay inside it.
VELKDEV_WINDOW_STATE("sidebar-pool-3-levels",
                     drivesShown({velkdev::FixtureCard{"SQUID",
                                                       "SQUID-1",
                                                       {"ALM022/Bank 1/1/kick.wav", "ALM022/Pool/A/a.wav",
                                                        "ALM022/Pool/A/B/b.wav", "ALM022/Pool/A/B/C/c1.wav",
                                                        "ALM022/Pool/A/B/C/c2.wav", "ALM022/Pool/Loops/loop.wav"}}},
                                 {velk::SidebarStickKey::drive("SQUID-1"),
                                  velk::SidebarStickKey::pool("SQUID-1", {}, std::nullopt),
                                  velk::SidebarStickKey::pool("SQUID-1", Key{"A"}, std::nullopt),
                                  velk::SidebarStickKey::pool("SQUID-1", Key{"A", "B"}, std::nullopt)}));

// The row for "Live" sits below the drive's row, so the drive is opened first. The rename is then
// set before the redraw in drivesShown.
VELKDEV_WINDOW_STATE("sidebar-set-renaming",
                     drivesShown({squidSetsCard}, {velk::SidebarStickKey::drive("SQUID-1")}, [](WindowStage& stage) {
                         stage.area<velk::DevicesState>().setRenamingUsb(
                                 velk::UsbRename{velk::UsbRename::Set{"SQUID-1", "Live"}});
                     }));

}  // namespace
