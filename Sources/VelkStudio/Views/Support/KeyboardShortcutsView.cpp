/*
 * Lays out the shortcut groups in two passes. The first creates the headers and rows and measures
 * the widest key text; the second gives that width to each row. The rows paint themselves and know
 * nothing of each other, so this shared width is what lines up the columns across groups.
 */
#include "VelkStudio/Views/Support/KeyboardShortcutsView.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "VelkStudio/Coordination/Menus/KeyboardShortcuts.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"

namespace velk {

namespace {

constexpr int columnSpacing = 16, rowSpacing = 5, padding = 20;
constexpr int headerSpaceAbove = 14, headerSpaceBelow = 2;

QString qText(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// One shortcut as one accessible element: "<keys>, <action>". The keys are
// painted right-aligned in a column as wide as the widest keys of the
// window, the action after the column gap.
class ShortcutRow final : public QWidget {
public:
    ShortcutRow(QString keys, QString action, QWidget* parent)
        : QWidget(parent), keys_(std::move(keys)), action_(std::move(action)) {
        // Built from the members, because the parameters have been moved from by now.
        setAccessibleName(keys_ + QStringLiteral(", ") + action_);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The key column is 0 wide until this is called. updateGeometry() tells the layout that the
    // size hint has changed.
    void setKeysWidth(int width) {
        keysWidth_ = width;
        updateGeometry();
    }
    // With keys 60 wide and an action 120 wide the hint is 60 + 16 + 120 = 196, one text line
    // high.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {keysWidth_ + columnSpacing + metrics.horizontalAdvance(action_), metrics.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Keys end at keysWidth_ and the action starts one gap later, at 76 for a width of 60,
    // whatever the length of this row's own keys.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor faded = palette().color(QPalette::WindowText);
        faded.setAlphaF(0.55f);
        painter.setPen(faded);
        painter.drawText(QRect(0, 0, keysWidth_, height()), Qt::AlignRight | Qt::AlignVCenter, keys_);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(keysWidth_ + columnSpacing, 0, width() - keysWidth_ - columnSpacing, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, action_);
    }

private:
    QString keys_, action_;
    int keysWidth_ = 0;
};

// The first header has no space above it, since the content's padding already sets it off from the
// edge. The note appears only for a group that has one.
QWidget* groupHeader(const KeyboardShortcuts::Group& group, bool first, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, first ? 0 : headerSpaceAbove, 0, headerSpaceBelow);
    layout->setSpacing(2);
    auto* title = new QLabel(qText(group.title), header);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);
    if (group.note) {
        QLabel* note = secondaryLabel(qText(*group.note), header);
        QFont callout = note->font();
        callout.setPointSizeF(callout.pointSizeF() * 0.92);
        note->setFont(callout);
        layout->addWidget(note);
    }
    return header;
}

}  // namespace

QScrollArea* KeyboardShortcutsView::make(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(minimumWidth, minimumHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAccessibleName(QStringLiteral("Keyboard Shortcuts"));

    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(rowSpacing);
    // Kept for the second pass only; the widgets belong to content.
    std::vector<ShortcutRow*> rows;
    int keysWidth = 0;
    // The rows are children of content and set no font of their own, so this measures the text as
    // they will paint it.
    const QFontMetrics metrics(content->font());
    bool first = true;
    for (const auto& group : KeyboardShortcuts::groups()) {
        layout->addWidget(groupHeader(group, first, content));
        first = false;
        for (const auto& shortcut : group.shortcuts) {
            auto* row = new ShortcutRow(qText(shortcut.keys), qText(shortcut.action), content);
            keysWidth = std::max(keysWidth, metrics.horizontalAdvance(qText(shortcut.keys)));
            rows.push_back(row);
            layout->addWidget(row);
        }
    }
    // Only now is the maximum known: key widths of 30, 52 and 41 give all three rows 52.
    for (auto* row : rows) row->setKeysWidth(keysWidth);
    // Takes up spare height, so the rows stay together at the top of a tall window.
    layout->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace velk
