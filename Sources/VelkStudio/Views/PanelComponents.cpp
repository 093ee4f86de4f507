/*
 * Draws and wires small shared widgets that hold little state of their own. An owner pushes state
 * in through calls such as `update` or `setTemplate`, which do not run the stored function; a
 * click or an edit does run it, and the owner's next push shows what came of it. The painted
 * widgets ask Qt for a repaint when their state changes and read the palette while painting. The
 * popover works out its place anew from its anchor each time it is shown.
 */
#include "VelkStudio/Views/PanelComponents.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"
#include "VelkStudio/Views/Inspector/FlowLayout.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {
}  // namespace

QFrame* dividerLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain line is drawn in the foreground role's colour, so this role is what gives it the mid
    // tone.
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    QColor colour = palette.color(QPalette::WindowText);
    // Only the alpha changes, so the label stays a tint of the text colour it started with.
    // Setting the role without a colour group writes it to the active, inactive and disabled
    // groups alike.
    colour.setAlphaF(0.55f);
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

AnchoredPopover::AnchoredPopover(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
}

// Places the popover in global coordinates, as a popup is a window of its own. `adjustSize` has to
// come first, because the clamping and the choice between below and above both use the popover's
// size.
void AnchoredPopover::showBelow(QWidget* anchor) {
    anchor_ = anchor;
    adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    // Within the anchor's window as well as its screen: a popover hanging
    // past the window's edge looks torn off it. Where there is no room
    // below the anchor it opens above it, if there is room there; it never
    // covers its anchor.
    const QScreen* screen = anchor->screen();
    QRect area = anchor->window()->geometry();
    if (screen) area = area.intersected(screen->availableGeometry());
    bool above = false;
    // An empty area means the window has no part on the screen's available space; the popover then
    // stays right below the anchor.
    if (!area.isEmpty()) {
        // `right()` is the last pixel inside, hence the + 1. In an area from 0 to 799 a popover
        // 300 wide starts at 500 at most, so an anchor at 700 gives 500. The inner max keeps the
        // upper bound from falling under the lower one, which `std::clamp` does not allow, when
        // the popover is wider than the area.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        const int top = anchor->mapToGlobal(QPoint(0, 0)).y() - height();
        // With an area from 0 to 599, an anchor 24 high at y 560 and a popover 200 high, below
        // would end at 784, past 600, so it opens at 560 - 200 = 360. Were that above the area's
        // top, it would stay below.
        if (at.y() + height() > area.bottom() + 1 && top >= area.top()) {
            at.setY(top);
            above = true;
        }
    }
    move(at);
    // Shown before the correction, since the frame's size is known only once the window is up:
    // `geometry()` leaves the frame out, while `pos()` and `move()` count it. The shift is at most
    // the room left above.
    show();
    // A window frame, where the platform draws one, lies outside what was
    // reckoned: above the anchor, the popover moves up by it.
    if (above && geometry().bottom() > area.bottom())
        move(pos() - QPoint(0, std::min(geometry().bottom() - area.bottom(), std::max(0, geometry().top() - area.top()))));
}

void AnchoredPopover::mousePressEvent(QMouseEvent* event) {
    // The anchor is held weakly, so a popover whose button has been deleted just takes the
    // ordinary path.
    if (anchor_) {
        const QPoint local = anchor_->mapFromGlobal(event->globalPosition().toPoint());
        if (anchor_->rect().contains(local)) setAttribute(Qt::WA_NoMouseReplay);
    }
    QFrame::mousePressEvent(event);
}

DrawerPlayButton::DrawerPlayButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFixedWidth(16 + 8);
    // Connected once and reading `action_` at the click, so each update swaps the action without
    // piling up connections.
    connect(this, &QToolButton::clicked, this, [this] {
        if (action_) action_();
    });
}

// Takes the whole face from `drawerPlayFace` and replaces the action with it, so symbol, title,
// help and action always change together. This overload hides `QWidget::update()`; the setters
// below ask for the repaint themselves.
void DrawerPlayButton::update(bool isPlaying, bool isEnabled, const std::string& playHelp, const std::string& stopHelp,
                              std::function<void()> action) {
    const DrawerPlayFace face = drawerPlayFace(isPlaying, isEnabled, playHelp, stopHelp);
    action_ = std::move(action);
    symbol_ = face.symbol;
    setAccessibleName(QString::fromStdString(face.title));
    // The active colour: a disabled button would tint its icon grey for good.
    setIcon(SymbolIcons::icon(face.symbol, palette().color(QPalette::Active, QPalette::ButtonText), 16));
    setEnabled(face.enabled);
    setToolTip(QString::fromStdString(face.help));
}

FileNameSection::FileNameSection(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(QStringLiteral("File names"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("Template"));
    field_->setFont(QFont(QStringLiteral("monospace")));
    column->addWidget(field_);
    // The token buttons take more than a sheet's width in one row: they
    // flow onto a second line rather than being squeezed past their titles.
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("templateTokens"));
    auto* row = new FlowLayout(buttons, 6);
    row->setContentsMargins(0, 0, 0, 0);
    // The braces belong to the button's title only; `press` gets the bare token. Each click
    // handler keeps a view of the token, so the text behind `tokens` must outlive the buttons.
    for (const std::string_view token : ExportNaming::tokens) {
        auto* button = new QPushButton(QLatin1Char('{') + qs(token) + QLatin1Char('}'), buttons);
        connect(button, &QPushButton::clicked, this, [this, token] { press(std::string(token)); });
        row->addWidget(button);
    }
    auto* reset = new QPushButton(QStringLiteral("Reset"), buttons);
    connect(reset, &QPushButton::clicked, this, [this] { press("Reset"); });
    row->addWidget(reset);
    column->addWidget(buttons);
    // `textEdited` fires for the user's typing but not for `setText`, so a template set by the
    // owner is not reported back to it.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onChange) onChange(text.toStdString());
    });
}

void FileNameSection::setTemplate(const std::string& text) { field_->setText(QString::fromStdString(text)); }

std::string FileNameSection::templateText() const { return field_->text().toStdString(); }

// Appends the token to whatever the field holds now, typed text included. Because `setTemplate` is
// silent, the change is reported here by hand, exactly once.
void FileNameSection::press(const std::string& token) {
    const std::string next =
        token == "Reset" ? FileNameTemplate::reset() : FileNameTemplate::appending(templateText(), token);
    setTemplate(next);
    if (onChange) onChange(next);
}

MixedStateCheckbox::MixedStateCheckbox(QWidget* parent) : QCheckBox(parent) { setTristate(true); }

// `setCheckState` does not pass through `nextCheckState`, so an owner may call this from within
// its own refresh without running the action.
void MixedStateCheckbox::update(const std::string& title, Qt::CheckState state, std::function<void()> action) {
    action_ = std::move(action);
    setText(QString::fromStdString(title));
    setCheckState(state);
}

// Qt calls this on a click. It replaces the built-in cycle of a tristate box, which would also
// stop at mixed. The new state is set before the action runs, so an update made by the action has
// the last word.
void MixedStateCheckbox::nextCheckState() {
    // The click itself moves mixed and off to on, on to off; the owner's
    // update then says what is true.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    if (action_) action_();
}

PanelSurface::PanelSurface(QWidget* parent, double radius) : QWidget(parent), radius_(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PanelSurface::setOpaque(bool opaque) {
    if (opaque_ == opaque) return;
    opaque_ = opaque;
    QWidget::update();
}

// The half-pixel inset centres the one-point edge on pixel rows, which keeps it sharp. For a
// capsule the radius is half the inset height: a panel 33 high leaves 32 and gets 16.
void PanelSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = radius_ > 0 ? radius_ : area.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    QColor fill = palette().color(QPalette::Window);
    if (!opaque_) fill.setAlphaF(0.86);
    painter.fillPath(shape, fill);
    if (opaque_) {
        painter.setPen(QPen(palette().color(QPalette::PlaceholderText), 1));
        painter.drawPath(shape);
    }
}

BusyIndicator::BusyIndicator(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        // Eight steps of 80 ms make one turn in 640 ms.
        step_ = (step_ + 1) % spokes;
        update();
    });
}

// Snapshot runs keep it still, so their pictures come out the same each time.
void BusyIndicator::showEvent(QShowEvent*) {
    if (!isSnapshotRun()) timer_.start();
}
// A hidden indicator wakes nothing up. `step_` is kept, so the turning resumes where it stopped.
void BusyIndicator::hideEvent(QHideEvent*) { timer_.stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor ink = palette().color(QPalette::Text);
    const double outer = size_ / 2.0;
    for (int i = 0; i < spokes; ++i) {
        // The spoke at `step_` is the faintest and the one before it the strongest. At step 3,
        // spoke 3 gives 0 and alpha 0.15, while spoke 2 gives (2 - 3 + 8) % 8 = 7 and alpha 1.
        // Adding `spokes` keeps the remainder from going negative.
        ink.setAlphaF(0.15 + 0.85 * static_cast<double>((i - step_ + spokes) % spokes) / (spokes - 1));
        // A tenth of the size, but not under 1.5: size 20 gives 2, size 12 gives 1.5.
        painter.setPen(QPen(ink, std::max(1.5, size_ / 10.0), Qt::SolidLine, Qt::RoundCap));
        const double angle = 2 * M_PI * i / spokes;
        painter.drawLine(QPointF(std::cos(angle) * outer * 0.45, std::sin(angle) * outer * 0.45),
                         QPointF(std::cos(angle) * outer * 0.9, std::sin(angle) * outer * 0.9));
    }
}

}  // namespace velk
