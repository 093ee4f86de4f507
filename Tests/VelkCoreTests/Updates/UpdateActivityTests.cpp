/*
 * Drives the update state through its calls and checks which transitions are accepted and what
 * each leaves behind. An UpdateActivity goes from idle to checking or installing, from installing
 * to ready, and from ready to a relaunch that is picked up once. The helpers reach their states
 * through the same calls, and the tests compare whole values to show that a refused call changed
 * nothing. The schedule tests pass the time in as a number and keep settings in memory, so results
 * do not depend on the clock.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VelkCore/Features/Updates/ReleaseChannel.hpp"
#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkCore/Features/Updates/UpdateSchedule.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

const std::filesystem::path newApp = "/opt/Tessmere/Tessmere";

UpdateActivity installing() {
    UpdateActivity activity;
    activity.beginInstall("Downloading");
    return activity;
}

// Goes through installing() first, because finishInstall is refused on an idle activity.
UpdateActivity ready() {
    UpdateActivity activity = installing();
    activity.finishInstall(newApp, "Restart to finish");
    return activity;
}

UpdateActivity checking() {
    UpdateActivity activity;
    activity.beginCheck(false);
    return activity;
}

TEST(UpdateActivity, ChecksStartOnlyWhereTheyFit) {
    struct Case {
        const char* from;
        UpdateActivity activity;
        bool automatic;
        bool manual;
    };
    // A manual check may start over a running automatic one, but an automatic check may not.
    // Neither may disturb an install or a waiting restart.
    const Case cases[] = {
        {"idle", UpdateActivity{}, true, true},
        {"checking", checking(), false, true},
        {"installing", installing(), false, false},
        {"ready", ready(), false, false},
    };
    for (const auto& c : cases) {
        for (const bool manual : {false, true}) {
            UpdateActivity activity = c.activity;
            EXPECT_EQ(activity.beginCheck(manual), manual ? c.manual : c.automatic) << c.from << " manual " << manual;
            // An accepted check must leave the activity checking; a refused one must leave it
            // equal to the untouched copy in the case.
            if (manual ? c.manual : c.automatic) EXPECT_TRUE(activity.isChecking()) << c.from;
            else EXPECT_EQ(activity, c.activity) << c.from;
        }
    }
    UpdateActivity activity = checking();
    activity.endCheck();
    EXPECT_EQ(activity, UpdateActivity{});
    // A check that ends late must not cancel an install that is under way.
    activity = installing();
    activity.endCheck();
    EXPECT_TRUE(activity.isInstalling());
}

TEST(UpdateActivity, ProgressIsClampedUntilTheMessageChanges) {
    UpdateActivity activity = installing();
    EXPECT_EQ(activity.installFraction(), 0.0);
    EXPECT_TRUE(activity.showsInstallDialog());
    // Progress is held within 0 to 1: 1.7 is kept as 1 and -0.2 as 0.
    for (const auto& [given, kept] : std::vector<std::pair<double, double>>{{1.7, 1}, {-0.2, 0}, {0.25, 0.25}}) {
        activity.setDownloadProgress(given);
        EXPECT_EQ(activity.installFraction(), kept) << given;
    }
    activity.setInstallMessage("Installing");
    EXPECT_EQ(activity.installFraction(), std::nullopt);
    EXPECT_EQ(activity.installMessage(), "Installing");
    // The new message has dropped the fraction, and later progress does not bring it back.
    activity.setDownloadProgress(0.5);
    EXPECT_EQ(activity.installFraction(), std::nullopt);
    // A second install does not replace the first.
    EXPECT_FALSE(activity.beginInstall("Again"));
    EXPECT_EQ(activity.installMessage(), "Installing");
}

TEST(UpdateActivity, ARestartIsTakenOnce) {
    UpdateActivity activity = ready();
    EXPECT_TRUE(activity.showsInstallDialog());
    EXPECT_EQ(activity.readyApp(), newApp);
    EXPECT_EQ(activity.readyMessage(), "Restart to finish");
    // The request hands over the path and ends the busy state, so a second request gets nothing.
    // The path stays pending until takePendingRelaunch, which also yields it once.
    EXPECT_EQ(activity.requestRelaunch(), newApp);
    EXPECT_FALSE(activity.isBusy());
    EXPECT_EQ(activity.requestRelaunch(), std::nullopt);
    EXPECT_EQ(activity.takePendingRelaunch(), newApp);
    EXPECT_EQ(activity.takePendingRelaunch(), std::nullopt);

    // Ending an install leaves nothing to restart.
    for (UpdateActivity ended : {installing(), ready()}) {
        ended.endInstall();
        EXPECT_EQ(ended, UpdateActivity{});
    }
    UpdateActivity idle;
    EXPECT_FALSE(idle.finishInstall(newApp, "x"));
    EXPECT_EQ(idle.requestRelaunch(), std::nullopt);
}

TEST(UpdateSchedule, AutomaticChecksAreDueOnceADay) {
    const double now = 1'800'000'000;
    struct Case {
        std::optional<double> lastCheck;
        bool onLaunch;
        bool automatic;
        bool due;
    };
    // A day is 86,400 seconds and the limit counts as due. A last check in the future or none at
    // all is due too. A launch ignores the interval, but not the automatic switch.
    const Case cases[] = {
        {now - 86'399, false, true, false}, {now - 86'400, false, true, true}, {now + 1, false, true, true},
        {std::nullopt, false, true, true},  {now - 10, true, true, true},      {now - 10, true, false, false},
        {std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateSchedule::shouldCheck(now, c.lastCheck, now, c.onLaunch, c.automatic), c.due)
            << c.lastCheck.value_or(-1) << " launch " << c.onLaunch << " automatic " << c.automatic;
    }
}

TEST(UpdateSchedule, StoredChoicesAndTheirDefaults) {
    InMemoryPreferences settings;
    EXPECT_TRUE(UpdateSchedule::automaticChecksEnabled(settings));
    EXPECT_EQ(ReleaseChannels::load(settings), ReleaseChannel::stable);
    settings.set(UpdateSchedule::automaticCheckKey, false);
    settings.set(ReleaseChannels::storageKey, std::string("beta"));
    EXPECT_FALSE(UpdateSchedule::automaticChecksEnabled(settings));
    EXPECT_EQ(ReleaseChannels::load(settings), ReleaseChannel::beta);
    // A stored name that is not a known channel loads as stable.
    settings.set(ReleaseChannels::storageKey, std::string("nightly"));
    EXPECT_EQ(ReleaseChannels::load(settings), ReleaseChannel::stable);
}

}  // namespace
}  // namespace velk
