/*
 * Hands the children's sizes to flowArrange and puts its answer on screen. heightForWidth,
 * sizeHint and setGeometry all go through arranged(), which only measures when it gets no
 * rectangle and also moves the children when it gets one. The height promised to Qt and the lines
 * drawn therefore come from the same calculation.
 */
#include "VelkStudio/Views/Inspector/FlowLayout.hpp"

#include <QWidget>

#include <cmath>

#include "VelkStudio/Composition/Inspector/InspectorValues.hpp"

namespace velk {

FlowLayout::FlowLayout(QWidget* parent, double spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Frees the layout items only: deleting a widget's item leaves the widget itself, which belongs to
// its parent widget.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }
int FlowLayout::count() const { return static_cast<int>(items_.size()); }
QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_.at(index) : nullptr; }
QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }
int FlowLayout::heightForWidth(int width) const { return arranged(width, nullptr).height(); }
QSize FlowLayout::sizeHint() const { return arranged(flowDefaultWidth, nullptr); }
QSize FlowLayout::minimumSize() const {
    // As narrow as the widest child; the height follows the width given.
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
    return size;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arranged(rect.width(), &rect);
}

void FlowLayout::clear() {
    while (QLayoutItem* item = takeAt(0)) {
        // A chip may be inside its own click: it goes once that returns.
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop, so without hiding first the old chip would
            // stay drawn until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QSize FlowLayout::arranged(double width, const QRect* place) const {
    std::vector<QLayoutItem*> shown;
    std::vector<FlowSize> sizes;
    // Hidden children take no room. shown and sizes are filled together so that one index serves
    // both and the origins; an index into items_ would be off after the first skipped child.
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize ideal = item->sizeHint();
        shown.push_back(item);
        sizes.push_back({double(ideal.width()), double(ideal.height())});
    }
    const FlowArrangement arrangement = flowArrange(width, spacing_, sizes);
    if (place) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const QPoint origin(place->x() + int(std::lround(arrangement.origins[i].x)),
                                place->y() + int(std::lround(arrangement.origins[i].y)));
            shown[i]->setGeometry(QRect(origin, QSize(int(sizes[i].width), int(sizes[i].height))));
        }
    }
    // Rounds up so that a fractional extent, say 41.2, reserves 42 pixels and does not cut off the
    // last line.
    return {int(std::ceil(arrangement.size.width)), int(std::ceil(arrangement.size.height))};
}

}  // namespace velk
