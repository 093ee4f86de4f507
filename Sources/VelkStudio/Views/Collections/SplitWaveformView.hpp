#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

class QPainter;
class QRectF;
class QPalette;
class QWidget;

namespace velk {

// What one recording's strip in the split sheet shows; the owner fills it
// anew whenever the recording, its peaks, its pieces or the playing piece
// change.
struct SplitStripInput {
    std::string name;
    std::vector<float> peaks;
    double duration = 0;
    std::vector<TimeSpan> spans;
    std::optional<std::int64_t> playing;
    bool isMeasuring = false;
    bool operator==(const SplitStripInput&) const = default;
};

// The strip 96 points high: tinted bands for the pieces over the waveform,
// edge lines and numbers, the playing piece stressed, a spinner while the
// recording is measured. A click asks to play the piece under the pointer.
class SplitWaveformView {
public:
    static SplitWaveformView& make(QWidget* parent);
    static SplitWaveformView* of(QWidget* widget);
    virtual ~SplitWaveformView() = default;

    virtual QWidget* widget() = 0;
    virtual void setInput(SplitStripInput input) = 0;
    virtual const SplitStripInput& input() const = 0;
    std::function<void(std::int64_t piece)> onPlay;
    // Whether the spinner shows now.
    virtual bool spinning() const = 0;
    // How many waveform pictures were made so far.
    virtual int pictureCount() const = 0;
};

// The strip's picture alone, for the view and its benchmark: background,
// bands, the waveform (through `waveform`, which caches its picture) and the
// edges and numbers, in `rect` at `scale` pixels per point.
class WaveformView;
void paintSplitStrip(QPainter& painter, const QRectF& rect, const SplitStripInput& input, WaveformView& waveform,
                     double scale, const QPalette& palette);

}  // namespace velk
