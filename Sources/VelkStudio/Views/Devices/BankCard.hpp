#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VelkStudio/Composition/Devices/BankCardValues.hpp"

class QMenu;
class QPainter;
class QMimeData;
class QPushButton;
class QToolButton;

namespace velk {

class DeviceRenameField;
class FreeSlotsBadge;
class NameIssueIcon;

// One bank of a set as a card: a header (title, name or its rename field,
// free-slot badge, "Try in Drum Machine", the folder button) over the
// bank's slots. The slots are drawn by the card itself, rows of 8 equal
// columns or a list of named files, because a widget per text would make a
// set of hundreds of banks slow to show. Its height depends on the bank
// alone, so a set view can hold its place before the card is made.
class BankCard final : public QWidget {
public:
    BankCard(BankCardCalls& calls, BankCardInputs inputs, QWidget* parent = nullptr);
    ~BankCard() override;

    // New contents in place: an open rename field stays while the marker
    // still names this bank.
    void setInputs(BankCardInputs inputs);
    const BankCardInputs& inputs() const { return inputs_; }
    // Opens or closes the rename field as the marker now says.
    void followRenameMarker();

    static int heightFor(const DeviceBank& bank, const DeviceLayout& layout);
    QSize sizeHint() const override;

    // Where things are drawn, in the card's coordinates.
    QRect titleRect() const;
    QRect slotRect(std::int64_t slot) const;  // a cell or a file row; empty when not shown
    std::vector<QRect> fillerRects() const;
    std::optional<std::int64_t> slotAt(const QPoint& point) const;
    QPushButton* tryButton() const { return try_; }
    QToolButton* revealButton() const { return reveal_; }
    FreeSlotsBadge* badge() const { return badge_; }
    DeviceRenameField* renameField() const { return field_; }
    // Whether the slot's record is the selected sample (drawn in the accent).
    bool isSlotSelected(std::int64_t slot) const;
    // What a drag from `slot` carries (the caller owns it); none from an
    // empty slot.
    QMimeData* dragData(std::int64_t slot) const;
    // The context menu at `point` (a slot's when it holds a sample, else the
    // card's), owned by `parent`; empty when it has no items.
    QMenu* menuAt(const QPoint& point, QWidget* parent);

    // The slots drawn (cells or file rows), in order.
    std::vector<std::int64_t> shownSlots() const;
    // The slot the keyboard is on while the card has focus.
    std::optional<std::int64_t> focusedSlot() const { return focusSlot_; }
    void focusSlot(std::int64_t slot);
    // What a click on the slot does (select and play its sample).
    void pressSlot(std::int64_t slot);
    // Opens the slot's context menu (the card's when the slot has none) at
    // the slot, as a popup; none when it has no items.
    QMenu* openSlotMenu(std::int64_t slot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Fonts;
    struct Geometry;
    Geometry geometry() const;
    QRect slotRectIn(const Geometry& shape, std::int64_t slot) const;
    void placeHeader();
    void refreshHeader();
    void closeRenameField();
    void paintCell(QPainter& painter, const QRect& rect, const BankCardValues::SlotText& text, bool selected);
    void paintFileRow(QPainter& painter, const QRect& rect, const BankCardValues::SlotText& text, bool selected);
    void paintFocus(QPainter& painter);

    BankCardCalls& calls_;
    BankCardInputs inputs_;
    std::unique_ptr<Fonts> fonts_;
    QPushButton* try_ = nullptr;
    QToolButton* reveal_ = nullptr;
    FreeSlotsBadge* badge_ = nullptr;
    NameIssueIcon* nameIcon_ = nullptr;
    DeviceRenameField* field_ = nullptr;
    bool gone_ = false;
    std::optional<QPoint> pressed_;
    std::optional<std::int64_t> pressedSlot_;
    std::optional<std::int64_t> focusSlot_;
};

}  // namespace velk
