#include <gtest/gtest.h>

#include <memory>

#include "VelkCore/Features/Music/Drums/DrumMachine.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/LiveDrumMachine.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"

// The application's drum machine: the real one over a sample player, handed
// to the model by the application's factory.

namespace velk {
namespace {

class LiveDrumMachineTest : public ::testing::Test {
protected:
    std::shared_ptr<AppModel> make() {
        AppModelOptions options;
        options.preferences = std::make_shared<InMemoryPreferences>();
        options.player = std::make_shared<RecordingSamplePlayer>();
        options.effects = std::make_shared<RecordingEffectsWorkbench>();
        // Over a player of the test's own, which renders only when asked.
        options.drumMachineOver = [this](SamplePlayer&, MainQueue& given, DrumMachineCallbacks callbacks) {
            live = std::make_shared<LiveDrumMachine>(player, given, std::move(callbacks));
            return live;
        };
        auto model = makeAppModel(queue, options);
        // The model makes its engine on first use.
        area<DrumsCoordinator>(*model).drumMachine();
        return model;
    }

    ManualMainQueue queue;
    SamplePlayer player{queue, 4, [] { return std::make_unique<ManualOutput>(48000); }};
    std::shared_ptr<LiveDrumMachine> live;
};

TEST_F(LiveDrumMachineTest, TheModelsVolumeAndTempoReachTheRealMachine) {
    auto model = make();
    ASSERT_TRUE(live);
    PlaybackCoordinator& playing = area<PlaybackCoordinator>(*model);
    // Before the machine exists the values wait for it; the graph stays unbuilt.
    playing.setVolume(0.5f);
    ProjectSettings project;
    project.bpm = 97.5;
    playing.setProject(project);
    EXPECT_EQ(player.engine(), nullptr);
    DrumMachine& machine = live->machine();
    EXPECT_EQ(machine.volume(), 0.5f);
    EXPECT_EQ(machine.bpm(), 97.5);
    EXPECT_EQ(player.sequencerNodes().volume(), 0.5f);
    // Once it exists they reach it at once.
    playing.setVolume(0.25f);
    project.bpm.reset();
    playing.setProject(project);
    EXPECT_EQ(machine.volume(), 0.25f);
    EXPECT_EQ(machine.bpm(), 120);
    model.reset();
}

TEST_F(LiveDrumMachineTest, StartingRunsThePlayersOutputAndAStopEndsTheRun) {
    auto model = make();
    live->stop();  // nothing made, nothing to stop
    EXPECT_EQ(player.engine(), nullptr);
    live->start();
    DrumMachine& machine = live->machine();
    machine.onQueue([] {});
    ASSERT_NE(player.engine(), nullptr);
    EXPECT_TRUE(player.engine()->isRunning());
    EXPECT_TRUE(machine.isRunning());
    live->stop();
    machine.onQueue([] {});
    EXPECT_FALSE(machine.isRunning());
    model.reset();
}

}  // namespace
}  // namespace velk
