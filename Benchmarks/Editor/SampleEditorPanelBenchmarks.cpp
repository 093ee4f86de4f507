// The open sample editor panel while its sound plays: one playhead tick of
// the whole panel (the player's unchanged state published again, the main
// queue run, Qt's posted events delivered and the panel's waveform's two
// strips painted) beside the same tick of the waveform alone (the same turn
// of the queue and events, the two strips of a view of the same width),
// measured in the same run. No row may be made again on a tick.
#include <benchmark/benchmark.h>

#include <QApplication>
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
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Views/Editor/SampleEditorPanel.hpp"
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"

namespace {

using namespace velk;

constexpr int panelWidth = 1200;
constexpr int panelHeight = 640;
constexpr double panelScale = 2;

struct PlayingPanel {
    QApplication& app = bench::offscreenApplication();
    ManualMainQueue queue;
    std::shared_ptr<AppModel> model = bench::makeModel(queue, bench::runFolder() / "editor-panel");
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> alone = std::make_unique<QWidget>();
    SampleEditorPanel* panel = nullptr;
    WaveformCueView* panelWaveform = nullptr;
    WaveformCueView* waveform = nullptr;
    PlaybackState playing;
    QImage target;

    PlayingPanel() {
        SampleRecord record = bench::realisticRecords().front();
        record.id = 1;
        record.duration = 8;
        record.sampleRate = 44100;
        record.categoryManual = "Field recording";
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
            drawer.select(WaveformTool::tag);
        });
        SampleEdit edit;
        edit.speedSemitones = 3;
        area<TrimCoordinator>(*model).setTrim(SampleTrim(0.5, 7.5, 0.25, edit), 1, "Trim");
        std::vector<CuePoint> cues;
        for (const std::int64_t k : {1, 2, 3, 4}) cues.push_back({k, 1, k * 66'150, "Cue " + std::to_string(k)});
        editor.setCues(std::move(cues));
        std::vector<SoundTag> tags;
        for (const std::int64_t k : {1, 2, 3, 4})
            tags.push_back({k, 1, "Birds", static_cast<double>(k), static_cast<double>(k) + 0.5});
        editor.setSelectedSoundTags(std::move(tags));
        playing.playing = PlaybackState::Playing{1, area<PlaybackCoordinator>(*model).wallNow()};
        playing.duration = 1e6;
        area<PlaybackCoordinator>(*model).setPlayback(playing);
        queue.runPending();

        environment = std::make_unique<AppEnvironment>(bench::environmentOf(*model));
        panel = &SampleEditorPanel::make(*environment, queue, host.get());
        host->resize(panelWidth, panelHeight);
        panel->widget()->resize(panelWidth, panelHeight);
        host->show();
        QApplication::processEvents();
        queue.runPending();
        QApplication::processEvents();
        QWidget* inPanel = panel->widget()->findChild<QWidget*>(QStringLiteral("waveformCueView"));
        panelWaveform = WaveformCueView::of(inPanel);
        waveform = &WaveformCueView::make(*environment, queue, alone.get());
        waveform->widget()->resize(inPanel->size());
        target = QImage(static_cast<int>(inPanel->width() * panelScale), static_cast<int>(inPanel->height() * panelScale),
                        QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(panelScale);
        paint(*panelWaveform, QRegion(inPanel->rect()));
        paint(*waveform, QRegion(inPanel->rect()));
    }

    void paint(WaveformCueView& view, const QRegion& region) {
        QPainter painter(&target);
        view.paintRegion(painter, region);
    }
    QRegion strips(int x) const {
        QRegion both(x - 3, 0, 3, static_cast<int>(target.height() / panelScale));
        both += QRegion(x, 0, 3, static_cast<int>(target.height() / panelScale));
        return both;
    }
    // One tick: the player's report, the queue's turn, Qt's posted events
    // and the playhead's strips of `view`.
    void tick(WaveformCueView& view, int x) {
        deliver();
        paint(view, strips(x));
    }
    void deliver() {
        area<PlaybackCoordinator>(*model).setPlayback(playing);
        queue.runPending();
        QCoreApplication::sendPostedEvents();
    }
};

// Kept to the end of the process: its widgets must not outlive Qt's own globals.
PlayingPanel& playingPanel() {
    static PlayingPanel* made = new PlayingPanel;
    return *made;
}

void BM_EditorPanelPlayheadTick(benchmark::State& state) {
    PlayingPanel& p = playingPanel();
    const int before = p.panel->rowsMade();
    int x = 100;
    const double tick = bench::bestIterationSeconds(state, [&] {
        x = 100 + (x + 3) % 900;
        p.tick(*p.panelWaveform, x);
    });
    int y = 100;
    const double frame = bench::bestSeconds(
        [&] {
            y = 100 + (y + 3) % 900;
            p.tick(*p.waveform, y);
        },
        200);
    state.counters["panel_ms"] = tick * 1000;
    state.counters["waveformTick_ms"] = frame * 1000;
    state.counters["ratio"] = tick / frame;
    // The turn of the queue and the events alone, the floor of both ticks.
    state.counters["delivery_ms"] = 1000 * bench::bestSeconds([&] { p.deliver(); }, 200);
    state.counters["rowsMade"] = p.panel->rowsMade() - before;
}
BENCHMARK(BM_EditorPanelPlayheadTick)->Iterations(200);

}  // namespace
