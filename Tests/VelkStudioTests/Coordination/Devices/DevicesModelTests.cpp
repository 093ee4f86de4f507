/*
 * Opens an app model with a card folder standing in for a removable drive and follows that card
 * through the coordinators. The volume source is handed to the library before the model opens, the
 * drive reading runs on the queue, and the tests pump that queue until it is idle before they look
 * at any state. What is published then shows up as a drive, as a transient root in the store, and
 * as records the sidebar can narrow to one place on the card. Owned devices and a failed eject are
 * checked without any card.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

using namespace velk;
using namespace velk::test;

namespace {

// A removable FAT32 volume at the card's folder.
std::shared_ptr<FolderVolumeSource> modelCardVolumes(const CardBuilder& card, const std::string& name) {
    VolumeFacts facts;
    facts.mountPath = card.volume();
    facts.name = name;
    facts.formatDescription = "FAT32";
    // The drive's id comes from this: the name "SQUID" gives "SQUID-ID", which the tests below
    // expect and select by.
    facts.uuid = name + "-ID";
    facts.isRemovable = true;
    // The source is given the folder above the volume as well as the facts, since the volume
    // itself is one entry in that folder.
    return std::make_shared<FolderVolumeSource>(std::vector<std::filesystem::path>{card.volume().parent_path()},
                                                std::vector<VolumeFacts>{facts});
}

}  // namespace

TEST(DevicesModelTest, OpeningTheLibraryWatchesDrivesAndAPluggedCardBecomesATransientRoot) {
    CardBuilder squid;
    squid.file("ALM022/Bank 1/1/kick.wav", "RIFF");
    ModelLibrary library;
    library.addFiles({"a.wav"});
    library.volumes = modelCardVolumes(squid, "SQUID");
    AppModel& model = library.open();
    auto& drives = area<DevicesCoordinator>(model);
    // Both conditions are needed. Nothing is in flight before the first reading starts either, and
    // a published reading may be followed by another still running.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return drives.publishCount() > 0 && !drives.hasWorkInFlight(); }));

    const auto& devices = area<DevicesState>(model);
    ASSERT_EQ(devices.drives().size(), 1u);
    EXPECT_EQ(devices.drives()[0].id(), "SQUID-ID");
    const auto transient = area<AppServices>(model).store->rootFolders().transientRoots();
    ASSERT_EQ(transient.size(), 1u);
    // The root is the device's own folder on the card, not the top of the volume. The path is
    // normalised because the two sides are compared as plain text.
    EXPECT_EQ(transient[0].path, (squid / "ALM022").lexically_normal().string());
    // The same path is resolved twice: the devices side gives the drive, the inspector gives the
    // profile of the device the drive belongs to.
    EXPECT_EQ(drives.driveHoldingSample(transient[0].path), devices.drives()[0]);
    ASSERT_EQ(area<InspectorCoordinator>(model).driveHoldingSample(transient[0].path)->id,
              DeviceProfile::squidSalmple().id);
}

TEST(DevicesModelTest, TheInspectorListsAnOwnedDeviceWithSettingsAndEjectingWithoutADiskServiceFails) {
    ModelLibrary library;
    library.addFiles({"a.wav"});
    AppModel& model = library.open();
    // With no card plugged in and nothing marked as owned the list is empty, so the single entry
    // below can only come from the ownership call.
    EXPECT_TRUE(area<InspectorCoordinator>(model).settingsDevices().empty());
    area<DevicesCoordinator>(model).setDeviceOwned(DeviceProfile::squidSalmple().id, true);
    const auto shown = area<InspectorCoordinator>(model).settingsDevices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].name, "ALM Squid Salmple");
    EXPECT_TRUE(shown[0].supportsSampleParameters());

    library.platform->ejectFailure = "No disk service is available on the system bus.";
    // The drive is made by hand, as ejecting needs no earlier reading of drives here. The failure
    // arrives through the queue, so the test waits for a message to appear.
    area<DevicesCoordinator>(model).ejectUsb(UsbDrive{"/media/u/CARD", "CARD", "FAT32", {}, {}, false, "id"});
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return area<MessagesCoordinator>(model).errorMessage().has_value(); }));
    // The user sees a short sentence with the drive's name, while the platform's own text is kept
    // apart as the detail.
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), "Could not eject CARD.");
    ASSERT_TRUE(area<MessagesCoordinator>(model).errorDetail());
    EXPECT_NE(area<MessagesCoordinator>(model).errorDetail()->find("No disk service"), std::string::npos);
}

TEST(DevicesModelTest, ADriveAreaListsOnlyTheRecordsOfThatPlaceOnTheCard) {
    CardBuilder squid;
    // One file in each of three places, so a listing that leaks from one place into another shows
    // at once by its name.
    squid.file("ALM022/Bank 1/1/kick.wav", "RIFF").file("ALM022/Bank 2/1/snare.wav", "RIFF").file("ALM022/Pool/loop.wav", "RIFF");
    ModelLibrary library;
    library.addFiles({"a.wav"});
    library.volumes = modelCardVolumes(squid, "SQUID");
    AppModel& model = library.open();
    auto& drives = area<DevicesCoordinator>(model);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return drives.publishCount() > 0 && !drives.hasWorkInFlight(); }));

    // Index the card's root as a pass would, then list it.
    LibraryStore& store = *area<AppServices>(model).store;
    CancelToken token;
    // The sync runs directly in the test, with callbacks that do nothing, so the records are in
    // the store before the reload reads them.
    for (const RootRecord& root : store.rootFolders().transientRoots())
        StoreIndexingWork::syncRoot(root, store, token, [] { return false; }, [](std::int64_t) {});
    area<LibraryOpeningCoordinator>(model).reloadSamples(true);
    library.settle();
    // Only the card's three files count here. The library's own "a.wav" is not among the device
    // samples.
    ASSERT_EQ(area<DevicesState>(model).samples().size(), 3u);

    // The selection takes effect through the queue, so the names are read only after the library
    // has settled.
    const auto listedIn = [&](UsbSelection::Area place) {
        area<SidebarCoordinator>(model).selectSidebar(SidebarSelection{UsbSelection{"SQUID-ID", std::move(place)}});
        library.settle();
        return library.listedNames();
    };
    EXPECT_EQ(listedIn(UsbSelection::Bank{std::nullopt, 2}), std::vector<std::string>{"snare"});
    EXPECT_EQ(listedIn(UsbSelection::Pool{}), std::vector<std::string>{"loop"});
    // The whole set holds both banks and the pool: kick, snare and loop.
    EXPECT_EQ(listedIn(UsbSelection::Set{std::nullopt}).size(), 3u);
}
