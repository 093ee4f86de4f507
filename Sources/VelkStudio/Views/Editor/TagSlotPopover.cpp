/*
 * Builds a frameless-window popup that lists a rail slot's tags from the second one on, one
 * clickable row each. The popup owns a scroll area and the caller's callbacks; its rows hold a
 * reference back to it and run those callbacks when clicked or when a context menu item is chosen.
 * Showing another slot throws the whole column of rows away and builds a new one, so no row
 * outlives the slot it was made for. Closing the popup deletes it, which is why handlers that call
 * out keep a guarded pointer and look at it again before closing.
 */
#include "VelkStudio/Views/Editor/TagSlotPopover.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

#include "VelkStudio/Composition/Editor/EditorTagValues.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Views/Editor/TagLook.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

constexpr int columnSpacing = 2;
constexpr int slotColumnPadding = 8;

// Named ahead because each row holds a reference to it; the row's functions that call into it are
// defined after the class.
class SlotPopover;

// One tag of the list, the whole row taking clicks.
class PopoverRow final : public QWidget {
public:
    PopoverRow(SlotPopover& popover, EditorTag tag, QWidget* parent);
    const EditorTag& tag() const { return tag_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The ground is filled only while the pointer is over the row; leaving turns the fill off and
    // the role can stay.
    void enterEvent(QEnterEvent*) override {
        setBackgroundRole(QPalette::Midlight);
        setAutoFillBackground(true);
    }
    void leaveEvent(QEvent*) override { setAutoFillBackground(false); }

private:
    // Stays valid for the row's whole life, as the row sits inside the popover's widget tree and
    // is destroyed with it at the latest.
    SlotPopover& popover_;
    EditorTag tag_;
};

class SlotPopover final : public QFrame {
public:
    // As a Qt::Popup it is a window of its own and can reach past the edges of `parent`.
    // WA_DeleteOnClose ends its life on close(), so a caller that keeps the pointer needs a
    // QPointer.
    SlotPopover(QWidget* parent, TagSlotPopover::Actions actions)
        : QFrame(parent, Qt::Popup), actions_(std::move(actions)) {
        setObjectName(QStringLiteral("tagSlotPopover"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        setFixedWidth(TagSlotPopover::width);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        scroll_ = new QScrollArea(this);
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        outer->addWidget(scroll_);
    }

    // Used for the first slot and for each later one. It also sets the popup's height, so it has
    // to run before the popup is first shown.
    void showSlot(const TagRailSlot& slot) {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setSpacing(columnSpacing);
        rows->setContentsMargins(slotColumnPadding, slotColumnPadding, slotColumnPadding, slotColumnPadding);
        // Starts at 1 because the first tag is left out of the list: a slot of four tags gives
        // three rows, and a slot of one or none gives no row.
        for (std::size_t i = 1; i < slot.tags.size(); ++i) rows->addWidget(new PopoverRow(*this, slot.tags[i], column));
        rows->addStretch();
        // setWidget() deletes the column set before, together with its rows.
        scroll_->setWidget(column);
        // The frame's line is added on both sides. With a frame 1 wide, a column 100 high gives
        // 102; one 400 high is cut to 280 and scrolls.
        const int wanted = column->sizeHint().height() + 2 * frameWidth();
        setFixedHeight(std::min(wanted, TagSlotPopover::maximumHeight));
    }

    // The rows are direct children of the column, made in the slot's order, so the children come
    // back in that order. Before the first showSlot() there is no column and the list is empty.
    std::vector<EditorTag> rowTags() const {
        std::vector<EditorTag> tags;
        if (!scroll_->widget()) return tags;
        for (const auto* row : scroll_->widget()->findChildren<PopoverRow*>(Qt::FindDirectChildrenOnly))
            tags.push_back(row->tag());
        return tags;
    }

    const TagSlotPopover::Actions& actions() const { return actions_; }

private:
    TagSlotPopover::Actions actions_;
    QScrollArea* scroll_ = nullptr;
};

PopoverRow::PopoverRow(SlotPopover& popover, EditorTag tag, QWidget* parent)
    : QWidget(parent), popover_(popover), tag_(std::move(tag)) {
    setObjectName(QStringLiteral("tagSlotRow"));
    setAccessibleName(qs(EditorTagValues::editorTagHelp(tag_)));
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(8);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // Only the user's own sound tags get the teal; other kinds stay in the secondary colour.
    const QColor tint = tag_.kind == EditorTagKind::manualSound ? tagTeal() : secondary;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(tagSymbol(popover.actions().symbol(tag_), tint, 12));
    // Wider than the 12-point symbol, so the names start at the same place whatever the symbol's
    // shape.
    symbol->setFixedWidth(18);
    symbol->setAlignment(Qt::AlignCenter);
    line->addWidget(symbol);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name = new QLabel(qs(tag_.displayName()), this);
    auto* kind = new QLabel(qs(EditorTagValues::editorTagKindName(tag_.kind)), this);
    QFont caption = kind->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    kind->setFont(caption);
    kind->setForegroundRole(QPalette::PlaceholderText);
    names->addWidget(name);
    names->addWidget(kind);
    line->addLayout(names);
    line->addSpacing(12);
    line->addStretch();
    auto* time = new QLabel(qs(Format::timestamp(tag_.span.start)), this);
    QFont digits = caption;
    digits.setStyleHint(QFont::Monospace);
    time->setFont(digits);
    time->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(time);
    // Mouse events pass through the labels to the row, so the whole width takes clicks. The loop
    // must come after the last label is made.
    for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Acts on release and only inside the row, so a press can be called off by dragging away; the list
// then stays open.
void PopoverRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Copied, since a callback that leads to showSlot() deletes this row and `tag_` with it.
    const EditorTag tag = tag_;
    QPointer<SlotPopover> popover(&popover_);
    popover_.actions().focusRail();
    popover_.actions().select(tag);
    if (popover) popover->close();
}

// A tag without items leaves the event to the parent. Otherwise every item runs the same dismissal
// and differs only in its title and help text.
void PopoverRow::contextMenuEvent(QContextMenuEvent* event) {
    const auto items = EditorTagValues::editorTagMenuItems(tag_);
    if (items.empty()) return event->ignore();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    for (const auto& item : items) {
        QAction* action = menu->addAction(qs(item.title));
        action->setToolTip(qs(item.help));
        // The popover is the connection's context, and the tag is captured by value, so the action
        // does not depend on the row. The pointer is tested again after the dismissal, which may
        // have closed the list.
        QObject::connect(action, &QAction::triggered, &popover_, [popover = QPointer<SlotPopover>(&popover_), tag = tag_] {
            if (!popover) return;
            popover->actions().dismiss(tag);
            if (popover) popover->close();
        });
    }
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace

// Filled and placed before it is shown, so it appears at its final size and position.
QWidget* TagSlotPopover::open(QWidget* parent, const QPoint& topLeft, const TagRailSlot& slot, Actions actions) {
    auto* popover = new SlotPopover(parent, std::move(actions));
    popover->showSlot(slot);
    popover->move(topLeft);
    popover->show();
    return popover;
}

// A null pointer or a widget of another class fails the cast, and the call then does nothing.
void TagSlotPopover::showSlot(QWidget* popover, const TagRailSlot& slot) {
    if (auto* shown = dynamic_cast<SlotPopover*>(popover)) shown->showSlot(slot);
}

std::vector<EditorTag> TagSlotPopover::rows(const QWidget* popover) {
    if (const auto* shown = dynamic_cast<const SlotPopover*>(popover)) return shown->rowTags();
    return {};
}

}  // namespace velk
