// The drum panel's pattern controls and the kit sheet: named states (wide
// and narrow rows, the groove menu open, the save alert, the kit sheet with
// and without slots), the controls' fields added to the drum panel's report,
// the menus opened by --press, and the kit sheet's report while it is up.
#include <nlohmann/json.hpp>

#include <QDialog>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DrumControlsReport.hpp"
#include "Options.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Kits/KitSlot.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/Drums/DrumGrooveMenu.hpp"
#include "VelkStudio/Views/Drums/DrumPatternControls.hpp"
#include "VelkStudio/Views/Drums/KitSheet.hpp"
#include "VelkStudio/Views/Drums/LoadedSoundsButton.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;
using velkdev::Json;

// Builds a track from the numbers of the steps that sound, counted from 0: {4, 12} switches on the
// fifth and the thirteenth of 16.
velk::DrumTrack controlsTrack(std::string id, std::int64_t sample, std::string label,
                              const std::vector<std::int64_t>& on) {
    velk::DrumTrack track;
    track.id = std::move(id);
    track.sampleID = sample;
    track.label = std::move(label);
    velk::DrumTrack::Hits hits(16, false);
    // The index is not checked, so the steps passed in must lie between 0 and 15.
    for (const std::int64_t step : on) hits[static_cast<std::size_t>(step)] = true;
    track.setHits(std::move(hits));
    return track;
}

// A made-up drive with a device profile, so that no real card has to be plugged in. Nothing is
// read from the mount path.
velk::DeviceDrive controlsCard(const std::string& mount, const velk::DeviceProfile& profile) {
    velk::UsbDrive drive;
    drive.url = mount;
    // The part after the last slash: "/media/SQUID" gives "SQUID". Without a slash, npos + 1 wraps
    // to 0 and the whole text is the name.
    drive.name = mount.substr(mount.rfind('/') + 1);
    drive.formatDescription = "FAT32";
    return velk::DeviceDrive{drive, profile};
}

// The drive watch's own reading publishes the mounted drives, none here: the
// fixture's cards go in after it, or it would take them away again.
void afterDriveReading(WindowStage& stage) {
    const auto& watch = stage.area<velk::DevicesCoordinator>();
    // Both conditions are needed: before the watch has started there is no work in flight either,
    // and the wait would end too early.
    velkdev::settleUntil([&] { return watch.isWatching() && !watch.hasWorkInFlight(); }, "The drives' first reading");
}

// Three tracks with steps, a swing of 0.25 and two samplers plugged in.
void controlsPattern(WindowStage& stage) {
    // Used with at(), so a state with fewer than three samples throws instead of reading past the
    // end. The states built on this setup ask for four.
    const auto& ids = stage.sampleIDs;
    auto& drums = stage.area<velk::DrumsCoordinator>();
    drums.openDrums();
    drums.applyDrumPattern(velk::DrumPattern({controlsTrack("C1", ids.at(0), "Kick", {0, 8}),
                                              controlsTrack("C2", ids.at(1), "Snare", {4, 12}),
                                              controlsTrack("C3", ids.at(2), "HiHat", {0, 2, 4, 6, 8, 10, 12, 14})},
                                             0.25, 1));
    afterDriveReading(stage);
    stage.area<velk::DevicesState>().setDrives({controlsCard("/media/SQUID", velk::DeviceProfile::squidSalmple()),
                                                controlsCard("/media/QUEEN", velk::DeviceProfile::queenOfPentacles())});
}

// Without the nested event loop of QToolButton::showMenu, so the driver
// goes on while the menu is up.
void openBelow(QToolButton& button) { button.menu()->popup(button.mapToGlobal(QPoint(0, button.height()))); }

// For states that cannot do without the controls: a missing row stops the setup with a message,
// where pressedMenu just returns null.
velk::DrumPatternControls& controlsIn(WindowStage& stage) {
    velk::DrumPatternControls* controls = velk::DrumPatternControls::in(stage.window);
    if (!controls) throw std::runtime_error("The window has no pattern controls.");
    return *controls;
}

velk::DrumGrooveMenu& grooveMenuOf(QWidget* row) {
    // Searches by type and object name below the given row, so the row on show has to be passed
    // in. A null row gives the same error as a row without the menu.
    auto* menu = row ? row->findChild<velk::DrumGrooveMenu*>(QStringLiteral("grooveMenu")) : nullptr;
    if (!menu) throw std::runtime_error("The pattern row has no groove menu.");
    return *menu;
}

// The pattern goes in first, because saving a preset stores the pattern then in place. The second
// preset ends up selected.
void twoUserGrooves(WindowStage& stage) {
    controlsPattern(stage);
    auto& grooves = stage.area<velk::DrumGroovesCoordinator>();
    grooves.saveDrumPreset("Late Night");
    grooves.saveDrumPreset("Sunday Shuffle");
    const auto& user = stage.area<velk::DrumState>().userPresets();
    // The id is not known here until the preset has been saved, so it is looked up by name. If the
    // name is not found, the selection is left as it is.
    const auto chosen = std::find_if(user.begin(), user.end(), [](const auto& p) { return p.name == "Sunday Shuffle"; });
    if (chosen != user.end()) grooves.selectDrumPreset(chosen->id);
}

// This state and the next share a setup and differ only in width, 1800 against 1200, so a
// difference between them comes from the layout of the row.
VELKDEV_WINDOW_STATE("drums-controls-wide", [](WindowState& state) {
    state.samples = 4;
    state.width = 1800;
    state.setup = controlsPattern;
});

VELKDEV_WINDOW_STATE("drums-controls-narrow", [](WindowState& state) {
    state.samples = 4;
    state.width = 1200;
    state.setup = controlsPattern;
});

VELKDEV_WINDOW_STATE("groove-menu", [](WindowState& state) {
    state.samples = 4;
    state.width = 1800;
    state.setup = [](WindowStage& stage) {
        twoUserGrooves(stage);
        // The window settles before the row is looked up, so that the menu button is the one on
        // show and its position, which places the popup, is final.
        velkdev::settleQuiet(stage);
        velk::DrumGrooveMenu& groove = grooveMenuOf(controlsIn(stage).shownRow());
        openBelow(groove);
        // The popup needs its own turns to appear before it is pinned to the window.
        velkdev::settleQuiet(stage);
        velkdev::pinPopup(stage.window, groove.menu());
    };
});

VELKDEV_WINDOW_STATE("groove-save-alert", [](WindowState& state) {
    state.samples = 4;
    state.width = 1800;
    state.setup = [](WindowStage& stage) {
        controlsPattern(stage);
        velkdev::settleQuiet(stage);
        // Opens the alert directly from the menu object; the groove menu itself is not popped up
        // for this state.
        QWidget* alert = grooveMenuOf(controlsIn(stage).shownRow()).openSaveAlert();
        velkdev::settleQuiet(stage);
        // Centred across the window and 120 pixels below its top. An alert 400 wide in a window of
        // 1800 starts at 700. It is moved after settling, when its width is known, and mapToGlobal
        // turns the window's point into a screen position.
        alert->move(stage.window->mapToGlobal(QPoint((stage.window->width() - alert->width()) / 2, 120)));
        velkdev::pinPopup(stage.window, alert);
    };
});

// A kick picked by the user, twelve snare candidates, toms switched to any
// sound and claps with none in the library.
void kitSheetSetup(WindowStage& stage) {
    // Uses indexes 0 to 15, so the state needs 16 samples: 0 is the kick, 1 to 12 are the snares
    // and 13 to 15 the toms' pool. The ranges do not overlap, so no sample turns up in two slots.
    const auto& ids = stage.sampleIDs;
    const velk::KitSlot anchor(std::string("Kick"), {ids.at(0)}, true);
    // The end of the range is exclusive, so this takes the twelve ids at indexes 1 to 12.
    const velk::KitSlot snares(std::string("Snare"), std::vector<std::int64_t>(ids.begin() + 1, ids.begin() + 13),
                               false);
    const velk::KitSlot toms(std::string("Tom"), {}, false);
    const velk::KitSlot claps(std::string("Clap"), {}, false);
    auto& drums = stage.area<velk::DrumState>();
    // The order of the slots matters: chooseKit below addresses the snares by their index, 1.
    drums.beginKit({anchor, snares, toms, claps}, ids.at(0));
    drums.chooseKit(1, snares);
    // The pool's key and the name given to useAnySound must be the same as the slot's label,
    // "Tom", or the toms would stay without candidates. The claps get no pool and stay empty.
    stage.area<velk::LibraryCache>().kitAnySoundPools["Tom"] = {ids.at(13), ids.at(14), ids.at(15)};
    drums.updateKitChoices([](velk::KitChoices& choices) { choices.useAnySound("Tom"); });
    // Shown last, when the slots and the choices are complete.
    stage.area<velk::DrumKitsCoordinator>().setShowKit(true);
}

VELKDEV_WINDOW_STATE("kit-sheet", [](WindowState& state) {
    state.samples = 16;
    state.setup = kitSheetSetup;
});

// Names and folders as a real kit's files have them, at the window's default
// size and smaller: the rows' buttons stay whole and the names give way.
void kitSheetLongNames(WindowState& state, int width, int height) {
    // Must stay at 16, as kitSheetSetup reads that many ids.
    state.samples = 16;
    state.width = width;
    state.height = height;
    state.setup = [](WindowStage& stage) {
        auto& data = stage.area<velk::LibraryDataCoordinator>();
        for (std::size_t i = 0; i < stage.sampleIDs.size(); ++i)
            data.mutate(stage.sampleIDs[i], [i](velk::SampleRecord& record) {
                // Numbers from 100 to 115 keep all the names equally long and still tell the rows
                // apart. The name is set first, as the path below is built from it.
                record.name = "Colombo Acoustic Snare Rimshot Velocity " + std::to_string(100 + i);
                record.relPath = "Colombo Acoustic Drumkit/Snares and Rimshots/" + record.name + ".flac";
            });
        // Comes after the renaming, so that the sheet opens on the long names.
        kitSheetSetup(stage);
    };
}

VELKDEV_WINDOW_STATE("kit-sheet-long-names", [](WindowState& state) { kitSheetLongNames(state, 1200, 760); });
VELKDEV_WINDOW_STATE("kit-sheet-long-names-small", [](WindowState& state) { kitSheetLongNames(state, 1000, 700); });

// A kit with no slots and no anchor sample, to show the sheet with nothing to list. The four
// samples are in the library but not in the kit.
VELKDEV_WINDOW_STATE("kit-sheet-empty", [](WindowState& state) {
    state.samples = 4;
    state.setup = [](WindowStage& stage) {
        stage.area<velk::DrumState>().beginKit({}, std::nullopt);
        stage.area<velk::DrumKitsCoordinator>().setShowKit(true);
    };
});

// Turns a menu entry into JSON and calls itself for submenus. A separator has just the one key,
// and "items" is left out when there is no submenu, so a reader must not count on either being
// there.
Json itemJson(const velk::ShownMenuItem& item) {
    if (item.separator) return {{"separator", true}};
    Json out = {{"title", item.title}, {"checked", item.checked}, {"enabled", item.enabled}};
    if (!item.items.empty()) {
        Json items = Json::array();
        for (const auto& child : item.items) items.push_back(itemJson(child));
        out["items"] = items;
    }
    return out;
}

// The menu button --press names in the row on show; none when it is not there.
QToolButton* pressedMenu(velkdev::WindowLook& look) {
    // Both the act that opens the menu and the report that lists it come through here, so they
    // agree on the button.
    const auto presses = look.options.values("--press");
    velk::DrumPatternControls* controls = velk::DrumPatternControls::in(look.window);
    if (!controls) return nullptr;
    // The first name known here wins: with "groove-menu" and "loaded-sounds" both given, the
    // groove menu is the one used. Other names are passed over without an error.
    for (const std::string& press : presses) {
        if (press == "groove-menu")
            return controls->shownRow()->findChild<velk::DrumGrooveMenu*>(QStringLiteral("grooveMenu"));
        if (press == "loaded-sounds")
            return controls->shownRow()->findChild<velk::LoadedSoundsButton*>(QStringLiteral("loadedSoundsMenu"));
    }
    return nullptr;
}

}  // namespace

void velkdev::addDrumControls(WindowLook& look, Json& panel) {
    velk::DrumPatternControls* controls = velk::DrumPatternControls::in(look.window);
    // Without the controls the panel is left untouched, so these keys are missing rather than
    // null.
    if (!controls) return;
    // One snapshot for the fields below, so they describe the same moment.
    const velk::DrumControlsShown shown = controls->shown();
    panel["patternRow"] = shown.patternRow;
    panel["variety"] = shown.variety;
    panel["swing"] = shown.swing;
    panel["groove"] = shown.groove;
    Json sends = Json::array();
    for (const auto& send : shown.sendButtons) sends.push_back(send.title);
    panel["sendButtons"] = sends;
    panel["loadedSounds"] = {{"enabled", shown.loadedSounds.enabled}, {"label", shown.loadedSounds.title}};
    // "menu" appears only when --press names a button that has a menu. The entries are read from
    // the menu object, and whether it is visible is not tested here.
    if (QToolButton* button = pressedMenu(look); button && button->menu()) {
        Json menu = Json::array();
        for (const auto& item : velk::shownMenu(*button->menu())) menu.push_back(itemJson(item));
        panel["menu"] = menu;
    }
}

namespace {

// Opens the menu --press names before the reports read the window; what it
// shows is added to drumPanel.
VELKDEV_WINDOW_REPORT({.name = "drumControls",
                       .summary = "--press groove-menu or loaded-sounds opens that menu of the pattern row; drumPanel "
                                  "then adds menu: [{title, checked, enabled, items}] beside patternRow, variety, "
                                  "swing, groove, sendButtons and loadedSounds",
                       .usage = "--press groove-menu|loaded-sounds",
                       .values = {"--press"},
                       .order = 126,
                       .actOrder = 45,
                       .act = [](velkdev::WindowLook& look) {
                           QToolButton* button = pressedMenu(look);
                           // A disabled button is left alone, as a click on it would open nothing.
                           if (!button || !button->isEnabled() || !button->menu()) return;
                           // popup returns at once, so the reports can still run. A menu that is
                           // already up is not opened a second time.
                           if (!button->menu()->isVisible()) openBelow(*button);
                           // Gives the menu its turns to appear before the window is read.
                           velkdev::settleQuiet(look.app.model());
                       },
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           // Adds to an object that another report makes, so that one has to run
                           // first. If it is not there, nothing is added, and no partial drumPanel
                           // appears.
                           if (out.contains("drumPanel")) velkdev::addDrumControls(look, out["drumPanel"]);
                       }});

// Gives null for a missing text, so the key stays in the row and differs from one with an empty
// text.
velkdev::Json optionalJson(const std::optional<std::string>& text) {
    return text ? velkdev::Json(*text) : velkdev::Json(nullptr);
}

VELKDEV_WINDOW_REPORT({.name = "kitSheet",
                       .summary = "kitSheet: {rows: [{title, pick, folder, position, buttons}], tryEnabled, "
                                  "saveEnabled} while the kit sheet is up",
                       .order = 127,
                       .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
                           const velk::RootDialogs* dialogs = velk::RootDialogs::of(look.window);
                           // Three cases end without a report: a window without root dialogs, no
                           // sheet up, or a sheet that KitSheet does not recognise as its own.
                           const auto shown = dialogs ? velk::KitSheet::shown(dialogs->sheetDialog()) : std::nullopt;
                           if (!shown) return;
                           velkdev::Json rows = velkdev::Json::array();
                           for (const auto& row : shown->rows)
                               rows.push_back({{"title", row.title},
                                               {"pick", optionalJson(row.pick)},
                                               {"folder", optionalJson(row.folder)},
                                               {"position", optionalJson(row.position)},
                                               {"buttons", row.buttons}});
                           // Set only here, so the presence of the key itself says that the sheet
                           // is up, even when its rows are empty.
                           out["kitSheet"] = {{"rows", rows},
                                              {"tryEnabled", shown->tryEnabled},
                                              {"saveEnabled", shown->saveEnabled}};
                       }});

}  // namespace
