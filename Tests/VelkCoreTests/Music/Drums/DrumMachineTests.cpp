/*
 * Runs the drum machine against outputs and clocks that the tests move by hand, and compares the
 * rendered samples frame by frame. A test gives the machine a pattern and its sounds, waits until
 * the sounds are prepared, starts it, and then renders period after period; each timer firing lets
 * the machine schedule hits ahead on its own queue, while step and state reports arrive on the
 * main queue. Most expected frames follow from two numbers: the first step sounds 2880 frames
 * (0.06 s) after the start, and a step at 120 bpm lasts 6000. The step timer and a machine on a
 * shared engine are tested separately at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "../AllocationWatch.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Demo/DemoProject.hpp"
#include "VelkCore/Features/Music/Drums/DrumMachine.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/StepTimer.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyVoice.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Features/Music/Playback/OutputLimiter.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

using namespace velk;

namespace {

constexpr double machineRate = 48000;
// One timer period of output: 25 ms is a whole number of nanoseconds, so the
// main queue's virtual clock and the output's stay equal.
constexpr int periodFrames = 1200;

std::shared_ptr<const AudioPCMBuffer> level(std::int64_t frames, float value) {
    auto b = AudioPCMBuffer::makeProcessing(machineRate, 2, frames);
    b->frameLength = frames;
    // One constant value in both channels makes a hit's start and end show as a jump from and to
    // zero, and lets a test work out the sum of several hits by plain arithmetic.
    std::fill(b->floats.begin(), b->floats.end(), value);
    return std::make_shared<const AudioPCMBuffer>(std::move(*b));
}

DrumTrack drumTrack(std::int64_t sampleID, std::vector<int> onSteps, float volume = 1) {
    DrumTrack track;
    track.id = "track" + std::to_string(sampleID);
    track.sampleID = sampleID;
    DrumTrack::Hits hits(16, false);
    // The index is not checked, so the steps passed in must lie within 0 to 15.
    for (const int s : onSteps) hits[std::size_t(s)] = true;
    track.setHits(std::move(hits));
    track.volume = volume;
    return track;
}

// The frames where sound begins after silence.
std::vector<std::int64_t> onsetsOf(const std::vector<float>& left) {
    std::vector<std::int64_t> out;
    for (std::size_t f = 0; f < left.size(); ++f)
        if (left[f] != 0 && (f == 0 || left[f - 1] == 0)) out.push_back(std::int64_t(f));
    return out;
}

// The machine on a hand-rendered 48 kHz output, its timer fired by hand and
// its reports on a manual main queue whose clock follows the output's.
class DrumMachineTest : public ::testing::Test {
protected:
    DrumMachineTest() : engine(makeDevice(), queue, 1), output(engine, group, true) {
        group.openTap();
        engine.addGroup(group);
    }

    // The machine must go before the members its callbacks use. The mutex and the lists are
    // declared after it and would otherwise be destroyed first, while its queue might still report
    // a scheduled hit.
    ~DrumMachineTest() override { machine.reset(); }

    std::unique_ptr<AudioOutput> makeDevice() {
        auto made = std::make_unique<ManualOutput>(machineRate);
        // The engine takes ownership of the output, so this pointer is the tests' way to render
        // from it and to make its start fail.
        device = made.get();
        return made;
    }

    // With no prepare function the machine reads the sources by its standard preparation, so such
    // a test needs real files, or sources it does not expect to sound.
    void make(std::function<DrumMachine::Buffer(const SampleSource&)> prepare = {}) {
        auto manual = std::make_unique<ManualStepTimer>();
        // The machine owns the timer, so this pointer is good only until that machine is dropped;
        // the next call of make sets it anew.
        timer = manual.get();
        DrumMachine::Seams seams;
        seams.timer = std::move(manual);
        seams.prepare = std::move(prepare);
        seams.scheduled = [this](std::int64_t frame, std::int64_t track) {
            // Hits are scheduled on the machine's queue while the test's thread reads the list,
            // hence the lock. The reports below need none: they arrive when the test itself runs
            // the main queue.
            const std::lock_guard lock(scheduledMutex);
            scheduled.emplace_back(frame, track);
        };
        DrumMachine::Callbacks callbacks;
        callbacks.onStep = [this](std::int64_t step) {
            steps.push_back(step);
            stepTimes.push_back(std::chrono::duration<double>(queue.now()).count());
        };
        callbacks.onMelodyStep = [this](std::int64_t step) { melodySteps.push_back(step); };
        callbacks.onRunningChange = [this](bool running) { changes.push_back(running); };
        machine = std::make_unique<DrumMachine>(cache, output, queue, std::move(callbacks), std::move(seams));
    }

    // What the queue holds now has run, and the ticks those jobs queued.
    void settle() {
        machine->onQueue([] {});
        machine->onQueue([] {});
    }

    // Runs `periods` timer periods: each renders 25 ms, moves the main
    // queue's clock as far and fires the timer.
    void run(int periods) {
        for (int p = 0; p < periods; ++p) {
            const auto planar = device->render(periodFrames);
            // The render is planar, left channel first, so the first periodFrames samples are the
            // left channel. The list grows from call to call, which makes an index into it a frame
            // of the output since its beginning.
            left.insert(left.end(), planar.begin(), planar.begin() + periodFrames);
            // The clock moves after the render and before the timer fires, so the tick sees a main
            // queue and an output at the same time. In another order the step times would be off
            // by a period.
            queue.advance(std::chrono::milliseconds(25));
            timer->fire();
            settle();
        }
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> scheduledNow() {
        const std::lock_guard lock(scheduledMutex);
        return scheduled;
    }

    ManualMainQueue queue;
    // Must stay declared before engine: the constructor sets it through makeDevice while it builds
    // the engine, and an initialiser running later would put it back to null.
    ManualOutput* device = nullptr;
    NodeGroup group{24};
    AudioEngine engine;
    EngineDrumOutput output;
    std::shared_ptr<AudioBufferCache> cache = std::make_shared<AudioBufferCache>(machineRate, 64ll << 20);
    ManualStepTimer* timer = nullptr;
    std::unique_ptr<DrumMachine> machine;

    std::vector<float> left;
    std::vector<std::int64_t> steps;
    std::vector<double> stepTimes;
    std::vector<std::int64_t> melodySteps;
    std::vector<bool> changes;
    std::mutex scheduledMutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> scheduled;
};

TEST_F(DrumMachineTest, StopBeforeTheFirstStepReportsBothChangesNoStepAndStaysSilent) {
    make([](const SampleSource&) { return level(100, 0.5f); });
    machine->update(DrumPattern({drumTrack(1, {0, 1, 2, 3})}, 0, 1), {{1, SampleSource{"/kick.wav"}}});
    // Without this wait a hit could be silent just because its sound was not ready, and the check
    // for silence below would prove nothing.
    machine->waitForSounds();
    machine->start();
    settle();
    // A second start while running changes nothing.
    machine->start();
    settle();
    EXPECT_EQ(timer->starts(), 1);
    // Two periods are 2400 frames, short of the 2880 at which the first step would sound.
    run(2);  // 0.05 s
    machine->stop();
    settle();
    EXPECT_FALSE(timer->isRunning());
    // Another 0.5 s, well past the times of the first steps, so a hit or report that survived the
    // stop would show up.
    run(20);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(onsetsOf(left).empty());
    EXPECT_FALSE(machine->isRunning());
}

TEST_F(DrumMachineTest, ALateTimerFindsItsTickWaitingAndAddsNone) {
    make();
    machine->start();
    settle();
    const std::int64_t before = machine->ticks();
    EXPECT_EQ(before, 1);
    // The queue is busy while the timer fires three times.
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool release = false;
    // onQueue waits for its job, and this job waits for release, so it needs a thread of its own;
    // called from the test's thread it would block for good.
    std::thread blocker([&] {
        machine->onQueue([&] {
            std::unique_lock lock(mutex);
            busy = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
    });
    {
        std::unique_lock lock(mutex);
        // The timer may fire only after the job has taken the queue; otherwise a tick could run in
        // between and the count would differ.
        changed.wait(lock, [&] { return busy; });
    }
    for (int f = 0; f < 3; ++f) timer->fire();
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    blocker.join();
    settle();
    // Three firings leave one waiting tick: the count goes from 1 to 2, and the single firing
    // after it makes 3.
    EXPECT_EQ(machine->ticks(), before + 1);
    // Once it has run, the next firing queues one again.
    timer->fire();
    settle();
    EXPECT_EQ(machine->ticks(), before + 2);
}

TEST_F(DrumMachineTest, AnOutputThatWillNotStartLeavesTheMachineStoppedAndUsable) {
    make();
    device->failNextStart("no device");
    machine->start();
    settle();
    // settle leaves the main queue alone, so it is run here; otherwise the empty list of changes
    // would only mean that nothing had been delivered yet.
    queue.runPending();
    EXPECT_FALSE(machine->isRunning());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(timer->starts(), 0);
    // Only one start was told to fail, so the same machine must now start normally and report a
    // single change.
    machine->start();
    settle();
    queue.runPending();
    EXPECT_TRUE(machine->isRunning());
    EXPECT_EQ(changes, std::vector<bool>{true});
}

TEST_F(DrumMachineTest, TempoAndVolumeAreLimited) {
    make();
    struct Tempo {
        double given, stored;
    };
    // Tempo is held within 30 to 300. NaN compares false with every bound, so it needs its own
    // expectation: it ends at the lower limit.
    for (const Tempo& c : {Tempo{500, 300}, Tempo{10, 30}, Tempo{std::nan(""), 30}, Tempo{97.5, 97.5}}) {
        machine->setTempo(c.given);
        EXPECT_EQ(machine->bpm(), c.stored) << c.given;
    }
    struct Volume {
        float given, stored;
    };
    // Volume is held within 0 to 1. Unlike the tempo, NaN ends at the upper limit here, as
    // infinity does.
    for (const Volume& c : {Volume{1.5f, 1}, Volume{std::nanf(""), 1}, Volume{-0.2f, 0}, Volume{0.5f, 0.5f},
                            Volume{std::numeric_limits<float>::infinity(), 1}}) {
        machine->setVolume(c.given);
        EXPECT_EQ(machine->volume(), c.stored) << c.given;
        // The limited value must reach the node group too, since that is where it acts on the
        // sound.
        EXPECT_EQ(group.volume(), c.stored) << c.given;
    }
}

TEST_F(DrumMachineTest, SwungHitsFallOnExactFramesAndStepsAreReportedAsTheySound) {
    make([](const SampleSource&) { return level(100, 0.5f); });
    machine->setTempo(120);
    machine->setVolume(0.5f);
    // The sample player's volume is its voices' own.
    engine.setMainVolume(0.25f);
    machine->update(DrumPattern({drumTrack(1, {0, 1, 2, 3}, 0.5f)}, 0.5, 1), {{1, SampleSource{"/kick.wav"}}});
    machine->waitForSounds();
    engine.start();
    // One period before the start shows that hits are placed relative to the start and not to the
    // output's frame 0.
    run(1);  // the start's clock reads 0.025 s
    machine->start();
    settle();
    run(24);
    const std::int64_t first = periodFrames + 2880;
    // At 120 bpm a step is 6000 frames, and swing 0.5 delays the odd steps by half a step: step 1
    // falls at 6000 + 3000 and step 3 at 18000 + 3000, while step 2 stays at 12000.
    const std::vector<std::int64_t> expected{first, first + 9000, first + 12000, first + 21000};
    EXPECT_EQ(onsetsOf(left), expected);
    // 0.5 from the sound, 0.5 from the track and 0.5 from the machine make 0.125. The engine's
    // main volume of 0.25 must not come in, or this would be about 0.031.
    EXPECT_EQ(left[std::size_t(first)], 0.125f);
    const auto hits = scheduledNow();
    ASSERT_GE(hits.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(hits[i], std::pair(expected[i], std::int64_t{0}));
    ASSERT_GE(steps.size(), 4u);
    for (std::int64_t s = 0; s < 4; ++s) {
        EXPECT_EQ(steps[std::size_t(s)], s);
        // A step is reported when it sounds, not when it is scheduled: step 0 at frame 4080 is due
        // at 0.085 s on the main queue's clock.
        EXPECT_NEAR(stepTimes[std::size_t(s)], double(expected[std::size_t(s)]) / machineRate, 1e-6) << s;
    }
    EXPECT_EQ(melodySteps.front(), 0);
    EXPECT_EQ(changes, std::vector<bool>{true});
}

TEST_F(DrumMachineTest, ARestartWithinTheLookaheadReportsOnlyTheNewRunsSteps) {
    make([](const SampleSource&) { return level(100, 0.5f); });
    machine->update(DrumPattern({drumTrack(1, {0})}, 0, 1), {{1, SampleSource{"/kick.wav"}}});
    machine->start();
    settle();
    run(8);  // steps 0 (0.06 s) and 1 (0.185 s) sound; step 2 (0.31 s) is already scheduled
    EXPECT_EQ(steps, (std::vector<std::int64_t>{0, 1}));
    machine->stop();
    settle();
    run(4);
    machine->start();  // at 0.3 s
    settle();
    // This ends at 0.4 s: past 0.31 s, where step 2 of the first run was due, and past the new
    // step 0 at 0.36 s, but before the new step 1 at 0.485 s. A report left over from the first
    // run would therefore appear in the list.
    run(4);
    EXPECT_EQ(steps, (std::vector<std::int64_t>{0, 1, 0}));
    EXPECT_NEAR(stepTimes.back(), 0.36, 1e-6);
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

TEST_F(DrumMachineTest, OnlyPlayersOfUnmutedTracksBelowEightAreScheduled) {
    make([](const SampleSource&) { return level(100, 0.5f); });
    // A ninth track (no player) and a muted one, both on every step.
    std::vector<DrumTrack> tracks;
    // Tracks 2 and 8, counted from 0, are on for four steps and the others are empty, so a hit
    // from either of them could not be mistaken for one of track 3, which gets its single hit
    // below.
    for (int t = 0; t < 9; ++t) tracks.push_back(drumTrack(t + 1, t == 8 || t == 2 ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{}, 0.7f));
    tracks[2].muted = true;
    tracks[3] = drumTrack(4, {0}, 0.7f);
    DrumMachine::Sources sources;
    for (int t = 0; t < 9; ++t) sources[t + 1] = SampleSource{"/sound" + std::to_string(t) + ".wav"};
    machine->update(DrumPattern(tracks, 0, 1), sources);
    EXPECT_EQ(group.nodeVolume(2), 0.0f);
    EXPECT_EQ(group.nodeVolume(3), 0.7f);
    // The ninth track's node is the first melody voice: left alone.
    EXPECT_EQ(group.nodeVolume(8), 1.0f);
    machine->waitForSounds();
    machine->start();
    settle();
    // Half a second covers steps 0 to 3, the last at 0.435 s, so each hit that must not be
    // scheduled had its chance.
    run(20);
    for (const auto& [frame, track] : scheduledNow()) EXPECT_EQ(track, 3) << frame;
    EXPECT_EQ(onsetsOf(left), std::vector<std::int64_t>{2880});
}

// The demo project's beat and a full kit on one step, on loud hits: their sum
// is held under full scale at the device, while a quiet beat plays exactly
// as its hits add up.
TEST_F(DrumMachineTest, SummedHitsStayUnderFullScaleAndQuietOnesPlayAsTheyAddUp) {
    std::map<std::string, std::int64_t> demoIDs;
    std::int64_t next = 1;
    for (const char* path : {"Drums/Studio Kick 01.wav", "Drums/Dusty Snare 01.wav", "Drums/Silver Hat 01.wav",
                             "Drums/Silver Hat 02.wav", "Drums/Wood Percussion 01.wav", "Keys/Velvet Keys C.wav",
                             "Bass/Analog Bass C.wav"})
        demoIDs[path] = next++;
    // The demo is built from the ids of its sounds by path; the check after it stops the test if
    // that gave no project.
    const auto demo = DemoProject::make(demoIDs);
    ASSERT_TRUE(demo);
    std::vector<DrumTrack> kit;
    for (int t = 0; t < 8; ++t) kit.push_back(drumTrack(t + 1, {0, 4, 8, 12}, 0.8f));
    std::vector<DrumTrack> quiet = demo->drums.tracks;
    for (DrumTrack& track : quiet) track.volume = 0.2f;
    struct Case {
        const char* name;
        std::vector<DrumTrack> tracks;
        float level;
        bool loud;
    };
    const std::vector<Case> cases = {
        // First, while nothing loud has turned the output down.
        {"quiet demo beat", quiet, 0.5f, false},
        {"demo beat", demo->drums.tracks, 0.95f, true},
        {"full kit", kit, 0.9f, true},
    };
    // 2400 frames are shorter than a step of 6000, so only hits on the same step add up. The full
    // kit then reaches 8 × 0.9 × 0.8 = 5.76, far over full scale.
    constexpr std::int64_t hitFrames = 2400;
    // As the sound card and the null output are made.
    EXPECT_TRUE(makeDefaultOutput(true)->holdsUnderFullScale());
    device->holdUnderFullScale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropped before make runs, because make builds the new machine before its assignment
        // would destroy the old one, and both would be on the same output for a while.
        machine.reset();
        // The output's frames go on from case to case.
        const std::size_t base = left.size();
        {
            const std::lock_guard lock(scheduledMutex);
            // Hits of the last case would otherwise be added to this one's sum.
            scheduled.clear();
        }
        make([&](const SampleSource&) { return level(hitFrames, c.level); });
        DrumMachine::Sources sources;
        for (const DrumTrack& track : c.tracks)
            sources[track.sampleID] = SampleSource{"/sound" + std::to_string(track.sampleID) + ".wav"};
        machine->update(DrumPattern(c.tracks, 0, 1), sources);
        machine->waitForSounds();
        machine->start();
        settle();
        // 90 periods are 2.25 s, a little more than the 16 steps of 0.125 s, so each hit of the
        // pattern is rendered at least once. Nothing is rendered after the stop, so it cannot cut
        // a hit that the sum counts in full.
        run(90);
        machine->stop();
        settle();
        // What the hits add up to, each at its track's volume.
        std::vector<float> sum(left.size(), 0.0f);
        for (const auto& [frame, track] : scheduledNow())
            for (std::int64_t f = frame; f < std::min<std::int64_t>(frame + hitFrames, std::int64_t(sum.size())); ++f)
                sum[std::size_t(f)] += c.level * c.tracks[std::size_t(track)].volume;
        const float summedPeak = *std::max_element(sum.begin() + std::ptrdiff_t(base), sum.end());
        float peak = 0;
        for (std::size_t f = base; f < left.size(); ++f) peak = std::max(peak, std::fabs(left[f]));
        if (c.loud) {
            ASSERT_GT(summedPeak, 1.0f);
            EXPECT_LT(peak, 1.0f);
            // The upper check alone would pass on a silent output; this one also demands that the
            // loud beat is not turned down further than needed.
            EXPECT_GT(peak, 0.9f);
        } else {
            ASSERT_GT(summedPeak, 0.1f);
            ASSERT_LT(summedPeak, 1.0f);
            for (std::size_t f = base; f < left.size(); ++f) ASSERT_FLOAT_EQ(left[f], sum[f]) << f;
        }
    }
}

// Real kit recordings, Debian's hydrogen-drumkits Colombo kit, read by the
// standard preparation: the demo project's beat with its drum parts played
// by the kit, and a full rock beat over the kit as the kit builder loads it.
// Each renders on the device road without and then with the output's
// limiter: the loud ones reached full scale before and stay under it now;
// at a quiet level the two renders are the same to the bit.
TEST_F(DrumMachineTest, RealKitPatternsRenderUnderFullScaleAndQuietOnesAsBefore) {
    const std::filesystem::path colombo = "/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit";
    if (!std::filesystem::is_directory(colombo)) GTEST_SKIP() << "hydrogen-drumkits is not installed (scripts/setup)";
    const std::map<std::int64_t, const char*> files = {
        {1, "bassdrum-4mics-br-stereo-normal3.flac"}, {2, "snare-opaque-normal-mic-normal_shot2.flac"},
        {3, "hihat-closed-1.flac"},                   {4, "hihat-open-1.flac"},
        {5, "stick-rim-9.flac"},                      {6, "crash20i__crash.flac"},
        {7, "tom-hi-1.flac"},                         {8, "tom-low-1.flac"},
        {9, "snare-opaque-normal-mic-rimshot2.flac"}};
    // The ids here are the sample ids of the tracks below. The demo uses 1 to 5 of them; the kit
    // beat leaves out 5 and has eight tracks, the number the machine has players for.
    DrumMachine::Sources sources;
    for (const auto& [id, name] : files) {
        ASSERT_TRUE(std::filesystem::is_regular_file(colombo / name)) << name;
        sources[id] = SampleSource{colombo / name};
    }
    // The demo's drum parts played by the kit's kick, snare, hats and rim.
    const auto demo = DemoProject::make({{"Drums/Studio Kick 01.wav", 1},
                                         {"Drums/Dusty Snare 01.wav", 2},
                                         {"Drums/Silver Hat 01.wav", 3},
                                         {"Drums/Silver Hat 02.wav", 4},
                                         {"Drums/Wood Percussion 01.wav", 5},
                                         {"Keys/Velvet Keys C.wav", 100},
                                         {"Bass/Analog Bass C.wav", 101}});
    ASSERT_TRUE(demo);
    const float volume = DrumTrack::newTrackVolume;
    const std::vector<DrumTrack> kit = {
        drumTrack(1, {0, 3, 6, 8, 10}, volume),      drumTrack(2, {4, 12}, volume),
        drumTrack(3, {0, 2, 4, 6, 8, 10, 12}, volume), drumTrack(4, {14}, volume),
        drumTrack(6, {0, 8}, volume),                drumTrack(7, {12, 13}, volume),
        drumTrack(8, {14, 15}, volume),              drumTrack(9, {4, 12}, volume)};
    std::vector<DrumTrack> quiet = kit;
    for (DrumTrack& track : quiet) track.volume = 0.15f;
    struct Case {
        const char* name;
        std::vector<DrumTrack> tracks;
        bool loud;
    };
    const std::vector<Case> cases = {
        {"quiet kit beat", quiet, false}, {"demo beat", demo->drums.tracks, true}, {"kit beat", kit, true}};

    // Two bars at the pattern's tempo, and the tail until the limiter's
    // gain is back at 1.
    constexpr int playing = 90, tail = 20;
    // Renders a case on a fresh machine and returns both channels, period by period. Every case
    // takes the same number of periods and stops at the same one, so two renders of it can be
    // compared sample by sample.
    const auto render = [&](const Case& c) {
        machine.reset();
        make();
        machine->update(DrumPattern(c.tracks, 0, 1), sources);
        machine->waitForSounds();
        machine->start();
        settle();
        std::vector<float> both;
        for (int p = 0; p < playing + tail; ++p) {
            if (p == playing) {
                machine->stop();
                settle();
            }
            const auto planar = device->render(periodFrames);
            both.insert(both.end(), planar.begin(), planar.end());
            queue.advance(std::chrono::milliseconds(25));
            timer->fire();
            settle();
        }
        return both;
    };
    const auto atFullScale = [](const std::vector<float>& samples) {
        return std::count_if(samples.begin(), samples.end(), [](float x) { return std::fabs(x) >= 1.0f; });
    };
    const auto peakOf = [](const std::vector<float>& samples) {
        float peak = 0;
        for (const float x : samples) peak = std::max(peak, std::fabs(x));
        return peak;
    };

    std::vector<std::vector<float>> before;
    // All cases are rendered without the limiter first, because it is switched on for the device
    // once and then stays on for the second round.
    for (const Case& c : cases) before.push_back(render(c));
    device->holdUnderFullScale();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto after = render(c);
        // 110 periods of 1200 frames in two channels: 264,000 samples each time.
        ASSERT_EQ(after.size(), before[i].size());
        EXPECT_EQ(atFullScale(after), 0);
        const float peak = peakOf(after);
        // Kept in the test's report for reading and not checked. A peak of 0.5 would be recorded
        // as about -6.02.
        RecordProperty(std::string(c.name) + " peak dBFS", std::to_string(20 * std::log10(peak)));
        if (c.loud) {
            // The fixture is loud enough to show the fault it guards.
            EXPECT_GT(atFullScale(before[i]), 0);
            RecordProperty(std::string(c.name) + " samples at full scale without the limiter",
                           std::to_string(atFullScale(before[i])) + " of " + std::to_string(before[i].size()));
            // The gain times a sample rounds to within a float step of the ceiling.
            EXPECT_LE(peak, OutputLimiter::ceiling * (1 + 1e-6f));
            EXPECT_GT(peak, 0.8f);
        } else {
            // Two silent renders would be equal as well, so the quiet beat must be shown to sound.
            ASSERT_GT(peakOf(before[i]), 0.05f);
            EXPECT_TRUE(after == before[i]) << "the quiet render changed";
        }
    }
}

// The standard preparation on real files.
class DrumPreparationTest : public ::testing::Test {
protected:
    std::filesystem::path tone(const std::string& name, double seconds) {
        const auto path = dir / name;
        // At 48 kHz a tone of 0.5 s has 24,000 samples. The file is mono, so a prepared buffer
        // with two channels shows that the preparation widened it.
        std::vector<float> samples(std::size_t(seconds * machineRate), 0.5f);
        EXPECT_TRUE(test::writeSoundFile(path, test::SoundFormat::wav16, int(machineRate), 1, samples));
        return path;
    }

    test::TempDir dir{"drums"};
    AudioBufferCache cache{machineRate, 64ll << 20};
};

TEST_F(DrumPreparationTest, UntrimmedWholeTrimmedCutAndFadedAndEmptyTrimsNothing) {
    const auto short_ = tone("short.wav", 0.5);
    const auto long_ = tone("long.wav", 61);
    struct Case {
        const char* name;
        SampleSource source;
        // No value means that no buffer is expected at all, as opposed to an empty one.
        std::optional<std::int64_t> frames;
    };
    // Lengths are the trimmed seconds times 48,000: 0.1 to 0.3 s gives 9600 frames. The long
    // file's trim spans 60.5 s but is cut to 60 s, which is 2,880,000 frames.
    const Case cases[] = {
        {"untrimmed", SampleSource{short_}, 24'000},
        {"trimmed", SampleSource{short_, SampleTrim(0.1, 0.3, 0)}, 9600},
        {"ends before it starts", SampleSource{short_, SampleTrim(0.3, 0.1, 0)}, std::nullopt},
        {"longer than a minute", SampleSource{long_, SampleTrim(0.5, 61, 0)}, 2'880'000},
        {"missing", SampleSource{dir / "none.wav"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto buffer = DrumMachine::standardPreparation(cache, c.source);
        ASSERT_EQ(buffer != nullptr, c.frames.has_value()) << c.name;
        if (!buffer) continue;
        EXPECT_EQ(buffer->frameLength, *c.frames) << c.name;
        EXPECT_EQ(buffer->sampleRate, machineRate) << c.name;
        EXPECT_EQ(buffer->channels, 2) << c.name;
        if (c.source.trim) {
            // 3 ms in: the first frame silent, the middle whole.
            EXPECT_EQ(buffer->floatChannel(0)[0], 0.0f) << c.name;
            EXPECT_EQ(buffer->floatChannel(1)[std::size_t(buffer->frameLength / 2)], 0.5f) << c.name;
        }
    }
}

TEST_F(DrumMachineTest, ATrackWhoseTrimEndsBeforeItStartsStaysSilent) {
    test::TempDir dir("drums");
    const auto path = dir / "kick.wav";
    ASSERT_TRUE(test::writeSoundFile(path, test::SoundFormat::wav16, int(machineRate), 1,
                                     std::vector<float>(4800, 0.5f)));
    make();
    machine->update(DrumPattern({drumTrack(1, {0, 4})}, 0, 1), {{1, SampleSource{path, SampleTrim(0.08, 0.02, 0)}}});
    machine->waitForSounds();
    machine->start();
    settle();
    // Within 0.5 s the steps at 0.06, 0.185, 0.31 and 0.435 s pass. All four must be reported
    // although the track has no sound: the steps run on without it.
    run(20);
    EXPECT_TRUE(scheduledNow().empty());
    EXPECT_TRUE(onsetsOf(left).empty());
    EXPECT_EQ(steps.size(), 4u);
}

TEST_F(DrumMachineTest, ATrimChangedWhilePreparingPlaysTheNewSound) {
    const SampleSource before{"/kick.wav", SampleTrim(0, 0.1, 0)};
    const SampleSource after{"/kick.wav", SampleTrim(0, 0.2, 0)};
    const DrumPattern pattern({drumTrack(1, {0})}, 0, 1);
    std::mutex mutex;
    std::vector<SampleSource> prepared;
    make([&](const SampleSource& source) {
        {
            // The preparation need not run on the test's thread, so the list is filled under a
            // lock.
            const std::lock_guard lock(mutex);
            prepared.push_back(source);
        }
        // The user changes the trim while the old one is being made.
        if (source == before) machine->update(pattern, {{1, after}});
        return level(100, source == before ? 0.25f : 0.5f);
    });
    machine->update(pattern, {{1, before}});
    machine->waitForSounds();
    // The same sound pushed again is not prepared again.
    machine->update(pattern, {{1, after}});
    machine->waitForSounds();
    // Each source is prepared once, in this order, and the repeated update adds no third entry.
    EXPECT_EQ(prepared, (std::vector<SampleSource>{before, after}));
    machine->start();
    settle();
    run(4);
    ASSERT_EQ(onsetsOf(left), std::vector<std::int64_t>{2880});
    // The level tells the two sounds apart: 0.25 here would mean that the outdated one was kept.
    EXPECT_EQ(left[2880], 0.5f);
}

// A melody track over a one-second tone file at its root.
class DrumMachineMelodyTest : public DrumMachineTest {
protected:
    // The ASSERT macros return from the function they stand in, which a constructor does not
    // allow, so the preparation that can fail is done here.
    void SetUp() override {
        ASSERT_TRUE(test::writeSoundFile(path, test::SoundFormat::wav16, int(machineRate), 1,
                                         std::vector<float>(48'000, 0.5f)));
        make();
        ASSERT_TRUE(melody.addTrack(7, "lead", 60));
        // At full track volume the tone's own 0.5 is what the output should show in the middle of
        // a note.
        melody.tracks[0].volume = 1;
    }

    test::TempDir dir{"melody"};
    std::filesystem::path path = dir / "tone.wav";
    MelodyPattern melody;
};

TEST_F(DrumMachineMelodyTest, ANoteBetweenStepsSoundsAtItsStepForItsOwnSwungLength) {
    ASSERT_TRUE(melody.addNote(melody.tracks[0].id, 60, 2.5, 1, 1));
    // A pattern without tracks still matters here: it carries the swing, which the melody's notes
    // follow too.
    machine->update(DrumPattern({}, 0.5, 1), {});
    machine->update(melody, {{7, SampleSource{path}}});
    machine->waitForSounds();
    machine->start();
    settle();
    run(24);
    // Step 2 at 120 bpm and swing 0.5: 0.25 s after the first step; the note
    // lasts offset(3.5) − offset(2.5) = 0.125 s, faded at both ends.
    const std::size_t at = 2880 + 12'000;
    EXPECT_EQ(left[at - 1], 0.0f);
    EXPECT_GT(left[at + 1], 0.0f);
    // The note is 0.125 s or 6000 frames long. Its middle is past the fade in and before the fade
    // out, so the tone comes through unchanged; frame 5999 is the fade's last and already silent.
    EXPECT_EQ(left[at + 3000], 0.5f);
    EXPECT_GT(left[at + 5998], 0.0f);
    for (std::size_t f = at + 5999; f < left.size(); ++f) ASSERT_EQ(left[f], 0.0f) << f;
    EXPECT_EQ(melodySteps.size(), steps.size());
    EXPECT_EQ(melodySteps[3], 3);
}

TEST_F(DrumMachineMelodyTest, AnAuditionOfAnUnknownTrackDoesNothingAndAFarOneIsLimitedToTwoOctaves) {
    machine->update(melody, {{7, SampleSource{path}}});
    machine->waitForSounds();
    machine->audition("no such track", 64, 1.5);
    machine->waitForSounds();
    EXPECT_TRUE(onsetsOf(device->render(4800)).empty());

    // Note 100 lies 40 semitones over the root 60, and the pitch is limited to 24.
    machine->audition(melody.tracks[0].id, 100, 1.5);
    machine->waitForSounds();
    const auto planar = device->render(24'000);
    const auto base = cache->buffer(path);
    const auto expected = MelodyVoice::shaped(*MelodyVoice::pitched(base, 24, 1.5), 1.5, 0.8f);
    // Two octaves up plays four times as fast, so the one-second tone of 48,000 frames shrinks to
    // 12,000.
    ASSERT_EQ(expected->frameLength, 12'000);
    for (std::int64_t f = 0; f < expected->frameLength; ++f)
        ASSERT_FLOAT_EQ(planar[std::size_t(f)], expected->floatChannel(0)[f]) << f;
    EXPECT_EQ(planar[12'000], 0.0f);
    // In the middle, away from the fades, the tone's 0.5 times the 0.8 given to shaped makes 0.4.
    EXPECT_NEAR(planar[6000], 0.4f, 1e-3);
}

TEST_F(DrumMachineTest, ASecondCapturedWhilePlayingIsOneContiguousTake) {
    make([](const SampleSource&) { return level(2000, 0.5f); });
    // Stopping without a recording gives no take, and the last line of the test checks the same
    // for a second stop.
    EXPECT_FALSE(machine->stopRecording());
    machine->update(DrumPattern({drumTrack(1, {0, 2, 4, 6, 8, 10, 12, 14})}, 0, 1), {{1, SampleSource{"/k.wav"}}});
    machine->waitForSounds();
    machine->start();
    settle();
    run(4);
    machine->startRecording();
    // 40 periods of 1200 frames are exactly the 48,000 frames, or one second, expected in the
    // take.
    run(40);
    const auto take = machine->stopRecording();
    ASSERT_TRUE(take);
    ASSERT_EQ(take->samples().size(), 2u);
    EXPECT_EQ(take->samples()[0].size(), 48'000u);
    ASSERT_TRUE(take->startSeconds());
    EXPECT_DOUBLE_EQ(*take->startSeconds(), 4.0 * periodFrames / machineRate);
    // The take is the output from its start on.
    for (std::size_t f = 0; f < 48'000; f += 97) ASSERT_EQ(take->samples()[0][f], left[4 * periodFrames + f]) << f;
    EXPECT_FALSE(machine->stopRecording());
}

TEST_F(DrumMachineTest, SteadyStateAdvanceOnTheQueueAllocatesNothing) {
    make();
    std::vector<DrumTrack> tracks;
    for (int t = 0; t < 8; ++t) tracks.push_back(drumTrack(t + 1, {0, 1, 2, 3, 5, 8, 11, 13, 15}));
    MelodyPattern melody;
    for (int t = 0; t < 4; ++t) {
        ASSERT_TRUE(melody.addTrack(10 + t, "m", 60));
        // Each track gets 32 notes half a step apart, which fills the 16 steps, on the pitches 50,
        // 57 and 64 in turn.
        for (int n = 0; n < 32; ++n) (void)melody.addNote(melody.tracks[std::size_t(t)].id, 50 + n % 3 * 7, n * 0.5, 0.5, 1);
    }
    machine->update(DrumPattern(tracks, 0.2, 1), {});
    machine->update(melody, {});
    // Starts at a value the count cannot have, so the check at the end fails if the job did not
    // run.
    int allocations = -1;
    machine->onQueue([&] {
        double now = 0;
        // The lists grow over the first bars.
        for (int t = 0; t < 200; ++t) machine->advance(now += 0.025);
        std::size_t events = 0;
        const test::AllocationWatch watch;
        for (int t = 0; t < 400; ++t) events += machine->advance(now += 0.025).size();
        // Read before the EXPECT below, whose own work must not enter the count.
        allocations = watch.count();
        // The 400 measured calls cover 10 s, or 80 steps, so more than 70 events show that the
        // machine was busy while it allocated nothing.
        EXPECT_GT(events, 70u);
    });
    EXPECT_EQ(allocations, 0);
}

TEST(DeadlineStepTimerTest, FiresAtOnceThenRepeatedlyAndNeverAfterCancel) {
    DeadlineStepTimer timer;
    std::mutex mutex;
    std::condition_variable changed;
    int fired = 0;
    bool cancelled = false;
    bool firedAfterCancel = false;
    timer.start(std::chrono::milliseconds(1), [&] {
        const std::lock_guard lock(mutex);
        if (cancelled) firedAfterCancel = true;
        ++fired;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return fired >= 5; });
    }
    // Called without holding the mutex: the callback takes it, so a cancel that waits for a
    // running callback could not finish otherwise.
    timer.cancel();
    {
        const std::lock_guard lock(mutex);
        // Set only after cancel has returned, so any callback that sees it has run too late.
        cancelled = true;
    }
    // Started again, it fires again.
    timer.start(std::chrono::milliseconds(1), [&] {
        const std::lock_guard lock(mutex);
        ++fired;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return fired >= 7; });
    }
    // Needed before the test ends: the timer is declared before the mutex and the counters and so
    // outlives them, while its callback uses them by reference.
    timer.cancel();
    EXPECT_FALSE(firedAfterCancel);
}

}  // namespace

// The machine on the player's engine, as the application makes it: the
// engine is started and stopped by its owner while the machine's queue asks
// whether it runs (run under ThreadSanitizer, any unguarded read is reported).
TEST(DrumMachineOnThePlayersEngine, StartsOnlyWhileTheEngineRunsWhateverItsOwnerDoesMeanwhile) {
    ManualMainQueue queue;
    NodeGroup group{24};
    AudioEngine engine(std::make_unique<NullOutput>(machineRate, 256), queue, 1);
    group.openTap();
    engine.addGroup(group);
    // The fixture above passes true and its machine starts the output itself; with false the
    // machine only asks whether the engine runs and stays stopped if it does not.
    EngineDrumOutput output(engine, group, false);
    std::vector<bool> changes;
    DrumMachine::Callbacks callbacks;
    callbacks.onRunningChange = [&](bool running) { changes.push_back(running); };
    DrumMachine::Seams seams;
    seams.timer = std::make_unique<ManualStepTimer>();
    DrumMachine machine(std::make_shared<AudioBufferCache>(machineRate, 8ll << 20), output, queue, callbacks,
                        std::move(seams));
    // Unlike the fixture's settle, this one also runs the main queue, so reports have arrived when
    // it returns.
    const auto settle = [&] {
        machine.onQueue([] {});
        queue.runPending();
    };
    // Nothing is checked within the rounds, because whether a start succeeds depends on which side
    // comes first. They exist to make the two threads meet, ten times with the engine starting and
    // ten times with it stopping.
    for (int round = 0; round < 20; ++round) {
        // The machine's queue asks while the owner starts or stops the engine.
        machine.start();
        if (round % 2 == 0)
            engine.start();
        else
            engine.stop();
        machine.stop();
        settle();
    }
    engine.stop();
    settle();
    // The rounds may have left any number of reports; the checks below need an empty list.
    changes.clear();
    machine.start();
    settle();
    EXPECT_FALSE(machine.isRunning()) << "started on an engine that does not run";
    EXPECT_TRUE(changes.empty());
    engine.start();
    machine.start();
    settle();
    EXPECT_TRUE(machine.isRunning());
    EXPECT_EQ(changes, std::vector<bool>{true});
    machine.stop();
    settle();
    engine.stop();
}
