/*
 * Draws the waveform and the spectrogram from cached pictures. Each paint() gathers the values the
 * picture depends on, makes a new picture only when they differ from the cached ones, and then
 * blends the cached image into the rectangle. The waveform arrives as a mask that is tinted and
 * widened to device pixels beforehand, while the spectrogram keeps its own colours and is
 * stretched as it is drawn.
 */
#include "VelkStudio/Views/Editor/WaveformView.hpp"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cmath>

#include "VelkCore/Features/Music/Editor/Sonogram.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPicture.hpp"
#include "VelkStudio/Composition/Editor/WaveformViewValues.hpp"

namespace velk {

struct WaveformView::Cache {
    std::optional<WaveformViewValues::WaveformViewInputs> inputs;
    QImage image;
    int made = 0;
};

WaveformView::WaveformView() : cache_(std::make_unique<Cache>()) {}
WaveformView::~WaveformView() = default;

int WaveformView::pictureCount() const { return cache_->made; }

void WaveformView::paint(QPainter& painter, const QRectF& rect, const std::vector<float>& peaks,
                         std::optional<std::int64_t> revision, const WaveformViewport& viewport, std::uint32_t argb,
                         bool normalize, double scale) {
    WaveformViewValues::WaveformViewInputs inputs;
    // With a revision the peaks never take part in the comparison: no copy.
    if (!revision) inputs.peaks = peaks;
    inputs.revision = revision;
    inputs.viewport = viewport;
    inputs.color = argb;
    inputs.normalize = normalize;
    inputs.points = WaveformViewValues::waveformPoints(rect.width());
    inputs.height = rect.height();
    inputs.scale = scale;
    if (cache_->inputs != inputs) {
        // Stored before the picture is tried, so inputs that yield none are not tried again on
        // every paint; the image stays null and nothing is drawn.
        cache_->inputs = std::move(inputs);
        cache_->image = QImage();
        ++cache_->made;
        const auto mask = WaveformPicture::image(peaks, viewport, cache_->inputs->points, rect.height(), scale,
                                                 normalize);
        if (mask && mask->width > 0 && mask->height > 0) {
            const int w = static_cast<int>(mask->width);
            const int h = static_cast<int>(mask->height);
            QImage alpha(w, h, QImage::Format_Alpha8);
            for (int y = 0; y < h; ++y) {
                uchar* row = alpha.scanLine(y);
                const std::uint8_t* from = mask->pixels.data() + static_cast<std::size_t>(y) * mask->bytesPerRow();
                // The mask has two bytes per pixel and the second is taken as the alpha: x = 3
                // reads byte 7. Rows are copied one by one because the two images pad their lines
                // differently.
                for (int x = 0; x < w; ++x) row[x] = from[2 * x + 1];
            }
            QImage tinted(w, h, QImage::Format_ARGB32_Premultiplied);
            tinted.fill(QColor::fromRgba(argb));
            {
                QPainter tint(&tinted);
                // Keeps the flat colour only in proportion to the mask's alpha, which turns the
                // filled rectangle into the waveform's shape.
                tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                tint.drawImage(0, 0, alpha);
            }
            // Each column widened once to the screen's pixels, nearest
            // neighbour, so every later paint is a plain unscaled blend.
            const int deviceWidth = static_cast<int>(std::lround(static_cast<double>(w) * scale));
            // Only the width grows: 300 columns at scale 2 become 600 pixels. The height is left
            // alone, since the mask was already made with `scale`.
            if (scale > 0 && deviceWidth != w && deviceWidth > 0)
                tinted = tinted.scaled(deviceWidth, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            tinted.setDevicePixelRatio(scale > 0 ? scale : 1);
            cache_->image = std::move(tinted);
        }
    }
    if (cache_->image.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QSizeF size = cache_->image.deviceIndependentSize();
    // Within half a point of the rectangle the picture is copied pixel for pixel; any other size
    // is stretched over the whole rectangle below.
    if (std::abs(size.width() - rect.width()) < 0.5 && std::abs(size.height() - rect.height()) < 0.5) {
        // Only the part under the clip, so a strip's repaint blends a strip.
        const QRectF shown = painter.hasClipping() ? painter.clipBoundingRect().intersected(rect) : rect;
        if (shown.isEmpty()) {
            painter.restore();
            return;
        }
        const double ratio = cache_->image.devicePixelRatio();
        // The source is in image pixels, the target in points: a clip starting 10 points into the
        // rectangle at ratio 2 reads from pixel 20.
        painter.drawImage(shown, cache_->image,
                          QRectF((shown.x() - rect.x()) * ratio, (shown.y() - rect.y()) * ratio, shown.width() * ratio,
                                 shown.height() * ratio));
    } else {
        painter.drawImage(rect, cache_->image);
    }
    painter.restore();
}

struct SpectrogramView::Cache {
    // Both pointers serve only as identities to compare and are never read through, so they may
    // outlast what they point to.
    const Spectrogram* spectrogram = nullptr;
    const std::uint8_t* values = nullptr;
    std::int64_t columns = 0;
    WaveformViewport viewport;
    std::int64_t points = 0;
    QImage image;
    int made = 0;
};

SpectrogramView::SpectrogramView() : cache_(std::make_unique<Cache>()) {}
SpectrogramView::~SpectrogramView() = default;

int SpectrogramView::pictureCount() const { return cache_->made; }

void SpectrogramView::paint(QPainter& painter, const QRectF& rect, const Spectrogram* spectrogram,
                            const WaveformViewport& viewport) {
    if (!spectrogram || spectrogram->isEmpty()) return;
    const std::int64_t points = WaveformViewValues::spectrogramPoints(rect.width());
    Cache& c = *cache_;
    // The editor replaces the spectrogram whole, so its storage names it.
    if (c.spectrogram != spectrogram || c.values != spectrogram->values.data() || c.columns != spectrogram->columns ||
        !(c.viewport == viewport) || c.points != points) {
        c.spectrogram = spectrogram;
        c.values = spectrogram->values.data();
        c.columns = spectrogram->columns;
        c.viewport = viewport;
        c.points = points;
        // Cleared first, so that a failed picture leaves nothing to draw rather than the previous
        // view.
        c.image = QImage();
        ++c.made;
        if (const auto picture = SpectrogramPicture::image(*spectrogram, viewport, points);
            picture && picture->width > 0 && picture->height > 0) {
            QImage wrapped(picture->pixels.data(), static_cast<int>(picture->width), static_cast<int>(picture->height),
                           static_cast<qsizetype>(picture->bytesPerRow()), QImage::Format_RGBA8888_Premultiplied);
            // The wrapping image only borrows the picture's pixels, which are gone after this
            // block, so the cache needs a deep copy.
            c.image = wrapped.copy();
        }
    }
    if (c.image.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect, c.image);
    painter.restore();
}

}  // namespace velk
