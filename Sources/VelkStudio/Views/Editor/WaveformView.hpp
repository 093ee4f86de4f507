#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"

class QPainter;
class QRectF;

namespace velk {

struct Spectrogram;

// The peaks of a sound over a viewport, drawn as a mask in one colour, one
// column per point. The picture is made again only when its inputs change
// (the revision, else the peaks; viewport, colour, normalising, size and
// scale), so whatever is drawn over it never redraws it.
class WaveformView {
public:
    WaveformView();
    ~WaveformView();
    WaveformView(const WaveformView&) = delete;
    WaveformView& operator=(const WaveformView&) = delete;

    // Draws into `rect` (points) at `scale` pixels per point; nothing for
    // fewer than 2 peaks, nothing visible or no height.
    void paint(QPainter& painter, const QRectF& rect, const std::vector<float>& peaks,
               std::optional<std::int64_t> revision, const WaveformViewport& viewport, std::uint32_t argb,
               bool normalize, double scale);
    // How many pictures were made so far.
    int pictureCount() const;

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

// A spectrogram over a viewport, stretched smoothly over the rectangle.
class SpectrogramView {
public:
    SpectrogramView();
    ~SpectrogramView();
    SpectrogramView(const SpectrogramView&) = delete;
    SpectrogramView& operator=(const SpectrogramView&) = delete;

    // Nothing for none or an empty spectrogram.
    void paint(QPainter& painter, const QRectF& rect, const Spectrogram* spectrogram, const WaveformViewport& viewport);
    int pictureCount() const;

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

}  // namespace velk
