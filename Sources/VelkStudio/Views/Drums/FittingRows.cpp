#include "VelkStudio/Views/Drums/FittingRows.hpp"

#include <QEvent>
#include <QLayout>
#include <QStackedLayout>

#include "VelkStudio/Composition/Music/DrumControlsValues.hpp"

namespace velk {

FittingRows::FittingRows(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedLayout(this);
    stack_->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FittingRows::addRow(QWidget* row) {
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    rows_.push_back(row);
    stack_->addWidget(row);
    row->installEventFilter(this);
}

QWidget* FittingRows::currentRow() const { return stack_->currentWidget(); }

int FittingRows::currentIndex() const { return stack_->currentIndex(); }

namespace {

// A hidden form's layouts are never activated, so the nested ones keep the
// size hint of the content they had when last shown (send buttons without
// their titles): measured so, a form too wide looked as if it fitted.
void forgetSizes(QLayout* layout) {
    if (!layout) return;
    for (int i = 0; i < layout->count(); ++i) forgetSizes(layout->itemAt(i)->layout());
    layout->invalidate();
}

}  // namespace

void FittingRows::choose() {
    if (rows_.empty()) return;
    std::vector<int> widths;
    widths.reserve(rows_.size());
    for (QWidget* row : rows_) {
        if (row != stack_->currentWidget()) forgetSizes(row->layout());
        widths.push_back(row->sizeHint().width());
    }
    stack_->setCurrentIndex(static_cast<int>(firstFitting(widths, width())));
}

QSize FittingRows::minimumSizeHint() const {
    return rows_.empty() ? QSize() : QSize(0, rows_.front()->sizeHint().height());
}

QSize FittingRows::sizeHint() const { return rows_.empty() ? QSize() : rows_.front()->sizeHint(); }

void FittingRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    choose();
}

// A form whose content changed its width may no longer be the one that fits.
bool FittingRows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) choose();
    return QWidget::eventFilter(watched, event);
}

}  // namespace velk
