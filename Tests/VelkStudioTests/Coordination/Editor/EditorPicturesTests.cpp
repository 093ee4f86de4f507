// The editor's pictures of the selected sample over real sound files: the
// whole-file spectrogram (from the player's decoded copy when it fits), the
// edited waveform with its filtered envelope, and the edited spectrogram.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// Length of the sound in the file and in the records; loudest also relies on it to turn seconds
// into bins.
constexpr double seconds = 2;
constexpr int rate = 44100;

// A low hum under a high whistle, so filters change the picture.
std::vector<float> hum(int frames, int sampleRate) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // Two sines of 0.4 add up to 0.8 at most, so the 16-bit file does not clip. A low pass at
        // 500 Hz keeps the 110 Hz part and takes away most of the 6000 Hz part.
        out[static_cast<std::size_t>(i)] =
                static_cast<float>(0.4 * std::sin(2 * M_PI * 110 * t) + 0.4 * std::sin(2 * M_PI * 6000 * t));
    }
    return out;
}

// The largest maximum of the peak pairs from `from` to `to` seconds.
float loudest(const std::vector<float>& peaks, double from, double to) {
    // Each bin is a minimum followed by a maximum, hence half the size here and the index 2 * bin
    // + 1 below. With 1000 bins for 2 s, 0.6 to 1.4 s are bins 300 up to 700. An empty range gives
    // -1.
    const std::size_t bins = peaks.size() / 2;
    float top = -1;
    for (auto bin = static_cast<std::size_t>(from / seconds * double(bins));
         bin < static_cast<std::size_t>(to / seconds * double(bins)); ++bin)
        top = std::max(top, peaks[2 * bin + 1]);
    return top;
}

SampleTrim trimmed(double start, double end, SampleEdit edit = {}) { return SampleTrim(start, end, 0, edit); }

// With the gain left at 0 the filter alone changes the sound, which lets a test vary the two
// separately.
SampleEdit lowPass(double hz, double gain = 0) {
    SampleEdit edit;
    edit.lowPassHz = hz;
    edit.gainDB = gain;
    return edit;
}

// b's file holds no audio.
class EditorPicturesTest : public test::TwoSampleModelTest {
protected:
    void SetUp() override {
        library.addFiles({"a.wav", "b.wav"});
        // Written before the model opens, and for a alone. Whatever has to read b's own file
        // fails, which the test of the player's copy relies on.
        ASSERT_TRUE(test::writeSoundFile(library.data / "Sounds" / "a.wav", test::SoundFormat::wav16, rate, 1,
                                         hum(static_cast<int>(seconds * rate), rate)));
        openTwoSamples(seconds, rate);
    }

    EditorState& editor() { return area<EditorState>(model()); }
    AppServices& services() { return area<AppServices>(model()); }
    RecordingSamplePlayer& player() {
        // Throws std::bad_cast if the model does not hold the recording player.
        return dynamic_cast<RecordingSamplePlayer&>(area<SamplePlayerControls>(model()));
    }
    EditorPicturePhase spectrogramPhase() { return editor().spectrogramPicture().phase(); }
    // Takes the phase to leave, not the one to reach. It is true at once if the phase is already
    // another, so callers still check which one followed.
    bool settled(EditorPicturePhase phase) {
        return pumpUntil(library.queue, [&] { return spectrogramPhase() != phase; });
    }
    void selectAndLoad(std::int64_t id) {
        area<FocusCoordinator>(model()).select(id, false, false, false);
        // Loading is finished by work on the queue, so the tests that go on from here need the
        // plain waveform in place first.
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return !services().plainWaveform.empty(); }));
    }
    void onSpectrogram() {
        // Both are needed: the spectrogram is computed only if the drawer is open and set to show
        // it.
        area<EditorCoordinator>(model()).showEditor(true);
        area<EditorCoordinator>(model()).setDisplay(WaveformDisplay::spectrogram);
    }
};

TEST_F(EditorPicturesTest, TheSpectrogramIsComputedOnlyWhileTheDrawerShowsIt) {
    area<EditorCoordinator>(model()).showEditor(false);
    area<EditorCoordinator>(model()).setDisplay(WaveformDisplay::spectrogram);
    area<FocusCoordinator>(model()).select(a, false, false, false);
    EXPECT_EQ(spectrogramPhase(), EditorPicturePhase::nothing);

    area<EditorCoordinator>(model()).showEditor(true);
    // The phase changes within the call that opens the drawer, before the queue runs, so the
    // reading state can be shown at once.
    EXPECT_EQ(spectrogramPhase(), EditorPicturePhase::reading);
    EXPECT_EQ(editor().picturePhase(), EditorPicturePhase::reading);
    ASSERT_TRUE(settled(EditorPicturePhase::reading));
    EXPECT_EQ(spectrogramPhase(), EditorPicturePhase::ready);
    // A neutral edit shows the whole-file spectrogram itself.
    ASSERT_TRUE(services().plainSpectrogram);
    EXPECT_EQ(*editor().spectrogramValue(), *services().plainSpectrogram);

    area<FocusCoordinator>(model()).select(std::nullopt, false, false, false);
    // Without a selection both the shown picture and the kept whole-file spectrogram are dropped.
    EXPECT_EQ(spectrogramPhase(), EditorPicturePhase::nothing);
    EXPECT_FALSE(services().plainSpectrogram);
}

TEST_F(EditorPicturesTest, ThePlayersCopyServesOnlyWhenItShowsTheSameFrequenciesAndTheWholeSound) {
    // b's own file cannot be read: a ready picture means the copy was used.
    struct Case {
        const char* name;
        double fileRate;
        double copySeconds;
        EditorPicturePhase phase;
    };
    onSpectrogram();
    // A 32 kHz file holds nothing above 16 kHz, while the 44.1 kHz copy reaches 22.05 kHz, so the
    // copy would show another range and is refused. For the 96 kHz file it is accepted, provided
    // it covers the whole sound.
    for (const Case& c : {Case{"32 kHz file", 32000, seconds, EditorPicturePhase::unavailable},
                          Case{"96 kHz file", 96000, seconds, EditorPicturePhase::ready},
                          Case{"copy 2 ms short", 96000, seconds - 0.002, EditorPicturePhase::unavailable}}) {
        // 2 s make 88200 frames. The short copy has 1.998 * 44100 = 88111.8, rounded up to 88112,
        // so 88 missing frames are enough to refuse it.
        const int frames = static_cast<int>(std::ceil(c.copySeconds * rate));
        auto buffer = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::float32, false, rate, 1, frames);
        ASSERT_TRUE(buffer);
        // The valid length is set separately from the frame count given to make.
        buffer->frameLength = frames;
        const auto samples = hum(frames, rate);
        std::copy(samples.begin(), samples.end(), buffer->floatChannel(0));
        player().buffer = std::make_shared<const AudioPCMBuffer>(std::move(*buffer));
        // Only the record claims this rate; b's file stays unreadable in all three cases.
        area<LibraryDataCoordinator>(model()).mutate(b, [&](SampleRecord& record) { record.sampleRate = c.fileRate; });

        // b stays selected from the case before. Clearing the selection first makes the next one a
        // real change, which starts a new reading with the new copy.
        area<FocusCoordinator>(model()).select(std::nullopt, false, false, false);
        area<FocusCoordinator>(model()).select(b, false, false, false);
        ASSERT_TRUE(settled(EditorPicturePhase::reading)) << c.name;
        EXPECT_EQ(spectrogramPhase(), c.phase) << c.name;
    }
}

TEST_F(EditorPicturesTest, OnlyTheLatestTrimsFilteredEnvelopeIsDrawn) {
    onSpectrogram();
    // Leaves the drawer open but on the waveform, which is the picture that uses the filtered
    // envelope.
    area<EditorCoordinator>(model()).setDisplay(WaveformDisplay::waveform);
    // Set before the selection, so that loading a already starts the filtered read whose task is
    // picked up below.
    editor().setTrim(trimmed(0.2, 1.0, lowPass(500)), a);
    selectAndLoad(a);
    ASSERT_TRUE(services().editPictureTask);
    // Copied, as the refresh puts another task in its place.
    const TaskHandle first = *services().editPictureTask;
    editor().setTrim(trimmed(0.5, 1.5, lowPass(500)), a);
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    EXPECT_TRUE(first.isCancelled());
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        // The lower bound tells the two reads apart: 0.2 belongs to the first trim, 0.5 to the
        // second.
        return services().filteredEnvelope && services().filteredEnvelope->span.lower == 0.5;
    }));
    // Gives the cancelled read the chance to deliver late. Its envelope must not replace the newer
    // one.
    library.settle();
    EXPECT_EQ(services().filteredEnvelope->span.upper, 1.5);
}

TEST_F(EditorPicturesTest, AFilterWaitsForTheOpenDrawerAndALaterGainChangeReusesItsEnvelope) {
    area<EditorCoordinator>(model()).showEditor(false);
    editor().setTrim(trimmed(0.2, 1.8, lowPass(500)), a);
    selectAndLoad(a);
    // With the drawer closed the file is not read for the filter. The waveform is drawn all the
    // same, without the filter's effect.
    EXPECT_FALSE(services().editPictureTask);
    const auto unfiltered = editor().waveformValue();
    EXPECT_FALSE(unfiltered.empty());

    area<EditorCoordinator>(model()).showEditor(true);
    ASSERT_TRUE(services().editPictureTask);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return services().filteredEnvelope.has_value(); }));
    EXPECT_NE(editor().waveformValue(), unfiltered);

    // The file is gone: a new read could only fail, yet the filtered
    // picture stays, redrawn louder from the envelope in memory.
    const TaskHandle reader = *services().editPictureTask;
    std::filesystem::remove(library.data / "Sounds" / "a.wav");
    const auto quiet = editor().waveformValue();
    // The trim and the filter are unchanged, and 6 dB is a factor of about 2. The gain can thus be
    // applied to the envelope already in memory.
    editor().setTrim(trimmed(0.2, 1.8, lowPass(500, 6)), a);
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    // An equal handle shows that no second read was started.
    EXPECT_EQ(*services().editPictureTask, reader);
    const auto louder = editor().waveformValue();
    ASSERT_EQ(louder.size(), quiet.size());
    // The window from 0.6 to 1.4 s lies well inside the trim of 0.2 to 1.8 s, so its edges have no
    // influence. The factor 1.5 stays below the expected 2.
    EXPECT_GT(loudest(louder, 0.6, 1.4), 1.5f * loudest(quiet, 0.6, 1.4));
}

TEST_F(EditorPicturesTest, AnEditedSpectrogramFollowsTheEdit) {
    onSpectrogram();
    selectAndLoad(a);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return editor().hasSpectrogram(); }));
    // A copy to compare with, so that a change to the stored spectrogram itself would be noticed
    // below.
    const Spectrogram plain = *services().plainSpectrogram;

    SampleEdit louder;
    louder.gainDB = 6;
    editor().setTrim(trimmed(0.5, 1.5, louder), a);
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    // A spectrogram is already shown, so the value can be read while waiting; the plain one stays
    // until the edited one replaces it.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return *editor().spectrogramValue() != plain; }));
    EXPECT_EQ(*services().plainSpectrogram, plain);

    editor().setTrim(std::nullopt, a);
    area<EditorPicturesCoordinator>(model()).refreshEditedPicture();
    // No pumping in between: without a trim the kept whole-file spectrogram is shown again at
    // once, with nothing to compute.
    EXPECT_EQ(*editor().spectrogramValue(), plain);
}

}  // namespace
}  // namespace velk
