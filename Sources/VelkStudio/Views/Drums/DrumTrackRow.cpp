/*
 * Shows one drum track as a row: the sound and its buttons, the step grid, then mute, solo, volume
 * and remove. The constructor builds the widgets once; show() stores the inputs, derives the
 * values to display through drumRow() and has apply() write them into the widgets. User actions go
 * the other way, to the coordinators found through the model, and leave inputs_ alone, so the row
 * changes when show() is next called. The volume slider needs care in both directions: syncing_
 * keeps apply() from sending its own value back, and a held handle is not moved. The drop
 * highlight is separate, faded by show() and drawn in paintEvent().
 */
#include "VelkStudio/Views/Drums/DrumTrackRow.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Views/BottomPanelParts.hpp"
#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/Drums/DrumStepGrid.hpp"
#include "VelkStudio/Views/Drums/MixToggle.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// The slider counts whole thousandths, so 750 stands for a volume of 0.75.
constexpr int volumeUnits = 1000;

QToolButton* iconButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Six of them beside the 110-point sound button fill the 230-point
    // leading group exactly; wider, they ran over the sound's name.
    button->setFixedSize(16, 20);
    button->setIconSize(QSize(13, 13));
    return button;
}

}  // namespace

DrumTrackRow::DrumTrackRow(AppModel& model, DrumScroll& scroll, QWidget* parent)
    : QWidget(parent), model_(model), scroll_(scroll) {
    setObjectName(QStringLiteral("drumTrackRow"));
    build();
}

// Runs once, from the constructor, after model_ and scroll_ are set: the grid takes scroll_ here.
// apply() relies on each widget made here and checks none for null.
void DrumTrackRow::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(8);

    auto* leading = new QWidget(this);
    // The parts add up to this width: 110 for the sound, 8, 34 for two arrows with a gap of 2, 8,
    // and 70 for four buttons with three gaps of 2 make 230. Widening one part needs room from
    // another.
    leading->setFixedWidth(230);
    auto* lead = new QHBoxLayout(leading);
    lead->setContentsMargins(0, 0, 0, 0);
    lead->setSpacing(8);
    sound_ = new QPushButton(leading);
    sound_->setObjectName(QStringLiteral("drumSound"));
    sound_->setFlat(true);
    sound_->setFixedSize(110, 30);
    sound_->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
    auto* label = new QVBoxLayout(sound_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(0);
    title_ = new QLabel(sound_);
    title_->setFont(DrumLook::caption(font(), true));
    auto* line = new QHBoxLayout();
    line->setSpacing(3);
    soundIcon_ = new QLabel(sound_);
    soundLine_ = new QLabel(sound_);
    soundLine_->setFont(DrumLook::captionTwo(font(), false));
    line->addWidget(soundIcon_);
    line->addWidget(soundLine_, 1);
    label->addWidget(title_);
    label->addLayout(line);
    // The labels lie on top of the push button; without this they would take the mouse events
    // meant for it.
    for (QLabel* each : {title_, soundIcon_, soundLine_}) each->setAttribute(Qt::WA_TransparentForMouseEvents);
    lead->addWidget(sound_);

    arrows_ = new QWidget(leading);
    auto* arrowRow = new QHBoxLayout(arrows_);
    arrowRow->setContentsMargins(0, 0, 0, 0);
    arrowRow->setSpacing(2);
    previousKit_ = iconButton(arrows_);
    nextKit_ = iconButton(arrows_);
    previousKit_->setAccessibleName(QStringLiteral("Previous Kit Sound"));
    nextKit_->setAccessibleName(QStringLiteral("Next Kit Sound"));
    arrows_->setToolTip(QStringLiteral("Try another sound from the kit"));
    arrowRow->addWidget(previousKit_);
    arrowRow->addWidget(nextKit_);
    // Hidden arrows keep their place (and leave the accessibility tree).
    QSizePolicy keep = arrows_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    arrows_->setSizePolicy(keep);
    lead->addWidget(arrows_);

    auto* soundButtons = new QHBoxLayout();
    soundButtons->setSpacing(2);
    // The order is fixed by use: 0 swaps the sound, 1 undoes the swap, 2 toggles the lock and 3
    // puts in the selected sample. The connections below and values_.buttons in apply() go by
    // these positions.
    for (int i = 0; i < 4; ++i) {
        buttons_.push_back(iconButton(leading));
        soundButtons->addWidget(buttons_.back());
    }
    lead->addLayout(soundButtons);
    lead->addStretch(1);
    row->addWidget(leading);

    grid_ = new DrumStepGrid(scroll_, this);
    row->addWidget(grid_, 1);

    auto* trailing = new QWidget(this);
    trailing->setFixedWidth(136);
    auto* trail = new QHBoxLayout(trailing);
    trail->setContentsMargins(0, 0, 0, 0);
    trail->setSpacing(8);
    trail->addStretch(1);
    mute_ = new MixToggle(trailing);
    mute_->setObjectName(QStringLiteral("drumMute"));
    solo_ = new MixToggle(trailing);
    solo_->setObjectName(QStringLiteral("drumSolo"));
    volume_ = new QSlider(Qt::Horizontal, trailing);
    volume_->setObjectName(QStringLiteral("drumVolume"));
    volume_->setRange(0, volumeUnits);
    volume_->setFixedWidth(56);
    remove_ = iconButton(trailing);
    remove_->setIcon(SymbolIcons::icon("minus.circle", DrumLook::secondary(palette()), 14));
    remove_->setToolTip(QStringLiteral("Remove this track"));
    for (QWidget* each : std::initializer_list<QWidget*>{mute_, solo_, volume_, remove_}) trail->addWidget(each);
    row->addWidget(trailing);

    fade_ = BottomPanelParts::highlightFade(this, highlight_, 120);

    // Reads the id when a signal fires, not when it is connected, so a row given another track
    // acts on the one it shows now. It returns a copy, which stays valid if inputs_ is replaced
    // during the call.
    const auto id = [this] { return inputs_.track.id; };
    connect(sound_, &QPushButton::clicked, this, [this] {
        // A track without a sample has nothing to select, so the click does nothing.
        if (inputs_.track.sampleID != DrumTrack::unassignedSampleID)
            area<FocusCoordinator>(model_).select(inputs_.track.sampleID, true, false, false);
    });
    connect(previousKit_, &QToolButton::clicked, this, [this, id] { area<DrumSwapsCoordinator>(model_).cycleDrumSample(id(), -1); });
    connect(nextKit_, &QToolButton::clicked, this, [this, id] { area<DrumSwapsCoordinator>(model_).cycleDrumSample(id(), 1); });
    connect(buttons_[0], &QToolButton::clicked, this, [this, id] { area<DrumSwapsCoordinator>(model_).swapDrumSound(id(), true); });
    connect(buttons_[1], &QToolButton::clicked, this, [this, id] { area<DrumSwapsCoordinator>(model_).undoDrumSwap(id()); });
    connect(buttons_[2], &QToolButton::clicked, this, [this, id] { area<DrumSwapsCoordinator>(model_).toggleDrumLock(id()); });
    connect(buttons_[3], &QToolButton::clicked, this, [this, id] {
        // `selected` is optional and is dereferenced only after this test; with no selection the
        // click has no effect.
        if (inputs_.row.selected) area<DrumSwapsCoordinator>(model_).replaceDrumSample(id(), *inputs_.row.selected);
    });
    connect(remove_, &QToolButton::clicked, this, [this, id] { area<DrumsCoordinator>(model_).removeDrumTrack(id()); });
    grid_->onToggle = [this, id](std::int64_t step) { area<DrumsCoordinator>(model_).toggleDrumStep(id(), step); };
    // A drag is bracketed: the press begins a gesture, each value change in between sets the
    // volume, and the release ends it. Keep the begin and end connections as a pair.
    connect(volume_, &QSlider::sliderPressed, this, [this] {
        area<DrumsCoordinator>(model_).beginSequencerGesture(std::string(DrumPanelText::volumeGesture));
    });
    connect(volume_, &QSlider::valueChanged, this, [this, id](int value) {
        // setValue() in apply() emits valueChanged at once; without this test, showing a volume
        // would send it back to the coordinator as a user's change.
        if (syncing_) return;
        area<DrumsCoordinator>(model_).setDrumVolume(id(), static_cast<float>(value) / volumeUnits);
    });
    connect(volume_, &QSlider::sliderReleased, this, [this] { area<DrumsCoordinator>(model_).endSequencerGesture(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu lives on the stack, which works because exec() returns only once it has closed.
        // An empty menu is not opened.
        QMenu menu(this);
        fillMenu(menu);
        if (!menu.isEmpty()) menu.exec(mapToGlobal(at));
    });
}

// Adds at most one item, and none when drumRow() gave no title for it. The action holds copies of
// the id and the selection, so it applies to what the row showed when the menu was filled, even if
// show() runs while it is open.
void DrumTrackRow::fillMenu(QMenu& menu) const {
    if (!values_.menuItem) return;
    const std::string id = inputs_.track.id;
    const auto selected = inputs_.row.selected;
    AppModel& model = model_;
    menu.addAction(qs(*values_.menuItem), [&model, id, selected] {
        if (selected) area<DrumSwapsCoordinator>(model).replaceDrumSample(id, *selected);
    });
}

// Fills a menu that is never opened through the same fillMenu(), so the titles match those a right
// click would show.
std::vector<std::string> DrumTrackRow::menuTitles() const {
    QMenu menu;
    fillMenu(menu);
    std::vector<std::string> titles;
    for (const QAction* action : menu.actions()) titles.push_back(action->text().toStdString());
    return titles;
}

void DrumTrackRow::show(const Inputs& inputs) {
    // Must be worked out before inputs_ is overwritten, as it compares the new target state with
    // the old one. The first call counts as a change.
    const bool targetChanged = inputs.dropTargeted != inputs_.dropTargeted || !shownOnce_;
    // The shownOnce_ test lets the first call through even when its inputs equal the default ones,
    // so the widgets get filled.
    if (inputs == inputs_ && shownOnce_) return;
    inputs_ = inputs;
    values_ = drumRow(inputs.track, inputs.title, inputs.row);
    apply();
    // shownOnce_ is still false here on the first call and is set just after, which lets the fade
    // tell the first display from later changes.
    if (targetChanged) BottomPanelParts::fadeHighlight(fade_, highlight_, inputs.dropTargeted ? 1 : 0, shownOnce_);
    shownOnce_ = true;
}

// Writes the whole state each time, from inputs_ and values_, so both have to be set first.
// Colours are read from the palette here, and a palette change reaches icons and text at the next
// call that gets past show()'s early return.
void DrumTrackRow::apply() {
    const QColor secondary = DrumLook::secondary(palette());
    const QColor accent = DrumLook::accent(palette());
    soundIcon_->setVisible(values_.warning);
    if (values_.warning) soundIcon_->setPixmap(SymbolIcons::pixmap("exclamationmark.triangle.fill", DrumLook::orange, 10));
    // A sample's name is often longer than the sound's button: both lines
    // end in an ellipsis there and carry the whole text as their tooltip.
    const int room = sound_->width();
    // The 3 is the spacing set on the line's layout in build(). With an icon 10 wide, the text
    // gets 110 - 13 = 97.
    const int lineRoom = room - (values_.warning ? soundIcon_->sizeHint().width() + 3 : 0);
    // The tooltip is cleared when the text fits, so a label does not keep the one from a longer
    // name shown before.
    const auto fitted = [](QLabel* label, const QString& text, int width) {
        const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, width);
        label->setText(shown);
        label->setToolTip(shown == text ? QString() : text);
    };
    fitted(title_, qs(inputs_.title), room);
    fitted(soundLine_, qs(inputs_.soundName), lineRoom);
    // The label may hold a shortened name, so the description passes on the full one.
    sound_->setAccessibleDescription(qs(inputs_.soundName));
    if (values_.warning) {
        soundLine_->setStyleSheet(QStringLiteral("color: %1").arg(DrumLook::orange.name()));
    } else {
        // HexArgb keeps the alpha of the secondary colour, which the plain name() would drop.
        soundLine_->setStyleSheet(QStringLiteral("color: %1").arg(secondary.name(QColor::HexArgb)));
    }
    sound_->setEnabled(values_.soundEnabled);
    sound_->setToolTip(qs(values_.soundHelp));
    sound_->setAccessibleName(qs(inputs_.title));

    previousKit_->setIcon(SymbolIcons::icon("chevron.left", secondary, 12));
    nextKit_->setIcon(SymbolIcons::icon("chevron.right", secondary, 12));
    arrows_->setVisible(values_.arrowsShown);
    arrows_->setEnabled(values_.arrowsShown);

    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const DrumRowButton& value = values_.buttons[i];
        QToolButton* button = buttons_[i];
        // Position 2 is the lock button, tinted with the accent while the track is locked.
        const bool lock = i == 2;
        const QColor tint = lock && inputs_.track.locked ? accent : secondary;
        button->setIcon(SymbolIcons::icon(value.symbol, tint, 14));
        button->setAccessibleName(qs(value.title));
        button->setToolTip(qs(value.help));
        button->setEnabled(value.enabled);
    }

    // The callbacks capture the row and not the track, so they read the id at the moment of the
    // click.
    mute_->show(muteFace(inputs_.title, inputs_.track.muted), [this] {
        area<DrumsCoordinator>(model_).toggleDrumMute(inputs_.track.id);
    });
    solo_->show(soloFace(inputs_.title, inputs_.track.solo), [this] {
        area<DrumsCoordinator>(model_).toggleDrumSolo(inputs_.track.id);
    });
    // While the handle is held, the user's position stands; a value arriving from the model would
    // pull it from under the pointer.
    if (!volume_->isSliderDown()) {
        syncing_ = true;
        // Rounds because a float can lie just below its decimal: 0.29f times 1000 is slightly
        // under 290, and a plain cast would give 289.
        volume_->setValue(static_cast<int>(std::lround(static_cast<double>(inputs_.track.volume) * volumeUnits)));
        syncing_ = false;
    }
    volume_->setAccessibleName(qs(values_.volumeName));
    remove_->setAccessibleName(qs(values_.removeName));
    // The playing step is part of the inputs, so its moves come through here as well; the grid
    // skips the repaint when its own three values are the same.
    grid_->show(inputs_.track, inputs_.bars, inputs_.playing);
}

// Draws behind the child widgets, and nothing at all without a highlight. Halfway through the
// fade, at 0.5, the fill has alpha 0.125 and the border alpha 0.5 and width 0.75.
void DrumTrackRow::paintEvent(QPaintEvent*) {
    if (highlight_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = DrumLook::accent(palette());
    QColor border = fill;
    fill.setAlphaF(static_cast<float>(0.25 * highlight_));
    border.setAlphaF(static_cast<float>(highlight_));
    const double line = 1.5 * highlight_;
    // A pen is centred on its path, so moving the frame in by half the line keeps the whole border
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, line));
    painter.drawPath(shape);
}

void DrumTrackRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    markDropZone();
}

// The zone carries the track's id, so nothing is marked while that is empty. It is called from
// showEvent(), so the inputs should be given before the row becomes visible.
void DrumTrackRow::markDropZone() {
    if (inputs_.track.id.empty()) return;
    BottomPanelParts::markDropZone(this, markedOn_, DropZone{DropZone::DrumTrack{inputs_.track.id}});
}

}  // namespace velk
