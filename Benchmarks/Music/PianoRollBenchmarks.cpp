// The piano roll, offscreen, over a melody of four tracks of 10,000 notes
// (a note every four steps on each track, 2,500 bars): one drag step of a
// selected note through the roll and the model, beside copying that melody;
// a full repaint of the roll 1,000 points wide and 1,536 tall with the
// other tracks' ghosts, beside a QPainter filling as many rectangles into
// the same image; and a sideways scroll that keeps every bar in view,
// beside drawing the kept bar pictures alone. Each figure is measured in
// the same run as its reference.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "OffscreenApplication.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Music/PianoRollBarDrawing.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Views/Melody/PianoRoll.hpp"
#include "VelkStudio/Views/Melody/PianoRollBar.hpp"

namespace {

using namespace velk;

constexpr std::int64_t rollBenchBars = 2'500;
constexpr int rollBenchNotes = 10'000;

MelodyPattern rollBenchMelody() {
    MelodyPattern pattern;
    for (int t = 0; t < 4; ++t) {
        pattern.addTrack(t + 1, "Track " + std::to_string(t), 60);
        auto& notes = pattern.tracks.back().notes;
        notes.reserve(rollBenchNotes);
        for (int i = 0; i < rollBenchNotes; ++i) {
            const auto id = "NOTE-" + std::to_string(t) + "-" + std::to_string(i) + "-0000-0000-000000000000";
            notes.push_back({id, 48 + (i * 5 + t * 3) % 36, 4.0 * i + t, 3, 0.4f + 0.15f * static_cast<float>(t)});
        }
    }
    pattern.bars = rollBenchBars;
    return pattern;
}

// A roll whose grid is offered 1,000 points, over the melody, on a model.
struct RollBench {
    QApplication& app = bench::offscreenApplication();  // before any widget
    ManualMainQueue queue;
    std::shared_ptr<AppModel> model;
    std::unique_ptr<AppEnvironment> environment;
    QWidget window;
    PianoRoll* roll = nullptr;

    RollBench() {
        model = bench::makeModel(queue, bench::runFolder() / "pianoroll");
        environment = std::make_unique<AppEnvironment>(AppEnvironment::of(*model));
        MelodyPattern melody = rollBenchMelody();
        area<MelodyState>(*model).setPattern(melody);
        area<MelodyState>(*model).updateSession([&](MelodySession& s) { s.selectedTrack = melody.tracks[1].id; });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        roll = new PianoRoll(*environment, queue, &window);
        layout->addWidget(roll);
        window.resize(1000, 600);
        window.show();
        settle();
        const int bar = roll->width() - roll->scrollArea()->viewport()->width();
        window.resize(1000 + bar, 600);
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            queue.runPending();
            QCoreApplication::processEvents();
        }
    }
};

void BM_PianoRollDragStep(benchmark::State& state) {
    RollBench bench;
    const MelodyNote& target = area<MelodyState>(*bench.model).pattern().tracks[1].notes[rollBenchNotes / 2];
    const std::string id = target.id;
    bench.roll->setScroll(target.start - 8);
    bench.settle();
    const double sw = bench.roll->rollGeometry().stepWidth;
    const double left = bench.roll->rollGeometry().left;
    const double y = 12.0 * static_cast<double>(127 - target.pitch) + 6;
    const QPointF press((target.start + 1 - left) * sw, y);
    bench.roll->gridPressed(press);
    // Each step moves the note a step on or back: every one writes.
    int step = 0;
    const double dragSeconds = bench::bestIterationSeconds(state, [&] {
        ++step;
        bench.roll->gridMoved(press + QPointF((step % 2 == 1 ? 1 : 0) * sw + 5, 0));
    });
    const double renderSeconds = bench::bestSeconds(
        [&] {
            ++step;
            bench.roll->gridMoved(press + QPointF((step % 2 == 1 ? 1 : 0) * sw + 5, 0));
            bench.queue.runPending();
        },
        20);
    bench.roll->gridReleased();
    const MelodyPattern melody = area<MelodyState>(*bench.model).pattern();
    const double copySeconds = bench::bestSeconds(
        [&] {
            MelodyPattern copy = melody;
            benchmark::DoNotOptimize(copy.tracks.data());
        },
        20);
    state.counters["drag_step_ms"] = dragSeconds * 1e3;
    state.counters["with_render_ms"] = renderSeconds * 1e3;
    state.counters["copy_ms"] = copySeconds * 1e3;
    state.counters["ratio_to_copy"] = dragSeconds / copySeconds;
}
BENCHMARK(BM_PianoRollDragStep)->Iterations(30)->UseRealTime();

void BM_PianoRollFullRepaint(benchmark::State& state) {
    RollBench bench;
    bench.roll->setScroll(16 * 1200 + 3);
    bench.settle();
    const auto g = bench.roll->rollGeometry();
    QImage image(static_cast<int>(PianoRollGeometry::keyboardWidth + g.gridWidth), 1536,
                 QImage::Format_ARGB32_Premultiplied);
    const double repaintSeconds = bench::bestIterationSeconds(state, [&] {
        bench.roll->dropBarPictures();
        QPainter painter(&image);
        bench.roll->paintKeyboard(painter);
        painter.translate(PianoRollGeometry::keyboardWidth, 0);
        bench.roll->paintGrid(painter);
    });
    // As many rectangles: the keyboard's two a key and every shape of the
    // bars in view, each filled plain in its own colour.
    const MelodyPattern& melody = area<MelodyState>(*bench.model).pattern();
    const RollColors colours = RollColors::of(bench.roll->palette());
    std::vector<std::pair<QRectF, QColor>> rectangles;
    for (int p = 0; p < 128; ++p) {
        rectangles.push_back({QRectF(0, 12.0 * p, 46, 12), QColor(235, 235, 235)});
        rectangles.push_back({QRectF(0, 12.0 * p, 46, 1), QColor(0, 0, 0, 64)});
    }
    for (std::int64_t bar = g.firstBar; bar <= g.lastBar; ++bar) {
        const double x = 46 + static_cast<double>(bar - g.firstBar) * g.barWidth() - g.shift();
        const std::set<std::string> none;
        for (const auto& shape : PianoRollBarDrawing::shapes(
                 {bar, bar + 1 == g.bars, g.grid(), &melody, bench.roll->trackID(), &none}))
            rectangles.push_back({QRectF(x + shape.x, shape.y, std::max(shape.width, 1.0), std::max(shape.height, 1.0)),
                                  colours.of(shape)});
    }
    const double rectanglesSeconds = bench::bestSeconds(
        [&] {
            QPainter painter(&image);
            for (const auto& [rect, colour] : rectangles) painter.fillRect(rect, colour);
        },
        30);
    state.counters["repaint_ms"] = repaintSeconds * 1e3;
    state.counters["rectangles_ms"] = rectanglesSeconds * 1e3;
    state.counters["rectangles"] = static_cast<double>(rectangles.size());
    state.counters["ratio"] = repaintSeconds / rectanglesSeconds;
}
BENCHMARK(BM_PianoRollFullRepaint)->Iterations(30)->UseRealTime();

void BM_PianoRollSidewaysScroll(benchmark::State& state) {
    RollBench bench;
    bench.roll->setScroll(16 * 1200 + 1);
    bench.settle();
    QImage image(static_cast<int>(bench.roll->rollGeometry().gridWidth), 1536, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        bench.roll->paintGrid(painter);
    }
    const std::int64_t drawnBefore = bench.roll->barPicturesDrawn();
    // A step on and back: the same bars stay in view.
    int turn = 0;
    const double scrollSeconds = bench::bestIterationSeconds(state, [&] {
        bench.roll->setScroll(16 * 1200 + 1 + (++turn % 2));
        QPainter painter(&image);
        bench.roll->paintGrid(painter);
    });
    const std::int64_t redrawn = bench.roll->barPicturesDrawn() - drawnBefore;
    // The same pictures, drawn alone at the same places.
    const auto g = bench.roll->rollGeometry();
    std::vector<QPixmap> pictures;
    for (std::int64_t bar = g.firstBar; bar <= g.lastBar; ++bar) {
        QPixmap picture(static_cast<int>(g.barWidth()), 1536);
        picture.fill(Qt::white);
        pictures.push_back(picture);
    }
    const double picturesSeconds = bench::bestSeconds(
        [&] {
            QPainter painter(&image);
            for (std::size_t i = 0; i < pictures.size(); ++i)
                painter.drawPixmap(QPointF(static_cast<double>(i) * g.barWidth() - g.shift(), 0), pictures[i]);
        },
        30);
    state.counters["scroll_ms"] = scrollSeconds * 1e3;
    state.counters["pictures_ms"] = picturesSeconds * 1e3;
    state.counters["bars_redrawn"] = static_cast<double>(redrawn);
    state.counters["ratio"] = scrollSeconds / picturesSeconds;
}
BENCHMARK(BM_PianoRollSidewaysScroll)->Iterations(30)->UseRealTime();

}  // namespace
