// A drive refresh reloads the samples while the user edits them: a manual
// category chosen just before, or while, the reload runs is still there after.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/QueuePump.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace {

TEST(DriveRefreshCategory, AManualCategorySurvivesTheReloadOfADriveRefresh) {
    for (const bool duringTheReload : {false, true}) {
        SCOPED_TRACE(duringTheReload ? "set while the reload runs" : "set before the refresh");
        ModelLibrary library;
        library.addFiles({"alpha.wav", "beta.wav"});
        CardBuilder card;
        card.folder("ALM022/Bank 1");
        VolumeFacts facts;
        facts.mountPath = card.volume();
        facts.name = "CARD";
        facts.formatDescription = "FAT32";
        facts.uuid = "CARD-ID";
        facts.isRemovable = true;
        auto volumes = std::make_shared<FolderVolumeSource>(
                std::vector<std::filesystem::path>{card.volume().parent_path()}, std::vector<VolumeFacts>{});
        library.volumes = volumes;
        AppModel& model = library.open();
        library.settle();
        const std::int64_t alpha = library.idOf("alpha");
        ASSERT_GT(alpha, 0);
        auto& drives = area<DevicesCoordinator>(model);
        auto& actions = area<LibraryActionsCoordinator>(model);
        const auto category = [&] {
            const SampleRecord* record = area<LibraryDataCoordinator>(model).sampleByID()[alpha];
            return record ? record->categoryManual : std::optional<std::string>("(gone)");
        };

        if (!duringTheReload) actions.setCategory(alpha, std::string("Kick"));
        // The card arrives: the drives are read again and the samples reloaded.
        volumes->setVolumes({facts});
        bool settled = false;
        drives.afterDrivesSettle([&] { settled = true; });
        if (duringTheReload) {
            // Up to the reload's start, then the edit while it builds.
            ASSERT_TRUE(pumpUntil(library.queue, [&] { return settled; }));
            actions.setCategory(alpha, std::string("Kick"));
        }
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return settled && !drives.hasWorkInFlight(); }));
        library.settle();
        EXPECT_EQ(category(), "Kick");
        // And once more, with nothing pending.
        settled = false;
        drives.afterDrivesSettle([&] { settled = true; });
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return settled && !drives.hasWorkInFlight(); }));
        library.settle();
        EXPECT_EQ(category(), "Kick");
    }
}

}  // namespace
