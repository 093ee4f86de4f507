#pragma once

#include <QWidget>

#include <cstdint>

namespace velk {

// An orange capsule with the number of free slots of a bank.
class FreeSlotsBadge final : public QWidget {
public:
    FreeSlotsBadge(std::int64_t count, double horizontalPadding, QWidget* parent = nullptr);
    void setCount(std::int64_t count);
    std::int64_t count() const { return count_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;

    std::int64_t count_ = 0;
    double padding_ = 0;
};

}  // namespace velk
