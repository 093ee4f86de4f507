/*
 * Checks how the settings coordinator keeps its observable values in step with the stored
 * preferences. Writes made on the main thread show at once, while a write from another thread
 * posts a refresh that waits in the queue until it is run. The coordinator's own setters store
 * their keys, and a refresh that outlives the coordinator must do no harm.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "VelkCore/Features/Updates/ReleaseChannel.hpp"
#include "VelkCore/Features/Updates/UpdateSchedule.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"

namespace velk {
namespace {

// The queue runs only when a test calls runPending, so the state before a refresh can be checked
// too. Both members outlive the coordinators, which are local to the tests.
class SettingsCoordinatorTest : public testing::Test {
protected:
    ManualMainQueue queue;
    InMemoryPreferences preferences;
};

TEST_F(SettingsCoordinatorTest, NothingStoredReadsAsTheDefaults) {
    SettingsCoordinator settings(preferences, queue);
    EXPECT_EQ(settings.tabName().untracked(), std::nullopt);
    EXPECT_TRUE(settings.automaticUpdateChecks().untracked());
    EXPECT_EQ(settings.channel().untracked(), ReleaseChannel::stable);
}

TEST_F(SettingsCoordinatorTest, WritesOnTheMainQueueAreSeenAtOnceByEveryObserver) {
    SettingsCoordinator settings(preferences, queue);
    int told = 0;
    // Reading with get() inside the first function is what registers the observer; the second
    // counts the changes. The checks elsewhere use untracked(), which registers nothing.
    auto observation = Observation::track([&] { (void)settings.automaticUpdateChecks().get(); }, [&] { ++told; });
    // Another part of the program writes the key, as the sidebar's menu does for the tab.
    preferences.set(UpdateSchedule::automaticCheckKey, false);
    EXPECT_FALSE(settings.automaticUpdateChecks().untracked());
    EXPECT_EQ(told, 1);
    preferences.set(settingsTabKey, std::string("models"));
    EXPECT_EQ(settings.tabName().untracked(), "models");
    preferences.remove(settingsTabKey);
    EXPECT_EQ(settings.tabName().untracked(), std::nullopt);
    // Keys the window does not bind change nothing here.
    preferences.set("sidebar.order", std::vector<std::string>{"tags"});
    // Nothing is pending, so the values above were updated directly and not through a posted
    // refresh.
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(SettingsCoordinatorTest, TheWindowsWritesStoreTheirKeys) {
    SettingsCoordinator settings(preferences, queue);
    settings.storeTab(SettingsTab::species);
    // The stored word is "birds" although the enumerator is species, so the two must not be
    // assumed equal when either is renamed.
    EXPECT_EQ(preferences.string(settingsTabKey), "birds");
    settings.setIncludeBetaVersions(true);
    EXPECT_EQ(settings.channel().untracked(), ReleaseChannel::beta);
    settings.setIncludeBetaVersions(false);
    EXPECT_EQ(preferences.string(ReleaseChannels::storageKey), "stable");
    settings.setAutomaticUpdateChecks(false);
    EXPECT_EQ(preferences.boolValue(UpdateSchedule::automaticCheckKey), false);
}

TEST_F(SettingsCoordinatorTest, AWriteFromAnotherThreadIsPickedUpOnTheMainQueue) {
    SettingsCoordinator settings(preferences, queue);
    std::thread writer([&] { preferences.set(ReleaseChannels::storageKey, std::string("beta")); });
    // After the join the write has certainly happened, so a channel that still reads stable shows
    // that the refresh is waiting, not that the write is late.
    writer.join();
    EXPECT_EQ(settings.channel().untracked(), ReleaseChannel::stable);
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(settings.channel().untracked(), ReleaseChannel::beta);
}

TEST_F(SettingsCoordinatorTest, AGoneCoordinatorHearsNothingMore) {
    {
        // The inner block destroys the coordinator while the refresh from the other thread is
        // still queued.
        SettingsCoordinator settings(preferences, queue);
        std::thread writer([&] { preferences.set(settingsTabKey, std::string("privacy")); });
        writer.join();
    }
    EXPECT_EQ(queue.runPending(), 1u);  // the refresh it posted finds it gone
    preferences.set(settingsTabKey, std::string("general"));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

}  // namespace
}  // namespace velk
