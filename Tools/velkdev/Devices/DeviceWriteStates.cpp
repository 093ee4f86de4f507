// Window states of the card writes: a blank stick plugged in and set-up
// asked for, so the confirmation shows the plan worked out on the stick.
#include <string>

#include "DriveCardFixtures.hpp"
#include "WindowStates.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceWritesCoordinator.hpp"

namespace {

VELKDEV_WINDOW_STATE("drive-set-up-asked", [](velkdev::WindowState& state) {
    state.samples = 4;
    state.setup = [](velkdev::WindowStage& stage) {
        auto& devices = stage.area<velk::DevicesState>();
        auto& writes = stage.area<velk::DeviceWritesCoordinator>();
        velkdev::plugFixtureCards(stage, {{"STICK", "STICK-1", {"notes.txt"}}}, [&devices, &writes] {
            for (const velk::UsbDrive& drive : devices.otherDrives())
                if (drive.name == "STICK") writes.requestSetUp(drive, velk::DeviceProfile::squidSalmple());
        });
    };
});

}  // namespace
