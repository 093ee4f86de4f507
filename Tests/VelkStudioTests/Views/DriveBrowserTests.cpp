// The drive browser on the offscreen platform: it follows the sidebar's
// drive selection and the connected drives, and "Send Samples…" asks the
// model for that Pool folder.

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "TestSupport/DriveFixtures.hpp"
#include "../App/OffscreenApp.hpp"
#include "../Coordination/ModelLibrary.hpp"
#include "../Coordination/ModelRoot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkStudio/Views/DriveBrowser.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"

namespace velk {
namespace {

// Follows one browser through a drive that is connected, removed and still selected, with drives
// and selection written straight into the model's state. Each change is followed by settle(),
// after which the route, the header and the table flag are read. Pressing send leaves its request
// in the drops coordinator, where the test inspects it.
TEST(DriveBrowserView, FollowsTheSelectionAndTheDriveAndSendsToThePoolFolder) {
    test::offscreenApplication();
    test::ModelLibrary library;
    library.addFiles({"Kick.wav"});
    AppModel& model = library.open();
    std::unique_ptr<QWidget> widget(DriveBrowser::make(test::environmentOf(model), library.queue, nullptr));
    DriveBrowser* browser = DriveBrowser::of(widget.get());
    ASSERT_TRUE(browser);
    // Nothing on a drive is selected yet, so there is no route.
    EXPECT_FALSE(browser->route());

    const DeviceDrive drive = test::deviceDrive("CARD", "SP-CARD");
    area<DevicesState>(model).setDrives({drive});
    area<LibraryState>(model).modifyInputs([](LibraryInputs& inputs) {
        inputs.usb = UsbSelection{"CARD", UsbSelection::PoolFolder{{"Drums", "Kicks"}}};
    });
    library.settle();
    ASSERT_TRUE(browser->route());
    EXPECT_TRUE(browser->wantsTable());
    EXPECT_EQ(browser->headerTexts(),
              (std::vector<std::string>{"Pool", "Drums", "Kicks", "on SP-CARD", "Send Samples…"}));
    browser->pressSend();
    auto& drops = area<DropsCoordinator>(model);
    // Asserted, because the lines below index the first request.
    ASSERT_EQ(drops.deviceExportRequests().size(), 1U);
    EXPECT_EQ(drops.deviceExportRequests()[0].poolFolder, "Drums/Kicks");
    EXPECT_EQ(drops.deviceExportRequests()[0].drive, "CARD");
    EXPECT_TRUE(drops.deviceExportRequests()[0].pool);
    // The request names only the target; no samples are attached to it.
    EXPECT_TRUE(drops.deviceExportRequests()[0].ids.empty());

    // The drive goes away: no title, "on USB drive"; a set then shows its banks.
    area<DevicesState>(model).setDrives({});
    // Removing the drive leaves the selection alone, so the route and its folder names remain and
    // only the texts that depend on the drive change.
    library.settle();
    EXPECT_EQ(browser->headerTexts(),
              (std::vector<std::string>{"", "Drums", "Kicks", "on USB drive", "Send Samples…"}));
    browser->pressSend();
    // The one request is still the earlier one.
    EXPECT_EQ(drops.deviceExportRequests().size(), 1U);  // no device: nothing
    area<LibraryState>(model).modifyInputs([](LibraryInputs& inputs) {
        inputs.usb = UsbSelection{"CARD", UsbSelection::Set{"Live"}};
    });
    library.settle();
    // A set on the same absent drive still gives a route, but no table.
    EXPECT_FALSE(browser->wantsTable());
    EXPECT_EQ(browser->route()->setName, "Live");
}

}  // namespace
}  // namespace velk
