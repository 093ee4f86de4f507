// The project settings read at start-up, the tempos every writer may give,
// and how a preview follows the project.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ModelFixture.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"

namespace velk {
namespace {

class ProjectSettingsTest : public test::ModelFixture {
protected:
    // Each call builds a new model over the fixture's same preferences, so a second call behaves
    // like a restart that sees what the first model stored. The drum machine factory ignores its
    // arguments and hands out the fixture's recording one. Settings are loaded here explicitly, so
    // a test must store its values before calling this.
    std::shared_ptr<AppModel> started() {
        AppModelOptions options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        options.drumMachineOver = [this](SamplePlayer&, MainQueue&, DrumMachineCallbacks) { return drums; };
        auto model = makeAppModel(queue, options);
        area<PlaybackCoordinator>(*model).loadProjectSettings();
        return model;
    }
};

TEST_F(ProjectSettingsTest, AStoredTempoNotAboveZeroLoadsAsNoneAndTheEngineRunsAt120) {
    for (const double stored : {0.0, -5.0}) {
        preferences->set("project.bpm", stored);
        auto model = started();
        EXPECT_EQ(area<PlaybackCoordinator>(*model).project().bpm, std::nullopt) << stored;
        // Clearing first makes the tempo read below one that the toggle sent, not one left from
        // loading or from the previous stored value.
        drums->tempos.clear();
        area<DrumsCoordinator>(*model).toggleDrumPlayback();
        ASSERT_FALSE(drums->tempos.empty());
        EXPECT_EQ(drums->tempos.back(), 120) << stored;
    }
}

TEST_F(ProjectSettingsTest, LoudnessMatchingIsOnUntilTurnedOffAndStaysOff) {
    {
        // The inner scope lets go of the first model before the second is made, so the switch can
        // only come back through the preferences.
        auto model = started();
        const ProjectSettings& project = area<PlaybackCoordinator>(*model).project();
        EXPECT_TRUE(project.matchLoudness);
        EXPECT_FALSE(project.matchTempo);
        EXPECT_FALSE(project.matchKey);
        area<ToolbarCoordinator>(*model).setProjectMatchLoudness(false);
    }
    auto restarted = started();
    EXPECT_FALSE(area<PlaybackCoordinator>(*restarted).project().matchLoudness);
}

TEST_F(ProjectSettingsTest, ATempoThatIsNotAPositiveNumberIsNone) {
    auto model = started();
    for (const double bpm : {std::numeric_limits<double>::quiet_NaN(), 0.0, -5.0,
                             std::numeric_limits<double>::infinity()}) {
        // A good tempo goes in first, so a bad one has to clear it: if bad values were merely
        // ignored, 100 would remain. None is stored as 0.0, which loads as none again.
        area<ToolbarCoordinator>(*model).setProjectBPM(100);
        area<ToolbarCoordinator>(*model).setProjectBPM(bpm);
        EXPECT_EQ(area<PlaybackCoordinator>(*model).project().bpm, std::nullopt) << bpm;
        EXPECT_EQ(preferences->number("project.bpm"), 0.0) << bpm;
    }
}

TEST_F(ProjectSettingsTest, PreviewsFollowTheProjectOnlyWhereTheSwitchesSay) {
    auto model = started();
    SampleRecord record{};
    record.id = 1;
    record.bpm = 100;
    record.keyName = "D";
    // The expected rate is project tempo over sample tempo, 120 / 100 = 1.2, and the shift from D
    // down to C is -2 semitones. Only a known loop is stretched: a one-shot and a sample of
    // unknown kind both keep rate 1 even with tempo matching on.
    struct Case {
        const char* what;
        bool matchTempo, matchKey;
        std::optional<bool> isLoop;
        double rate, semitones;
    };
    for (const Case& c : std::vector<Case>{{"loop, tempo matched", true, false, true, 1.2, 0},
                                           {"one-shot, tempo matched", true, false, false, 1, 0},
                                           {"unknown kind", true, false, std::nullopt, 1, 0},
                                           {"loop, nothing matched", false, false, true, 1, 0},
                                           {"key matched", false, true, false, 1, -2}}) {
        ProjectSettings project;
        project.bpm = 120;
        project.tonic = "C";
        project.matchTempo = c.matchTempo;
        project.matchKey = c.matchKey;
        // The whole project is replaced for each case, so no switch carries over from the case
        // before.
        area<PlaybackCoordinator>(*model).setProject(project);
        record.isLoop = c.isLoop;
        const auto adjusted = area<TempoAndTagsCoordinator>(*model).adjustment(record);
        EXPECT_NEAR(adjusted.rate, c.rate, 1e-6) << c.what;
        EXPECT_EQ(adjusted.semitones, c.semitones) << c.what;
    }
}

}  // namespace
}  // namespace velk
