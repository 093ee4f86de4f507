// Painting the drum panel's step grids, offscreen: eight grids 700 and 2,000
// points wide over a 100,000-bar pattern (the scroll in the middle, every
// fourth step on, one playing), each beside a QPainter filling the same
// rounded rectangles into the same image in the same run. Both paint with
// one painter begun for the image; the grids' figure is their own paint,
// without Qt's delivery of a paint event.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <vector>

#include "BenchSupport.hpp"
#include "OffscreenApplication.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkStudio/Views/Drums/DrumStepGrid.hpp"

namespace {

using namespace velk;

constexpr std::int64_t patternBars = 100'000;
constexpr int grids = 8;

struct Grids {
    QApplication& app = bench::offscreenApplication();  // before any widget
    DrumScroll scroll;
    QWidget holder;
    std::vector<DrumStepGrid*> rows;
    QImage image;

    explicit Grids(int width) {
        DrumTrack::Hits hits(static_cast<std::size_t>(patternBars * DrumPattern::stepCount), false);
        for (std::size_t i = 0; i < hits.size(); i += 4) hits[i] = true;
        auto shared = std::make_shared<const DrumTrack::Hits>(std::move(hits));
        scroll.set(patternBars / 2 + 0.5);
        for (int i = 0; i < grids; ++i) {
            DrumTrack track;
            track.id = "T" + std::to_string(i);
            track.label = "Kick";
            track.shareHits(shared);
            auto* grid = new DrumStepGrid(scroll, &holder);
            grid->setGeometry(0, i * 22, width, 22);
            grid->show(track, patternBars, patternBars / 2 * DrumPattern::stepCount + 9);
            rows.push_back(grid);
        }
        holder.resize(width, grids * 22);
        image = QImage(width, grids * 22, QImage::Format_ARGB32_Premultiplied);
    }

    // What the grids' paint events draw, without Qt's delivery.
    void paintGrids() {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (DrumStepGrid* grid : rows) {
            painter.save();
            painter.translate(grid->pos());
            grid->paint(painter);
            painter.restore();
        }
    }

    // The same cells (those inside the grid's width) as plain rounded
    // rectangles of one faint colour.
    void paintRectangles() {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x30, 0x80, 0xd0, 46));
        for (DrumStepGrid* grid : rows) {
            const auto g = grid->geometry();
            for (std::int64_t bar = g.firstBar; bar < g.endBar; ++bar) {
                const double x = static_cast<double>(bar - g.firstBar) * g.barWidth - g.shift;
                for (std::int64_t step = 0; step < DrumGrid::stepsPerBar; ++step) {
                    const QRectF cell(x + g.cellX(step), grid->y(), g.cellWidth, DrumGrid::height);
                    if (cell.right() > 0 && cell.left() < g.width) painter.drawRoundedRect(cell, 3, 3);
                }
            }
        }
    }
};

void BM_DrumStepGridsPaint(benchmark::State& state) {
    Grids made(static_cast<int>(state.range(0)));
    const double measured = bench::bestIterationSeconds(state, [&] { made.paintGrids(); });
    const double reference = bench::bestSeconds([&] { made.paintRectangles(); }, 50);
    state.counters["grids_ms"] = measured * 1000;
    state.counters["rectangles_ms"] = reference * 1000;
    state.counters["ratio"] = measured / reference;
}
BENCHMARK(BM_DrumStepGridsPaint)->Arg(700)->Arg(2000)->Iterations(50);

}  // namespace
