/*
 * Draws the tab of one melody track and turns clicks on it into calls to the melody coordinator.
 * apply() stores the track's id and values; the select and remove buttons, the context menu and
 * the drop zone all use that id, so apply() has to come before them. Two fades run independently:
 * the pointer entering or leaving drives the remove button's opacity, and a change of the applied
 * drop target drives `highlight_`, from which the paint code takes the width of the accent border.
 */
#include "VelkStudio/Views/Melody/MelodyTrackTab.hpp"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Views/BottomPanelParts.hpp"
#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/Melody/MelodyLook.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// The dot in the track's colour and, when it shows, the label on one line;
// the whole rectangle takes the click.
class TabSelectButton final : public QAbstractButton {
public:
    explicit TabSelectButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("melodyTabSelect"));
        setFont(DrumLook::caption(font(), false));
        setFocusPolicy(Qt::TabFocus);
        // A button will not shrink below its size hint by default: this one
        // may, to its least size, so a long label elides in the kept room.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // No label becomes an empty string, which leaves the dot alone. The layout is told only when
    // the text changes, since a new colour needs a repaint but no new size.
    void setFace(const QColor& color, const std::optional<std::string>& label) {
        color_ = color;
        const QString text = label ? qs(*label) : QString();
        const bool resized = text != label_;
        label_ = text;
        if (resized) updateGeometry();
        update();
    }
    const QString& label() const { return label_; }
    // With a dot of 8, a spacing of 6 and a label limit of 90, a text 40.2 wide is rounded up to
    // 41, gets its spare point and makes the hint 8 + 6 + 42 = 56. A text of 200 is held to the
    // limit, giving 104.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        int width = MelodyPanelLayout::tabDot;
        // Rounded up, with a point to spare, so a label that fits is never elided.
        const int text = static_cast<int>(std::ceil(metrics.horizontalAdvance(label_))) + 1;
        if (!label_.isEmpty()) width += spacing + std::min(text, MelodyPanelLayout::tabLabelWidth);
        return {width, std::max(MelodyPanelLayout::tabDot, static_cast<int>(std::ceil(metrics.height())))};
    }
    // A long label gives way, elided, where the tabs fill their room.
    QSize minimumSizeHint() const override {
        // The smaller of the two widths is used, so a short label asks for no more than its whole
        // size, and the minimum does not exceed the size hint.
        const QSize whole = sizeHint();
        if (label_.isEmpty()) return whole;
        return {std::min(whole.width(), MelodyPanelLayout::tabDot + spacing + MelodyPanelLayout::tabKeptLabelWidth),
                whole.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double dot = MelodyPanelLayout::tabDot;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(0, (height() - dot) / 2, dot, dot));
        if (label_.isEmpty()) return;
        const int left = MelodyPanelLayout::tabDot + spacing;
        // What is left to the right of the dot. The layout may have made this narrower than the
        // label, so the text is elided to this width and not to the limit in the size hint.
        const QRect text(left, 0, width() - left, height());
        // An enabled tab uses the active colours even when its window is inactive, so the label
        // does not change as the window loses focus.
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(text, Qt::AlignLeading | Qt::AlignVCenter,
                         QFontMetrics(font()).elidedText(label_, Qt::ElideRight, text.width()));
    }

private:
    static constexpr int spacing = MelodyPanelLayout::tabSpacing;
    QColor color_;
    QString label_;
};

}  // namespace

MelodyTrackTab::MelodyTrackTab(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("melodyTrackTab"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(MelodyPanelLayout::tabMargin, 3, MelodyPanelLayout::tabMargin, 3);
    row->setSpacing(MelodyPanelLayout::tabSpacing);
    select_ = new TabSelectButton(this);
    row->addWidget(select_);
    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("melodyTabRemove"));
    remove_->setAutoRaise(true);
    remove_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    remove_->setFixedSize(MelodyPanelLayout::tabRemove, MelodyPanelLayout::tabRemove);
    remove_->setIconSize(QSize(9, 9));
    remove_->setIcon(SymbolIcons::icon("xmark", DrumLook::secondary(palette()), 9));
    remove_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    remove_->setToolTip(qs(MelodyPanelText::removeHelp));
    row->addWidget(remove_);

    // Invisible until hovered; it still takes its place and its clicks.
    removeOpacity_ = new QGraphicsOpacityEffect(remove_);
    removeOpacity_->setOpacity(0);
    // The button takes ownership of the effect. The effect changes how the button is painted and
    // not its geometry, so the tab keeps its width as the cross fades.
    remove_->setGraphicsEffect(removeOpacity_);
    // Drives the effect's property by name. The start and end values are left to hover(), which
    // sets them for each run.
    removeFade_ = new QPropertyAnimation(removeOpacity_, "opacity", this);
    removeFade_->setDuration(MelodyPanelLayout::fadeMilliseconds);
    removeFade_->setEasingCurve(QEasingCurve::OutCubic);

    // Moves `highlight_` between 0 and 1 for the drop border, apart from the remove button's fade.
    dropFade_ = BottomPanelParts::highlightFade(this, highlight_, MelodyPanelLayout::fadeMilliseconds);

    // The id is read when the click comes, so the connections stay right when apply() stores
    // another one.
    connect(select_, &QAbstractButton::clicked, this,
            [this] { area<MelodyCoordinator>(model_).selectMelodyTrack(trackID_); });
    connect(remove_, &QToolButton::clicked, this, [this] { area<MelodyCoordinator>(model_).removeMelodyTrack(trackID_); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        fillMenu(menu);
        menu.exec(mapToGlobal(at));
    });
}

QAbstractButton* MelodyTrackTab::selectButton() const { return select_; }

void MelodyTrackTab::apply(const MelodyTrack& track, const MelodyTabValues& values) {
    // Both comparisons need the old values, so they are made before the members are overwritten.
    // The first apply counts as a change even if the new values equal the defaults, or the face
    // and names would not be set.
    const bool targetChanged = values.dropTarget != values_.dropTarget || !appliedOnce_;
    const bool changed = !appliedOnce_ || values != values_ || track.id != trackID_;
    trackID_ = track.id;
    values_ = values;
    if (changed) {
        // The member has the base type because TabSelectButton is local to this source. The
        // constructor puts no other type there, which is what makes the static cast valid.
        static_cast<TabSelectButton*>(select_)->setFace(MelodyLook::trackColor(values.color, palette()), values.label);
        select_->setAccessibleName(qs(values.name));
        select_->setToolTip(qs(values.help));
        remove_->setAccessibleName(qs(values.removeName));
        update();
    }
    // `appliedOnce_` is still false here on the first apply, so the helper can tell a tab's
    // starting state from a later change. It must be set after this call.
    if (targetChanged) BottomPanelParts::fadeHighlight(dropFade_, highlight_, values.dropTarget ? 1 : 0, appliedOnce_);
    appliedOnce_ = true;
}

double MelodyTrackTab::removeOpacity() const { return removeOpacity_->opacity(); }

QColor MelodyTrackTab::fillColor() const {
    QColor fill = values_.selected ? MelodyLook::trackColor(values_.color, palette()) : DrumLook::secondary(palette());
    // Scales the alpha the colour already has, so a translucent colour stays in proportion: an
    // alpha of 0.5 with a fill factor of 0.2 gives 0.1.
    fill.setAlphaF(static_cast<float>(fill.alphaF() * melodyTabFill(values_.selected)));
    return fill;
}

void MelodyTrackTab::hover(bool on) {
    if (on == hovering_) return;
    hovering_ = on;
    removeFade_->stop();
    removeFade_->setStartValue(removeOpacity_->opacity());
    removeFade_->setEndValue(on ? 1.0 : 0.0);
    removeFade_->start();
}

void MelodyTrackTab::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover(true);
}

void MelodyTrackTab::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover(false);
}

void MelodyTrackTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = MelodyPanelLayout::tabRadius;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, fillColor());
    if (highlight_ <= 0) return;
    // An inner border: the line lies wholly inside the tab.
    const double line = MelodyPanelLayout::dropBorder * highlight_;
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), radius, radius);
    painter.setPen(QPen(DrumLook::accent(palette()), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}

void MelodyTrackTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    markDropZone();
}

void MelodyTrackTab::markDropZone() {
    // Before the first apply there is no id, and so no track that a zone could name.
    if (trackID_.empty()) return;
    BottomPanelParts::markDropZone(this, markedOn_, DropZone{DropZone::MelodyTrack{trackID_}});
}

void MelodyTrackTab::fillMenu(QMenu& menu) const {
    // The action's closure gets copies of the id and the model reference and not the tab itself,
    // because removing the track leads to this tab being deleted.
    const std::string id = trackID_;
    AppModel& model = model_;
    menu.addAction(qs(MelodyPanelText::removeItem), [&model, id] { area<MelodyCoordinator>(model).removeMelodyTrack(id); });
}

std::vector<std::string> MelodyTrackTab::menuTitles() const {
    // A throwaway menu filled by the same function as the one on screen, so the titles match what
    // a user sees without a menu being opened.
    QMenu menu;
    fillMenu(menu);
    std::vector<std::string> titles;
    for (const QAction* action : menu.actions()) titles.push_back(action->text().toStdString());
    return titles;
}

}  // namespace velk
