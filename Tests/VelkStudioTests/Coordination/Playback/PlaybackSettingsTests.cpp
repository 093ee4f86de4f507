/*
 * Checks how the playback area stores the output volume and the project, and who hears of a
 * change. The first test reads a volume from bare preferences; the other two drive
 * PlaybackCoordinator in a full model and compare what observers were told, what reached the
 * outputs and what was saved. An equal value silences the observers alone: it is still saved or
 * sent on.
 */
#include <gtest/gtest.h>

#include "../ModelFixture.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

// The output volume and the project: what is stored, and which outputs hear
// a change.

namespace velk {
namespace {

using PlaybackSettingsTest = test::ModelFixture;

TEST_F(PlaybackSettingsTest, SavedVolumeFallsBackAndClamps) {
    struct Case {
        std::optional<PreferenceValue> stored;
        float expected;
    };
    // Numbers out of range clamp, 1.5 to 1 and -0.2 to 0, while text, NaN and infinity count as
    // nothing stored and give 0.9. Infinity is thus not clamped to 1, and a stored integer 0 is a
    // real volume.
    const std::vector<Case> cases{
        {std::nullopt, 0.9f},
        {PreferenceValue(1.5), 1.0f},
        {PreferenceValue(-0.2), 0.0f},
        {PreferenceValue(std::string("loud")), 0.9f},
        {PreferenceValue(std::numeric_limits<double>::quiet_NaN()), 0.9f},
        {PreferenceValue(std::numeric_limits<double>::infinity()), 0.9f},
        {PreferenceValue(std::int64_t{0}), 0.0f},
        {PreferenceValue(0.25), 0.25f},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        InMemoryPreferences stored;
        if (cases[i].stored) stored.set(PlaybackCoordinator::volumeKey, *cases[i].stored);
        EXPECT_EQ(PlaybackCoordinator::savedVolume(stored), cases[i].expected) << i;
    }
}

TEST_F(PlaybackSettingsTest, EqualVolumeNotifiesNobodyButReachesEveryOutput) {
    const auto model = make();
    auto& playing = area<PlaybackCoordinator>(*model);
    NotificationRecorder told(playing.observables());
    playing.setVolume(0.9f);
    EXPECT_TRUE(told.take().empty());
    playing.setVolume(0.4f);
    EXPECT_EQ(told.take(), std::vector<std::string>{"volume"});
    // The player holds one 0.9 more than the two calls account for; effects and drums hold one
    // value per call, the equal 0.9 included.
    EXPECT_EQ(player->volumes, (std::vector<float>{0.9f, 0.9f, 0.4f}));
    EXPECT_EQ(effects->volumes, (std::vector<float>{0.9f, 0.4f}));
    EXPECT_EQ(drums->volumes, (std::vector<float>{0.9f, 0.4f}));
    EXPECT_EQ(preferences->number(PlaybackCoordinator::volumeKey), 0.4f);
}

TEST_F(PlaybackSettingsTest, ProjectIsAlwaysSavedAndItsTempoReachesTheDrumMachine) {
    const auto model = make();
    NotificationRecorder told(area<PlaybackCoordinator>(*model).observables());
    // Planted straight in the preferences, so it can only vanish if saving a project without a
    // tonic removes the key.
    preferences->set("project.tonic", std::string("D"));
    area<PlaybackCoordinator>(*model).setProject(ProjectSettings{});
    EXPECT_TRUE(told.take().empty());
    EXPECT_FALSE(preferences->contains("project.tonic"));
    EXPECT_EQ(preferences->number("project.bpm"), 0.0);
    EXPECT_EQ(preferences->boolValue("project.matchLoudness"), true);
    EXPECT_TRUE(drums->tempos.empty());

    ProjectSettings project;
    project.bpm = 92;
    area<PlaybackCoordinator>(*model).setProject(project);
    project.tonic = "A";  // only the key changes
    area<PlaybackCoordinator>(*model).setProject(project);
    EXPECT_EQ(preferences->string("project.tonic"), "A");
    project.bpm.reset();
    area<PlaybackCoordinator>(*model).setProject(project);
    // Three projects give two tempos: 92, nothing for the change of key, then 120 once bpm is
    // empty.
    EXPECT_EQ(drums->tempos, (std::vector<double>{92, 120}));
    EXPECT_EQ(told.take(), (std::vector<std::string>{"project", "project", "project"}));
}

}  // namespace
}  // namespace velk
