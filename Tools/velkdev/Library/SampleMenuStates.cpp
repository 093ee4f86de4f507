// The sample list's menus as named states: the sample menu of a field
// recording at half noise reduction with two samplers connected, the menu
// of a missing file, and the header's column menu.
#include <QMenu>
#include <QPoint>
#include <QRect>

#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Right-clicks the row of a sample and pins the menu that opens into the window.
void rightClick(WindowStage& stage, std::int64_t id) {
    velk::LibraryTable& table = stage.app.table();
    // The state's setup has just changed records, so the table is updated and settled before its
    // rows are looked up.
    table.update();
    velkdev::settleQuiet(stage);
    // A table without a list and a list without this sample both end as an empty row, and so in
    // the same error.
    const auto row = table.list() ? table.list()->rowOfID(id) : std::nullopt;
    if (!row) throw std::runtime_error("The sample is not listed.");
    // The middle of the row's rectangle is a point inside the row, so the menu opens for this
    // sample and not for a neighbour.
    const QPoint at = table.rowRect(*row).center();
    QMenu* menu = table.openMenuAt(at.x(), at.y());
    if (!menu) throw std::runtime_error("No menu opened.");
    // Lets the opened menu settle before it is pinned.
    velkdev::settleQuiet(stage);
    velkdev::pinPopup(stage.window, menu);
}

// A connected sampler card carrying `profile`.
velk::DeviceDrive menuCard(const std::string& mount, const velk::DeviceProfile& profile) {
    velk::UsbDrive drive;
    drive.url = mount;
    // The name is what follows the last slash: "/media/SQUID" gives "SQUID". Without a slash rfind
    // returns npos, adding 1 wraps to 0, and the whole mount is the name.
    drive.name = mount.substr(mount.rfind('/') + 1);
    drive.formatDescription = "FAT32";
    return velk::DeviceDrive{drive, profile};
}

// Wraps a setup into a window state with six samples, which covers the indexes 1 and 2 used below.
// The setup is copied into the state and not moved, so the returned function can be called again.
std::function<void(WindowState&)> listed(std::function<void(WindowStage&)> setup) {
    return [setup = std::move(setup)](WindowState& state) {
        state.samples = 6;
        state.setup = setup;
    };
}

VELKDEV_WINDOW_STATE("menu-field-recording", listed([](WindowStage& stage) {
                         // at() throws if the fixture holds too few samples, where [] would read
                         // past the end.
                         const std::int64_t id = stage.sampleIDs.at(1);
                         stage.area<velk::LibraryActionsCoordinator>().setCategory(
                                 std::vector<std::int64_t>{id}, std::string(velk::SoundCategories::fieldRecording));
                         // The 95 here is also the end of the trim set below, so the trim spans
                         // the whole recording and the noise reduction is what the edit changes.
                         stage.area<velk::LibraryDataCoordinator>().mutate(
                                 id, [](velk::SampleRecord& r) { r.duration = 95; });
                         velk::SampleEdit half;
                         half.noiseReduction = 0.5;
                         stage.area<velk::EditorState>().setTrim(velk::SampleTrim(0, 95, 0, half), id);
                         // Both samplers are in place before the right-click, since the menu is
                         // opened from the state as it stands then. They carry different profiles.
                         stage.area<velk::DevicesState>().setDrives(
                                 {menuCard("/media/SQUID", velk::DeviceProfile::squidSalmple()),
                                  menuCard("/media/QUEEN", velk::DeviceProfile::queenOfPentacles())});
                         rightClick(stage, id);
                     }));

VELKDEV_WINDOW_STATE("menu-missing-file", listed([](WindowStage& stage) {
                         const std::int64_t id = stage.sampleIDs.at(2);
                         // Only the record's status changes; no file is touched here. It has to
                         // happen before the right-click, which opens the menu for that record.
                         stage.area<velk::LibraryDataCoordinator>().mutate(
                                 id, [](velk::SampleRecord& r) { r.status = velk::SampleStatus::missing; });
                         rightClick(stage, id);
                     }));

VELKDEV_WINDOW_STATE("header-menu", listed([](WindowStage& stage) {
                         velk::LibraryTable& table = stage.app.table();
                         // Needs no sample of its own, but the table is still updated and settled
                         // first, as in rightClick, so the header menu opens over a finished list.
                         table.update();
                         velkdev::settleQuiet(stage);
                         QMenu* menu = table.openHeaderMenu(200);
                         velkdev::settleQuiet(stage);
                         velkdev::pinPopup(stage.window, menu);
                     }));

}  // namespace
