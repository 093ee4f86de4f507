#include <gtest/gtest.h>

#include "ModelFixture.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"

namespace velk {
namespace {

using AppModelStateTest = test::ModelFixture;

TEST_F(AppModelStateTest, MakingReadsSettingsAndTouchesNothingElse) {
    // Both settings go in before make(), because the model reads them while it is being made.
    preferences->set(PlaybackCoordinator::volumeKey, 0.5);
    preferences->set(LabelSharingCoordinator::contributionKey, true);
    const auto model = make();
    EXPECT_EQ(area<PlaybackCoordinator>(*model).volume(), 0.5f);
    auto& labelSharing = area<LabelSharingCoordinator>(*model);
    EXPECT_TRUE(labelSharing.contributionEnabled());
    EXPECT_FALSE(labelSharing.exportManualLabelsOnly());
    // Only the player hears the volume at start; nothing is stored or asked.
    EXPECT_EQ(player->volumes, std::vector<float>{0.5f});
    EXPECT_TRUE(effects->volumes.empty());
    EXPECT_TRUE(drums->volumes.empty());
    // Sharing is switched on by the stored setting, yet reading it must not count as the user
    // switching it on, so no eligibility is asked for.
    EXPECT_EQ(labelSharing.eligibilityRefreshes(), 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_FALSE(area<MessagesCoordinator>(*model).errorMessage());
    EXPECT_EQ(area<MessagesCoordinator>(*model).statusMessage(), "");
}

TEST_F(AppModelStateTest, FlagsAreStoredAndSharingAsksForEligibility) {
    const auto model = make();
    auto& labelSharing = area<LabelSharingCoordinator>(*model);
    labelSharing.setExportManualLabelsOnly(true);
    labelSharing.setContributionEnabled(false);
    EXPECT_EQ(preferences->boolValue(LabelSharingCoordinator::exportManualOnlyKey), true);
    EXPECT_EQ(preferences->boolValue(LabelSharingCoordinator::contributionKey), false);
    // Switching sharing off stores the choice but asks for nothing.
    EXPECT_EQ(labelSharing.eligibilityRefreshes(), 0);
    labelSharing.setContributionEnabled(true);
    labelSharing.setContributionEnabled(true);
    // Switching on asks each time, even when it was on already: two calls, two requests.
    EXPECT_EQ(labelSharing.eligibilityRefreshes(), 2);
}

TEST_F(AppModelStateTest, SameErrorSentenceKeepsItsDetail) {
    const auto model = make();
    auto& messages = area<MessagesCoordinator>(*model);
    messages.setErrorMessage("Broken.");
    messages.setErrorDetail("detail");
    messages.setErrorMessage("Broken.");
    // Setting an equal sentence is no change, so the detail survives. A different sentence, or
    // none, clears it, as the steps below show.
    EXPECT_EQ(messages.errorDetail(), "detail");
    messages.setErrorMessage("Other.");
    EXPECT_FALSE(messages.errorDetail());
    messages.setErrorDetail("detail");
    messages.setErrorMessage(std::nullopt);
    EXPECT_FALSE(messages.errorDetail());
}

TEST_F(AppModelStateTest, LeavingPlacesForgetsThePinAndMapLoadsAWaitingAnalysisOnce) {
    const auto model = make();
    auto& library = area<LibraryState>(*model);
    library.setViewMode(ViewMode::places);
    auto& pendingAreas = area<PendingAreasCoordinator>(*model);
    // Entering the places view refilters the places and counts as a new list view, so both
    // counters start from 1 here.
    EXPECT_EQ(pendingAreas.placesRefilters(), 1);
    auto& libraryData = area<LibraryDataCoordinator>(*model);
    EXPECT_EQ(libraryData.listViewRevision(), 1);
    library.modifyInputs([](LibraryInputs& inputs) { inputs.selectedPlaceIDs = std::vector<std::int64_t>{4, 5}; });

    // The version waits in the services until the map is first shown, and entering the map takes
    // it.
    area<AppServices>(*model).pendingAnalysisModelVersion = "clap-2";
    library.setViewMode(ViewMode::map);
    EXPECT_FALSE(library.inputs().selectedPlaceIDs);
    // Leaving places raises the revision from 1 to 2. The pinned places go as well, or the library
    // would stay narrowed to a choice the user can no longer see.
    EXPECT_EQ(libraryData.listViewRevision(), 2);
    EXPECT_EQ(pendingAreas.analysisLoads(), std::vector<std::string>{"clap-2"});
    EXPECT_FALSE(area<AppServices>(*model).pendingAnalysisModelVersion);

    // A second visit to the map finds no waiting version, so there is no second load. Neither of
    // these views is places, so the list revision stays at 2.
    library.setViewMode(ViewMode::library);
    library.setViewMode(ViewMode::map);
    EXPECT_EQ(pendingAreas.analysisLoads().size(), 1u);
    EXPECT_EQ(libraryData.listViewRevision(), 2);
}

}  // namespace
}  // namespace velk
