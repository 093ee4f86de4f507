/*
 * Paints one drum track's steps as cells, toggles a step on a click and moves a scroll bar along
 * with the shared position. Both widgets hold a reference to one DrumScroll, which has to outlive
 * them, and ask DrumGrid for a fresh layout from the current width, bar count and scroll.
 * Painting, clicks and the screen reader children all go through that same layout, so they agree
 * on where a cell lies. A wheel or scroll bar move ends in DrumScroll::set(), which runs
 * `changed`; the grid itself calls update() only from show(). A click changes no stored step: it
 * calls onToggle, and the new state arrives with the next show().
 */
#include "VelkStudio/Views/Drums/DrumStepGrid.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/Editor/SidewaysScroll.hpp"
#include "VelkStudio/Views/PaintedPartAccessible.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

// The scroll bar counts in these units over the largest scroll.
constexpr int scrollerUnits = 10000;

// One cell for screen readers: "Kick, bar 2, step 6", "On" or "Off", and
// the press that toggles it.
class StepCellAccessible final : public PaintedPartAccessible<DrumStepGrid> {
public:
    StepCellAccessible(DrumStepGrid* grid, std::int64_t index) : PaintedPartAccessible(grid), index_(index) {}
    QString text(QAccessible::Text kind) const override {
        if (!owner_) return {};
        if (kind == QAccessible::Name) return qs(DrumGrid::cellName(owner_->track().label, index_));
        if (kind == QAccessible::Value) return on() ? QStringLiteral("On") : QStringLiteral("Off");
        return {};
    }
    // Floors the left edge and rounds the width up to whole pixels: a cell at 41.6 that is 9.2
    // wide is reported from 41 with width 10. A cell for which the layout gives no x gets an empty
    // rectangle.
    QRect rect() const override {
        if (!owner_) return {};
        const auto grid = owner_->geometry();
        const auto x = grid.x(index_);
        if (!x) return {};
        const QPoint origin = owner_->mapToGlobal(QPoint(static_cast<int>(std::floor(*x)), 0));
        return {origin, QSize(static_cast<int>(std::ceil(grid.cellWidth)), static_cast<int>(DrumGrid::height))};
    }
    QAccessible::State state() const override { return {}; }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (owner_ && name == pressAction() && owner_->onToggle) owner_->onToggle(index_);
    }

private:
    // Callers test owner_ first, as this reads through it unchecked. A step past the end of the
    // hits counts as off, the same rule as in paint().
    bool on() const {
        const auto& hits = owner_->track().hits();
        return index_ < static_cast<std::int64_t>(hits.size()) && hits[static_cast<std::size_t>(index_)];
    }
    std::int64_t index_;
};

// The grid for screen readers: one child per cell built.
class StepGridAccessible final : public QAccessibleWidget {
public:
    explicit StepGridAccessible(DrumStepGrid* grid) : QAccessibleWidget(grid, QAccessible::Grouping) {}
    ~StepGridAccessible() override { forget(); }
    int childCount() const override {
        const auto grid = stepGrid()->geometry();
        return static_cast<int>((grid.endBar - grid.firstBar) * DrumGrid::stepsPerBar);
    }
    // The map is keyed by the step's index in the pattern, not by child position, so a cell keeps
    // its interface when scrolling changes its position. With firstBar 2, position 5 is step 2 *
    // 16 + 5 = 37. Registering hands the interface to Qt's cache, which is why forget() deletes by
    // id and not by pointer.
    QAccessibleInterface* child(int position) const override {
        if (position < 0 || position >= childCount()) return nullptr;
        const auto index = stepGrid()->geometry().firstBar * DrumGrid::stepsPerBar + position;
        const auto found = cells_.find(index);
        if (found != cells_.end()) return QAccessible::accessibleInterface(found->second);
        auto* cell = new StepCellAccessible(stepGrid(), index);
        cells_[index] = QAccessible::registerAccessibleInterface(cell);
        return cell;
    }
    // Comparing pointers works because child() returns the cached interface for a known step. On
    // the way to a match it creates interfaces for the cells before it.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }

private:
    DrumStepGrid* stepGrid() const { return static_cast<DrumStepGrid*>(widget()); }
    void forget() {
        for (const auto& [index, id] : cells_) QAccessible::deleteAccessibleInterface(id);
        cells_.clear();
    }
    mutable std::map<std::int64_t, QAccessible::Id> cells_;
};

// Qt asks installed factories about objects of many kinds, so null leaves the others to them.
// DrumStepGrid declares no Q_OBJECT and its meta-object is therefore QWidget's; the property set
// in the constructor is what makes the cast valid.
QAccessibleInterface* stepGridFactory(const QString&, QObject* object) {
    if (!object || !object->property("velkStepGrid").toBool()) return nullptr;
    return new StepGridAccessible(static_cast<DrumStepGrid*>(object));
}

}  // namespace

DrumStepGrid::DrumStepGrid(DrumScroll& scroll, QWidget* parent) : QWidget(parent), scroll_(scroll) {
    // A static local is initialised once, so the factory is installed with the first grid and not
    // again for each track.
    static const bool installed = [] {
        QAccessible::installFactory(stepGridFactory);
        return true;
    }();
    (void)installed;
    setProperty("velkStepGrid", true);
    setObjectName(QStringLiteral("drumStepGrid"));
    setFixedHeight(static_cast<int>(DrumGrid::height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SidewaysScroll::attach(this, [this](double delta) { scroll_.set(DrumGrid::wheeled(geometry(), delta)); });
}

// Equal values return early, so repeated calls with an unchanged track, bar count and playing step
// cost no repaint.
void DrumStepGrid::show(const DrumTrack& track, std::int64_t bars, std::optional<std::int64_t> playing) {
    if (track == track_ && bars == bars_ && playing == playing_) return;
    track_ = track;
    bars_ = bars;
    playing_ = playing;
    update();
}

// Hides QWidget::geometry(): on a DrumStepGrid this gives the layout of the bars, not the widget's
// frame. Nothing is cached, so a new width or scroll counts from the next call.
DrumGrid::Geometry DrumStepGrid::geometry() const { return DrumGrid::geometry(width(), bars_, scroll_.value()); }

void DrumStepGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter);
}

void DrumStepGrid::paint(QPainter& painter) const {
    const auto grid = geometry();
    painter.setRenderHint(QPainter::Antialiasing);
    // One brush a fill, made once: a brush made from a colour for each cell
    // costs more than its fill. The faint fills are mixed over the panel's
    // own colour, as they look on it, so no cell needs blending.
    const QBrush accent(DrumLook::accent(palette()));
    const QColor secondary = DrumLook::secondary(palette());
    const QColor ground = palette().color(QPalette::Window);
    // Blends by hand: with a secondary alpha of 0.5 and a share of 0.32, a is 0.16, giving 16%
    // secondary and 84% ground in an opaque colour.
    const auto over = [&](double share) {
        const double a = secondary.alphaF() * share;
        return QColor::fromRgbF(static_cast<float>(secondary.redF() * a + ground.redF() * (1 - a)),
                                static_cast<float>(secondary.greenF() * a + ground.greenF() * (1 - a)),
                                static_cast<float>(secondary.blueF() * a + ground.blueF() * (1 - a)));
    };
    const QBrush beat(over(0.32));
    const QBrush plain(over(0.18));
    QColor ring(Qt::white);
    ring.setAlphaF(0.9f);
    const auto& hits = track_.hits();
    const auto size = static_cast<std::int64_t>(hits.size());
    painter.setPen(Qt::NoPen);
    std::optional<QRectF> playingCell;
    // Points at one of the three brushes above, which live until the function returns, so the fill
    // can be laid again after the loop.
    const QBrush* playingBrush = nullptr;
    for (std::int64_t bar = grid.firstBar; bar < grid.endBar; ++bar) {
        // The shift moves the first bar left by its scrolled-out part, and later bars follow at
        // whole bar widths.
        const double barX = static_cast<double>(bar - grid.firstBar) * grid.barWidth - grid.shift;
        for (std::int64_t step = 0; step < DrumGrid::stepsPerBar; ++step) {
            const std::int64_t index = bar * DrumGrid::stepsPerBar + step;
            const QRectF cell(barX + grid.cellX(step), 0, grid.cellWidth, DrumGrid::height);
            // The part of the first bar scrolled out, and the last bar's cells past the edge, are not drawn.
            if (cell.right() <= 0 || cell.left() >= grid.width) continue;
            const bool on = index < size && hits[static_cast<std::size_t>(index)];
            // A hit wins over the beat shade; among silent steps, 0, 4, 8 and 12 of a bar get the
            // stronger fill.
            const QBrush& fill = on ? accent : step % 4 == 0 ? beat : plain;
            painter.setBrush(fill);
            painter.drawRoundedRect(cell, 3, 3);
            if (playing_ == index) {
                playingCell = cell;
                playingBrush = &fill;
            }
        }
    }
    if (playingCell) {
        // A 1.5-point border inside the cell's edge: the white laid over the
        // whole cell, then the cell's own opaque fill inside it again. An
        // antialiased stroke or a ring path costs more than all the cells.
        painter.setBrush(ring);
        painter.drawRoundedRect(*playingCell, 3, 3);
        painter.setBrush(*playingBrush);
        painter.drawRoundedRect(playingCell->adjusted(1.5, 1.5, -1.5, -1.5), 1.5, 1.5);
    }
}

void DrumStepGrid::mousePressEvent(QMouseEvent* event) {
    // QWidget's handler ignores the event, so other buttons pass on to the parent widget.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const auto grid = geometry();
    // The whole frame of a cell takes clicks; the gaps between them do not.
    if (const auto index = grid.stepAt(event->position().x()); index && onToggle) onToggle(*index);
}

DrumScrollControl::DrumScrollControl(DrumScroll& scroll, QWidget* parent) : QWidget(parent), scroll_(scroll) {
    setObjectName(QStringLiteral("drumScrollControl"));
    setFixedHeight(12);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The same 230 and 136 as the fixed leading and trailing widths in DrumTrackRow, so the bar
    // lies under the step grids. A change to one needs the other, and geometry() below too.
    row->addSpacing(230);
    bar_ = new QScrollBar(Qt::Horizontal, this);
    bar_->setObjectName(QStringLiteral("drumScroller"));
    bar_->setAccessibleName(qs(DrumPanelText::scrollerName));
    bar_->setToolTip(qs(DrumPanelText::scrollerHelp));
    bar_->setFixedHeight(12);
    bar_->setRange(0, scrollerUnits);
    row->addWidget(bar_, 1);
    row->addSpacing(136);
    // actionTriggered comes after sliderPosition has changed but before the value does, so the
    // handler can still decide where the bar ends up. Setting the value from code does not emit
    // it.
    connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (syncing_) return;
        using P = DrumGrid::ScrollerPart;
        // Drags and the remaining actions stay `knob`. A slider position of 2500 gives the
        // fraction 0.25.
        P part = P::knob;
        switch (action) {
        case QAbstractSlider::SliderPageStepSub: part = P::decrementPage; break;
        case QAbstractSlider::SliderPageStepAdd: part = P::incrementPage; break;
        case QAbstractSlider::SliderSingleStepSub: part = P::decrementLine; break;
        case QAbstractSlider::SliderSingleStepAdd: part = P::incrementLine; break;
        default: break;
        }
        const auto grid = geometry();
        const double fraction = static_cast<double>(bar_->sliderPosition()) / scrollerUnits;
        scroll_.set(DrumGrid::scrolled(part, grid.scroll, grid.largestScroll, grid.visibleBars(), fraction));
        // Puts the bar at the position really stored. When set() finds the value unchanged it does
        // not run `changed`, and without this the bar could keep the position the user asked for.
        refresh();
    });
}

// The lower limit of 1 keeps the width positive in a narrow panel: 1000 gives 618, while 300 gives
// 1.
DrumGrid::Geometry DrumScrollControl::geometry() const {
    // The bar's width whether it shows or not: the row's fixed columns and gaps taken off.
    return DrumGrid::geometry(std::max(width() - 230 - 136 - 16, 1), bars_, scroll_.value());
}

void DrumScrollControl::show(std::int64_t bars) {
    bars_ = bars;
    refresh();
}

void DrumScrollControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void DrumScrollControl::refresh() {
    const auto grid = geometry();
    const bool shown = grid.largestScroll > 0;
    bar_->setVisible(shown);
    // Leaves before the divisions by largestScroll, which is not above zero here.
    if (!shown) return;
    syncing_ = true;
    // Scales bars to scroll bar units: with 2 bars in view and a largest scroll of 6, the page is
    // 3333, and a scroll of 1.5 becomes the value 2500. The clamps keep both steps at 1 or more
    // and the page within an int.
    const double page = scrollerUnits * grid.visibleBars() / grid.largestScroll;
    bar_->setPageStep(static_cast<int>(std::clamp(page, 1.0, 1e9)));
    bar_->setSingleStep(std::max(1, static_cast<int>(scrollerUnits * DrumGrid::scrollerLine / grid.largestScroll)));
    bar_->setValue(static_cast<int>(std::lround(grid.scroll / grid.largestScroll * scrollerUnits)));
    syncing_ = false;
}

}  // namespace velk
