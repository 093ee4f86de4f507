/*
 * Runs the microphone recorder against a fake input, a hand-moved clock and a hand-run callback
 * queue, so that length, level and timing are exact and need no device. A test starts a take,
 * feeds it buffers, runs the queued callbacks and then stops, which yields either a file or a
 * RecordingError. The tests count take files in the shared temporary folder, so they rely on it
 * being cleared beforehand and on each accepted take being discarded. The small RecordingPhase
 * state machine is checked at the end.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <sys/resource.h>

#include <csignal>
#include <deque>

#include "VelkCore/Features/Search/Microphone/AudioRecorder.hpp"
#include "VelkCore/Features/Search/Microphone/RecordingPhase.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"

namespace velk {
namespace {

using Case = RecordingError::Case;

// Stands in for the device: the test delivers buffers by hand.
class FakeInput : public AudioInput {
public:
    // One channel at 1000 frames a second makes the sums easy: 100 frames are 0.1 s. The last
    // member is true for float samples; the test with false delivers 16-bit integers.
    std::optional<InputFormat> format = InputFormat{1, 1000, true};
    bool failStart = false;
    Deliver deliver;
    std::optional<InputFormat> defaultFormat() override { return format; }
    void start(const InputFormat&, std::size_t, Deliver d) override {
        if (failStart) throw Error("device busy");
        // Kept so the test can push buffers itself; nothing arrives until it does.
        deliver = std::move(d);
    }
    void stop() override {}
};

struct Fixture {
    // Not owning: the recorder takes the fake over, so this pointer must not be used after the
    // recorder is gone.
    FakeInput* input;
    std::shared_ptr<AudioRecorder> recorder;
    // Callbacks posted by the recorder wait here until runQueue(), which lets a test look at the
    // state before they have run.
    std::deque<std::function<void()>> queue;
    // Moves only when a test adds to it, so all buffers fed in between arrive at the same instant.
    std::chrono::steady_clock::time_point now{};
    std::vector<std::pair<float, double>> reports;
    std::vector<AudioRecorder::Outcome> autoStops;

    explicit Fixture(InputFormat format = {1, 1000, true}) {
        auto fake = std::make_unique<FakeInput>();
        fake->format = format;
        input = fake.get();
        // The callbacks capture this, so a Fixture must stay where it was built and not be copied.
        recorder = AudioRecorder::make(
            std::move(fake), [this](std::function<void()> f) { queue.push_back(std::move(f)); },
            [this] { return now; });
    }
    void start() {
        recorder->start([this](float l, double s) { reports.emplace_back(l, s); },
                        [this](AudioRecorder::Outcome o) { autoStops.push_back(std::move(o)); });
    }
    // `frames` of float samples at `value`, in buffers of up to 100 frames.
    void feed(std::size_t frames, float value) {
        std::vector<float> buffer(100, value);
        for (std::size_t done = 0; done < frames; done += 100) {
            // The last buffer may be shorter: 250 frames would arrive as 100, 100 and 50.
            input->deliver(buffer.data(), std::min<std::size_t>(100, frames - done));
            recorder->processPending();
        }
    }
    void runQueue() {
        while (!queue.empty()) {
            // Taken out of the queue before it is called, since a callback may post another one;
            // the loop then runs that as well.
            auto f = std::move(queue.front());
            queue.pop_front();
            f();
        }
    }
    Case stopError() {
        try {
            recorder->stop();
        } catch (const RecordingError& e) {
            return e.problem();
        }
        // Reached only when stop() did not throw. The value returned after it merely satisfies the
        // signature, as the test has already failed.
        ADD_FAILURE() << "stop returned a file";
        return Case::noInput;
    }
};

std::size_t takesInFolder() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TempDirectory::root()))
        if (entry.path().filename().string().starts_with("velk-recording-")) ++n;
    return n;
}

class AudioRecorderTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the deletion: when the variable is missing, the assertion leaves SetUp and
        // nothing is removed.
        ASSERT_NE(std::getenv("TESSMERE_TEST_TMPDIR"), nullptr);
        for (const auto& entry : std::filesystem::directory_iterator(TempDirectory::root()))
            if (entry.path().filename().string().starts_with("velk-recording-")) std::filesystem::remove(entry);
    }
};

TEST_F(AudioRecorderTests, TakeIsJudgedByLengthAndLevel) {
    struct Row {
        std::size_t frames;
        float value;
        std::optional<Case> problem;
    };
    // At 1000 frames a second, 400 frames are 0.4 s and too short, while 500 frames are 0.5 s and
    // just enough. The silence limit lies between 0.0002 and 0.001; both of those rows last 2 s,
    // so length plays no part in them.
    const Row rows[] = {{400, 0.5f, Case::tooShort}, {500, 0.5f, std::nullopt},
                        {2000, 0.0002f, Case::silent}, {2000, 0.001f, std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.frames);
        Fixture f;
        f.start();
        f.feed(row.frames, row.value);
        if (row.problem) {
            EXPECT_EQ(f.stopError(), *row.problem);
            // A rejected take must also delete its file.
            EXPECT_EQ(takesInFolder(), 0u);
        } else {
            const auto path = f.recorder->stop();
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            // Only the owner may read or write a voice recording.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // libsndfile expects a zeroed info structure when opening a file for reading.
            SF_INFO info{};
            SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(info.frames, static_cast<sf_count_t>(row.frames));
            std::vector<float> samples(row.frames);
            sf_readf_float(file, samples.data(), static_cast<sf_count_t>(row.frames));
            sf_close(file);
            // Compared exactly, so the file must hold the samples without rounding them.
            EXPECT_EQ(samples.back(), row.value);
            AudioRecorder::discard(path);
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        // Whether the first stop gave a file or an error, the take is over, and a further stop
        // reports tooShort instead of a second file.
        EXPECT_EQ(f.stopError(), Case::tooShort);  // not recording any more
    }
}

TEST_F(AudioRecorderTests, UnmeasuredAudioIsAcceptedEvenWhenSilent) {
    Fixture f(InputFormat{2, 1000, false});
    f.start();
    // 200 integers are 100 stereo frames. Six buffers make 0.6 s, enough to pass the length check,
    // and all zeros would count as silent if this format were measured.
    std::vector<std::int16_t> silence(200, 0);
    for (int i = 0; i < 6; ++i) f.input->deliver(silence.data(), 100);
    // All six buffers are handled by one call, so they have to be kept in between.
    f.recorder->processPending();
    AudioRecorder::discard(f.recorder->stop());
}

TEST_F(AudioRecorderTests, StartWhileRecordingKeepsTheFirstTake) {
    Fixture f;
    f.start();
    int second = 0;
    // The second start is ignored as a whole: it makes no file and its callback does not replace
    // the first one.
    f.recorder->start([&](float, double) { ++second; }, {});
    EXPECT_EQ(takesInFolder(), 1u);
    f.feed(100, 0.5f);
    f.runQueue();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.stopError(), Case::tooShort);
}

TEST_F(AudioRecorderTests, LevelReportsAtMostEveryFiftyMilliseconds) {
    Fixture f;
    f.start();
    f.feed(300, 0.25f);  // three buffers at one instant: one report
    // At 49 ms the loud buffer is held back, and 1 ms later the limit of 50 ms is reached. The
    // report then carries the held level 0.5, not the 0.125 of the newest buffer, and 0.5 s for
    // the 500 frames so far.
    f.now += std::chrono::milliseconds(49);
    f.feed(100, 0.5f);
    f.now += std::chrono::milliseconds(1);
    f.feed(100, 0.125f);
    f.runQueue();
    ASSERT_EQ(f.reports.size(), 2u);
    EXPECT_EQ(f.reports[0], (std::pair<float, double>{0.25f, 0.1}));
    // The second report carries the loudest buffer since the first.
    EXPECT_EQ(f.reports[1], (std::pair<float, double>{0.5f, 0.5}));
    AudioRecorder::discard(f.recorder->stop());
}

TEST_F(AudioRecorderTests, StopsByItselfAfterTenSecondsOnce) {
    Fixture f(InputFormat{1, 100, true});
    f.start();
    // At 100 frames a second the limit is 1000 frames, so 1200 go two buffers past it. The queue
    // runs only afterwards, and still just one outcome may be delivered.
    f.feed(1200, 0.5f);  // past ten seconds: several buffers ask to stop
    f.runQueue();
    ASSERT_EQ(f.autoStops.size(), 1u);
    // An outcome is either the path of the take or a RecordingError.
    const auto* path = std::get_if<std::filesystem::path>(&f.autoStops[0]);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::filesystem::exists(*path));
    EXPECT_EQ(f.stopError(), Case::tooShort);
    AudioRecorder::discard(f.autoStops[0]);
    // An outcome holding an error has no file, and discarding it must do nothing.
    AudioRecorder::discard(RecordingError(Case::silent));
}

TEST_F(AudioRecorderTests, FailuresLeaveNoFile) {
    {
        Fixture f;
        f.input->format.reset();
        EXPECT_THROW(f.start(), RecordingError);
        // A format without channels is treated like having no input at all.
        f.input->format = InputFormat{0, 44100, true};
        try {
            f.start();
        } catch (const RecordingError& e) {
            EXPECT_EQ(e.problem(), Case::noInput);
        }
    }
    {
        Fixture f;
        // The device refuses only once start() is under way, so the recorder must return to idle
        // and leave no take behind.
        f.input->failStart = true;
        EXPECT_THROW(f.start(), Error);
        EXPECT_FALSE(f.recorder->isRecording());
    }
    EXPECT_EQ(takesInFolder(), 0u);
    EXPECT_TRUE(AudioRecorder::make(makePortAudioInput(), [](auto) {})->isRecording() == false);
}

// The sentences are what a Linux user can act on: the sound server or the
// device, never another system's settings or a build step.
TEST(RecordingErrorTests, SentencesNameWhatALinuxUserCanCheck) {
    for (const Case c : {Case::noInput, Case::tooShort, Case::silent}) {
        // The sentence is the exception's what(), so these checks cover the text itself.
        const std::string sentence = RecordingError(c).what();
        SCOPED_TRACE(sentence);
        EXPECT_FALSE(sentence.empty());
        for (const char* foreign : {"System Settings", "Privacy", "bundle", "scripts/"})
            EXPECT_EQ(sentence.find(foreign), std::string::npos);
    }
    EXPECT_NE(std::string(RecordingError(Case::noInput).what()).find("sound server"), std::string::npos);
}

TEST_F(AudioRecorderTests, BuffersTheFileRefusedAreNotCounted) {
    Fixture f;
    f.start();
    f.feed(100, 0.5f);
    // A full disk: from here on every write of the take fails.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    f.feed(2000, 0.5f);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so no write can raise the signal while its default action is back.
    std::signal(SIGXFSZ, old);
    // Only the first 100 frames, 0.1 s, reached the file. Counting the refused ones would give 2.1
    // s and accept a take that lacks most of its sound.
    EXPECT_EQ(f.stopError(), Case::tooShort);
    EXPECT_EQ(takesInFolder(), 0u);
}

TEST(RecordingPhaseTests, Transitions) {
    RecordingPhase phase;
    EXPECT_FALSE(phase.started());
    EXPECT_FALSE(phase.progress(1, 1));
    EXPECT_TRUE(phase.beginStarting());
    EXPECT_TRUE(phase.isStarting());
    // A second start is refused while the first is pending, so two cannot overlap.
    EXPECT_FALSE(phase.beginStarting());
    phase.startFailed();
    // A failed start leaves no trace, so starting can be tried again.
    EXPECT_EQ(phase, RecordingPhase());
    phase.beginStarting();
    EXPECT_TRUE(phase.started());
    EXPECT_TRUE(phase.progress(0.5f, 2));
    EXPECT_EQ(phase.level(), 0.5f);
    EXPECT_EQ(phase.seconds(), 2);
    EXPECT_TRUE(phase.end());
    // A report arriving after the end is refused and the level stays 0, so a late callback cannot
    // revive the display.
    EXPECT_FALSE(phase.progress(0.7f, 3));
    EXPECT_FALSE(phase.isRecording());
    EXPECT_EQ(phase.level(), 0);
}

}  // namespace
}  // namespace velk
