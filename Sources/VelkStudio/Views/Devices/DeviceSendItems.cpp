/*
 * Shows the samples of a send as a list that can be reordered, extended by drops and edited by
 * row. The rows are a copy of the sheet model's state: clicks, menu choices, buttons and drops
 * call the sheet model and never change the rows here. New rows come back only through present,
 * which fills the list model, the delegate's settings and the labels around the list. Painting and
 * click handling compute their rectangles with the same function, so what is drawn is also what
 * reacts.
 */
#include <QAbstractListModel>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <set>

#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSendSheetModel.hpp"
#include "VelkStudio/Views/Devices/DeviceSendSheetParts.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

using Tone = DeviceSendItemRow::ChannelTone;

// Row measures in pixels. They are shared by the layout function, the size hints and thereby by
// both drawing and clicks.
constexpr int itemRowHeight = 24;
constexpr int positionWidth = 18;
constexpr int channelWidth = 28;
constexpr int bankLabelWidth = 52;
constexpr int removeWidth = 20;
constexpr int itemGap = 6;

QColor itemTint(DeviceViewValues::Tint tint) { return QColor(tint.red, tint.green, tint.blue); }

// Where the parts of one row lie; the same for painting and for clicks.
struct ItemRowRects {
    QRect position;
    QRect channel;
    QRect bank;
    QRect name;
    QRect note;
    QRect notSent;
    QRect remove;
};

// Places parts from the left and from the right, and gives the name what remains. For a row 300
// wide from x 0, left starts at 4 and right at 295. Position and channel move left to 28 and then
// 62; the remove button takes 276 to 295 and moves right to 269. The name gets 62 to 269, a width
// of 208. Parts a row lacks keep an empty QRect, which contains no point.
ItemRowRects itemRowRects(const QRect& rect, const DeviceSendItemRow& row, const QFontMetrics& small) {
    ItemRowRects rects;
    int left = rect.left() + 4;
    int right = rect.right() - 4;
    if (row.position) {
        rects.position = QRect(left, rect.top(), positionWidth, rect.height());
        left += positionWidth + itemGap;
    }
    if (row.hasMenu) {
        rects.channel = QRect(left, rect.top() + 2, channelWidth, rect.height() - 4);
        left += channelWidth + itemGap;
    }
    if (row.bankLabel) {
        rects.bank = QRect(left, rect.top(), bankLabelWidth, rect.height());
        left += bankLabelWidth + itemGap;
    }
    // QRect's right edge is inclusive, so a part ending at right begins at right - width + 1.
    rects.remove = QRect(right - removeWidth + 1, rect.top(), removeWidth, rect.height());
    right -= removeWidth + itemGap;
    if (row.notSent) {
        // Measured in the small font the caller passes in, so the text must be drawn with that
        // same font or it won't fit its rectangle.
        const int width = small.horizontalAdvance(QStringLiteral("not sent"));
        rects.notSent = QRect(right - width + 1, rect.top(), width, rect.height());
        right -= width + itemGap;
    }
    if (row.lengthNote) {
        const int width = small.horizontalAdvance(qs(*row.lengthNote));
        rects.note = QRect(right - width + 1, rect.top(), width, rect.height());
        right -= width + itemGap;
    }
    // Clamped to 0, so a very narrow row gives the name no space instead of a negative width.
    rects.name = QRect(left, rect.top(), std::max(0, right - left + 1), rect.height());
    // Closes the gap so that the note starts right behind the name's space. With left at 62, right
    // at 269 and a note 40 wide, the note first lies at 230 and the name gets a width of 162; 62 +
    // 162 = 224, so the note moves to 224.
    if (row.lengthNote) rects.note.moveLeft(std::min(rects.note.left(), left + rects.name.width()));
    return rects;
}

// A flat model over a copy of the rows. It offers dragging and dropping to Qt but turns a drop
// into a call on the sheet.
class SendItemsModel final : public QAbstractListModel {
public:
    SendItemsModel(std::shared_ptr<DeviceSendSheetModel> sheet, QObject* parent)
        : QAbstractListModel(parent), sheet_(std::move(sheet)) {}

    // Changes as little as possible. Equal rows send no signal, and the same number of rows sends
    // dataChanged, so selection and scroll position survive. Only another row count resets the
    // model, which clears the selection. After dataChanged the selection stays with the row
    // numbers, not with the items' ids.
    void setRows(const std::vector<DeviceSendItemRow>& rows) {
        if (rows == rows_) return;
        if (rows.size() == rows_.size()) {
            rows_ = rows;
            if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
            return;
        }
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    // Null for an index outside the list, which callers check. The pointer goes into rows_ and is
    // valid only until the next setRows.
    const DeviceSendItemRow* row(int at) const {
        return at >= 0 && at < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(at)] : nullptr;
    }

    // A list has rows only below the invalid root index; a valid parent must report none.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    // Serves the name and the size; the delegate reads everything else directly through row().
    QVariant data(const QModelIndex& at, int role) const override {
        const DeviceSendItemRow* shown = row(at.row());
        if (!shown) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(shown->name);
        if (role == Qt::SizeHintRole) return QSize(100, itemRowHeight);
        return {};
    }
    // The invalid index stands for the space between and below the rows. Only it accepts drops, so
    // Qt treats a drop as an insertion and not as landing on an item.
    Qt::ItemFlags flags(const QModelIndex& at) const override {
        if (!at.isValid()) return Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override {
        return {QString::fromLatin1(DeviceSendSheetParts::itemOffsetsMime), QStringLiteral("text/uri-list")};
    }
    // The set sorts the rows and removes duplicates, so selecting row 3 and then row 1 yields
    // "1\n3\n", one offset per line.
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        std::set<int> offsets;
        for (const QModelIndex& at : indexes) offsets.insert(at.row());
        QByteArray lines;
        for (const int offset : offsets) lines += QByteArray::number(offset) + '\n';
        auto* data = new QMimeData();
        data->setData(QString::fromLatin1(DeviceSendSheetParts::itemOffsetsMime), lines);
        return data;
    }
    // Action and position play no part: rows of this list and URLs are accepted wherever they are
    // dropped. Whether a URL is a local file is checked only at the drop.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const override {
        return data && (data->hasFormat(QString::fromLatin1(DeviceSendSheetParts::itemOffsetsMime)) || data->hasUrls());
    }
    // The send is edited, not the rows: they follow from it at the next
    // refresh, so the view is told the drop did nothing of its own.
    bool dropMimeData(const QMimeData* data, Qt::DropAction, int at, int, const QModelIndex& parent) override {
        if (!data) return false;
        // A row of 0 or more is the gap to insert at. With -1 the parent's row is used, and with
        // no parent either, the end of the list.
        const int toOffset = at >= 0 ? at : parent.isValid() ? parent.row() : rowCount(QModelIndex());
        const QString own = QString::fromLatin1(DeviceSendSheetParts::itemOffsetsMime);
        // Checked before URLs, so data carrying both formats counts as a move of rows.
        if (data->hasFormat(own)) {
            std::set<std::int64_t> offsets;
            // The text "1\n3\n" splits into "1", "3" and an empty piece, which is skipped, as is a
            // piece that doesn't parse as a number.
            for (const QByteArray& line : data->data(own).split('\n'))
                if (bool ok = false; !line.isEmpty() && (line.toLongLong(&ok), ok)) offsets.insert(line.toLongLong());
            // toOffset counts gaps in the rows as they stand now, with the moved ones still in
            // place.
            sheet_->moveItems(offsets, toOffset);
            return false;
        }
        // URLs that aren't local files are left out. The files are passed on without toOffset.
        std::vector<std::filesystem::path> files;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
        sheet_->dropFiles(files);
        return false;
    }

private:
    std::shared_ptr<DeviceSendSheetModel> sheet_;
    std::vector<DeviceSendItemRow> rows_;
};

// Draws a row and handles its two click areas, the remove symbol and the channel button, without
// creating widgets per row.
class SendItemsDelegate final : public QStyledItemDelegate {
public:
    SendItemsDelegate(std::shared_ptr<DeviceSendSheetModel> sheet, SendItemsModel* items, QObject* parent)
        : QStyledItemDelegate(parent), sheet_(std::move(sheet)), items_(items) {}

    // Chooses "Reel" or "Channel" for the menu entries. It and menuHelp are set by
    // SendItemsView::present and read when a menu opens.
    bool reels = false;
    QString menuHelp;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, itemRowHeight}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& at) const override {
        const DeviceSendItemRow* row = items_->row(at.row());
        if (!row) return;
        painter->save();
        // The highlight is filled before the opacity is lowered, so a selected row that isn't sent
        // keeps its full highlight under half-transparent text.
        if (option.state & QStyle::State_Selected) painter->fillRect(option.rect, option.palette.highlight().color().lighter(170));
        painter->setOpacity(row->notSent ? 0.5 : 1.0);
        // The factor 0.8 must match the one in editorEvent, since the small font's text widths
        // decide where the parts lie.
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.8);
        const ItemRowRects rects = itemRowRects(option.rect, *row, QFontMetrics(small));
        const QColor secondary = option.palette.color(QPalette::PlaceholderText);
        const QColor text = option.palette.color(QPalette::Text);
        if (row->position) {
            painter->setPen(secondary);
            painter->drawText(rects.position, Qt::AlignCenter, QString::number(*row->position));
        }
        if (row->hasMenu) {
            // Conflict is tested first, then overwrite, then a channel picked by hand; a row with
            // none of these tones keeps the muted colour.
            QColor tint = secondary;
            if (row->channelTone == Tone::conflict) tint = itemTint(DeviceViewValues::red);
            else if (row->channelTone == Tone::overwrite) tint = itemTint(DeviceViewValues::orange);
            else if (row->channelTone == Tone::picked) tint = option.palette.color(QPalette::Highlight);
            painter->setPen(tint.lighter(150));
            painter->drawRoundedRect(rects.channel.adjusted(0, 0, -1, -1), 4, 4);
            painter->setPen(tint);
            painter->drawText(rects.channel, Qt::AlignCenter, qs(row->channelText));
        }
        // Bank label, length note and "not sent" use the small font; the name in between needs the
        // normal one, hence the switching.
        painter->setFont(small);
        if (row->bankLabel) {
            painter->setPen(secondary);
            painter->drawText(rects.bank, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Bank %1").arg(*row->bankLabel));
        }
        painter->setFont(option.font);
        QRect nameRect = rects.name;
        if (row->missing) {
            const QColor orange = itemTint(DeviceViewValues::orange);
            // The symbol is 12 high, so 6 above the centre puts it in the middle. The name then
            // begins 16 further right, which leaves a gap of 4.
            painter->drawPixmap(nameRect.left(), nameRect.center().y() - 6,
                                SymbolIcons::pixmap("exclamationmark.triangle.fill", orange, 12));
            nameRect.setLeft(nameRect.left() + 16);
            painter->setPen(orange);
        } else {
            painter->setPen(text);
        }
        // Shortened with an ellipsis for the space left after the symbol has taken its share.
        const QString name = QFontMetrics(option.font).elidedText(qs(row->name), Qt::ElideRight, nameRect.width());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->setFont(small);
        if (row->lengthNote) {
            painter->setPen(itemTint(DeviceViewValues::orange));
            painter->drawText(rects.note, Qt::AlignLeft | Qt::AlignVCenter, qs(*row->lengthNote));
        }
        if (row->notSent) {
            painter->setPen(secondary);
            painter->drawText(rects.notSent, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("not sent"));
        }
        painter->drawPixmap(rects.remove.center().x() - 7, rects.remove.center().y() - 7,
                            SymbolIcons::pixmap("minus.circle", secondary, 14));
        painter->restore();
    }

    // Acts when the mouse button is released, on rectangles computed afresh for this row.
    // Returning true marks the event as handled; elsewhere in the row false leaves it to Qt.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& at) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        const DeviceSendItemRow* row = items_->row(at.row());
        if (!row) return false;
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.8);
        const ItemRowRects rects = itemRowRects(option.rect, *row, QFontMetrics(small));
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (rects.remove.contains(point)) {
            // row points into the list model's rows, which a refresh may replace, so nothing reads
            // it after this call.
            sheet_->removeItem(row->id);
            return true;
        }
        if (row->hasMenu && rects.channel.contains(point)) {
            openMenu(*row, option.widget, rects.channel.bottomLeft());
            return true;
        }
        return false;
    }

    // The channel or reel menu of a row, shown under its button.
    QMenu* openMenu(const DeviceSendItemRow& row, const QWidget* over, QPoint at) const {
        // Qt hands the delegate a const widget, while a menu's parent must be non-const. The cast
        // serves only to set the parent.
        auto* menu = new QMenu(const_cast<QWidget*>(over));
        menu->setObjectName(QStringLiteral("channelMenu"));
        // popup returns at once, so no caller waits to delete the menu; it deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setToolTip(menuHelp);
        // Id and sheet are copied for the actions, because a choice may come after row has been
        // replaced by a refresh. The shared pointer keeps the sheet model alive for as long as the
        // menu can call it.
        const std::int64_t id = row.id;
        std::shared_ptr<DeviceSendSheetModel> sheet = sheet_;
        for (const auto& entry : sheet_->channelEntries()) {
            const std::int64_t channel = *entry.value;
            const QString title = reels ? QStringLiteral("Reel %1").arg(channel) : QStringLiteral("Channel %1").arg(channel);
            QAction* action = menu->addAction(title);
            action->setCheckable(true);
            // A row without a slot has no entry checked.
            action->setChecked(row.slot && row.slot->channel == channel);
            QObject::connect(action, &QAction::triggered, menu, [sheet, id, channel] { sheet->pickChannel(channel, id); });
        }
        menu->addSeparator();
        QAction* automatic = menu->addAction(QStringLiteral("Automatic"));
        // Enabled only where a channel was picked, since there is otherwise nothing to undo. It
        // sends nullopt in place of a channel number.
        automatic->setEnabled(row.picked.has_value());
        QObject::connect(automatic, &QAction::triggered, menu, [sheet, id] { sheet->pickChannel(std::nullopt, id); });
        // A popup is placed in screen coordinates, so the point is converted from the widget's
        // own; without a widget it is used as it is.
        menu->popup(over ? over->mapToGlobal(at) : at);
        return menu;
    }

private:
    std::shared_ptr<DeviceSendSheetModel> sheet_;
    SendItemsModel* items_;
};

// The list takes its drops itself: rows and files become edits of the send,
// placed before the row under the pointer (after the last row below them).
class SendItemsList final : public QListView {
public:
    using QListView::QListView;

protected:
    // The enter, move and drop handlers don't call QListView's versions, so Qt's own reordering
    // never runs beside the sheet's.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!accepts(event->mimeData())) return event->ignore();
        setTargeted(true);
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (!accepts(event->mimeData())) return event->ignore();
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override {
        setTargeted(false);
        QListView::dragLeaveEvent(event);
    }
    void dropEvent(QDropEvent* event) override {
        // The border is removed before the check, so a refused drop clears it too.
        setTargeted(false);
        if (!accepts(event->mimeData())) return event->ignore();
        const QPoint at = event->position().toPoint();
        const QModelIndex under = indexAt(at);
        int row = model()->rowCount();
        // The middle of the row decides: over row 3, the upper half gives 3 (before it) and the
        // lower half gives 4 (after it). Where no row lies under the pointer, the row count set
        // above stands, which is the end.
        if (under.isValid()) row = at.y() > visualRect(under).center().y() ? under.row() + 1 : under.row();
        // The return value is ignored on purpose, as dropMimeData returns false even when it has
        // passed the edit on.
        model()->dropMimeData(event->mimeData(), event->dropAction(), row, 0, QModelIndex());
        event->acceptProposedAction();
    }

private:
    // Asks the list model, so the rule for what may be dropped lives in one place.
    bool accepts(const QMimeData* data) const {
        return model() && model()->canDropMimeData(data, Qt::MoveAction, -1, 0, QModelIndex());
    }
    // Draws a border while an accepted drag is over the list. An empty style sheet takes it away
    // again.
    void setTargeted(bool targeted) {
        setStyleSheet(targeted ? QStringLiteral("QListView { border: 2px solid palette(highlight); border-radius: 6px; }")
                               : QString());
    }
};

// Composes header, list, buttons and issues. Its buttons only call the sheet model; the visible
// result arrives with the next present.
class SendItemsView final : public QWidget {
public:
    SendItemsView(std::shared_ptr<DeviceSendSheetModel> sheet, QWidget* parent)
        : QWidget(parent), sheet_(std::move(sheet)) {
        setObjectName(QStringLiteral("sendItems"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* header = new QHBoxLayout();
        auto* title = new QLabel(QStringLiteral("Samples"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        header->addWidget(title);
        count_ = new QLabel(this);
        count_->setObjectName(QStringLiteral("sendItemsCount"));
        count_->setForegroundRole(QPalette::PlaceholderText);
        header->addWidget(count_);
        header->addStretch(1);
        hint_ = new QLabel(this);
        hint_->setObjectName(QStringLiteral("sendItemsHint"));
        hint_->setForegroundRole(QPalette::PlaceholderText);
        QFont caption = hint_->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        hint_->setFont(caption);
        header->addWidget(hint_);
        column->addLayout(header);

        // The delegate reads rows from this list model, so both must be given the same instance,
        // and the model has to exist first.
        model_ = new SendItemsModel(sheet_, this);
        delegate_ = new SendItemsDelegate(sheet_, model_, this);
        list_ = new SendItemsList(this);
        list_->setObjectName(QStringLiteral("sendItemsList"));
        list_->setModel(model_);
        list_->setItemDelegate(delegate_);
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list_->setDragEnabled(true);
        list_->setAcceptDrops(true);
        list_->viewport()->setAcceptDrops(true);  // drags land on the viewport
        list_->setDropIndicatorShown(true);
        list_->setDragDropMode(QAbstractItemView::DragDrop);
        list_->setDefaultDropAction(Qt::MoveAction);
        list_->setMouseTracking(true);
        list_->setFixedHeight(200);
        column->addWidget(list_);
        // Lies on top of the viewport outside of any layout, so its geometry is set by hand in
        // present and resizeEvent.
        empty_ = new QLabel(list_->viewport());
        empty_->setObjectName(QStringLiteral("sendItemsEmpty"));
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setForegroundRole(QPalette::PlaceholderText);
        // Mouse events pass through to the list beneath.
        empty_->setAttribute(Qt::WA_TransparentForMouseEvents);

        auto* buttons = new QHBoxLayout();
        addSelected_ = new QPushButton(QStringLiteral("Add Selected"), this);
        addSelected_->setObjectName(QStringLiteral("addSelected"));
        addSelected_->setToolTip(QStringLiteral("Adds the samples selected in the library."));
        // In a dialog, push buttons are auto-default, and Return in another field could press one
        // of them. The other two buttons switch it off for the same reason.
        addSelected_->setAutoDefault(false);
        addDrums_ = new QPushButton(QStringLiteral("Add from Drums"), this);
        addDrums_->setObjectName(QStringLiteral("addFromDrums"));
        addDrums_->setToolTip(QStringLiteral("Adds the samples of the drum machine's tracks."));
        addDrums_->setAutoDefault(false);
        automatic_ = new QPushButton(this);
        automatic_->setObjectName(QStringLiteral("automaticChannels"));
        automatic_->setAutoDefault(false);
        buttons->addWidget(addSelected_);
        buttons->addWidget(addDrums_);
        buttons->addStretch(1);
        buttons->addWidget(automatic_);
        column->addLayout(buttons);
        issues_ = DeviceSendSheetParts::makePlanIssuesView(this);
        column->addWidget(issues_);

        connect(addSelected_, &QPushButton::clicked, this, [this] { sheet_->addSelected(); });
        connect(addDrums_, &QPushButton::clicked, this, [this] { sheet_->addFromDrums(); });
        connect(automatic_, &QPushButton::clicked, this, [this] { sheet_->useAutomaticChannels(); });
    }

    // The only way new state enters the view. It may be called repeatedly with unchanged values,
    // as the list and the issues compare before they rebuild.
    void present(const DeviceSendItemsShown& shown, bool canAddSelected, bool canAddFromDrums) {
        model_->setRows(shown.rows);
        delegate_->reels = shown.reels;
        delegate_->menuHelp = qs(shown.menuHelp);
        // setRows sends no signal for equal rows, so a repaint is requested here in either case.
        list_->viewport()->update();
        count_->setText(qs(shown.count));
        hint_->setVisible(shown.hint.has_value());
        hint_->setText(qs(shown.hint.value_or("")));
        list_->setFixedHeight(shown.listHeight);
        empty_->setText(qs(shown.emptyText));
        empty_->setVisible(shown.rows.empty());
        // Covers the viewport's present size; when the view is resized later, resizeEvent does it
        // again.
        empty_->setGeometry(list_->viewport()->rect());
        addSelected_->setEnabled(canAddSelected);
        addDrums_->setEnabled(canAddFromDrums);
        automatic_->setVisible(shown.automaticTitle.has_value());
        automatic_->setText(qs(shown.automaticTitle.value_or("")));
        automatic_->setToolTip(qs(shown.automaticHelp));
        automatic_->setEnabled(shown.automaticEnabled);
        DeviceSendSheetParts::showPlanIssues(issues_, shown.issues);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        empty_->setGeometry(list_->viewport()->rect());
    }

private:
    // Shared with the list model and the delegate, each of which holds its own pointer to the same
    // sheet model.
    std::shared_ptr<DeviceSendSheetModel> sheet_;
    SendItemsModel* model_ = nullptr;
    SendItemsDelegate* delegate_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* hint_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* addSelected_ = nullptr;
    QPushButton* addDrums_ = nullptr;
    QPushButton* automatic_ = nullptr;
    QWidget* issues_ = nullptr;
};

}  // namespace

QWidget* DeviceSendSheetParts::makeSendItems(std::shared_ptr<DeviceSendSheetModel> sheet, QWidget* parent) {
    return new SendItemsView(std::move(sheet), parent);
}

// A null pointer or a widget not made by makeSendItems is ignored, since the cast then gives null.
void DeviceSendSheetParts::showSendItems(QWidget* view, const DeviceSendItemsShown& shown, bool canAddSelected,
                                             bool canAddFromDrums) {
    if (auto* items = dynamic_cast<SendItemsView*>(view)) items->present(shown, canAddSelected, canAddFromDrums);
}

}  // namespace velk
