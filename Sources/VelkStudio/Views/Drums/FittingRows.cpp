#include "VelkStudio/Views/Drums/FittingRows.hpp"

#include <QEvent>
#include <QStackedLayout>

#include "VelkStudio/Composition/DrumControlsValues.hpp"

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

void FittingRows::choose() {
    if (rows_.empty()) return;
    std::vector<int> widths;
    widths.reserve(rows_.size());
    for (const QWidget* row : rows_) widths.push_back(row->sizeHint().width());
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
