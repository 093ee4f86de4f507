// The editor's picture through the effect chain, with a recording renderer
// that writes the trimmed sound louder.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// Used both for the files and for the sample records, so that trim seconds and file frames agree:
// 0.5 s is frame 22050.
constexpr int toneRate = 44100;

// Writes the trimmed frames of the source, doubled, and remembers each call.
class RecordingEffectsRenderer final : public EffectsRenderer {
public:
    // Holds copies of the arguments, so a later change to the trim or the chain does not alter
    // what a test compares.
    struct Call {
        SampleTrim trim;
        std::filesystem::path destination;
        EffectChain chain;
    };

    // Can run while the test's own thread goes on, so the state shared with the test is touched
    // only under lock_. The call is recorded before the wait, which lets a test see a held render.
    void write(const std::filesystem::path& source, const SampleTrim& trim, const EffectChain& chain,
               const std::filesystem::path& destination, double, const std::vector<std::filesystem::path>&,
               const CancelToken* cancel) override {
        {
            // The lock ends with this block, before the slow file work, so calls() and hold() do
            // not wait for it. The timed wait also gives the lock up while it sleeps; otherwise
            // hold(false) could never get in.
            std::unique_lock guard(lock_);
            calls_.push_back({trim, destination, chain});
            // Bounded, so a failed test ends instead of holding its job.
            released_.wait_for(guard, std::chrono::seconds(10), [&] { return !held_; });
        }
        // Asked after the hold and before any output, so a cancellation that arrives while the
        // render is held is noticed before a file exists.
        checkCancelled(cancel);
        int sampleRate = 0;
        const auto frames = test::readSoundFile(source, nullptr, &sampleRate);
        // Seconds become frame indexes: a trim of 0.5 to 1.5 s at 44100 Hz covers frames 22050 up
        // to, but not including, 66150. The end is cut to the frames read; a start at or past it
        // yields an empty sound.
        const auto first = static_cast<std::size_t>(trim.start * sampleRate);
        const auto last = std::min(frames.size(), static_cast<std::size_t>(trim.end * sampleRate));
        std::vector<float> louder;
        // The test tone peaks at 0.3 and comes out at 0.6, so the clamp does not flatten it and
        // the factor of 2 stays measurable.
        for (std::size_t i = first; i < last; ++i) louder.push_back(std::clamp(frames[i] * 2, -1.0f, 1.0f));
        if (!test::writeSoundFile(destination, test::SoundFormat::wavFloat, sampleRate, 1, louder))
            throw std::runtime_error("could not write the bounce");
    }

    // Returns a copy made under the lock, as a render may append to the list while the test reads
    // it.
    std::vector<Call> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }

    // Writes wait while held, so a test can act while one is under way.
    void hold(bool held) {
        {
            std::lock_guard guard(lock_);
            held_ = held;
        }
        // Notified after the lock is released, so a woken write can take it at once. Holding
        // (true) also notifies, but the waiting predicate then sends the write back to sleep.
        released_.notify_all();
    }

private:
    // Mutable, so that the const calls() can lock it. It guards held_ and calls_.
    mutable std::mutex lock_;
    std::condition_variable released_;
    bool held_ = false;
    std::vector<Call> calls_;
};

class EffectsPictureTest : public test::TwoSampleModelTest {
protected:
    void SetUp() override {
        library.addFiles({"a.wav", "b.wav"});
        std::vector<float> tone(2 * toneRate);
        // A step of 0.05 radians per frame is about 351 Hz at 44100 Hz, so even a short stretch of
        // the picture contains full swings of the tone.
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.3 * std::sin(0.05 * double(i)));
        for (const char* name : {"a.wav", "b.wav"})
            ASSERT_TRUE(
                test::writeSoundFile(library.data / "Sounds" / name, test::SoundFormat::wav16, toneRate, 1, tone));
        openTwoSamples(2, toneRate);
        // A fatal assertion inside openTwoSamples only leaves that helper. Without this check the
        // set-up would go on with a model that did not open.
        ASSERT_FALSE(HasFatalFailure());
        effects().activeChain = true;
        effects().bouncer = bounce;
        area<EditorCoordinator>(model()).showEditor(true);
        // Chain, renderer, drawer and trim are in place before the selection, so selecting a
        // already asks for the effects picture of 0.5 to 1.5 s. The pause before the render has
        // yet to pass; each test lets it run out.
        editor().setTrim(SampleTrim(0.5, 1.5, 0), a);
        area<FocusCoordinator>(model()).select(a, false, false, false);
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return !services().plainWaveform.empty(); }));
    }

    EditorState& editor() { return area<EditorState>(model()); }
    AppServices& services() { return area<AppServices>(model()); }
    // The cast to a reference throws std::bad_cast if the model was built with another workbench.
    RecordingEffectsWorkbench& effects() {
        return dynamic_cast<RecordingEffectsWorkbench&>(area<EffectsControls>(model()));
    }
    void advance(double seconds) {
        // std::chrono::round is needed because the queue counts whole ticks, to which a
        // floating-point duration does not convert implicitly.
        library.queue.advance(std::chrono::round<MainQueue::Duration>(std::chrono::duration<double>(seconds)));
    }
    // Past the pause, until the rendering ended.
    bool rendered() {
        advance(EditorPicturesCoordinator::effectsPicturePauseSeconds);
        // True as well when nothing was rendering in the first place, so callers also check the
        // number of calls.
        return pumpUntil(library.queue, [&] { return !editor().pictureIsRendering(); });
    }
    int bounceFilesLeft() const {
        int left = 0;
        // Each recorded destination that still exists adds 1. A result above 1 means that a
        // replaced bounce was left on disk.
        for (const auto& call : bounce->calls()) left += std::filesystem::exists(call.destination);
        return left;
    }

    std::shared_ptr<RecordingEffectsRenderer> bounce = std::make_shared<RecordingEffectsRenderer>();
};

TEST_F(EffectsPictureTest, TrimsInQuickSuccessionRenderOnceTheLast) {
    ASSERT_TRUE(rendered());
    // The set-up's trim has been rendered by now; counting from here isolates the two trims below.
    const auto before = bounce->calls().size();
    editor().setTrim(SampleTrim(0.2, 1.0, 0), a);
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    // Has to stay below the pause, or the first trim would be rendered too. The second refresh
    // then starts the wait anew.
    advance(0.2);
    editor().setTrim(SampleTrim(0.4, 1.2, 0), a);
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    ASSERT_TRUE(rendered());
    library.settle();
    const auto calls = bounce->calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().trim, SampleTrim(0.4, 1.2, 0));
    ASSERT_TRUE(services().effectsBounce);
    EXPECT_EQ(services().effectsBounce->trim, SampleTrim(0.4, 1.2, 0));
    EXPECT_EQ(calls.back().destination.filename().string().rfind("velk-editor-picture-", 0), 0u);
    // Two renders have run, yet one file remains: the new bounce took the place of the first and
    // its file was removed.
    EXPECT_EQ(bounceFilesLeft(), 1);
}

TEST_F(EffectsPictureTest, TheProcessedSpanReplacesTheWaveformAndIsReusedUntilTheChainChanges) {
    // Taken before the pause has passed, so it shows the edit without the effects.
    const auto edited = editor().waveformValue();
    ASSERT_TRUE(rendered());
    ASSERT_TRUE(services().effectsBounce);
    const auto spliced = editor().waveformValue();
    // The largest maximum inside the trimmed span (0.5 … 1.5 s of 2 s).
    const auto loudest = [](const std::vector<float>& peaks) {
        float top = -1;
        // Peaks come as pairs of minimum and maximum, so there are size / 2 bins. Bins from 6/16
        // to 10/16 of 2 s cover 0.75 to 1.25 s, well clear of the trim's edges.
        for (std::size_t bin = peaks.size() / 2 * 6 / 16; bin < peaks.size() / 2 * 10 / 16; ++bin)
            top = std::max(top, peaks[2 * bin + 1]);
        return top;
    };
    // The renderer doubles the sound; 1.5 leaves room for rounding in the peaks.
    EXPECT_GT(loudest(spliced), 1.5f * loudest(edited));
    // No spectrogram is shown: the spectrogram picture was left alone.
    EXPECT_EQ(editor().spectrogramPicture().phase(), EditorPicturePhase::nothing);

    // Remembered here, because the bounce that holds this path is replaced further down.
    const auto first = services().effectsBounce->url;
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();  // the editor reopened, nothing changed
    ASSERT_TRUE(rendered());
    EXPECT_EQ(bounce->calls().size(), 1u);

    // The trim and the chain stay as they are. The revision alone makes the kept bounce stale, and
    // the new bounce records the number it was made with.
    effects().revision = 7;  // a plug-in setting changed
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    ASSERT_TRUE(rendered());
    library.settle();
    EXPECT_EQ(bounce->calls().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(services().effectsBounce->revision, 7);
    EXPECT_EQ(bounceFilesLeft(), 1);
}

TEST_F(EffectsPictureTest, NoTrimNoRenderAndTurningEffectsOffRemovesTheBounce) {
    ASSERT_TRUE(rendered());
    ASSERT_EQ(bounceFilesLeft(), 1);
    effects().activeChain = false;
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    // Checked without advancing the queue: the refresh itself has to delete the file and forget
    // the bounce.
    EXPECT_EQ(bounceFilesLeft(), 0);
    EXPECT_FALSE(services().effectsBounce);

    effects().activeChain = true;
    // The chain is active again, but without a trim there is no span to process. The count stays
    // at the one render from the start.
    editor().setTrim(std::nullopt, a);
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    ASSERT_TRUE(rendered());
    library.settle();
    EXPECT_EQ(bounce->calls().size(), 1u);
    EXPECT_FALSE(services().effectsBounce);
}

TEST_F(EffectsPictureTest, ASelectionElsewhereDropsTheResultAndItsFile) {
    // Held, or on one processor the render may end and land within the advance.
    bounce->hold(true);
    advance(EditorPicturesCoordinator::effectsPicturePauseSeconds);
    ASSERT_TRUE(editor().pictureIsRendering());
    // Copied, because the selection below may replace or clear the stored task while this one
    // still has to be waited for.
    const TaskHandle rendering = *services().effectsPictureTask;
    area<FocusCoordinator>(model()).select(b, false, false, false);
    // Let go only after the selection moved to b, so the write ends when its result is no longer
    // wanted.
    bounce->hold(false);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return rendering.isFinished(); }));
    library.settle();
    EXPECT_EQ(bounce->calls().size(), 1u);
    EXPECT_FALSE(services().effectsBounce);
    // The render was started and recorded, so its destination is known; neither a bounce nor a
    // file at that path may outlive it.
    EXPECT_EQ(bounceFilesLeft(), 0);
}

TEST_F(EffectsPictureTest, TheRendererGetsTheChainsSlotsOrTheLiveSnapshots) {
    const EffectSlot delay = EffectSlot::make({"/p/Echo.vst3", "C", "Echo", PluginKind::effect}, {{1, "Mix", 0.5, 0}});
    // Set after the selection and without a refresh, so the chain has to be read once the pause is
    // over, not when the picture was asked for.
    effects().effectChain = {delay};
    ASSERT_TRUE(rendered());
    library.settle();
    ASSERT_EQ(bounce->calls().size(), 1u);
    EXPECT_EQ(bounce->calls().back().chain, EffectChain{delay});

    // A live session's snapshot holds the plug-ins' current settings.
    effects().live = true;
    effects().effectChain[0].setParameterValue(0.9, delay.parameters[0]);
    // The changed value needs a new revision, or the bounce of the first render would be used
    // again.
    effects().revision = 1;
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    ASSERT_TRUE(rendered());
    library.settle();
    // One snapshot for two renders: the first ran without a live session and took the slots as
    // they were.
    EXPECT_EQ(effects().liveSnapshots, 1);
    ASSERT_EQ(bounce->calls().size(), 2u);
    EXPECT_EQ(bounce->calls().back().chain, effects().effectChain);
    EXPECT_EQ(bounce->calls().back().chain[0].parameters[0].value, 0.9);
}

TEST_F(EffectsPictureTest, AFailedLiveSnapshotEndsSilently) {
    effects().live = true;
    effects().liveSnapshotFails = true;
    ASSERT_TRUE(rendered());
    library.settle();
    EXPECT_EQ(effects().liveSnapshots, 1);
    // The snapshot comes before the renderer, so its failure means that write is not reached. The
    // rendering state must still be cleared, or rendered() would not have succeeded.
    EXPECT_TRUE(bounce->calls().empty());
    EXPECT_FALSE(editor().pictureIsRendering());
}

}  // namespace
}  // namespace velk
