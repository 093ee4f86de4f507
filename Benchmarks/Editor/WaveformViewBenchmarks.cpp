// The sample editor's waveform, offscreen at scale 2: one playhead frame of
// a 1200 × 150-point view while its sound plays (only the old and the new
// strip drawn again), and a full repaint of every layer, each beside one
// QPainter::drawImage of an image of the view's size measured in the same run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchSupport.hpp"
#include "LibraryBenchRecords.hpp"
#include "ModelBenchLibrary.hpp"
#include "OffscreenApplication.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"

namespace {

using namespace velk;

constexpr int viewWidth = 1200;
constexpr int viewHeight = 150;
constexpr double scale = 2;

struct PlayingEditor {
    QApplication& app = bench::offscreenApplication();
    ManualMainQueue queue;
    std::shared_ptr<AppModel> model = bench::makeModel(queue, bench::runFolder() / "waveform-view");
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    WaveformCueView* view = nullptr;
    QImage target{static_cast<int>(viewWidth * scale), static_cast<int>(viewHeight * scale),
                  QImage::Format_ARGB32_Premultiplied};
    QImage picture{target.size(), QImage::Format_ARGB32_Premultiplied};

    PlayingEditor() {
        SampleRecord record = bench::realisticRecords().front();
        record.id = 1;
        record.duration = 8;
        record.sampleRate = 44100;
        area<LibraryDataCoordinator>(*model).setSampleByID(SampleTable({record}));
        area<FocusCoordinator>(*model).select(1, false, false, false);
        queue.runPending();
        auto& editor = area<EditorState>(*model);
        std::vector<float> peaks;
        for (int k = 0; k < 65'536; ++k) {
            const float level = static_cast<float>(std::exp(-k / 20'000.0) * (0.6 + 0.4 * std::sin(k * 0.01)));
            peaks.push_back(-level);
            peaks.push_back(level);
        }
        editor.setWaveform(EditorState::Waveform::ready(std::move(peaks)));
        editor.updateDrawer([](SampleEditorDrawer& drawer) {
            drawer.open();
            drawer.select(WaveformTool::cue);
        });
        for (const double at : {1.0, 2.5, 4.0, 6.5}) area<CueCoordinator>(*model).addCue(std::llround(at * 44100));
        editor.setStartMarkerFrame(44100);
        PlaybackState playing;
        playing.playing = PlaybackState::Playing{1, area<PlaybackCoordinator>(*model).wallNow()};
        playing.duration = 1e6;
        area<PlaybackCoordinator>(*model).setPlayback(playing);
        queue.runPending();
        environment = std::make_unique<AppEnvironment>(bench::environmentOf(*model));
        view = &WaveformCueView::make(*environment, queue, host.get());
        view->widget()->resize(viewWidth, viewHeight);
        target.setDevicePixelRatio(scale);
        picture.fill(Qt::darkCyan);
        picture.setDevicePixelRatio(scale);
        render(QRegion(0, 0, viewWidth, viewHeight));  // the waveform's picture is made once
    }

    // What a paint event of `region` draws, without Qt's delivery around it.
    void render(const QRegion& region) {
        QPainter painter(&target);
        view->paintRegion(painter, region);
    }
    void drawImage() {
        QPainter painter(&target);
        painter.drawImage(QRectF(0, 0, viewWidth, viewHeight), picture);
    }
};

// Kept to the end of the process: its widgets must not outlive Qt's own globals.
PlayingEditor& editor() {
    static PlayingEditor* made = new PlayingEditor;
    return *made;
}

void report(benchmark::State& state, double measured, double reference) {
    state.counters["view_ms"] = measured * 1000;
    state.counters["drawImage_ms"] = reference * 1000;
    state.counters["ratio"] = measured / reference;
}

// The two strips a playhead frame repaints, moving along the view.
void BM_WaveformPlayheadFrame(benchmark::State& state) {
    PlayingEditor& e = editor();
    int x = 100;
    const double frame = bench::bestIterationSeconds(state, [&] {
        x = 100 + (x + 3) % 900;
        QRegion strips(x - 3, 0, 3, viewHeight);
        strips += QRegion(x, 0, 3, viewHeight);
        e.render(strips);
    });
    const double reference = bench::bestSeconds([&] { e.drawImage(); }, 50);
    report(state, frame, reference);
    // The floor under any frame: a painter begun on the image filling the two strips.
    state.counters["bareStrips_ms"] = 1000 * bench::bestSeconds([&] {
        QPainter painter(&e.target);
        painter.fillRect(QRect(400, 0, 3, viewHeight), Qt::black);
        painter.fillRect(QRect(403, 0, 3, viewHeight), Qt::black);
    }, 50);
}
BENCHMARK(BM_WaveformPlayheadFrame)->Iterations(200);

void BM_WaveformFullRepaint(benchmark::State& state) {
    PlayingEditor& e = editor();
    const double full = bench::bestIterationSeconds(state, [&] { e.render(QRegion(0, 0, viewWidth, viewHeight)); });
    const double reference = bench::bestSeconds([&] { e.drawImage(); }, 50);
    report(state, full, reference);
}
BENCHMARK(BM_WaveformFullRepaint)->Iterations(100);

}  // namespace
