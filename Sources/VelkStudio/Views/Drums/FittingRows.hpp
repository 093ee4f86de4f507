#pragma once

#include <vector>

#include <QWidget>

class QStackedLayout;

namespace velk {

// Forms of one row, widest first, stacked: the first whose width fits
// shows, chosen again whenever the width or a form's content changes. Any
// width will do (the narrowest form shows then), so the row never holds
// its window wide. Only view sources include this header.
class FittingRows : public QWidget {
public:
    explicit FittingRows(QWidget* parent = nullptr);
    void addRow(QWidget* row);
    QWidget* currentRow() const;
    int currentIndex() const;
    // Picks the form that fits now.
    void choose();
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStackedLayout* stack_ = nullptr;
    std::vector<QWidget*> rows_;
};

}  // namespace velk
