// Window states of the sends' drive jobs: a blank stick plugged in and
// set-up asked for, so the confirmation shows the plan worked out on the stick.
#include <string>

#include "DriveCardFixtures.hpp"
#include "WindowStates.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"

namespace {

VELKDEV_WINDOW_STATE("drive-set-up-asked", [](velkdev::WindowState& state) {
    state.samples = 4;
    state.setup = [](velkdev::WindowStage& stage) {
        auto& devices = stage.area<velk::DevicesState>();
        auto& sends = stage.area<velk::DeviceSendsCoordinator>();
        velkdev::plugFixtureCards(stage, {{"STICK", "STICK-1", {"notes.txt"}}}, [&devices, &sends] {
            for (const velk::UsbDrive& drive : devices.otherDrives())
                if (drive.name == "STICK") sends.requestSetUp(drive, velk::DeviceProfile::squidSalmple());
        });
    };
});

}  // namespace
