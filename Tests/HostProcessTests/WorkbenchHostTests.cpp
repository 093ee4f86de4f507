// The effects workbench over the real plug-in host: its scan, its added
// effects, its bounces and its live preview all run in host processes on
// the test plug-ins, as the application runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../VelkStudioTests/Coordination/Effects/EffectsWorkbenchFixture.hpp"
#include "HostProcessFixture.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace fs = std::filesystem;
using namespace velk;
using namespace velk::test;

namespace {

// One test module to look up in the catalog. The bundle and the class ID are matched together in
// listed(); the name labels the failure trace and, in the first test, the bounced file.
struct WorkbenchModule {
    const char* name;
    std::string bundle;   // the file name
    std::string classID;  // the gain class
};

// Every plug-in job goes to the host built in the tree, on the null output
// and without a display.
class WorkbenchOverTheHost : public ::testing::Test {
protected:
    // The host executable is set before anything that could start a host is made. The playback
    // sink appends every state it is given, so a test can look back at a state that has since been
    // replaced.
    WorkbenchOverTheHost() {
        VST3Process::useHostExecutable(fs::path(vstHost()));
        EffectsWorkbench::Parts parts;
        parts.pluginFolders = std::vector<fs::path>{VELK_TEST_PLUGINS_DIR};
        parts.catalogFile = folder / "plugins.json";
        // The fixture keeps its own pointer to the client beside the workbench's, so that tests
        // can ask isLive() and session() and the destructor can still close it once the workbench
        // is released.
        live = VST3LiveClient::make(queue);
        parts.live = live;
        workbench = EffectsWorkbench::make(queue, preferences, platform, std::move(parts));
        EffectsControls::Sinks sinks;
        sinks.playback = [this](const PlaybackState& state) { playbacks.push_back(state); };
        workbench->setSinks(std::move(sinks));
    }
    ~WorkbenchOverTheHost() override {
        // The order matters: the workbench lets go first, then the client closes, and the last
        // queue run handles what is still posted while the members it may touch exist.
        workbench.reset();
        live->close();
        queue.runPending();
        // The executable is set through a static call and would outlast this fixture, so the
        // destructor takes it back.
        VST3Process::useHostExecutable(std::nullopt);
    }

    // Runs what the host jobs post until `done` holds; false after a
    // minute (a bound for a broken build, never what is tested).
    template <class Done>
    bool runUntil(Done done) {
        // The queue is drained before each check, so `done` sees the state after the posted work
        // and is not called while that work runs. Without the drain no result of a host job would
        // reach the workbench, however long the wait.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            queue.runPending();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    bool idle() const { return !workbench->effectsActivity().isBusy(); }

    // The modules of the crash tests reuse the class IDs.
    std::optional<VST3Plugin> listed(const WorkbenchModule& module) const {
        // Looks for the file name and the class ID together and returns a copy of the plug-in. A
        // path such as plugins/VelkTestEffects.vst3/ has an empty filename(), so its parent path
        // supplies VelkTestEffects.vst3 for the comparison.
        for (const PluginCatalog::Entry& entry : workbench->catalog().entries) {
            // Folders are listed with a trailing separator.
            const fs::path bundle = entry.bundle.filename().empty() ? entry.bundle.parent_path() : entry.bundle;
            // An entry may hold no plug-in list, so this test has to come before the dereference
            // in the loop below.
            if (!entry.plugins || bundle.filename() != module.bundle) continue;
            for (const VST3Plugin& plugin : *entry.plugins)
                if (plugin.classID == module.classID) return plugin;
        }
        return std::nullopt;
    }

    // Members are built in this order and destroyed in reverse, so the three environment settings
    // are in place before the client and the workbench are made, and outlast both.
    ScopedEnv noDisplay{"DISPLAY", nullptr};
    ScopedEnv noWayland{"WAYLAND_DISPLAY", nullptr};
    ScopedEnv nullOutput{"TESSMERE_LIVE_OUTPUT", "null"};
    TempDir folder{"workbench-host"};
    ManualMainQueue queue;
    InMemoryPreferences preferences;
    WorkbenchPlatform platform;
    std::shared_ptr<VST3LiveClient> live;
    std::shared_ptr<EffectsWorkbench> workbench;
    std::vector<PlaybackState> playbacks;
};

// The largest absolute value, whatever its sign. An empty vector gives 0 and a NaN is passed over,
// because the comparison in std::max is false for it; callers check for an empty file themselves.
float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (const float value : samples) peak = std::max(peak, std::fabs(value));
    return peak;
}

}  // namespace

TEST_F(WorkbenchOverTheHost, ScansAddsBouncesAndPreviewsThroughEachModuleKind) {
    const fs::path source = folder / "Tone.wav";
    // 96000 interleaved values are 48000 stereo frames, one second at 48000 Hz. The preview's
    // expected duration of 1.0 and the bounce's expected peak both follow from this file.
    ASSERT_TRUE(writeSoundFile(source, SoundFormat::wavFloat, 48000, 2, std::vector<float>(2 * 48000, 0.5f)));
    // The root and relative path together name the tone written above. The preview's play command
    // gets the same file as its source.
    SampleRecord sample{};
    sample.id = 7;
    sample.name = "Tone";
    sample.rootPath = folder.path().string();
    sample.relPath = "Tone.wav";
    workbench->setOpen(true);
    workbench->refresh({sample}, {}, std::nullopt);
    workbench->setTailSeconds(0);

    workbench->readCatalog(false);
    ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    const WorkbenchModule modules[] = {{"VST3", "VelkTestEffects.vst3", "56454C4B544553540000000100000000"},
                                         {"CLAP", "VelkTestEffects.clap", "velk.test.gain"}};
    // Both modules are checked before either is used, because the loop below dereferences listed()
    // without asking again.
    for (const WorkbenchModule& module : modules) ASSERT_TRUE(listed(module)) << module.name;

    for (const WorkbenchModule& module : modules) {
        SCOPED_TRACE(module.name);
        // Emptying the chain lets a size of 1 below mean this module's effect and not the one left
        // by the pass before.
        workbench->setChain({});
        workbench->add(*listed(module));
        ASSERT_TRUE(runUntil([&] { return idle() && workbench->chain().size() == 1; }))
                << workbench->message().value_or("");
        ASSERT_FALSE(workbench->message()) << *workbench->message();

        // The gain at a quarter: the bounce is at a quarter of the source.
        EffectChain chain = workbench->chain();
        // The iterator points into the local copy of the chain, so the new value reaches the
        // workbench only through the setChain() call that follows.
        const auto gain = std::find_if(chain[0].parameters.begin(), chain[0].parameters.end(),
                                       [](const VST3Parameter& parameter) { return parameter.name == "Gain"; });
        ASSERT_NE(gain, chain[0].parameters.end());
        gain->value = 0.25;
        workbench->setChain(chain);
        const fs::path bounced = folder / (std::string(module.name) + ".wav");
        workbench->bounce();
        // bounce() first asks for a file. The platform double keeps the callback, and calling it
        // with a path plays the part of the user's answer.
        ASSERT_TRUE(platform.fileAnswer);
        platform.fileAnswer(bounced);
        ASSERT_TRUE(runUntil([&] { return idle(); }));
        ASSERT_FALSE(workbench->message()) << *workbench->message();
        const std::vector<float> written = readSoundFile(bounced);
        ASSERT_FALSE(written.empty());
        // A source at 0.5 through a gain of 0.25 gives 0.5 * 0.25 = 0.125.
        EXPECT_NEAR(peakOf(written), 0.125f, 1e-4f);

        // A one-second preview: playing, then finished.
        playbacks.clear();
        workbench->beginPreview(EffectsPlaybackPlan(sample.id, 1.0, std::nullopt, std::nullopt, false, 1));
        VST3LiveCommand play(VST3LiveCommand::Operation::play);
        play.source = source;
        play.sampleID = sample.id;
        play.tailSeconds = 0;
        workbench->send(play);
        // The recorded states were cleared before this preview, so a state left by the previous
        // module cannot end the wait.
        ASSERT_TRUE(runUntil([&] {
            return std::any_of(playbacks.begin(), playbacks.end(),
                               [](const PlaybackState& state) { return state.playing.has_value(); });
        }));
        // Needs no check against end(): the wait above has just found such a state, and the list
        // only grows until the next pass.
        const auto playing = std::find_if(playbacks.begin(), playbacks.end(),
                                          [](const PlaybackState& state) { return state.playing.has_value(); });
        EXPECT_EQ(playing->playing->sampleID, sample.id);
        EXPECT_NEAR(playing->duration, 1.0, 1e-9);
        // The last state is the one that counts, since the earlier playing states stay in the
        // list.
        ASSERT_TRUE(runUntil([&] { return !playbacks.back().playing; }));
        EXPECT_EQ(playbacks.back(), PlaybackState{});
        EXPECT_FALSE(workbench->message());
        // The end of the sample ends the playback, not the session.
        EXPECT_TRUE(live->isLive());
    }
}

// Follows the same path as the test above up to the play command, then expects the failure in two
// places: the workbench's message and the client's session.
TEST_F(WorkbenchOverTheHost, APlugInThatCrashesTheHostDuringAPreviewShowsThePlugInSentence) {
    const fs::path source = folder / "Tone.wav";
    ASSERT_TRUE(writeSoundFile(source, SoundFormat::wavFloat, 48000, 2, std::vector<float>(2 * 48000, 0.5f)));
    SampleRecord sample{};
    sample.id = 7;
    sample.name = "Tone";
    sample.rootPath = folder.path().string();
    sample.relPath = "Tone.wav";
    workbench->setOpen(true);
    workbench->refresh({sample}, {}, std::nullopt);
    workbench->setTailSeconds(0);
    workbench->readCatalog(false);
    ASSERT_TRUE(runUntil([&] { return !workbench->scanning(); }));
    // Crashes only while it plays live: adding it reads it without a crash.
    const WorkbenchModule crashing{"VST3", "VelkTestCrashLive.vst3", "56454C4B544553540000000100000000"};
    ASSERT_TRUE(listed(crashing));
    workbench->add(*listed(crashing));
    ASSERT_TRUE(runUntil([&] { return idle() && workbench->chain().size() == 1; }))
            << workbench->message().value_or("");

    workbench->beginPreview(EffectsPlaybackPlan(sample.id, 1.0, std::nullopt, std::nullopt, false, 1));
    VST3LiveCommand play(VST3LiveCommand::Operation::play);
    play.source = source;
    play.sampleID = sample.id;
    play.tailSeconds = 0;
    workbench->send(play);
    ASSERT_TRUE(runUntil([&] { return workbench->message().has_value(); }));
    EXPECT_EQ(workbench->message(), VST3Process::stoppedUnexpectedly);
    // Waited for separately, so the test does not rely on the message and the end of the session
    // arriving in the same run of the queue.
    ASSERT_TRUE(runUntil([&] { return !live->isLive(); }));
    EXPECT_EQ(live->session(), VST3LiveSession(VST3LiveFailed{VST3Process::stoppedUnexpectedly}));
}
