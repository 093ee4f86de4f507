/*
 * Walks the visible widgets of a window and records each place where the drawn content and the
 * room given to it disagree. `fitProblems` takes every visible top-level window and hands it to
 * `fitProblemsIn`, which tests floating windows against the screen and then lets `walk` descend
 * through the children. At each widget `walk` runs the checks that apply to its type, and each of
 * them appends to the one list passed down by reference, so problems come out in the order of the
 * walk. The checks only read geometry and size hints, so layouts must have settled before the
 * call. Differences of up to `slack` pixels are let pass throughout.
 */
#include "FitCheck.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace velkdev {

namespace {

// Rounding of fractional font metrics and of layouts dividing odd room.
constexpr int slack = 1;

// Line breaks and runs of blanks become single spaces, which keeps a problem on one line. Text of
// more than 48 characters keeps its first 47 and gets an ellipsis, so the result is never longer
// than 48.
QString shortText(const QString& text) {
    QString plain = text.simplified();
    if (plain.size() > 48) plain = plain.left(47) + QChar(0x2026);
    return plain;
}

// "QLabel "Check the spelling" in EmptyListHint < LibraryTableView".
QString describe(const QWidget* widget, const QString& text = {}) {
    // Names the widget by class, object name and text, then by up to four telling ancestors,
    // nearest first. Plain QWidget and QFrame parents and Qt's scroll helpers are passed over
    // without using up one of the four, unless they carry an object name of their own.
    QString out = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) out += QLatin1Char('#') + widget->objectName();
    if (!text.isEmpty()) out += QStringLiteral(" \"") + shortText(text) + QLatin1Char('"');
    QStringList within;
    for (const QWidget* up = widget->parentWidget(); up && within.size() < 4; up = up->parentWidget()) {
        const QString cls = QString::fromLatin1(up->metaObject()->className());
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_")))
            within << up->objectName();
        else if (cls != QLatin1String("QWidget") && cls != QLatin1String("QFrame") && !cls.startsWith(QLatin1String("QScroll")))
            within << cls;
    }
    if (!within.isEmpty()) out += QStringLiteral(" in ") + within.join(QStringLiteral(" < "));
    return out;
}

QString sizeText(const QSize& size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// The text as drawn: a single & marks the mnemonic and takes no room.
QString shownText(const QString& text) {
    // Skips an & and keeps the character after it, so "&Save" becomes "Save" and "Cut && Paste"
    // becomes "Cut & Paste". An & at the very end has nothing to mark and stays.
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// Text cut to its room by the code that set it: an ellipsis inside the text,
// or at its end in a label that gives up its width to its neighbours (the
// application's own texts end in an ellipsis too: "Choose Folder…").
bool looksElided(const QLabel* label) {
    const QString text = label->text();
    const int at = text.indexOf(QChar(0x2026));
    if (at < 0) return false;
    // An ellipsis with text after it counts as a cut in the middle. One at the end counts only
    // under an Ignored width policy, so "Choose Folder…" in an ordinary label is taken as its full
    // text.
    return at + 1 < text.size() || label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
}

void checkLabel(QLabel* label, std::vector<FitProblem>& out) {
    const QString text = label->text();
    // A label showing a picture has no text to measure, and an empty one nothing to cut.
    if (text.isEmpty() || !label->pixmap().isNull()) return;
    if (label->wordWrap()) {
        // Wrapped text is judged by height alone, at the width the label really has: the
        // single-line width hint would say nothing about text that may break.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + slack)
            out.push_back({QStringLiteral("text cut"), describe(label, text),
                           QStringLiteral("wraps to %1 px high at %2 px wide, has %3").arg(needed).arg(label->width()).arg(label->height())});
        return;
    }
    const QSize hint = label->sizeHint();
    const bool elided = looksElided(label);
    // An elided label may be narrower than its hint as long as a tooltip carries the full text.
    // Without the tooltip it is reported once, either here for its width or in the branch below
    // when the shortened text does fit.
    if (hint.width() > label->width() + slack && !(elided && !label->toolTip().isEmpty())) {
        out.push_back({QStringLiteral("text cut"), describe(label, text),
                       QStringLiteral("needs %1 px wide, has %2").arg(hint.width()).arg(label->width())});
    } else if (elided && label->toolTip().isEmpty()) {
        out.push_back({QStringLiteral("text cut"), describe(label, text), QStringLiteral("elided without a tooltip")});
    }
    if (hint.height() > label->height() + slack)
        out.push_back({QStringLiteral("text cut"), describe(label, text),
                       QStringLiteral("needs %1 px high, has %2").arg(hint.height()).arg(label->height())});
}

// Rebuilds the option a button would hand to its style. The style reads these features when it
// works out the contents rectangle, so a flat button or one with a menu has to say so here to be
// measured as it is drawn.
QStyleOptionButton buttonOption(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
        if (push->menu()) option.features |= QStyleOptionButton::HasMenu;
        if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    }
    return option;
}

// The room a button gives its label, and what its icon and menu arrow take of it.
std::pair<int, int> buttonRoom(QAbstractButton* button) {
    QStyle* style = button->style();
    // An icon costs its width plus 4 pixels: one of 16 pixels takes 20 from the label.
    const int iconRoom = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        const QStyleOptionButton option = buttonOption(button);
        // The style takes its own borders and padding off, so the figure follows whatever style or
        // style sheet is in force.
        const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int arrow = push->menu() ? style->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button) : 0;
        return {contents.width(), iconRoom + arrow};
    }
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        const QStyleOptionButton option = buttonOption(button);
        // The contents element leaves out the box or the radio mark, so only the part for the
        // label counts as room.
        const auto element = qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
        return {style->subElementRect(element, &option, button).width(), iconRoom};
    }
    // Tool buttons end up here, and so does any other kind of button, for which `tool` is null and
    // the text is taken to stand alone. The room is the width less the frame on both sides: 80
    // pixels with a frame of 2 leave 76.
    auto* tool = qobject_cast<QToolButton*>(button);
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    int room = button->width() - 2 * frame;
    if (tool && tool->popupMode() == QToolButton::MenuButtonPopup)
        room -= style->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    Qt::ToolButtonStyle shape = tool ? tool->toolButtonStyle() : Qt::ToolButtonTextOnly;
    if (shape == Qt::ToolButtonFollowStyle)
        shape = static_cast<Qt::ToolButtonStyle>(style->styleHint(QStyle::SH_ToolButtonStyle, nullptr, button));
    // An icon narrows the label only when it stands beside it. Above the text, or not drawn at
    // all, it takes none of the width.
    return {room, shape == Qt::ToolButtonTextBesideIcon ? iconRoom : 0};
}

// A tool button without an icon draws its text whatever its style says, so the style is asked only
// when there is an icon. Icon-only buttons keep a text for menus and tooltips that never needs
// room on the button.
bool showsText(QAbstractButton* button) {
    auto* tool = qobject_cast<QToolButton*>(button);
    if (!tool || tool->icon().isNull()) return true;
    Qt::ToolButtonStyle shape = tool->toolButtonStyle();
    if (shape == Qt::ToolButtonFollowStyle)
        shape = static_cast<Qt::ToolButtonStyle>(tool->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool));
    return shape != Qt::ToolButtonIconOnly;
}

void checkButton(QAbstractButton* button, std::vector<FitProblem>& out) {
    const QString text = shownText(button->text());
    if (text.isEmpty() || !showsText(button)) return;
    const auto [room, taken] = buttonRoom(button);
    // Measured in the button's own font, with the mnemonic mark already removed. Room and needs
    // are compared as 76 against, say, 62 + 20 = 82, which is reported.
    const int needed = button->fontMetrics().horizontalAdvance(text) + taken;
    if (needed > room + slack)
        out.push_back({QStringLiteral("text cut"), describe(button, text),
                       QStringLiteral("needs %1 px for its label, has %2").arg(needed).arg(room)});
}

// Children of a scroll area's viewport scroll; the viewport clips them.
bool scrolls(const QWidget* parent) {
    const auto* area = parent->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// Qt moves a menu onto the screen itself; one a picture pins into the window
// keeps the place it had on the larger offscreen screen.
bool placedByQt(const QWidget* widget) { return qobject_cast<const QMenu*>(widget) != nullptr; }

void checkInsideParent(QWidget* widget, std::vector<FitProblem>& out) {
    QWidget* parent = widget->parentWidget();
    // Windows are placed on the screen and not in their parent, scrolled content is meant to be
    // larger than its viewport, and an empty widget shows nothing that could stick out.
    if (!parent || widget->isWindow() || scrolls(parent) || widget->width() <= 0 || widget->height() <= 0 ||
        placedByQt(widget))
        return;
    const QRect shape = widget->geometry();
    // Each figure is how far the widget reaches past that edge, negative when it stays inside.
    // QRect's right() is the last pixel within, hence the + 1: at x 90 and 20 wide in a parent of
    // 100, right() is 109 and the overhang 10.
    const int left = -shape.left(), top = -shape.top();
    const int right = shape.right() + 1 - parent->width(), bottom = shape.bottom() + 1 - parent->height();
    if (std::max({left, top, right, bottom}) <= slack) return;
    out.push_back({QStringLiteral("outside parent"), describe(widget),
                   QStringLiteral("at %1,%2 %3 in %4 %5")
                       .arg(shape.x())
                       .arg(shape.y())
                       .arg(sizeText(shape.size()), QString::fromLatin1(parent->metaObject()->className()), sizeText(parent->size()))});
}

// Searches nested layouts too, since a widget in an inner row is still a direct child of the
// widget that owns the outer layout. Items that are no layout give null, which ends the descent.
bool managedBy(const QLayout* layout, const QWidget* widget) {
    if (!layout) return false;
    if (layout->indexOf(const_cast<QWidget*>(widget)) >= 0) return true;
    for (int i = 0; i < layout->count(); ++i)
        if (managedBy(layout->itemAt(i)->layout(), widget)) return true;
    return false;
}

// The least a layout should leave a widget, as the layouts themselves reckon it.
QSize leastSize(const QWidget* widget) {
    // An explicit minimum wins in each direction. Without one, a policy that may shrink goes down
    // to the minimum size hint, and one that may not, such as Fixed, needs its whole size hint.
    // Ignored falls back to the explicit minimum, 0 if none is set. The maximum size caps the
    // result.
    const QSize set = widget->minimumSize();
    const QSize hint = widget->minimumSizeHint();
    const QSizePolicy policy = widget->sizePolicy();
    const int width = set.width() > 0 ? set.width()
                      : (policy.horizontalPolicy() & QSizePolicy::ShrinkFlag) ? hint.width() : widget->sizeHint().width();
    const int height = set.height() > 0 ? set.height()
                       : (policy.verticalPolicy() & QSizePolicy::ShrinkFlag) ? hint.height() : widget->sizeHint().height();
    return QSize(policy.horizontalPolicy() == QSizePolicy::Ignored ? set.width() : width,
                 policy.verticalPolicy() == QSizePolicy::Ignored ? set.height() : height)
        .boundedTo(widget->maximumSize());
}

bool squeezed(const QWidget* widget) {
    // Only a widget placed by its parent's layout can be squeezed by it. One positioned by hand
    // has the size its owner chose.
    if (!widget->parentWidget() || !managedBy(widget->parentWidget()->layout(), widget)) return false;
    QSize least = leastSize(widget);
    // Wrapped text reckons its least height at its least width; at the
    // width it has, what it wraps to is what it needs.
    if (widget->hasHeightForWidth()) least.setHeight(std::min(least.height(), widget->heightForWidth(widget->width())));
    return widget->height() + slack < least.height() || widget->width() + slack < least.width();
}

void checkLayoutChildren(QWidget* parent, std::vector<FitProblem>& out) {
    QLayout* layout = parent->layout();
    if (!layout) return;
    // Hidden and empty children are left out because they draw nothing, and unmanaged ones because
    // an overlay may lie over its siblings on purpose.
    std::vector<QWidget*> managed;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && child->isVisible() && child->width() > 0 && child->height() > 0 &&
            managedBy(layout, child))
            managed.push_back(child);
    }
    for (std::size_t i = 0; i < managed.size(); ++i) {
        // Starting at i + 1 looks at each pair once and never at a widget with itself. Both
        // geometries are in the parent's coordinates, so they can be intersected directly.
        for (std::size_t j = i + 1; j < managed.size(); ++j) {
            const QRect both = managed[i]->geometry().intersected(managed[j]->geometry());
            // Both sides must exceed the slack, so neighbours sharing a single row or column of
            // pixels through rounding are no overlap.
            if (both.width() > slack && both.height() > slack)
                out.push_back({QStringLiteral("overlap"), describe(managed[i]),
                               QStringLiteral("%1 px by %2 over %3").arg(both.width()).arg(both.height()).arg(describe(managed[j]))});
        }
        // Only where the squeeze starts: what lies in a squeezed widget is squeezed with it.
        if (squeezed(managed[i]) && !squeezed(parent)) {
            out.push_back({QStringLiteral("squeezed"), describe(managed[i]),
                           QStringLiteral("has %1, needs at least %2").arg(sizeText(managed[i]->size()), sizeText(leastSize(managed[i])))});
        }
    }
}

// A scroll area that sizes its content to its width and still gets content
// wider than its viewport hides the end of each row behind a sideways
// scroll (or cuts it, with that scroll bar off).
void checkSidewaysScroll(QScrollArea* area, std::vector<FitProblem>& out) {
    const QWidget* content = area->widget();
    // Without widgetResizable the content keeps a size of its own, and scrolling sideways is then
    // expected.
    if (!area->widgetResizable() || !content || !content->isVisible()) return;
    const int room = area->viewport()->width();
    if (content->width() > room + slack)
        out.push_back({QStringLiteral("scrolls sideways"), describe(area),
                       QStringLiteral("content %1 px wide in %2").arg(content->width()).arg(room)});
}

void walk(QWidget* widget, std::vector<FitProblem>& out) {
    // A hidden widget ends the descent, as nothing below it is shown either.
    if (!widget->isVisible()) return;
    if (auto* area = qobject_cast<QScrollArea*>(widget)) checkSidewaysScroll(area, out);
    if (auto* label = qobject_cast<QLabel*>(widget)) checkLabel(label, out);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) checkButton(button, out);
    checkInsideParent(widget, out);
    checkLayoutChildren(widget, out);
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Child windows are skipped here because `fitProblems` meets them among the top-level
        // widgets. Walking them too would report their problems twice.
        if (child && !child->isWindow()) walk(child, out);
    }
}

}  // namespace

std::vector<FitProblem> fitProblemsIn(QWidget* root, const QRect& screen) {
    std::vector<FitProblem> out;
    if (!root->isVisible()) return out;
    // Only windows that float over the main one are held against the screen. An ordinary window
    // passes straight on to the walk.
    const bool floats = root->windowType() == Qt::Popup || root->windowType() == Qt::ToolTip ||
                        root->windowType() == Qt::Tool || qobject_cast<QDialog*>(root);
    if (floats && !placedByQt(root)) {
        // Popups wear no window frame; dialogs are measured as placed too.
        const QRect shape = root->geometry();
        // The screen is widened by the slack on all four sides, so a popup one pixel past an edge
        // still passes.
        if (!screen.adjusted(-slack, -slack, slack, slack).contains(shape))
            out.push_back({QStringLiteral("off screen"), describe(root),
                           QStringLiteral("at %1,%2 %3 on a screen %4,%5 %6")
                               .arg(shape.x())
                               .arg(shape.y())
                               .arg(sizeText(shape.size()))
                               .arg(screen.x())
                               .arg(screen.y())
                               .arg(sizeText(screen.size()))});
    }
    walk(root, out);
    return out;
}

std::vector<FitProblem> fitProblems(const QRect& screen) {
    std::vector<FitProblem> out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        auto found = fitProblemsIn(window, screen);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace velkdev
