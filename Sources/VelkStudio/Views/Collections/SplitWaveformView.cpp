#include "VelkStudio/Views/Collections/SplitWaveformView.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QWidget>

#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkStudio/Composition/SplitSheetValues.hpp"
#include "VelkStudio/Views/Editor/PaintedMarks.hpp"
#include "VelkStudio/Views/Editor/WaveformView.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

namespace stripMetrics = SplitStripMetrics;

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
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
        spinner_->setRange(0, 0);
        spinner_->setTextVisible(false);
        spinner_->setFixedSize(64, 8);
        spinner_->hide();
    }

    QWidget* widget() override { return this; }
    const SplitStripInput& input() const override { return input_; }
    bool spinning() const override { return spinner_->isVisibleTo(this); }
    int pictureCount() const override { return waveform_.pictureCount(); }

    void setInput(SplitStripInput input) override {
        if (input == input_) return;
        const bool countChanged = input.spans.size() != input_.spans.size() || input.name != input_.name;
        input_ = std::move(input);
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
        const auto piece = SplitStrip::pieceAt(event->position().x(), width(), input_.duration, input_.spans);
        if (onPlay) onPlay(piece);
    }

private:
    void placeSpinner() {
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
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

private:
    SplitStripWidget* view_;
};

QAccessibleInterface* splitStripAccessible(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<SplitStripWidget*>(object)) return new SplitStripAccessible(view);
    return nullptr;
}

}  // namespace

void paintSplitStrip(QPainter& painter, const QRectF& rect, const SplitStripInput& input, WaveformView& waveform,
                     double scale, const QPalette& palette) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath outline;
    outline.addRoundedRect(rect, stripMetrics::cornerRadius, stripMetrics::cornerRadius);
    painter.fillPath(outline, withOpacity(palette.color(QPalette::Mid), stripMetrics::backgroundOpacity));
    painter.save();
    painter.setClipPath(outline);
    const double w = rect.width();
    const auto bands = SplitStrip::bands(w, input.duration, input.spans, input.playing);
    const QColor accent = palette.color(QPalette::Highlight);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const auto& band : bands)
        painter.fillRect(QRectF(rect.left() + band.x0, rect.top(), band.x1 - band.x0, rect.height()),
                         withOpacity(accent, band.fillOpacity));
    if (SplitStrip::drawsWaveform(!input.peaks.empty(), input.duration)) {
        const QRectF picture = rect.adjusted(0, stripMetrics::waveformInset, 0, -stripMetrics::waveformInset);
        waveform.paint(painter, picture, input.peaks, std::nullopt, WaveformViewport(input.duration),
                       palette.color(QPalette::PlaceholderText).rgba(), true, scale);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont regular = painter.font();
    regular.setPointSizeF(stripMetrics::numberSize);
    QFont bold = regular;
    bold.setBold(true);
    for (const auto& band : bands) {
        painter.setPen(QPen(withOpacity(accent, band.edgeOpacity), band.edgeWidth));
        const double x0 = rect.left() + band.x0, x1 = rect.left() + band.x1;
        painter.drawLine(QPointF(x0, rect.top()), QPointF(x0, rect.bottom()));
        painter.drawLine(QPointF(x1, rect.top()), QPointF(x1, rect.bottom()));
        if (!band.number) continue;
        painter.setFont(band.playing ? bold : regular);
        painter.setPen(palette.color(band.playing ? QPalette::WindowText : QPalette::PlaceholderText));
        const QFontMetricsF metrics(painter.font());
        painter.drawText(QPointF(x0 + stripMetrics::numberInsetX, rect.top() + stripMetrics::numberInsetY + metrics.ascent()),
                         QString::number(*band.number));
    }
    painter.restore();
}

SplitWaveformView& SplitWaveformView::make(QWidget* parent) {
    installAccessibleFactory(&splitStripAccessible);
    return *new SplitStripWidget(parent);
}

SplitWaveformView* SplitWaveformView::of(QWidget* widget) { return dynamic_cast<SplitStripWidget*>(widget); }

}  // namespace velk
