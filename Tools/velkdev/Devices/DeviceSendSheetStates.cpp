// The send sheet's named states (banks with plan issues, a kit, reels, named
// files, a new Pool folder, a per-set Pool, no drive, a send waiting and a
// failed send) and its report under "presented".
#include <nlohmann/json.hpp>

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DriveCardFixtures.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Views/Devices/DeviceSendSheet.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// A drive put straight into the devices' state, as a card read shows it.
struct SheetCard {
    // A drive is described by this text alone, so a state can show another file system by changing
    // the string; no disk is formatted or inspected.
    std::string format = "FAT32";
    velk::DeviceContents contents;
};

// Copies the set's name into each of its banks, so that the two levels agree and callers need not
// give the name twice. A missing name marks a set without one, as the kit and reel states use.
velk::DeviceSet sendStateSet(std::optional<std::string> name, std::vector<velk::DeviceBank> banks) {
    velk::DeviceSet set;
    set.name = name;
    // This has to happen before the move below, which leaves the local vector without its banks.
    for (auto& bank : banks) bank.set = name;
    set.banks = std::move(banks);
    return set;
}

// `filled` holds the numbers of the taken slots, while `slots` is the total: {1, 2} with 4 means
// two taken and two free. The bank's set is left alone here, because sendStateSet fills it in.
velk::DeviceBank sendStateBank(std::int64_t number, std::set<std::int64_t> filled, std::int64_t slots,
                                std::string name = {}) {
    velk::DeviceBank bank;
    bank.number = number;
    bank.filled = std::move(filled);
    bank.slotCount = slots;
    bank.name = std::move(name);
    return bank;
}

// Gives fewer ids when the stage has fewer samples than asked for. The braces build the vector
// from the iterator range, as iterators cannot be read as a list of ids.
std::vector<std::int64_t> sendStateItems(const WindowStage& stage, std::size_t count) {
    return {stage.sampleIDs.begin(),
            stage.sampleIDs.begin() + static_cast<std::ptrdiff_t>(std::min(count, stage.sampleIDs.size()))};
}

// Opens the sheet for `device` over `card` (none: no drive) with the first
// `items` samples; `edit` changes the send before the sheet opens.
std::function<void(WindowState&)> sendSheetState(int samples, const velk::DeviceProfile& device,
                                                 std::optional<SheetCard> card, std::size_t items,
                                                 velk::DeviceTarget target = {},
                                                 std::function<void(velk::DeviceSendSession&)> edit = {}) {
    // The arguments are copied into both closures, since setup runs long after this call has
    // returned. A state can therefore pass temporaries such as a SheetCard built in place.
    return [=](WindowState& state) {
        state.samples = samples;
        state.setup = [=](WindowStage& stage) {
            auto& devices = stage.area<velk::DevicesState>();
            // Without a card neither drives nor contents are set, and the session opens on
            // whatever the stage began with.
            if (card) {
                // The mount path leads nowhere, because what the sheet should know about the card
                // is handed over as contents and not read from disk. States that need a real read
                // or write use plugFixtureCards instead.
                const velk::DeviceDrive drive{
                        velk::UsbDrive{"/nonexistent/CARD", "CARD", card->format, {}, {}, false, "CARD-ID"}, device};
                devices.setDrives({drive});
                // The contents are keyed by the id of the same drive object that was just set;
                // under another key the sheet's drive would have no contents to match.
                devices.setContents({{drive.id(), card->contents}});
            }
            velk::DeviceSendSession session(device, sendStateItems(stage, items), target);
            // The edit has to come before setSendSession, which takes the session by move. An
            // empty function means no edit and must not be called.
            if (edit) edit(session);
            devices.setSendSession(std::move(session));
        };
    };
}

// Opens the sheet over a real fixture card of the Squid Salmple, once it is read.
std::function<void(WindowState&)> squidCardSendState(int samples, std::vector<std::string> files, std::size_t items,
                                                     velk::DeviceTarget target,
                                                     std::function<void(velk::DeviceSendSession&)> edit = {}) {
    return [=](WindowState& state) {
        state.samples = samples;
        state.setup = [=](WindowStage& stage) {
            auto& devices = stage.area<velk::DevicesState>();
            // The ids are worked out now and copied into the callback, which may run after setup
            // has returned and so must not refer to its locals.
            const std::vector<std::int64_t> ids = sendStateItems(stage, items);
            velkdev::plugFixtureCards(stage, {{"SQUID", "SQUID-1", files}}, [&devices, ids, target, edit] {
                velk::DeviceSendSession session(velk::DeviceProfile::squidSalmple(), ids, target);
                // Runs inside the callback, so the channel choices are made only after the card is
                // in, and before the session is handed over.
                if (edit) edit(session);
                devices.setSendSession(std::move(session));
            });
        };
    };
}

// Fills all eight channels of bank 1 but only channels 1 to 3 of bank 2, eleven files in all. The
// issues state relies on this: it starts at bank 2, where channel 2 is taken and channel 5 is
// free.
std::vector<std::string> squidBankFiles() {
    std::vector<std::string> files;
    for (int channel = 1; channel <= 8; ++channel)
        files.push_back("ALM022/Bank 1/" + std::to_string(channel) + "/kick.wav");
    for (int channel = 1; channel <= 3; ++channel)
        files.push_back("ALM022/Bank 2/" + std::to_string(channel) + "/snare.wav");
    return files;
}

// No card is passed, so the session is opened with no drive added, and the target stays at its
// default.
VELKDEV_WINDOW_STATE("send-no-drive", sendSheetState(3, velk::DeviceProfile::squidSalmple(), std::nullopt, 3));

// Twelve samples are sent from bank 2 on, more than that bank's five free channels, so the plan
// cannot fit them all there without replacing.
VELKDEV_WINDOW_STATE("send-squid-banks-issues",
                     squidCardSendState(12, squidBankFiles(), 12, velk::DeviceTarget{.bank = 2},
                                        [](velk::DeviceSendSession& session) {
                                            // `auto` makes a copy, so the three ids used below
                                            // stay the same while setChannel changes the session.
                                            const auto items = session.items();
                                            // Two samples on one channel and one on a filled channel.
                                            session.setChannel(5, items[0]);
                                            // Items 0 and 1 now share channel 5, which is free on
                                            // the card, so the clash is between the samples and
                                            // not with a file.
                                            session.setChannel(5, items[1]);
                                            // Channel 2 of bank 2 already holds a file from
                                            // squidBankFiles.
                                            session.setChannel(2, items[2]);
                                        }));

// Two of the kit's four slots are taken and two samples are sent, so the free slots are just
// enough. The library has a third sample that stays out of the send.
VELKDEV_WINDOW_STATE("send-kit", [](WindowState& state) {
    velk::DeviceContents read{true, {}, true, {}};
    read.sets.push_back(sendStateSet(std::nullopt, {sendStateBank(1, {1, 2}, 4)}));  // kit A0
    // sendSheetState returns a function, which is called at once on this state. The detour is
    // needed because the contents are built up by statements first, which a plain argument could
    // not hold.
    sendSheetState(3, velk::DeviceProfile::rample(), SheetCard{"FAT32", read}, 2, velk::DeviceTarget{.bank = 1})(state);
});

// One bank of 32 slots with two taken leaves ample room for the four samples. No target is given,
// so the default one applies.
VELKDEV_WINDOW_STATE("send-reels", [](WindowState& state) {
    velk::DeviceContents read{true, {}, true, {}};
    read.sets.push_back(sendStateSet(std::nullopt, {sendStateBank(1, {1, 2}, 32)}));
    sendSheetState(4, velk::DeviceProfile::morphagene(), SheetCard{"FAT32", read}, 4)(state);
});

// The only bank is number 0 with 250 slots, three of them taken, and the drive reports exFAT where
// the other direct states use FAT32.
VELKDEV_WINDOW_STATE("send-named-files", [](WindowState& state) {
    velk::DeviceContents read{true, {}, true, {}};
    read.sets.push_back(sendStateSet(std::nullopt, {sendStateBank(0, {1, 2, 3}, 250)}));
    sendSheetState(3, velk::DeviceProfile::radioMusic(), SheetCard{"exFAT", read}, 3)(state);
});

// The card's Pool holds only Loops, so the folder named in the target does not exist on it yet.
// The name contains a slash and thus stands for two levels.
VELKDEV_WINDOW_STATE("send-pool-new-folder",
                     squidCardSendState(5, {"ALM022/Pool/Loops/loop.wav"}, 5,
                                        velk::DeviceTarget{.pool = true, .poolFolder = "Breaks/707"}));

// Two named sets without banks are on the card, and the target asks for the Pool without saying
// which set's.
VELKDEV_WINDOW_STATE("send-per-set-pool", [](WindowState& state) {
    velk::DeviceContents read{true, {}, true, {}};
    read.sets.push_back(sendStateSet("Live", {}));
    read.sets.push_back(sendStateSet("Studio", {}));
    sendSheetState(4, velk::DeviceProfile::octatrack(), SheetCard{"FAT32", read}, 4,
                   velk::DeviceTarget{.pool = true})(state);
});

// The sheet's send button, once the dialog is up (it is presented from the
// main queue).
QPushButton* sendButton(QWidget* window) {
    // Returns null while there is no dialog or no button, which lets the same function serve as
    // the wait condition and then as the way to the button.
    const velk::RootDialogs* dialogs = velk::RootDialogs::of(window);
    // The button is found by its object name, so renaming it in the sheet would make the wait
    // below never succeed.
    return dialogs && dialogs->sheetDialog() ? dialogs->sheetDialog()->findChild<QPushButton*>(QStringLiteral("confirmSend"))
                                             : nullptr;
}

// A real card plugged in and the sheet opened on it; `press` runs once the
// sheet is up, before its send button is pressed.
std::function<void(WindowState&)> pressedSendState(
        std::function<void(velk::DevicesCoordinator&, const velk::DeviceDrive&, QWidget*)> press) {
    // The chain is: plug the card, open the sheet on the drive found, call `press`, wait for the
    // button, click it. Each step depends on the one before, so the later ones run inside the
    // callbacks of the earlier ones.
    return [=](WindowState& state) {
        state.samples = 3;
        state.setup = [=](WindowStage& stage) {
            auto& devices = stage.area<velk::DevicesState>();
            auto& coordinator = stage.area<velk::DevicesCoordinator>();
            const std::vector<std::int64_t> ids = sendStateItems(stage, 3);
            QWidget* window = stage.window;
            // The callback holds its own copy of the stage, because it can run after setup has
            // returned, and calls await on that copy.
            velkdev::plugFixtureCards(
                    stage, {{"SQUID", "SQUID-1", {"ALM022/Bank 1/1/kick.wav"}}},
                    [stage, &devices, &coordinator, ids, window, press] {
                        // front() on an empty list is undefined, so without a drive the state
                        // stops here and no sheet is opened.
                        if (devices.drives().empty()) return;
                        // A copy, not a reference into the drive list, so it stays valid whatever
                        // happens to the list while the session and `press` use it.
                        const velk::DeviceDrive drive = devices.drives().front();
                        // Device and target both come from the drive that was found, so the send
                        // goes to this card even if the stage knows others.
                        devices.setSendSession(
                                velk::DeviceSendSession(drive.device, ids, velk::DeviceTarget{.drive = drive.id()}));
                        // Called before the wait and the click, so a `press` that asks for the
                        // drive's turn does so ahead of the send.
                        press(coordinator, drive, window);
                        // The button appears some time after the session is set, so the click is
                        // tied to the condition; clicking right away could meet a null pointer.
                        stage.await("the send sheet shows", [window] { return sendButton(window) != nullptr; },
                                    [window] { sendButton(window)->click(); });
                    });
        };
    };
}

// Holds a drive's turn for as long as the window it belongs to lives, so
// the turn is given back before the application is torn down.
class HeldDriveTurn final : public QObject {
public:
    using QObject::QObject;
    // Destroying this object destroys the turn with it. The window is the parent, and Qt deletes
    // children along with their parent.
    velk::DevicesCoordinator::DriveTurn turn;
};

// Another write holds the drive's turn, so the send waits: the sheet stays busy.
VELKDEV_WINDOW_STATE("send-busy", pressedSendState([](velk::DevicesCoordinator& coordinator, const velk::DeviceDrive& drive,
                                                      QWidget* window) {
                         // The window owns the object, so nothing here deletes it. The QPointer
                         // turns null when the window goes, which matters because the turn may be
                         // granted later.
                         QPointer<HeldDriveTurn> held = new HeldDriveTurn(window);
                         // If the holder is already gone, the turn is not stored and ends with the
                         // callback's parameter, so it is not kept beyond the window. The move
                         // hands the turn over to the holder.
                         coordinator.withDriveTurn(drive.drive, [held](velk::DevicesCoordinator::DriveTurn turn) {
                             if (held) held->turn = std::move(turn);
                         });
                     }));

// The fixture library's files are stand-ins no decoder reads: the write fails
// on the first sample and the sheet keeps every choice.
VELKDEV_WINDOW_STATE("send-failed",
                     pressedSendState([](velk::DevicesCoordinator&, const velk::DeviceDrive&, QWidget*) {}));

VELKDEV_WINDOW_REPORT(
        {.name = "sendSheet",
         .summary = "presented.sendSheet: the send sheet's {title, rows [{label, value}], notes [{text, color}], "
                    "items [{name, channel, bank, notSent, note}], issues [{text, blocking}], footer, sendTitle, "
                    "sendEnabled}, when it is up",
         .order = 32,
         .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
             // `shown` is filled in by deviceSendSheetShown and used only when that returns true,
             // so with another dialog, or none, nothing is added to the report.
             const velk::RootDialogs* dialogs = velk::RootDialogs::of(look.window);
             velk::DeviceSendSheetShown shown;
             if (!dialogs || !velk::deviceSendSheetShown(dialogs->sheetDialog(), shown)) return;
             // The sheet is reported as part of "presented" and does not create it, so the entry
             // is left out when that object has not been written before.
             if (!out.contains("presented") || !out["presented"].is_object()) return;
             velkdev::Json rows = velkdev::Json::array();
             for (const auto& row : shown.rows) rows.push_back({{"label", row.label}, {"value", row.value}});
             velkdev::Json notes = velkdev::Json::array();
             for (const auto& note : shown.notes) notes.push_back({{"text", note.text}, {"color", note.color}});
             velkdev::Json items = velkdev::Json::array();
             // A sample without a bank gets null there while its other keys stay, so each row has
             // the same shape whether or not the sample is sent.
             for (const auto& item : shown.items)
                 items.push_back({{"name", item.name},
                                  {"channel", item.channel},
                                  {"bank", item.bank ? velkdev::Json(*item.bank) : velkdev::Json(nullptr)},
                                  {"notSent", item.notSent},
                                  {"note", item.note}});
             velkdev::Json issues = velkdev::Json::array();
             for (const auto& issue : shown.issues) issues.push_back({{"text", issue.text}, {"blocking", issue.blocking}});
             // Written in one go after the lists are complete, so "presented" never holds a
             // half-filled sheet.
             out["presented"]["sendSheet"] = velkdev::Json{{"title", shown.title},     {"rows", rows},
                                                           {"notes", notes},           {"items", items},
                                                           {"issues", issues},         {"footer", shown.footer},
                                                           {"sendTitle", shown.sendTitle},
                                                           {"sendEnabled", shown.sendEnabled}};
         }});

}  // namespace
