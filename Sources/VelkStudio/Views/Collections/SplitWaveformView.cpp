/*
 * Paints the strip of one recording in the split sheet and turns clicks on it into requests to
 * play a piece. The widget keeps the latest input and the waveform painter; a new input updates
 * the spinner and schedules a repaint, and painting hands both to paintSplitStrip, which works
 * without the widget too. Bands and edges become one-pixel-high rows of coverage, tiled down the
 * rounded outline below and above the waveform. The painter, the click handler and the accessible
 * object all take their answers from SplitStrip and the same spans, so they agree on the pieces.
 */
#include "VelkStudio/Views/Collections/SplitWaveformView.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkStudio/Composition/Music/SplitSheetValues.hpp"
#include "VelkStudio/Views/Editor/PaintedMarks.hpp"
#include "VelkStudio/Views/Editor/WaveformView.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

namespace stripMetrics = SplitStripMetrics;

// Scales the alpha the colour already has: a colour at 0.5 with opacity 0.5 ends at 0.25.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// Lays a stretch from `from` to `to` (pixels) of `opacity` over the row, each
// pixel covered by the part of the stretch inside it.
void addStripCoverage(std::vector<float>& row, double from, double to, double opacity) {
    // Clipping to the row keeps an edge line centred on the first or last boundary inside the
    // image. A stretch from 2.25 to 4.5 visits pixels 2, 3 and 4 with coverage 0.75, 1 and 0.5.
    const int first = std::max(0, int(std::floor(from)));
    const int last = std::min(int(row.size()), int(std::ceil(to)));
    for (int p = first; p < last; ++p) {
        const double covered = std::min(to, double(p + 1)) - std::max(from, double(p));
        if (covered <= 0) continue;
        const float a = float(covered * opacity);
        // Covers only the share still open, so overlapping stretches approach 1 without passing
        // it: 0.5 over 0.5 gives 0.75.
        row[std::size_t(p)] += a * (1 - row[std::size_t(p)]);
    }
}

// The row in one colour, each pixel at its coverage, over `under`.
QImage stripRow(const std::vector<float>& row, const QColor& colour, const QColor& under) {
    // The row must hold at least one pixel, which paintSplitStrip ensures; a zero-width image has
    // no scan line to write.
    QImage image(int(row.size()), 1, QImage::Format_ARGB32_Premultiplied);
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(0));
    const float ua = float(under.alphaF());
    const float ur = float(under.redF()) * ua, ug = float(under.greenF()) * ua, ub = float(under.blueF()) * ua;
    const float cr = float(colour.redF()), cg = float(colour.greenF()), cb = float(colour.blueF());
    const float ca = float(colour.alphaF());
    for (std::size_t p = 0; p < row.size(); ++p) {
        const float a = std::clamp(row[p], 0.0f, 1.0f) * ca;
        // Premultiplied "over": the colour at `a`, what lies under it at 1 - a.
        const float r = cr * a + ur * (1 - a), g = cg * a + ug * (1 - a), b = cb * a + ub * (1 - a);
        const float alpha = a + ua * (1 - a);
        // Adding 0.5 rounds to the nearest step. No colour channel exceeds the alpha, as the
        // premultiplied format requires.
        pixels[p] = qRgba(int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f), int(alpha * 255 + 0.5f));
    }
    return image;
}


class SplitStripWidget final : public QWidget, public SplitWaveformView {
public:
    explicit SplitStripWidget(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("splitWaveform"));
        setFixedHeight(stripMetrics::height);
        setMinimumWidth(120);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        spinner_ = new QProgressBar(this);
        spinner_->setObjectName(QStringLiteral("splitWaveformSpinner"));
        // An empty range puts the progress bar in its busy state, with no percentage.
        spinner_->setRange(0, 0);
        spinner_->setTextVisible(false);
        spinner_->setFixedSize(64, 8);
        spinner_->hide();
    }

    QWidget* widget() override { return this; }
    const SplitStripInput& input() const override { return input_; }
    // Asks whether the spinner would show with its strip, so the answer holds before the strip
    // itself is on screen.
    bool spinning() const override { return spinner_->isVisibleTo(this); }
    int pictureCount() const override { return waveform_.pictureCount(); }

    void setInput(SplitStripInput input) override {
        // Equal input costs a comparison but neither a repaint nor an announcement.
        if (input == input_) return;
        // Worked out before the move below, while the old input is still there to compare with. A
        // new name counts as well, since another recording may have the same number of pieces.
        const bool countChanged = input.spans.size() != input_.spans.size() || input.name != input_.name;
        input_ = std::move(input);
        // From here on only input_ may be read; the parameter has been moved from.
        spinner_->setVisible(SplitStrip::showsSpinner(input_.isMeasuring, input_.spans.size()));
        placeSpinner();
        update();
        if (countChanged) {
            QAccessibleValueChangeEvent event(this, qs(SplitStrip::accessibleValue(input_.spans.size())));
            QAccessible::updateAccessibility(&event);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintSplitStrip(painter, QRectF(rect()), input_, waveform_, devicePixelRatioF(), palette());
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeSpinner();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        if (!SplitStrip::clickPlays(input_.duration, input_.spans.size())) return;
        // Takes the same width and spans as the painted bands, so the click lands on the piece
        // seen under the pointer.
        const auto piece = SplitStrip::pieceAt(event->position().x(), width(), input_.duration, input_.spans);
        if (onPlay) onPlay(piece);
    }

private:
    void placeSpinner() {
        // No layout holds the spinner, so it is centred by hand after each resize.
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    }

    SplitStripInput input_;
    WaveformView waveform_;
    QProgressBar* spinner_ = nullptr;
};

// The strip is one element: its label names the recording, its value the
// number of pieces.
class SplitStripAccessible final : public QAccessibleWidget {
public:
    explicit SplitStripAccessible(SplitStripWidget* view) : QAccessibleWidget(view, QAccessible::Graphic), view_(view) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return qs(SplitStrip::accessibleLabel(view_->input().name));
        if (t == QAccessible::Value) return qs(SplitStrip::accessibleValue(view_->input().spans.size()));
        return QAccessibleWidget::text(t);
    }
    // Reporting no children hides the spinner from screen readers and leaves the strip a single
    // element.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

private:
    SplitStripWidget* view_;
};

// Returns null for foreign objects, which lets Qt go on to the other installed factories.
QAccessibleInterface* splitStripAccessible(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<SplitStripWidget*>(object)) return new SplitStripAccessible(view);
    return nullptr;
}

// The row repeated down the shape as a tiled brush, at one pixel per
// device pixel from `origin`.
void fillStripRow(QPainter& painter, const QPainterPath& shape, QImage row, double scale, QPointF origin) {
    // One image pixel now covers 1/scale points: at scale 2, a row of 200 pixels spans 100 points.
    row.setDevicePixelRatio(scale);
    // Tiling starts at the strip's corner; otherwise a strip painted away from the painter's
    // origin would get shifted bands.
    painter.setBrushOrigin(origin);
    painter.fillPath(shape, QBrush(row));
}


}  // namespace

void paintSplitStrip(QPainter& painter, const QRectF& rect, const SplitStripInput& input, WaveformView& waveform,
                     double scale, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath outline;
    outline.addRoundedRect(rect, stripMetrics::cornerRadius, stripMetrics::cornerRadius);
    const auto bands = SplitStrip::bands(rect.width(), input.duration, input.spans, input.playing);
    const QColor accent = palette.color(QPalette::Highlight);
    const QColor background = withOpacity(palette.color(QPalette::Mid), stripMetrics::backgroundOpacity);
    // Every band and edge spans the full height, so each layer is one row of
    // pixels filled down the rounded strip: the background with its bands in
    // one fill, the edges in another, whatever the number of pieces.
    const int pixels = std::max(1, int(std::ceil(rect.width() * scale)));
    // Two rows, because the waveform is painted between them: over the fills and under the edges.
    std::vector<float> fills(std::size_t(pixels), 0.0f), edges(std::size_t(pixels), 0.0f);
    for (const auto& band : bands) {
        addStripCoverage(fills, band.x0 * scale, band.x1 * scale, band.fillOpacity);
        // An edge line straddles its boundary: 1 point wide at x = 10 and scale 2, it covers
        // pixels 19 to 21.
        const double half = band.edgeWidth * scale / 2;
        for (const double x : {band.x0 * scale, band.x1 * scale})
            addStripCoverage(edges, x - half, x + half, band.edgeOpacity);
    }
    fillStripRow(painter, outline, stripRow(fills, accent, background), scale, rect.topLeft());
    if (SplitStrip::drawsWaveform(!input.peaks.empty(), input.duration)) {
        // Inset from the top and bottom, the picture stays inside the corners.
        const QRectF picture = rect.adjusted(0, stripMetrics::waveformInset, 0, -stripMetrics::waveformInset);
        waveform.paint(painter, picture, input.peaks, std::nullopt, WaveformViewport(input.duration),
                       palette.color(QPalette::PlaceholderText).rgba(), true, scale);
    }
    // Laid over transparent, so the waveform stays visible between the edge lines.
    if (!bands.empty())
        fillStripRow(painter, outline, stripRow(edges, accent, QColor(Qt::transparent)), scale, rect.topLeft());
    QFont regular = painter.font();
    regular.setPointSizeF(stripMetrics::numberSize);
    QFont bold = regular;
    bold.setBold(true);
    for (const auto& band : bands) {
        if (!band.number) continue;
        painter.setFont(band.playing ? bold : regular);
        painter.setPen(palette.color(band.playing ? QPalette::WindowText : QPalette::PlaceholderText));
        const QFontMetricsF metrics(painter.font());
        // drawText takes the baseline here; adding the ascent makes the inset count from the top
        // of the digits.
        painter.drawText(QPointF(rect.left() + band.x0 + stripMetrics::numberInsetX,
                                 rect.top() + stripMetrics::numberInsetY + metrics.ascent()),
                         QString::number(*band.number));
    }
    painter.restore();
}


// The strip is a child of `parent`, which deletes it; the reference must not outlive that parent.
SplitWaveformView& SplitWaveformView::make(QWidget* parent) {
    installAccessibleFactory(&splitStripAccessible);
    return *new SplitStripWidget(parent);
}

// Gives null for a widget of another kind.
SplitWaveformView* SplitWaveformView::of(QWidget* widget) { return dynamic_cast<SplitStripWidget*>(widget); }

}  // namespace velk
