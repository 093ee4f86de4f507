/*
 * Shows one bank of a device as a card and turns mouse, keyboard, menu and screen-reader input
 * into BankCardValues actions on the shared calls. The slots are painted parts, not widgets: the
 * layout is computed afresh on demand, and painting, hit testing, focus and accessibility share
 * one slot rectangle function. A bank is either a grid of numbered cells or a list of named files,
 * and the slot code branches on that. New inputs replace the old as a whole, after which the
 * header, the height and the picture follow. The rename field exists only while the marker kept by
 * the calls names this bank.
 */
#include "VelkStudio/Views/Devices/BankCard.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <map>

#include "VelkStudio/Views/Devices/DeviceRenameField.hpp"
#include "VelkStudio/Views/Devices/FreeSlotsBadge.hpp"
#include "VelkStudio/Views/Devices/NameIssueIcon.hpp"
#include "VelkStudio/Views/Library/LibraryRowView.hpp"
#include "VelkStudio/Views/PaintedPartAccessible.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// heightFor and slotRectIn must use the same sizes, or the last row would fall outside the card's
// fixed height.
constexpr int cardPadding = 10;
constexpr int headerHeight = 28;
constexpr int headerGap = 8;
constexpr int headerSpacing = 8;
// 54 for the text plus 6 of padding above and below makes 66; three rows of cells take 3 * 66 + 2
// * 6 = 210.
constexpr int cellHeight = 54 + 2 * 6;
constexpr int cellGap = 6;
constexpr int cellPadding = 6;
constexpr int fileRowHeight = 20;
constexpr int fileRowGap = 4;
constexpr int noFilesHeight = 16;
constexpr int fileNumberWidth = 22;
constexpr int renameFieldMaxWidth = 240;

QFont scaledFont(const QFont& base, double factor, bool bold) {
    QFont font = base;
    // A font sized in pixels reports a point size of -1; it keeps its size.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// Takes only the size from `base`; family and weight come from the system's fixed font.
QFont monospaced(const QFont& base) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0) font.setPointSizeF(base.pointSizeF());
    return font;
}

// Sets the alpha outright, whatever the palette colour had.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The name in at most two lines: the first as many words as fit, the second
// elided.
void drawTwoLines(QPainter& painter, const QRect& rect, const QString& text) {
    const QFontMetrics metrics(painter.font());
    if (metrics.horizontalAdvance(text) <= rect.width()) {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
        return;
    }
    // The longest prefix that fits and ends before a space. If "Kick Deep Long" fits only up to
    // "Kick Deep L", the cut moves from 4 to 9 and the first line reads "Kick Deep".
    int cut = 0;
    for (int i = 1; i <= text.size(); ++i) {
        if (metrics.horizontalAdvance(text.left(i)) > rect.width()) break;
        if (i == text.size() || text.at(i).isSpace()) cut = i;
    }
    // No word end fits, so a long first word is cut between characters, after one character at
    // least, however narrow the rectangle.
    if (cut == 0) cut = std::max<qsizetype>(1, [&] {
        qsizetype fit = 0;
        while (fit < text.size() && metrics.horizontalAdvance(text.left(fit + 1)) <= rect.width()) ++fit;
        return fit;
    }());
    const QString first = text.left(cut);
    // Trimming drops the space at the cut, so the second line starts flush left.
    const QString rest = metrics.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, rect.width());
    painter.drawText(QRect(rect.left(), rect.top(), rect.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop, first);
    painter.drawText(QRect(rect.left(), rect.top() + metrics.height(), rect.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, rest);
}

// One slot for screen readers: a button named by what the cell shows ("3,
// Kick Deep, 0.8 s"), pressed to select and play it, with its menu.
class SlotAccessible final : public PaintedPartAccessible<BankCard> {
public:
    // Bound to the slot's number and not its position, so it looks up the current text and
    // rectangle on each query.
    SlotAccessible(BankCard* card, std::int64_t slot) : PaintedPartAccessible(card), slot_(slot) {}
    QString text(QAccessible::Text kind) const override {
        if (!owner_ || kind != QAccessible::Name) return {};
        const BankCardValues::SlotText shown = slotText();
        QStringList parts{qs(shown.number), qs(shown.name)};
        if (!shown.seconds.empty()) parts << qs(shown.seconds);
        return parts.join(QStringLiteral(", "));
    }
    QRect rect() const override {
        if (!owner_) return {};
        // slotRect is in card coordinates, while accessibility asks for screen coordinates. A slot
        // that is gone gives a null rectangle.
        const QRect local = owner_->slotRect(slot_);
        return local.isNull() ? QRect() : QRect(owner_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!owner_) return state;
        state.focusable = true;
        state.focused = owner_->hasFocus() && owner_->focusedSlot() == slot_;
        // Only a slot with a sample can be selected, in line with isSlotSelected.
        state.selectable = slotText().hasSample;
        state.selected = owner_->isSlotSelected(slot_);
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override {
        if (!owner_) return;
        if (name == pressAction()) owner_->pressSlot(slot_);
        if (name == showMenuAction()) owner_->openSlotMenu(slot_);
    }

private:
    // Reads through owner_ unchecked, so callers test it first. A file row no longer in the bank
    // yields empty text.
    BankCardValues::SlotText slotText() const {
        const BankCardInputs& inputs = owner_->inputs();
        if (inputs.layout.bankLayout().isNamedFiles) {
            for (const auto& row : BankCardValues::namedFileRows(inputs.bank, inputs.samples))
                if (row.slot == slot_) return row;
            return {};
        }
        return BankCardValues::cell(slot_, inputs.samples);
    }
    std::int64_t slot_;
};

// The card for screen readers: named by its title, one child per slot.
class BankCardAccessible final : public QAccessibleWidget {
public:
    explicit BankCardAccessible(BankCard* card) : QAccessibleWidget(card, QAccessible::Grouping) {}
    // The slot interfaces were registered with Qt by child, so they are removed by id and not with
    // a plain delete.
    ~BankCardAccessible() override {
        for (const auto& [slot, id] : slots_) QAccessible::deleteAccessibleInterface(id);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return qs(BankCardValues::title(card()->inputs().bank, card()->inputs().layout));
        return QAccessibleWidget::text(kind);
    }
    // Real child widgets come first and the painted slots after them; child and focusChild count
    // positions the same way.
    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(card()->shownSlots().size());
    }
    QAccessibleInterface* child(int position) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (position < widgets) return QAccessibleWidget::child(position);
        const auto shown = card()->shownSlots();
        // With 5 child widgets, position 7 becomes index 2, the third shown slot.
        const auto index = static_cast<std::size_t>(position - widgets);
        if (index >= shown.size()) return nullptr;
        const std::int64_t slot = shown[index];
        // A slot gets the same object each time, which indexOfChild relies on when it compares
        // pointers.
        if (const auto found = slots_.find(slot); found != slots_.end()) return QAccessible::accessibleInterface(found->second);
        auto* made = new SlotAccessible(card(), slot);
        // Qt's accessibility cache takes over the object; only its id is kept here. The map is
        // mutable because Qt asks for children through a const method.
        slots_[slot] = QAccessible::registerAccessibleInterface(made);
        return made;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Searching through child creates the interfaces of the slots it passes.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    // Keyboard focus belongs to the card as a whole, so the focused slot is reported in its place.
    // While another widget has focus, such as the rename field, Qt's own search answers.
    QAccessibleInterface* focusChild() const override {
        const auto focused = card()->focusedSlot();
        if (!card()->hasFocus() || !focused) return QAccessibleWidget::focusChild();
        const auto shown = card()->shownSlots();
        const auto at = std::find(shown.begin(), shown.end(), *focused);
        return at == shown.end() ? nullptr : child(QAccessibleWidget::childCount() + static_cast<int>(at - shown.begin()));
    }

private:
    // The cast holds because bankCardFactory makes this object only for marked cards.
    BankCard* card() const { return static_cast<BankCard*>(widget()); }
    mutable std::map<std::int64_t, QAccessible::Id> slots_;
};

QAccessibleInterface* bankCardFactory(const QString&, QObject* object) {
    // The property stands in for a type check before the static_cast, so no other kind of object
    // may carry it.
    if (!object || !object->property("velkBankCard").toBool()) return nullptr;
    return new BankCardAccessible(static_cast<BankCard*>(object));
}

}  // namespace

// Filled once in the constructor; the stored heights spare paintCell from measuring fonts for each
// cell.
struct BankCard::Fonts {
    QFont title;
    QFont name;
    QFont number;
    QFont caption;
    QFont seconds;
    int numberHeight = 0;
    int captionHeight = 0;
    int secondsHeight = 0;
};

// A snapshot of the layout for the current size and inputs. It is never stored, so it cannot go
// stale; columnWidth matters only to the grid.
struct BankCard::Geometry {
    QRect header;
    QRect title;
    QRect name;  // the name's text, or where the rename field goes
    int slotsTop = 0;
    int columnWidth = 0;
    DeviceBankLayout bankLayout;
};

BankCard::BankCard(BankCardCalls& calls, BankCardInputs inputs, QWidget* parent)
    : QWidget(parent), calls_(calls), inputs_(std::move(inputs)), fonts_(std::make_unique<Fonts>()) {
    setObjectName(QStringLiteral("bankCard"));
    fonts_->title = scaledFont(font(), 0.95, true);
    fonts_->name = monospaced(scaledFont(font(), 0.95, false));
    fonts_->number = scaledFont(font(), 0.8, true);
    fonts_->caption = scaledFont(font(), 0.85, false);
    fonts_->seconds = scaledFont(font(), 0.8, false);
    fonts_->numberHeight = QFontMetrics(fonts_->number).height();
    fonts_->captionHeight = QFontMetrics(fonts_->caption).height();
    fonts_->secondsHeight = QFontMetrics(fonts_->seconds).height();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The static initialiser runs once per process, so further cards don't install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(bankCardFactory);
        return true;
    }();
    (void)installed;
    setProperty("velkBankCard", true);
    // The slots take focus through the card: arrows move between them.
    setFocusPolicy(Qt::StrongFocus);
    try_ = new QPushButton(QString::fromUtf8(BankCardValues::tryTitle), this);
    try_->setObjectName(QStringLiteral("tryInDrumMachine"));
    try_->setFont(scaledFont(font(), 0.9, false));
    // Reads inputs_ at the time of the click, so setInputs needn't connect the button anew.
    QObject::connect(try_, &QPushButton::clicked, this, [this] { BankCardValues::tryInDrumMachine(inputs_, calls_); });
    reveal_ = new QToolButton(this);
    reveal_->setObjectName(QStringLiteral("revealBank"));
    reveal_->setAutoRaise(true);
    reveal_->setIcon(SymbolIcons::icon("folder", palette().color(QPalette::WindowText)));
    reveal_->setToolTip(QString::fromUtf8(BankCardValues::revealHelp));
    QObject::connect(reveal_, &QToolButton::clicked, this, [this] { BankCardValues::reveal(inputs_, calls_); });
    badge_ = new FreeSlotsBadge(0, 6, this);
    nameIcon_ = new NameIssueIcon(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Comes last because it uses the buttons, the badge and the icon created above.
    refreshHeader();
}

BankCard::~BankCard() {
    // A field going with its card may still end its edit: nobody hears it.
    gone_ = true;
    // Deleted here and not by QWidget's destructor, which runs after this class's members are
    // gone: the field's callbacks still read gone_.
    delete field_;
}

void BankCard::setInputs(BankCardInputs inputs) {
    // Compared before the move, while both the old and the new inputs exist.
    const bool sameHeight =
            heightFor(inputs.bank, inputs.layout) == heightFor(inputs_.bank, inputs_.layout);
    inputs_ = std::move(inputs);
    refreshHeader();
    // Makes the surrounding layout ask sizeHint again, which is needed only when the number of
    // rows changed the height.
    if (!sameHeight) updateGeometry();
    update();
}

// Needs no widget state, so setInputs can compare two banks with it. Three named files take 3 * 20
// + 2 * 4 = 68, and the card 10 + 28 + 8 + 68 + 10 = 124.
int BankCard::heightFor(const DeviceBank& bank, const DeviceLayout& layout) {
    const DeviceBankLayout bankLayout = layout.bankLayout();
    int slots = 0;
    if (bankLayout.isNamedFiles) {
        const int rows = static_cast<int>(bank.files.size());
        // An empty list still reserves one line for the text that says there are no files.
        slots = rows == 0 ? noFilesHeight : rows * fileRowHeight + (rows - 1) * fileRowGap;
    } else {
        const auto rows = static_cast<int>(BankCardValues::slotRows(bankLayout.slotNumbers).size());
        slots = rows == 0 ? 0 : rows * cellHeight + (rows - 1) * cellGap;
    }
    return cardPadding + headerHeight + headerGap + slots + cardPadding;
}

// The height is binding because the vertical policy is Fixed; 480 is only a preferred width, since
// the card expands sideways.
QSize BankCard::sizeHint() const { return {480, heightFor(inputs_.bank, inputs_.layout)}; }

BankCard::Geometry BankCard::geometry() const {
    Geometry geometry;
    const int inner = std::max(0, width() - 2 * cardPadding);
    geometry.header = QRect(cardPadding, cardPadding, inner, headerHeight);
    geometry.bankLayout = inputs_.layout.bankLayout();
    const QFontMetrics titleMetrics(fonts_->title);
    const int titleWidth = titleMetrics.horizontalAdvance(qs(BankCardValues::title(inputs_.bank, inputs_.layout))) + 2;
    geometry.title = QRect(geometry.header.left(), geometry.header.top(), titleWidth, headerHeight);
    // QRect::right() is the last pixel inside, so 1 is added to reach the first pixel after it.
    const int nameLeft = geometry.title.right() + 1 + headerSpacing;
    int nameWidth = 0;
    if (field_) {
        // The field asks for its full width here and is narrowed below if the buttons leave less.
        nameWidth = renameFieldMaxWidth;
    } else if (!inputs_.bank.name.empty()) {
        nameWidth = QFontMetrics(fonts_->name).horizontalAdvance(qs(inputs_.bank.name)) + 2;
    }
    // Uses size hints, not current positions, because placeHeader calls this before it places the
    // buttons.
    const int rightEdge = geometry.header.right() - reveal_->sizeHint().width() - try_->sizeHint().width() - 2 * headerSpacing;
    // The inner max keeps the upper bound at 0 or more on a narrow card; std::clamp requires a
    // lower bound no greater than the upper.
    nameWidth = std::clamp(nameWidth, 0, std::max(0, rightEdge - nameLeft));
    geometry.name = QRect(nameLeft, geometry.header.top(), nameWidth, headerHeight);
    geometry.slotsTop = geometry.header.bottom() + 1 + headerGap;
    // Whole pixels only: 460 inside with 8 columns gives (460 - 42) / 8 = 52, and the 2 left over
    // stay at the right.
    geometry.columnWidth = std::max(0, (inner - (BankCardValues::columns - 1) * cellGap) / BankCardValues::columns);
    return geometry;
}

void BankCard::refreshHeader() {
    const DeviceBank& bank = inputs_.bank;
    try_->setEnabled(!inputs_.samples.empty());
    reveal_->setAccessibleName(qs(BankCardValues::revealLabel(bank, inputs_.layout)));
    const auto free = BankCardValues::badge(bank);
    badge_->setCount(free.value_or(0));
    badge_->setVisible(free.has_value());
    nameIcon_->setReport(inputs_.layout.checkBankName(bank.name));
    // There is nothing to mark without a name, and while renaming the field stands in the name's
    // place.
    if (bank.name.empty() || field_) nameIcon_->hide();
    // Before placeHeader, because opening or closing the field changes where the rest of the
    // header goes.
    followRenameMarker();
    placeHeader();
}

// Brings the field in line with the marker and can be called repeatedly: it opens, keeps or closes
// the field as needed.
void BankCard::followRenameMarker() {
    const bool renaming = BankCardValues::isRenaming(inputs_, calls_.renamingUsb());
    if (!renaming) {
        closeRenameField();
        return;
    }
    // An open field stays, so inputs arriving during the edit don't throw away what was typed.
    if (field_) return;
    // The name check keeps its own copy of the layout, since setInputs may replace inputs_ while
    // the field is open.
    const DeviceLayout layout = inputs_.layout;
    field_ = new DeviceRenameField(
            inputs_.bank.name, BankCardValues::renamePlaceholder,
            [layout](const std::string& name) { return layout.checkBankName(name); },
            [this](const std::string& name) {
                if (gone_) return;
                // The field goes before the rename starts: the edit re-reads
                // the drive and the card follows its new contents.
                closeRenameField();
                BankCardValues::commitRename(inputs_, name, calls_);
            },
            [this] {
                if (gone_) return;
                // The field goes first; if clearing the marker leads back to followRenameMarker,
                // there is nothing left to close.
                closeRenameField();
                calls_.setRenamingUsb(std::nullopt);
            },
            this);
    field_->setObjectName(QStringLiteral("bankRenameField"));
    nameIcon_->hide();
    // Placed before it is shown, and after field_ is set, because geometry reserves the field's
    // width only then.
    placeHeader();
    field_->show();
    field_->lineEdit()->setFocus();
    // With the whole name selected, typing replaces it.
    field_->lineEdit()->selectAll();
}

void BankCard::closeRenameField() {
    if (!field_) return;
    DeviceRenameField* field = field_;
    // Cleared before the field is hidden: should hiding end the edit and call back into this
    // method, the second call returns at once.
    field_ = nullptr;
    field->hide();
    // This may run inside one of the field's own callbacks, so deletion waits for the event loop.
    field->deleteLater();
    // Undoes the hiding done for the edit, but only for a name that has an issue to show.
    if (!inputs_.bank.name.empty() && !nameIcon_->report().isClean()) nameIcon_->show();
    placeHeader();
    update();
}

// Lays out from both ends: name or field, icon and badge from the left, the two buttons from the
// right. `x` is the next free pixel on the left.
void BankCard::placeHeader() {
    const Geometry shape = geometry();
    const QRect header = shape.header;
    int x = shape.name.right() + 1;
    if (field_) {
        const QSize hint = field_->sizeHint();
        const int height = std::min(headerHeight, hint.height());
        field_->setGeometry(shape.name.left(), header.top() + (headerHeight - height) / 2, shape.name.width(), height);
        x = shape.name.right() + 1 + headerSpacing;
    } else if (nameIcon_->isVisible()) {
        const QSize hint = nameIcon_->sizeHint();
        nameIcon_->setGeometry(x + 4, header.top() + (headerHeight - hint.height()) / 2, hint.width(), hint.height());
        x = nameIcon_->geometry().right() + 1 + headerSpacing;
    } else if (shape.name.width() > 0) {
        x += headerSpacing;
    }
    if (badge_->isVisible()) {
        const QSize hint = badge_->sizeHint();
        badge_->setGeometry(x, header.top() + (headerHeight - hint.height()) / 2, hint.width(), hint.height());
    }
    const QSize revealSize = reveal_->sizeHint();
    reveal_->setGeometry(header.right() + 1 - revealSize.width(), header.top() + (headerHeight - revealSize.height()) / 2,
                         revealSize.width(), revealSize.height());
    const QSize trySize = try_->sizeHint();
    // Placed from the folder button's new position, so that button has to be placed first.
    try_->setGeometry(reveal_->geometry().left() - headerSpacing - trySize.width(),
                      header.top() + (headerHeight - trySize.height()) / 2, trySize.width(),
                      std::min(trySize.height(), headerHeight));
}

QRect BankCard::titleRect() const { return geometry().title; }

QRect BankCard::slotRect(std::int64_t slot) const { return slotRectIn(geometry(), slot); }

// Takes a finished Geometry so that loops over slots measure the header only once. A slot outside
// the bank gives a null rectangle, which callers test for.
QRect BankCard::slotRectIn(const Geometry& shape, std::int64_t slot) const {
    const DeviceBankLayout& bankLayout = shape.bankLayout;
    if (bankLayout.isNamedFiles) {
        const auto count = static_cast<std::int64_t>(inputs_.bank.files.size());
        if (slot < 1 || slot > count) return {};
        // Files count from 1: slot 3 starts 2 * (20 + 4) = 48 below the first row.
        const int top = shape.slotsTop + static_cast<int>(slot - 1) * (fileRowHeight + fileRowGap);
        return QRect(cardPadding, top, shape.header.width(), fileRowHeight);
    }
    const DeviceNumberRange range = bankLayout.slotNumbers;
    if (!range.contains(slot)) return {};
    // Counts from the start of the range, which needn't be 0. In a range from 1 with 8 columns,
    // slot 10 has index 9: row 1, column 1.
    const auto index = slot - range.lowerBound;
    const int row = static_cast<int>(index / BankCardValues::columns);
    const int column = static_cast<int>(index % BankCardValues::columns);
    return QRect(cardPadding + column * (shape.columnWidth + cellGap), shape.slotsTop + row * (cellHeight + cellGap),
                 shape.columnWidth, cellHeight);
}

// The grid places that hold no slot, by the same arithmetic as slotRectIn but from row and column,
// since such a place has no number to look up.
std::vector<QRect> BankCard::fillerRects() const {
    std::vector<QRect> fillers;
    const DeviceBankLayout bankLayout = inputs_.layout.bankLayout();
    if (bankLayout.isNamedFiles) return fillers;
    const Geometry shape = geometry();
    const auto rows = BankCardValues::slotRows(bankLayout.slotNumbers);
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t column = 0; column < rows[row].size(); ++column)
            if (!rows[row][column])
                fillers.emplace_back(cardPadding + static_cast<int>(column) * (shape.columnWidth + cellGap),
                                     shape.slotsTop + static_cast<int>(row) * (cellHeight + cellGap), shape.columnWidth,
                                     cellHeight);
    return fillers;
}

// A point in the header, the padding or a gap between cells belongs to no slot.
std::optional<std::int64_t> BankCard::slotAt(const QPoint& point) const {
    const Geometry shape = geometry();
    const DeviceBankLayout& bankLayout = shape.bankLayout;
    if (bankLayout.isNamedFiles) {
        for (std::int64_t slot = 1; slot <= static_cast<std::int64_t>(inputs_.bank.files.size()); ++slot)
            if (slotRectIn(shape, slot).contains(point)) return slot;
        return std::nullopt;
    }
    // The upper bound is exclusive, as in painting and shownSlots.
    for (std::int64_t slot = bankLayout.slotNumbers.lowerBound; slot < bankLayout.slotNumbers.upperBound; ++slot)
        if (slotRectIn(shape, slot).contains(point)) return slot;
    return std::nullopt;
}

void BankCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the header's widgets need moving; the slots follow the new width when geometry is next
    // computed.
    placeHeader();
}

void BankCard::paintCell(QPainter& painter, const QRect& rect, const BankCardValues::SlotText& text, bool selected) {
    const QPalette colors = palette();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), 6, 6);
    painter.fillPath(shape, selected ? withAlpha(colors.color(QPalette::Highlight), 0.25)
                                     : withAlpha(colors.color(QPalette::WindowText), 0.05));
    const QRect inner = rect.adjusted(cellPadding, cellPadding, -cellPadding, -cellPadding);
    const QColor secondary = withAlpha(colors.color(QPalette::WindowText), 0.6);
    painter.setFont(fonts_->number);
    painter.setPen(secondary);
    const int numberHeight = fonts_->numberHeight;
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), numberHeight), Qt::AlignLeft | Qt::AlignTop,
                     qs(text.number));
    painter.setFont(fonts_->caption);
    // The name of an empty slot is fainter than that of a sample.
    painter.setPen(text.hasSample ? colors.color(QPalette::WindowText) : withAlpha(colors.color(QPalette::WindowText), 0.35));
    const int nameTop = inner.top() + numberHeight + 2;
    const int lineHeight = fonts_->captionHeight;
    const QString name = qs(text.name);
    // An empty slot ends after one line, as it has no length to show.
    if (!text.hasSample) {
        painter.drawText(QRect(inner.left(), nameTop, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignTop, name);
        return;
    }
    drawTwoLines(painter, QRect(inner.left(), nameTop, inner.width(), 2 * lineHeight), name);
    painter.setFont(fonts_->seconds);
    painter.setPen(secondary);
    const int namesUsed = painter.fontMetrics().horizontalAdvance(name) <= inner.width() ? 1 : 2;
    const int secondsTop = nameTop + namesUsed * lineHeight + 2;
    painter.drawText(QRect(inner.left(), secondsTop, inner.width(), fonts_->secondsHeight), Qt::AlignLeft | Qt::AlignTop,
                     qs(text.seconds));
}

// Works inwards from both sides: the number at the left, the length at the right, and the name
// elided to what remains between them.
void BankCard::paintFileRow(QPainter& painter, const QRect& rect, const BankCardValues::SlotText& text, bool selected) {
    const QPalette colors = palette();
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect), 4, 4);
        painter.fillPath(shape, withAlpha(colors.color(QPalette::Highlight), 0.25));
    }
    const QColor secondary = withAlpha(colors.color(QPalette::WindowText), 0.6);
    const QRect inner = rect.adjusted(0, 2, 0, -2);
    const QFont& numberFont = fonts_->number;
    const QFont& nameFont = fonts_->caption;
    const QFont& secondsFont = fonts_->seconds;
    painter.setFont(numberFont);
    painter.setPen(secondary);
    // Right-aligned in a fixed column, so the last digits of 9 and 10 stand under each other.
    painter.drawText(QRect(inner.left(), inner.top(), fileNumberWidth, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
                     qs(text.number));
    int right = inner.right();
    if (text.hasSample) {
        painter.setFont(secondsFont);
        const int width = QFontMetrics(secondsFont).horizontalAdvance(qs(text.seconds)) + 2;
        painter.drawText(QRect(right - width + 1, inner.top(), width, inner.height()), Qt::AlignRight | Qt::AlignVCenter,
                         qs(text.seconds));
        // With `right` at 469 and a width of 30, the length fills 440 to 469 and the name ends at
        // 432.
        right -= width + 6;
    }
    painter.setFont(nameFont);
    painter.setPen(colors.color(QPalette::WindowText));
    const int left = inner.left() + fileNumberWidth + 6;
    // On a very narrow card the remaining width could turn negative, so it stops at 0.
    const QRect nameRect(left, inner.top(), std::max(0, right - left), inner.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(qs(text.name), Qt::ElideRight, nameRect.width()));
}

void BankCard::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = palette();
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(card, withAlpha(colors.color(QPalette::WindowText), 0.06));

    const Geometry shape = geometry();
    painter.setFont(fonts_->title);
    painter.setPen(colors.color(QPalette::WindowText));
    painter.drawText(shape.title, Qt::AlignLeft | Qt::AlignVCenter, qs(BankCardValues::title(inputs_.bank, inputs_.layout)));
    // The name isn't painted while the field is open, as the field takes its rectangle.
    if (!field_ && !inputs_.bank.name.empty()) {
        const bool clean = nameIcon_->report().isClean();
        painter.setFont(fonts_->name);
        // Orange marks a name with an issue, from the same report as the icon beside it.
        painter.setPen(clean ? withAlpha(colors.color(QPalette::WindowText), 0.6) : QColor(255, 149, 0));
        painter.drawText(shape.name, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(qs(inputs_.bank.name), Qt::ElideRight, shape.name.width()));
    }

    const auto isSelected = [this](std::int64_t slot) { return isSlotSelected(slot); };
    const DeviceBankLayout& bankLayout = shape.bankLayout;
    if (bankLayout.isNamedFiles) {
        if (inputs_.bank.files.empty()) {
            painter.setFont(fonts_->caption);
            painter.setPen(withAlpha(colors.color(QPalette::WindowText), 0.35));
            painter.drawText(QRect(cardPadding, shape.slotsTop, shape.header.width(), noFilesHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(BankCardValues::noFiles));
            // Without files there is no slot that could carry the focus frame, so painting can end
            // here.
            return;
        }
        const auto rows = BankCardValues::namedFileRows(inputs_.bank, inputs_.samples);
        for (const auto& row : rows) {
            const QRect rect = slotRectIn(shape, row.slot);
            // Rows outside the area to repaint are skipped, so a small update doesn't redraw a
            // long list.
            if (rect.intersects(event->rect())) paintFileRow(painter, rect, row, isSelected(row.slot));
        }
        paintFocus(painter);
        return;
    }
    for (std::int64_t slot = bankLayout.slotNumbers.lowerBound; slot < bankLayout.slotNumbers.upperBound; ++slot) {
        const QRect rect = slotRectIn(shape, slot);
        if (rect.intersects(event->rect())) paintCell(painter, rect, BankCardValues::cell(slot, inputs_.samples), isSelected(slot));
    }
    // Comes after the cells so that their fill doesn't cover the frame.
    paintFocus(painter);
}

void BankCard::paintFocus(QPainter& painter) {
    if (!hasFocus() || !focusSlot_) return;
    const QRect rect = slotRect(*focusSlot_);
    // The focused slot may have gone with a change of inputs; then no frame is drawn.
    if (rect.isNull()) return;
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 6, 6);
}

void BankCard::mousePressEvent(QMouseEvent* event) {
    // A new press of any button forgets the last one, so a right press during a left one also
    // cancels the click.
    pressed_.reset();
    pressedSlot_.reset();
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = event->position().toPoint();
    // Only remembered here: the click is carried out on release, because the press may still turn
    // into a drag.
    pressedSlot_ = slotAt(*pressed_);
    if (pressedSlot_) focusSlot(*pressedSlot_);
}

void BankCard::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !pressedSlot_ || !(event->buttons() & Qt::LeftButton)) return;
    // Small movements still count as a click. With a start distance of 10, moving 6 across and 4
    // down begins the drag.
    if ((event->position().toPoint() - *pressed_).manhattanLength() < QApplication::startDragDistance()) return;
    const auto found = inputs_.samples.find(*pressedSlot_);
    // Forgotten before the drag starts, so further moves can't start a second one and the release
    // doesn't also click the slot.
    pressed_.reset();
    pressedSlot_.reset();
    // An empty slot has no file to carry.
    if (found == inputs_.samples.end()) return;
    // A copy, because the drag may process events and setInputs could replace the map that `found`
    // points into.
    const SampleRecord record = found->second;
    // The callback holds on to the calls and not to the card, so it doesn't need the card to be
    // there.
    BankCardCalls& calls = calls_;
    SampleDrag::run(this, record, [&calls](std::int64_t id) { calls.registerGrab(id); },
                    LibraryRowView::dragImage(record.name, palette()));
}

// Selection lives in the calls and is compared by sample id; a slot without a sample is never
// selected, even when nothing is.
bool BankCard::isSlotSelected(std::int64_t slot) const {
    const std::optional<std::int64_t> selected = calls_.selectedID();
    const auto found = inputs_.samples.find(slot);
    return selected && found != inputs_.samples.end() && found->second.id == *selected;
}

// Gives null for a slot without a sample.
QMimeData* BankCard::dragData(std::int64_t slot) const {
    const auto found = inputs_.samples.find(slot);
    return found == inputs_.samples.end() ? nullptr : SampleDrag::mimeData(found->second);
}

void BankCard::mouseReleaseEvent(QMouseEvent* event) {
    // Copied before the reset, which has to happen on each path out of this method.
    const std::optional<std::int64_t> slot = pressedSlot_;
    const bool wasPressed = pressed_.has_value();
    pressed_.reset();
    pressedSlot_.reset();
    if (!wasPressed || !slot || event->button() != Qt::LeftButton) return;
    // Releasing elsewhere cancels: a press on slot 3 let go over slot 4 or a gap does nothing.
    if (slotAt(event->position().toPoint()) != slot) return;
    BankCardValues::clickSlot(inputs_, *slot, calls_);
}

void BankCard::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !titleRect().contains(event->position().toPoint())) return;
    // Only sets the marker; the field opens once followRenameMarker reads it. No marker means the
    // title can't start a rename.
    if (const auto marker = BankCardValues::titleDoubleClick(inputs_)) calls_.setRenamingUsb(*marker);
}

// Builds the menu without showing it; the caller disposes of it.
QMenu* BankCard::menuAt(const QPoint& point, QWidget* parent) {
    using Item = BankCardValues::MenuItem;
    std::int64_t slot = 0;
    std::vector<Item> items;
    if (const auto at = slotAt(point)) {
        items = BankCardValues::slotMenu(inputs_, *at);
        slot = *at;
    }
    // Points off the slots, and slots that offer no items, get the menu of the whole bank.
    if (items.empty()) items = BankCardValues::bankMenu(inputs_);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("bankCardMenu"));
    const auto addItem = [this, slot](QMenu* into, const Item& item) {
        if (item.action == Item::Action::divider) {
            into->addSeparator();
            return;
        }
        QAction* action = into->addAction(qs(item.title));
        // Item and slot are copied because the list ends with this method, while inputs_ is read
        // when the action is chosen. The connection ends with the card.
        QObject::connect(action, &QAction::triggered, this, [this, item, slot] {
            BankCardValues::perform(item, inputs_, slot, calls_);
        });
    };
    for (const Item& item : items) {
        if (item.submenu.empty()) {
            addItem(menu, item);
            continue;
        }
        QMenu* sub = menu->addMenu(qs(item.title));
        // Submenus go one level deep: entries inside them are added as plain actions or dividers.
        for (const Item& set : item.submenu) addItem(sub, set);
    }
    return menu;
}

void BankCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuAt(event->pos(), this);
    if (!menu->isEmpty()) menu->exec(event->globalPos());
    // exec has returned by now, so the menu is closed and can go with the next events.
    menu->deleteLater();
}

}  // namespace velk

namespace velk {

// Slot numbers in the order shown. Arrow keys and accessible children use positions in this list,
// so it must match the layout in slotRectIn.
std::vector<std::int64_t> BankCard::shownSlots() const {
    std::vector<std::int64_t> slots;
    const DeviceBankLayout bankLayout = inputs_.layout.bankLayout();
    if (bankLayout.isNamedFiles) {
        for (std::size_t i = 0; i < inputs_.bank.files.size(); ++i) slots.push_back(static_cast<std::int64_t>(i) + 1);
        return slots;
    }
    for (std::int64_t slot = bankLayout.slotNumbers.lowerBound; slot < bankLayout.slotNumbers.upperBound; ++slot)
        slots.push_back(slot);
    return slots;
}

// Moves the focus mark within the card without taking keyboard focus; a slot that isn't shown
// leaves the mark where it was.
void BankCard::focusSlot(std::int64_t slot) {
    const auto shown = shownSlots();
    const auto at = std::find(shown.begin(), shown.end(), slot);
    if (at == shown.end()) return;
    focusSlot_ = slot;
    update();
    // Screen readers are told only while the card has keyboard focus. focusChild reads focusSlot_,
    // so that had to be set before this.
    if (hasFocus() && QAccessible::isActive()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(this);
        if (face) {
            QAccessibleInterface* part = face->focusChild();
            if (part) {
                QAccessibleEvent event(part, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            }
        }
    }
}

// Keyboard and screen-reader presses act like a mouse click on the slot.
void BankCard::pressSlot(std::int64_t slot) { BankCardValues::clickSlot(inputs_, slot, calls_); }

QMenu* BankCard::openSlotMenu(std::int64_t slot) {
    const QRect rect = slotRect(slot);
    if (rect.isNull()) return nullptr;
    // The centre lies inside the slot's rectangle, so menuAt finds this same slot.
    QMenu* menu = menuAt(rect.center(), this);
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    // Unlike exec, popup returns at once, so the menu has to delete itself after closing.
    // deleteLater leaves time for a chosen action to run.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(mapToGlobal(rect.center()));
    return menu;
}

void BankCard::keyPressEvent(QKeyEvent* event) {
    const auto shown = shownSlots();
    // While the rename field is open, keys must not move between or press slots.
    if (shown.empty() || field_) return QWidget::keyPressEvent(event);
    if (!focusSlot_) focusSlot_ = shown.front();
    // Moves work on positions, not slot numbers, because the numbers may start above 0.
    const auto at = static_cast<std::int64_t>(std::find(shown.begin(), shown.end(), *focusSlot_) - shown.begin());
    const std::int64_t last = static_cast<std::int64_t>(shown.size()) - 1;
    // Cells stand in rows of 8; file rows in one column.
    const std::int64_t row = inputs_.layout.bankLayout().isNamedFiles ? 1 : BankCardValues::columns;
    // Moves stop at the ends: among 16 cells, Down from position 12 aims at 20 and lands on 15,
    // and Up from 3 lands on 0.
    const auto moveTo = [&](std::int64_t index) { focusSlot(shown[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last))]); };
    // Keypad keys carry this modifier, and on macOS the arrow keys do too, so it counts as
    // unmodified.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Left: if (plain) return moveTo(at - 1); break;
    case Qt::Key_Right: if (plain) return moveTo(at + 1); break;
    case Qt::Key_Up: if (plain) return moveTo(at - row); break;
    case Qt::Key_Down: if (plain) return moveTo(at + row); break;
    case Qt::Key_Home: if (plain) return moveTo(0); break;
    case Qt::Key_End: if (plain) return moveTo(last); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) return pressSlot(*focusSlot_);
        break;
    case Qt::Key_Menu: openSlotMenu(*focusSlot_); return;
    case Qt::Key_F10:
        // Shift+F10 is the usual key for a context menu on keyboards without a menu key.
        if (event->modifiers() == Qt::ShiftModifier) {
            openSlotMenu(*focusSlot_);
            return;
        }
        break;
    default: break;
    }
    // Keys not used above, including arrows with a modifier, go on to the default handling.
    QWidget::keyPressEvent(event);
}

void BankCard::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const auto shown = shownSlots();
    // Keeps the slot focused last time if it is still shown, otherwise starts at the first.
    if (!shown.empty() && (!focusSlot_ || std::find(shown.begin(), shown.end(), *focusSlot_) == shown.end()))
        focusSlot_ = shown.front();
    // Repeats the focus on the same slot to repaint its frame and, now that the card has focus,
    // announce it.
    if (focusSlot_) focusSlot(*focusSlot_);
}

void BankCard::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Removes the frame; focusSlot_ stays, so coming back resumes at the same slot.
    update();
}

}  // namespace velk
