// The split sheet's strip, offscreen: one paint of a recording cut into 500
// pieces at 480 × 96 points (bands, the cached waveform picture, edges)
// beside drawing the same waveform picture alone into the same image, once
// from its cache and once made afresh.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <chrono>
#include <cmath>
#include <vector>

#include "OffscreenApplication.hpp"
#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkStudio/Views/Collections/SplitWaveformView.hpp"
#include "VelkStudio/Views/Editor/WaveformView.hpp"

namespace {

using StripClock = std::chrono::steady_clock;

// Times painting a whole split strip into an image in memory, beside painting a waveform alone
// with a kept view and with a new one. All three paints go through one helper that clears the
// image and runs the clock. The strip and the lone waveform each keep a view of their own, so
// neither fills the other's cache. Totals are gathered over the iterations and divided at the end.
constexpr int stripWidth = 480;
constexpr int stripHeight = 96;
constexpr int stripPieces = 500;

velk::SplitStripInput fiveHundredPieces() {
    velk::SplitStripInput input;
    input.name = "Long take";
    input.duration = 1'000;
    // Pieces of 1.2 s with 0.8 s between them; the last runs from 998 to 999.2, inside the
    // duration. At 480 points for 1,000 s, a piece is about 0.58 points wide.
    for (int i = 0; i < stripPieces; ++i) input.spans.push_back({i * 2.0, i * 2.0 + 1.2});
    input.playing = 7;
    // One pair of lowest and highest value per point of width, 960 floats in all, with levels
    // between 0.2 and 0.9.
    for (int bin = 0; bin < 480; ++bin) {
        const float level = 0.2f + 0.7f * float(std::fabs(std::sin(bin * 0.07)));
        input.peaks.push_back(-level);
        input.peaks.push_back(level);
    }
    return input;
}

void BM_SplitStripFiveHundredPieces(benchmark::State& state) {
    velk::bench::offscreenApplication();
    const velk::SplitStripInput input = fiveHundredPieces();
    const QPalette palette;
    QImage image(stripWidth, stripHeight, QImage::Format_ARGB32_Premultiplied);
    const QRectF rect(0, 0, stripWidth, stripHeight);
    const QRectF picture = rect.adjusted(0, 3, 0, -3);
    velk::WaveformView stripWaveform;
    velk::WaveformView aloneWaveform;
    // Clearing happens before the clock starts. The painter's set-up and end() are inside, so the
    // time covers all the drawing.
    const auto timed = [&](auto&& paint) {
        image.fill(Qt::transparent);
        const auto start = StripClock::now();
        QPainter painter(&image);
        paint(painter);
        painter.end();
        return std::chrono::duration<double>(StripClock::now() - start).count();
    };
    // Both pictures are made once before timing: the strip redraws over a cached picture.
    const auto stripPaint = [&](QPainter& painter) {
        velk::paintSplitStrip(painter, rect, input, stripWaveform, 1.0, palette);
    };
    const auto alonePaint = [&](QPainter& painter) {
        aloneWaveform.paint(painter, picture, input.peaks, std::nullopt, velk::WaveformViewport(input.duration),
                            palette.color(QPalette::PlaceholderText).rgba(), true, 1.0);
    };
    const auto freshPaint = [&](QPainter& painter) {
        // A view made inside the timed part has no picture yet and must make one.
        velk::WaveformView fresh;
        fresh.paint(painter, picture, input.peaks, std::nullopt, velk::WaveformViewport(input.duration),
                    palette.color(QPalette::PlaceholderText).rgba(), true, 1.0);
    };
    timed(stripPaint);
    timed(alonePaint);
    double strip = 0, alone = 0, made = 0;
    for (auto _ : state) {
        // The three paints take turns in each iteration, so a change in the machine's load touches
        // them all.
        const double taken = timed(stripPaint);
        alone += timed(alonePaint);
        made += timed(freshPaint);
        strip += taken;
        // UseManualTime needs this call; it keeps the two reference paints out of the reported
        // time.
        state.SetIterationTime(taken);
    }
    const double runs = double(state.iterations());
    state.counters["strip_us"] = strip / runs * 1e6;
    state.counters["waveform_us"] = alone / runs * 1e6;
    state.counters["picture_us"] = made / runs * 1e6;
    state.counters["ratio_vs_waveform"] = strip / alone;
    state.counters["ratio_vs_picture"] = strip / made;
    state.counters["pictures"] = stripWaveform.pictureCount();
}
BENCHMARK(BM_SplitStripFiveHundredPieces)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
