// The drive browser on the offscreen platform: it follows the sidebar's
// drive selection and the connected drives, and "Send Samples…" asks the
// model for that Pool folder.

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Views/Devices/DriveBrowser.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"

namespace velk {
namespace {

TEST(DriveBrowserView, FollowsTheSelectionAndTheDriveAndSendsToThePoolFolder) {
    test::offscreenApplication();
    // A Squid Salmple card, plugged in as the library opens.
    test::CardBuilder card;
    card.folder("ALM022/Pool/Drums/Kicks");
    VolumeFacts facts;
    facts.mountPath = card.volume();
    facts.name = "SP-CARD";
    facts.uuid = "CARD";
    facts.formatDescription = "FAT32";
    facts.isRemovable = true;
    auto volumes = std::make_shared<FolderVolumeSource>(std::vector<std::filesystem::path>{card.volume().parent_path()},
                                                        std::vector<VolumeFacts>{facts});
    test::ModelLibrary library;
    library.addFiles({"Kick.wav"});
    library.volumes = volumes;
    AppModel& model = library.open();
    std::unique_ptr<QWidget> widget(DriveBrowser::make(test::environmentOf(model), library.queue, nullptr));
    DriveBrowser* browser = DriveBrowser::of(widget.get());
    ASSERT_TRUE(browser);
    EXPECT_FALSE(browser->route());
    ASSERT_EQ(area<DevicesState>(model).drives().size(), 1u);

    const auto choosePoolFolder = [&] {
        area<LibraryState>(model).modifyInputs([](LibraryInputs& inputs) {
            inputs.usb = UsbSelection{"CARD", UsbSelection::PoolFolder{{"Drums", "Kicks"}}};
        });
    };
    choosePoolFolder();
    library.settle();
    ASSERT_TRUE(browser->route());
    EXPECT_TRUE(browser->wantsTable());
    EXPECT_EQ(browser->headerTexts(),
              (std::vector<std::string>{"Pool", "Drums", "Kicks", "on SP-CARD", "Send Samples…"}));
    browser->pressSend();
    auto& devices = area<DevicesState>(model);
    ASSERT_TRUE(devices.sendSession());
    EXPECT_EQ(devices.sendSession()->target().poolFolder, "Drums/Kicks");
    EXPECT_EQ(devices.sendSession()->target().drive, "CARD");
    EXPECT_TRUE(devices.sendSession()->target().pool);
    EXPECT_TRUE(devices.sendSession()->items().empty());
    devices.setSendSession(std::nullopt);

    // The drive goes away: the list falls back to all samples; chosen again,
    // the place shows no title, "on USB drive"; a set then shows its banks.
    volumes->setVolumes({});
    bool settled = false;
    area<DevicesCoordinator>(model).afterDrivesSettle([&] { settled = true; });
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return settled; }));
    EXPECT_TRUE(area<DevicesState>(model).drives().empty());
    EXPECT_FALSE(area<LibraryState>(model).usbSelectionValue());
    choosePoolFolder();
    library.settle();
    EXPECT_EQ(browser->headerTexts(),
              (std::vector<std::string>{"", "Drums", "Kicks", "on USB drive", "Send Samples…"}));
    browser->pressSend();
    EXPECT_FALSE(devices.sendSession());  // no device: nothing
    area<LibraryState>(model).modifyInputs([](LibraryInputs& inputs) {
        inputs.usb = UsbSelection{"CARD", UsbSelection::Set{"Live"}};
    });
    library.settle();
    EXPECT_FALSE(browser->wantsTable());
    EXPECT_EQ(browser->route()->setName, "Live");
}

}  // namespace
}  // namespace velk
