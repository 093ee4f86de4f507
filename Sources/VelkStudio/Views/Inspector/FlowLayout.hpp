#pragma once

#include <QLayout>
#include <QList>

namespace velk {

// Lines its widgets up left to right and starts a new line when the next
// one does not fit; each is drawn at its own size and the lines' children
// share their top edge. Chips of tags, counts and moments use it. It keeps
// no cache: every pass measures the children again.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, double spacing = 6);
    ~FlowLayout() override;

    double flowSpacing() const { return spacing_; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Removes every item; their widgets are hidden and deleted later.
    void clear();

private:
    QSize arranged(double width, const QRect* place) const;

    QList<QLayoutItem*> items_;
    double spacing_;
};

}  // namespace velk
