// The editor's redraw after a gain change: refreshEditedPicture() on the
// main queue (edited peaks at once, the edited spectrogram made on the pool
// and handed back), against EditedPicture::peaks and
// EditedPicture::spectrogram called alone on the same pictures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/Features/Music/Editor/EditedPicture.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

// Goes into both the model's record and the direct calls, so the two sides edit a sound of the
// same length.
constexpr double soundSeconds = 120;
constexpr std::int64_t sampleID = 1;

// Lays out each bin as a low and a high value side by side, hence two floats per bin and a step of
// 2. At i = 0 both are 0; at i = 1570 the sine is close to 1, giving about -0.5 and 0.5.
std::vector<float> plainPeaks() {
    std::vector<float> peaks(static_cast<std::size_t>(2 * velk::WaveformPeaks::zoomBins));
    for (std::size_t i = 0; i < peaks.size(); i += 2) {
        const float level = 0.5f * static_cast<float>(std::abs(std::sin(0.001 * static_cast<double>(i))));
        peaks[i] = -level;
        peaks[i + 1] = level;
    }
    return peaks;
}

velk::Spectrogram plainSpectrogram() {
    velk::Spectrogram spectrogram;
    spectrogram.columns = velk::SpectrogramBuilder::maximumColumns;
    spectrogram.bands = velk::SpectrogramBuilder::bands;
    spectrogram.peakDecibels = -6;
    // One byte for each column and band; the fill below relies on this size.
    spectrogram.values.resize(static_cast<std::size_t>(spectrogram.columns * spectrogram.bands));
    // The remainder keeps every level between 0 and 250, so the cast to a byte loses nothing: i =
    // 7 gives 259 % 251 = 8.
    for (std::size_t i = 0; i < spectrogram.values.size(); ++i)
        spectrogram.values[i] = static_cast<std::uint8_t>((i * 37) % 251);
    return spectrogram;
}

// The trim points stay the same on every call and only the gain differs, so one span serves both
// gains in the reference.
velk::SampleTrim louder(double gainDB) {
    velk::SampleEdit edit;
    edit.gainDB = gainDB;
    return velk::SampleTrim(20, 80, 0, edit);
}

void BM_RefreshEditedPictureGain(benchmark::State& state) {
    velk::ManualMainQueue queue;
    // The library is never opened here. The record, the selection, the shown editor and the plain
    // pictures are set by hand below, which gives the refresh its inputs without decoding a file.
    const auto model = velk::bench::makeModel(queue, velk::bench::runFolder() / "unopened");
    velk::SampleRecord record;
    record.id = sampleID;
    record.duration = soundSeconds;
    record.sampleRate = 44100;
    velk::area<velk::LibraryDataCoordinator>(*model).setSampleByID(
        velk::SampleTable(std::vector<velk::SampleRecord>{record}));
    velk::area<velk::SelectionState>(*model).setSelectedID(sampleID);
    velk::area<velk::EditorState>(*model).show(true);
    velk::area<velk::AppServices>(*model).plainWaveform = plainPeaks();
    velk::area<velk::AppServices>(*model).plainSpectrogram =
        std::make_shared<const velk::Spectrogram>(plainSpectrogram());
    velk::EditorState& editor = velk::area<velk::EditorState>(*model);
    // Raised by the connection below each time the spectrogram picture changes; the timed loop
    // waits on it.
    int spectrogramsShown = 0;
    std::optional<velk::Signal<>::Connection> shown;
    // The observable is found by its name, so this string must stay in step with the editor's:
    // without the connection the counter would never move and the wait would not end.
    for (const auto& [name, observed] : editor.observables())
        if (name == "spectrogramPicture") shown = observed->changed().connect([&] { ++spectrogramsShown; });

    // Alternates the gain, 3 dB on even turns and 6 dB on odd ones, so each setTrim differs from
    // the one before. The reference carries on with the same counter.
    int turn = 0;
    const double refreshSeconds = velk::bench::bestIterationSeconds(state, [&] {
        editor.setTrim(louder(turn++ % 2 ? 6 : 3), sampleID);
        // Read after setTrim and before the refresh, so a change shown by setTrim itself does not
        // end the wait early.
        const int before = spectrogramsShown;
        velk::area<velk::EditorPicturesCoordinator>(*model).refreshEditedPicture();
        // Until the edited spectrogram is back on the main queue.
        while (spectrogramsShown == before) {
            // This thread has to drain the queue itself, or the finished picture would never be
            // delivered. It yields rather than sleeps, so no fixed nap is added to the measured
            // time.
            if (queue.runPending() == 0) std::this_thread::yield();
        }
    });

    // The same generators that filled the model, so both sides work on identical pictures; making
    // them and the span stays outside the timing.
    const auto peaks = plainPeaks();
    const auto spectrogram = plainSpectrogram();
    const velk::ClosedRange span = velk::EditedPicture::span(louder(3), soundSeconds);
    const double aloneSeconds = velk::bench::bestSeconds(
            [&] {
                const velk::SampleEdit edit = louder(turn++ % 2 ? 6 : 3).edit;
                benchmark::DoNotOptimize(velk::EditedPicture::peaks(peaks, soundSeconds, span, edit));
                benchmark::DoNotOptimize(velk::EditedPicture::spectrogram(spectrogram, soundSeconds, span, edit));
            },
            10);
    state.counters["refresh_ms"] = refreshSeconds * 1e3;
    state.counters["alone_ms"] = aloneSeconds * 1e3;
    // What exceeds 1 is the cost of the coordinator, the hand-over to the pool and the way back;
    // peaks and spectrogram run in sequence in the reference.
    state.counters["ratio_vs_alone"] = refreshSeconds / aloneSeconds;
}
BENCHMARK(BM_RefreshEditedPictureGain)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
