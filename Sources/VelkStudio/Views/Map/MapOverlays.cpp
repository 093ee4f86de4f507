/*
 * Builds the panels that float over the sound map and keeps their widgets in step with the
 * application's state. Some panels read that state from the environment in render(), others are
 * handed finished values in show(). Nothing here subscribes to the model, so a caller has to call
 * one of the two after a change. Input takes the opposite path: a click goes to a coordinator or a
 * state object, which is then the source for the next render(). Code that sets a widget from the
 * model blocks its signals or relies on ones only the user triggers, so that drawing a value does
 * not count as choosing it.
 */
#include "VelkStudio/Views/Map/MapOverlays.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/EmptyLists/EmptyListsCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

namespace MapValues = MapPanelValues;

constexpr int swatchSide = 9;

// The channels are fractions, with 1.0 as full strength, not values up to 255.
QColor qColour(const MapRGBA& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

// Labels with counts use it too: its figures are already of one width in
// the fonts Linux desktops set (DejaVu Sans, Noto Sans, Cantarell), and a
// fixed-width family would set the whole label apart.
QFont overlayFont(const QFont& base, double factor, bool bold = false) {
    // Scales relative to the base, so the overlays follow the desktop's font size: a 10 point base
    // with factor 0.8 gives 8 points. The base must be sized in points, since Qt reports -1 for a
    // font sized in pixels. The weight is always set, so a bold base comes back regular unless
    // `bold` is passed.
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// A filled circle in one colour.
class Swatch final : public QWidget {
public:
    Swatch(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFixedSize(swatchSide, swatchSide); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With a pen the ellipse would also get an outline in the text colour, which on so small a
        // dot would change the colour the eye sees.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(rect());
    }

private:
    QColor colour_;
};

// The continuous modes' ramp through the palette's first 22 colours.
class Ramp final : public QWidget {
public:
    Ramp(std::vector<MapRGBA> stops, QWidget* parent) : QWidget(parent), stops_(std::move(stops)) {
        setFixedSize(MapValues::rampWidth, MapValues::rampHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, width(), 0);
        // Spreads the stops evenly from 0 to 1: five stops land at 0, 0.25, 0.5, 0.75 and 1. A
        // single stop would divide 0 by 0, so the divisor is then 1 and the stop sits at 0.
        const double last = stops_.size() > 1 ? static_cast<double>(stops_.size() - 1) : 1.0;
        for (std::size_t i = 0; i < stops_.size(); ++i) gradient.setColorAt(static_cast<double>(i) / last, qColour(stops_[i]));
        QPainterPath capsule;
        // Corner radii of half the height turn the rectangle's ends into half circles.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, gradient);
    }

private:
    std::vector<MapRGBA> stops_;
};

// Empties a layout but keeps the layout itself, so that the caller can fill it again. Widgets go
// through deleteLater, so they live until control is back in the event loop, and pointers to them
// must be dropped by the caller.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt hands the item over, so it has to be deleted here. For a widget this frees only
        // the layout's wrapper. For a nested layout the item is that layout, which is why it is
        // emptied first.
        delete item;
    }
}

}  // namespace

// ---- Controls

MapControls::MapControls(const AppEnvironment& environment, QWidget* parent) : environment_(environment) {
    // The widgets are Qt children of the surface, and the surface belongs to `parent`. The
    // handlers below capture `this` with the surface or the popover as context, so the connections
    // end with those widgets, and this object has to live as long as they can still emit.
    surface_ = new PanelSurface(parent, 16);
    surface_->setObjectName(QStringLiteral("mapControls"));
    auto* row = new QHBoxLayout(surface_);
    row->setContentsMargins(MapValues::overlayPadding, MapValues::overlayPadding, MapValues::overlayPadding, MapValues::overlayPadding);
    row->setSpacing(12);
    hover_ = new QCheckBox(QStringLiteral("Hover to play"), surface_);
    settings_ = new QToolButton(surface_);
    settings_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    settings_->setIcon(SymbolIcons::icon("slider.horizontal.3", surface_->palette().color(QPalette::WindowText)));
    settings_->setToolTip(QString::fromUtf8(MapValues::settingsHelp));
    row->addWidget(hover_);
    row->addWidget(settings_);
    QObject::connect(hover_, &QCheckBox::toggled, surface_, [this](bool on) {
        auto& playing = environment_.area<PlaybackCoordinator>();
        // Passes on only a real change, so a toggle to the value playback already has sets
        // nothing.
        if (playing.hoverPlay() != on) playing.setHoverPlay(on);
    });
    QObject::connect(settings_, &QToolButton::clicked, surface_, [this] {
        if (popover_->isVisible())
            popover_->close();
        else
            openSettings();
    });
    buildPopover();
}

void MapControls::buildPopover() {
    popover_ = new AnchoredPopover(surface_);
    popover_->setObjectName(QStringLiteral("mapSettings"));
    auto* column = new QVBoxLayout(popover_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The 32 is the two side margins of 16, which leaves popoverWidth for the content.
    popover_->setFixedWidth(MapValues::popoverWidth + 32);

    auto* heading = new QLabel(QStringLiteral("Map Settings"), popover_);
    heading->setFont(overlayFont(heading->font(), 1.0, true));
    column->addWidget(heading);

    auto* groups = new QHBoxLayout;
    groupLabel_ = new QLabel(QString::fromUtf8(MapValues::groupLabel), popover_);
    groupLabel_->setFont(overlayFont(groupLabel_->font(), 1.0));
    stepper_ = new QSpinBox(popover_);
    groupLabel_->setBuddy(stepper_);
    stepper_->setRange(static_cast<int>(MapValues::fewestGroups), static_cast<int>(MapValues::mostGroups));
    stepper_->setAccessibleName(QStringLiteral("Group count"));
    groups->addWidget(groupLabel_);
    groups->addStretch(1);
    groups->addWidget(stepper_);
    column->addLayout(groups);
    QObject::connect(stepper_, &QSpinBox::valueChanged, popover_, [this](int value) {
        auto& soundMap = environment_.area<MapCoordinator>();
        // A value equal to the model's count needs no request. Otherwise the request goes out and
        // the count is read back: if the model still reports 8 after a request for 9, the box
        // returns to 8, with signals blocked so that this handler does not run again.
        if (value == soundMap.clusterCount()) return;
        environment_.area<IndexingCoordinator>().requestClusterCount(value);
        // The stepper shows the model's count: an ignored change snaps back.
        const QSignalBlocker quiet(stepper_);
        stepper_->setValue(static_cast<int>(soundMap.clusterCount()));
    });

    column->addWidget(new QLabel(QStringLiteral("Color by"), popover_));
    auto* choices = new QButtonGroup(popover_);
    for (MapColorMode mode : allMapColorModes) {
        auto* choice = new QRadioButton(qs(MapValues::title(mode)), popover_);
        choices->addButton(choice);
        colors_[mode] = choice;
        column->addWidget(choice);
        // Listens to clicked, not toggled: setChecked in render() never emits clicked, and a
        // toggled handler would also run for the button that loses its mark.
        QObject::connect(choice, &QRadioButton::clicked, popover_, [this, mode] { environment_.map.setColorMode(mode); });
    }

    layout_ = new QToolButton(popover_);
    layout_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(layout_);
    QObject::connect(menu->addAction(QStringLiteral("By similarity")), &QAction::triggered, popover_,
                     [this] { environment_.map.setAxes(std::nullopt); });
    menu->addSeparator();
    QMenu* horizontal = menu->addMenu(QStringLiteral("Horizontal axis"));
    QMenu* vertical = menu->addMenu(QStringLiteral("Vertical axis"));
    for (MapProperty property : allMapProperties) {
        QObject::connect(horizontal->addAction(qs(MapValues::title(property))), &QAction::triggered, popover_,
                         [this, property] {
                             // The current axes are read when the entry is chosen, not when the
                             // menu is built. The menu is built once, and a captured pair would
                             // undo any axis picked since then.
                             environment_.map.setAxes(MapValues::horizontalChoice(environment_.map.axes(), property));
                         });
        QObject::connect(vertical->addAction(qs(MapValues::title(property))), &QAction::triggered, popover_,
                         [this, property] {
                             environment_.map.setAxes(MapValues::verticalChoice(environment_.map.axes(), property));
                         });
    }
    layout_->setMenu(menu);
    column->addWidget(layout_);

    auto* line = new QFrame(popover_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    rebuild_ = new QPushButton(QStringLiteral("Rebuild Map"), popover_);
    rebuild_->setToolTip(QString::fromUtf8(MapValues::rebuildHelp));
    column->addWidget(rebuild_, 0, Qt::AlignLeft);
    // The settings close so the user sees the map being laid out anew.
    QObject::connect(rebuild_, &QPushButton::clicked, popover_, [this] {
        popover_->hide();
        environment_.area<IndexingCoordinator>().relayout();
    });
}

QRadioButton* MapControls::colorChoice(MapColorMode mode) const {
    // Gives null for a mode that has no button. buildPopover() makes one for each mode in
    // allMapColorModes.
    const auto found = colors_.find(mode);
    return found == colors_.end() ? nullptr : found->second;
}

void MapControls::openSettings() {
    // Brings the controls up to date before they appear, so the popover does not open on values
    // from an earlier render.
    render();
    popover_->showBelow(settings_);
}

void MapControls::render() {
    const bool hoverPlay = environment_.area<PlaybackCoordinator>().hoverPlay();
    const std::int64_t groups = environment_.area<MapCoordinator>().clusterCount();
    const MapColorMode mode = environment_.map.colorMode();
    const auto& axes = environment_.map.axes();
    shown_ = {MapValues::settingsTitle(axes, mode), hoverPlay};
    {
        const QSignalBlocker quiet(hover_);
        hover_->setChecked(hoverPlay);
    }
    settings_->setText(qs(shown_.title));
    {
        const QSignalBlocker quiet(stepper_);
        // A spin box clamps to its range, so a count outside fewestGroups to mostGroups shows as
        // the nearest limit. Since signals are blocked, that clamped number is not sent back as a
        // request for a new count.
        stepper_->setValue(static_cast<int>(groups));
    }
    for (const auto& [each, choice] : colors_) {
        const QSignalBlocker quiet(choice);
        // The order of the map does not matter here. Qt ignores unchecking the checked button of
        // an exclusive group, so the old choice loses its mark only when the new one is checked,
        // whether that comes before or after it in the loop.
        choice->setChecked(each == mode);
    }
    layout_->setText(qs(MapValues::layoutLabel(axes)));
    // A rebuild cannot be started from here while indexing runs. The button changes state only on
    // a render, so one is needed when indexing starts and when it ends.
    rebuild_->setEnabled(!environment_.indexingState.isIndexing());
    // The title's length changes with the axes and the colour mode, so the panel is fitted to it
    // again.
    surface_->adjustSize();
}

// ---- Legend

ClusterLegend::ClusterLegend(QWidget* parent) {
    surface_ = new PanelSurface(parent, 10);
    surface_->setObjectName(QStringLiteral("mapLegend"));
    surface_->setAccessibleName(QStringLiteral("Map legend"));
    auto* column = new QVBoxLayout(surface_);
    column->setContentsMargins(0, 0, 0, 0);
}

int ClusterLegend::contentHeight() const {
    // The full height of the rows, including those scrolled out of sight, so it can exceed the
    // height of the list. It is 0 before the first show() and for the gradient form, which has no
    // list.
    if (!list_ || !list_->widget()) return 0;
    return list_->widget()->sizeHint().height();
}

void ClusterLegend::show(const MapPanelValues::Legend& legend) {
    // An unchanged legend keeps its widgets, and with them the scroll position. The built_ flag
    // makes the first call build even if the legend equals the value shown_ starts with.
    if (built_ && legend == shown_) return;
    built_ = true;
    shown_ = legend;
    clearLayout(surface_->layout());
    // The old scroll area is only marked for deletion and will soon be gone. The gradient branch
    // returns without making a new one, so contentHeight() would otherwise read a stale pointer.
    list_ = nullptr;
    // The cast holds because the constructor gives the surface a QVBoxLayout and clearLayout
    // leaves it in place.
    auto* outer = static_cast<QVBoxLayout*>(surface_->layout());
    const QColor secondary = [&] {
        QColor c = surface_->palette().color(QPalette::WindowText);
        c.setAlphaF(0.6f);
        return c;
    }();
    auto small = [&](const QString& text, QWidget* parent) {
        auto* label = new QLabel(text, parent);
        label->setFont(overlayFont(label->font(), 0.8));
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, secondary);
        label->setPalette(colours);
        return label;
    };

    if (legend.form == MapValues::LegendForm::gradient) {
        auto* body = new QWidget(surface_);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(4);
        column->addWidget(new Ramp(legend.ramp, body));
        auto* ends = new QHBoxLayout;
        auto* low = new QLabel(qs(legend.low), body);
        auto* high = new QLabel(qs(legend.high), body);
        low->setFont(overlayFont(low->font(), 0.8));
        high->setFont(overlayFont(high->font(), 0.8));
        ends->addWidget(low);
        ends->addStretch(1);
        ends->addWidget(high);
        auto* endsHolder = new QWidget(body);
        // The holder is exactly as wide as the ramp, so the low and high labels end under its two
        // edges. The layout's default margins would push them inwards, so they are set to zero
        // below.
        endsHolder->setFixedWidth(MapValues::rampWidth);
        endsHolder->setLayout(ends);
        ends->setContentsMargins(0, 0, 0, 0);
        column->addWidget(endsHolder);
        column->addWidget(small(QString::fromUtf8(MapValues::wholeLibrary), body));
        column->addWidget(small(QString::fromUtf8(MapValues::grayNotMeasured), body));
        outer->addWidget(body);
        // Children added to a shown panel stay hidden until shown.
        body->show();
        // Lifts the cap a cluster legend may have left on the same surface.
        surface_->setMaximumWidth(QWIDGETSIZE_MAX);
        surface_->adjustSize();
        return;
    }

    list_ = new QScrollArea(surface_);
    list_->setObjectName(QStringLiteral("legendRows"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setWidgetResizable(true);
    list_->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below takes ownership. Its layout is filled before
    // that call, so the size hints read afterwards cover all the rows.
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(rows);
    const bool clusters = legend.form == MapValues::LegendForm::clusters;
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(3);
    if (legend.filtered) column->addWidget(small(QString::fromUtf8(MapValues::inThisFilter), rows));
    for (const auto& entry : legend.rows) {
        auto* line = new QWidget(rows);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new Swatch(qColour(entry.colour), line));
        auto* label = new QLabel(qs(entry.label), line);
        label->setFont(overlayFont(label->font(), 0.9));
        // Labels are shown literally: a name containing something like <b> would otherwise be
        // taken for markup.
        label->setTextFormat(Qt::PlainText);
        auto* count = new QLabel(QString::number(entry.count), line);
        // Copies the label's font, which is already scaled, so factor 1.0 gives the count the same
        // size: a 10 point base makes both 9 points.
        count->setFont(overlayFont(label->font(), 1.0));
        QPalette colours = count->palette();
        colours.setColor(QPalette::WindowText, secondary);
        count->setPalette(colours);
        if (clusters) {
            // Keeps 80 pixels of the legend's cap for the rest of the row: the margins take 20,
            // the swatch 9 and the two gaps 12, and what remains is for the count.
            label->setMaximumWidth(MapValues::clusterLegendMaximumWidth - 80);
            line->setToolTip(qs(entry.help));
        } else {
            // One width and right alignment put the counts in a column, with their last digits
            // under each other. Cluster rows skip this, so there the count follows its name
            // directly.
            count->setFixedWidth(MapValues::countColumnWidth);
            count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        row->addWidget(label);
        row->addWidget(count);
        row->addStretch(1);
        column->addWidget(line);
    }
    list_->setWidget(rows);
    const int content = rows->sizeHint().height();
    // The list gets the height listHeight allows for its content. If that were 200 for rows 260
    // tall, the bar would be on and its width added. If it were 150 for rows 150 tall, nothing
    // would scroll and no width would be added.
    const int height = static_cast<int>(MapValues::listHeight(content));
    // The scroll bar only where the rows are taller than the list, and then
    // beside them: left to itself the area may take a bar's width from rows
    // that fit exactly, pushing their counts past the legend's edge.
    const bool scrolls = content > height;
    list_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int scrollRoom =
        scrolls ? list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_->verticalScrollBar()) : 0;
    list_->setFixedHeight(height);
    // The bar's width comes on top of the rows' own, so it takes no space from the counts.
    list_->setFixedWidth(rows->sizeHint().width() + scrollRoom);
    outer->addWidget(list_);
    list_->show();
    surface_->setMaximumWidth(clusters ? MapValues::clusterLegendMaximumWidth : QWIDGETSIZE_MAX);
    surface_->adjustSize();
}

// ---- Hover caption

HoverCaption::HoverCaption(QWidget* parent) {
    surface_ = new PanelSurface(parent, 8);
    surface_->setObjectName(QStringLiteral("mapHoverCaption"));
    // The pointer passes through to the map beneath.
    surface_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(surface_);
    column->setContentsMargins(12, 6, 12, 6);
    column->setSpacing(2);
    name_ = new QLabel(surface_);
    name_->setFont(overlayFont(name_->font(), 1.0, true));
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignHCenter);
    folder_ = secondaryLabel(QString(), surface_);
    folder_->setFont(overlayFont(folder_->font(), 0.9));
    folder_->setTextFormat(Qt::PlainText);
    folder_->setAlignment(Qt::AlignHCenter);
    column->addWidget(name_);
    column->addWidget(folder_);
    // Starts hidden, as there is nothing to name until show() gets a caption.
    surface_->hide();
}

void HoverCaption::show(const std::optional<MapPanelValues::Caption>& caption) {
    shown_ = caption;
    surface_->setVisible(caption.has_value());
    // Without a caption the labels keep their old text, which cannot be seen while the panel is
    // hidden.
    if (!caption) return;
    name_->setText(qs(caption->name));
    // A blank line keeps the caption's height when there is no folder.
    folder_->setText(caption->folder.empty() ? QStringLiteral(" ") : qs(caption->folder));
    surface_->adjustSize();
}

// ---- Banner

FewDotsBanner::FewDotsBanner(const AppEnvironment& environment, QWidget* parent) : environment_(environment) {
    surface_ = new PanelSurface(parent, 0);
    surface_->setObjectName(QStringLiteral("mapFewDotsBanner"));
    auto* row = new QHBoxLayout(surface_);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    phrase_ = new QLabel(surface_);
    phrase_->setMaximumWidth(190);
    row->addWidget(phrase_);
    surface_->hide();
}

std::vector<QPushButton*> FewDotsBanner::buttons() const {
    // The layout is the only record of the buttons. The cast skips the phrase label, which shares
    // the row.
    std::vector<QPushButton*> found;
    auto* row = surface_->layout();
    for (int i = 0; i < row->count(); ++i)
        if (auto* button = qobject_cast<QPushButton*>(row->itemAt(i)->widget())) found.push_back(button);
    return found;
}

void FewDotsBanner::render() {
    const std::int64_t visible = environment_.area<MapCoordinator>().mapVisibleCount();
    const auto phrase = MapValues::bannerPhrase(visible);
    if (!phrase) {
        // Forgetting what was shown makes the next appearance rebuild the buttons, even if the
        // actions are the same as before.
        shown_.reset();
        surface_->hide();
        return;
    }
    const std::vector<EmptyListState::Action> actions = environment_.area<EmptyListsCoordinator>().emptyListState().actions;
    Shown next{*phrase, {}};
    for (auto action : actions) next.actions.push_back(EmptyListsCoordinator::actionTitle(action));
    phrase_->setText(qs(next.phrase));
    // Buttons are replaced only if the actions changed or the banner was hidden, so a new count
    // alone changes the phrase and leaves a button being pressed in place.
    if (actions != actions_ || !shown_) {
        actions_ = actions;
        for (QPushButton* old : buttons()) {
            // Taken out of the row at once, because deleteLater leaves the button alive for a
            // while and it would still hold its place beside the new ones. The loop walks its own
            // vector, so these removals do not disturb it.
            surface_->layout()->removeWidget(old);
            old->deleteLater();
        }
        for (auto action : actions) {
            auto* button = new QPushButton(qs(EmptyListsCoordinator::actionTitle(action)), surface_);
            surface_->layout()->addWidget(button);
            button->show();
            QObject::connect(button, &QPushButton::clicked, surface_,
                             [this, action] { environment_.area<WindowCoordinator>().performEmptyListAction(action); });
        }
    }
    // Stored last, because the test above needs the previous value to tell whether the banner was
    // already showing.
    shown_ = std::move(next);
    surface_->show();
    surface_->adjustSize();
}

// ---- Selection bar

MapSelectionBar::MapSelectionBar(const AppEnvironment& environment, QWidget* parent) : environment_(environment) {
    surface_ = new PanelSurface(parent, 0);
    surface_->setObjectName(QStringLiteral("mapSelectionBar"));
    auto* row = new QHBoxLayout(surface_);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    countLabel_ = new QLabel(surface_);
    countLabel_->setFont(overlayFont(countLabel_->font(), 1.0, true));
    copy_ = new QPushButton(QStringLiteral("Copy To\u2026"), surface_);
    collection_ = new QToolButton(surface_);
    collection_->setText(QStringLiteral("Add to Collection"));
    collection_->setPopupMode(QToolButton::InstantPopup);
    collectionMenu_ = new QMenu(collection_);
    collection_->setMenu(collectionMenu_);
    favorite_ = new QPushButton(QStringLiteral("Favorite"), surface_);
    tag_ = new QPushButton(QStringLiteral("Tag\u2026"), surface_);
    hide_ = new QPushButton(QStringLiteral("Hide"), surface_);
    clear_ = new QToolButton(surface_);
    clear_->setAutoRaise(true);
    clear_->setIcon(SymbolIcons::icon("xmark", surface_->palette().color(QPalette::WindowText)));
    clear_->setAccessibleName(QString::fromUtf8(MapValues::clearSelectionName));
    clear_->setToolTip(QString::fromUtf8(MapValues::clearSelectionHelp));
    for (QWidget* item : std::initializer_list<QWidget*>{countLabel_, copy_, collection_, favorite_, tag_, hide_, clear_})
        row->addWidget(item);

    QObject::connect(copy_, &QPushButton::clicked, surface_, [this] {
        environment_.area<SamplePackCoordinator>().showExportSheet(ids());
    });
    // The menu is filled each time it opens, so it lists the collections as they are at that
    // moment.
    QObject::connect(collectionMenu_, &QMenu::aboutToShow, surface_, [this] { fillCollectionMenu(); });
    QObject::connect(favorite_, &QPushButton::clicked, surface_,
                     [this] { environment_.area<CollectionsCoordinator>().toggleFavorite(ids()); });
    QObject::connect(tag_, &QPushButton::clicked, surface_, [this] { environment_.editorState.setTagPromptTargets(ids()); });
    QObject::connect(hide_, &QPushButton::clicked, surface_, [this] {
        // The order matters: ids() reads the live selection, so clearing it first would hand
        // hide() an empty list.
        environment_.area<LibraryActionsCoordinator>().hide(ids());
        environment_.selectionState.setMapSelection({});
    });
    QObject::connect(clear_, &QToolButton::clicked, surface_, [this] { environment_.selectionState.setMapSelection({}); });
    surface_->hide();
}

// Read afresh on every use, so the buttons act on the selection at the time of the click, not at
// the last render.
std::vector<std::int64_t> MapSelectionBar::ids() const { return environment_.selectionState.mapSelectionIDs(); }

void MapSelectionBar::fillCollectionMenu() {
    // Also deletes the menu's old actions, and their connections with them, so entries do not pile
    // up from one opening to the next.
    collectionMenu_->clear();
    const CollectionsState& collections = environment_.collections;
    const auto items =
        MapValues::collectionItems(CollectionNode::menuEntries(collections.tree()), !collections.records().empty());
    for (const auto& item : items) {
        switch (item.kind) {
            case MapValues::CollectionItem::Kind::divider: collectionMenu_->addSeparator(); break;
            case MapValues::CollectionItem::Kind::collection:
                // The id is copied into the handler because `items` is gone by the time an entry
                // is chosen. The samples are looked up only then.
                QObject::connect(collectionMenu_->addAction(SampleMenuView::title(item.title)), &QAction::triggered,
                                 surface_, [this, id = item.id] {
                                     environment_.area<CollectionsCoordinator>().addToCollection(ids(), id);
                                 });
                break;
            case MapValues::CollectionItem::Kind::newCollection:
                // Creates nothing by itself: it leaves the selected samples in the collections
                // state as the seed for a new collection.
                QObject::connect(collectionMenu_->addAction(SampleMenuView::title(item.title)), &QAction::triggered,
                                 surface_, [this] { environment_.collections.setNewCollectionSeed(ids()); });
                break;
        }
    }
}

void MapSelectionBar::render() {
    count_ = static_cast<std::int64_t>(environment_.selectionState.mapSelectionIDs().size());
    // An empty selection hides the bar, so clearing the selection takes it away at the next
    // render.
    surface_->setVisible(count_ > 0);
    countLabel_->setText(qs(MapValues::selectedTitle(count_)));
    surface_->adjustSize();
}

}  // namespace velk
