/*
 * Builds the melody drawer and keeps its widgets in step with the app's state. A render copies
 * what the panel needs into one MelodyRead while the reads are being observed, then applies that
 * copy to the header rows, the track controls and the drop border; a change to observed state
 * leads to another render. User actions go the other way: the widgets call the coordinators, and
 * the new state comes back through the next render. A header row is built for each form and given
 * the same values, and FittingRows decides which one shows. The piano roll is handed the
 * environment and the queue and takes nothing from the read.
 */
#include "VelkStudio/Views/Melody/MelodyPanel.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Music/MelodyPanelValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/BottomPanelParts.hpp"
#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/Drums/FittingRows.hpp"
#include "VelkStudio/Views/Drums/LoadedSoundsButton.hpp"
#include "VelkStudio/Views/Drums/MixToggle.hpp"
#include "VelkStudio/Views/Melody/MelodyTrackTab.hpp"
#include "VelkStudio/Views/Melody/PianoRoll.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

namespace velk {

namespace {

// The slider works in whole steps, so a track's volume is scaled by this: 0.75 stands at 750, and
// 750 is sent back as 0.75.
constexpr int melodyVolumeUnits = 1000;

// What the panel read on its last look.
struct MelodyRead {
    // Read first. While it is false the read stops there and the other fields keep their defaults.
    bool open = false;
    std::vector<MelodyTrack> tracks;
    std::int64_t bars = 1;
    std::optional<std::string> selectedTrack;
    // A copy, so the read holds no pointer into the state. When it is empty the invitation takes
    // the place of the controls and the roll.
    std::optional<MelodyTrack> current;
    bool hasNotes = false;
    std::size_t drumTracks = 0;
    bool playing = false;
    // The header is told just whether this is empty; a click on the add button asks the selection
    // again.
    std::vector<std::int64_t> targets;
    std::optional<std::int64_t> focused;
    std::optional<DropZone> hover;
    // In the order of `tracks`: applyTabs reads both lists with one index, so they must have the
    // same length.
    std::vector<std::string> soundNames;  // one per track
    std::string currentSound;
    // Also false when the current track has no sample at all.
    bool currentInLibrary = false;
};

// One form of the header: play, the tabs, the track and file actions, the
// length and close.
class MelodyHeaderRow final : public QWidget {
public:
    // Keeps the environment and its model by reference, so both must outlive the row. The closures
    // connected below read them when they run.
    MelodyHeaderRow(MelodyHeaderForm form, const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), form_(form), env_(env), model_(env.model) {
        setObjectName(qs(toString(form)) + QStringLiteral("MelodyHeader"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(10);
        play_ = new DrawerPlayButton(this);
        play_->setObjectName(QStringLiteral("melodyPlay"));
        row->addWidget(play_);
        // The tabs fill room kept for every track the melody can hold.
        auto* tabs = new QWidget(this);
        tabs->setObjectName(QStringLiteral("melodyTabs"));
        // The width depends on the form and not on the tracks, so adding or removing a track does
        // not move the buttons after the tabs.
        tabs->setFixedWidth(MelodyPanelLayout::keptTabsWidth(static_cast<int>(MelodyPattern::maxTracks),
                                                             form == MelodyHeaderForm::full));
        tabsLayout_ = new QHBoxLayout(tabs);
        tabsLayout_->setContentsMargins(0, 0, 0, 0);
        tabsLayout_->setSpacing(MelodyPanelLayout::tabSpacing);
        // The stretch starts alone in the layout. applyTabs inserts the tabs from index 0 up,
        // which leaves the stretch last and the tabs packed at the leading edge.
        tabsLayout_->addStretch(1);
        row->addWidget(tabs);
        const QColor text = palette().color(QPalette::ButtonText);
        addSelected_ = new QPushButton(this);
        addSelected_->setObjectName(QStringLiteral("melodyAddSelected"));
        addSelected_->setIcon(SymbolIcons::icon("plus", text, 12));
        // Set in both cases, because outside the full form the button has an icon and no text for
        // a screen reader to use.
        addSelected_->setAccessibleName(qs(MelodyPanelText::addSelected));
        if (form == MelodyHeaderForm::full) addSelected_->setText(qs(MelodyPanelText::addSelected));
        row->addWidget(addSelected_);
        openMidi_ = new QPushButton(qs(MelodyPanelText::openMidi), this);
        openMidi_->setObjectName(QStringLiteral("melodyOpenMidi"));
        row->addWidget(openMidi_);
        loaded_ = new LoadedSoundsButton(model_, queue, LoadedSounds::Scope::melody,
                                       std::string(MelodyPanelText::saveSounds), true, this);
        loaded_->setToolTip(qs(MelodyPanelText::saveSoundsHelp));
        loaded_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(loaded_);
        row->addStretch(1);
        length_ = new QComboBox(this);
        length_->setObjectName(QStringLiteral("melodyLength"));
        length_->setAccessibleName(qs(MelodyPanelText::length));
        length_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        length_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(length_);
        clear_ = new QPushButton(qs(MelodyPanelText::clearNotes), this);
        clear_->setObjectName(QStringLiteral("melodyClearNotes"));
        row->addWidget(clear_);
        close_ = new QToolButton(this);
        close_->setObjectName(QStringLiteral("melodyClose"));
        close_->setAutoRaise(true);
        close_->setAccessibleName(qs(MelodyPanelText::close));
        close_->setIcon(SymbolIcons::icon("xmark", DrumLook::secondary(palette()), 14));
        row->addWidget(close_);
        for (QWidget* each : std::initializer_list<QWidget*>{addSelected_, openMidi_, length_, clear_})
            BottomPanelParts::smallControl(each);

        // The targets are taken at the click, not from the last read, so the button acts on the
        // selection as it is then.
        connect(addSelected_, &QPushButton::clicked, this,
                [this] { area<MelodyCoordinator>(model_).addToMelody(env_.selectionState.actionTargets()); });
        connect(openMidi_, &QPushButton::clicked, this,
                [this] { area<MidiImportCoordinator>(model_).chooseMidiFile(false); });
        // `activated` is sent for a user's choice and not for setCurrentIndex, so applyLength can
        // move the index without the length coming back as an edit.
        connect(length_, &QComboBox::activated, this, [this](int index) {
            area<MelodyCoordinator>(model_).setMelodyBars(length_->itemData(index).toLongLong());
        });
        connect(clear_, &QPushButton::clicked, this, [this] { area<MelodyCoordinator>(model_).clearMelodyNotes(); });
        connect(close_, &QToolButton::clicked, this, [this] { area<MelodyCoordinator>(model_).setMelodyOpen(false); });
    }

    void apply(const MelodyRead& read, const MelodyHeader& header) {
        const auto& items = header.items;
        // Playback is toggled through the drums coordinator, while the other buttons of this row
        // use the melody or MIDI import one.
        play_->update(read.playing, items[MelodyHeader::play].enabled, std::string(MelodyPanelText::playHelp),
                      std::string(MelodyPanelText::stopHelp),
                      [this] { area<DrumsCoordinator>(model_).toggleDrumPlayback(); });
        const auto help = [&](QWidget* widget, MelodyHeader::Item item) {
            widget->setEnabled(items[item].enabled);
            widget->setToolTip(qs(items[item].help));
        };
        help(addSelected_, MelodyHeader::addSelected);
        help(openMidi_, MelodyHeader::openMidi);
        help(length_, MelodyHeader::length);
        help(clear_, MelodyHeader::clearNotes);
        help(close_, MelodyHeader::close);
        applyTabs(read);
        applyLength(read.bars);
    }

    const std::vector<MelodyTrackTab*>& tabs() const { return tabOrder_; }
    const DrawerPlayButton& play() const { return *play_; }
    const QPushButton& addSelected() const { return *addSelected_; }
    std::vector<std::string> lengthChoices() const {
        std::vector<std::string> titles;
        for (int i = 0; i < length_->count(); ++i) titles.push_back(length_->itemText(i).toStdString());
        return titles;
    }
    // Marks every tab on the window's drop target, once it has one.
    void markDropZones() {
        for (MelodyTrackTab* tab : tabOrder_) tab->markDropZone();
    }

private:
    // Matches the tabs to the tracks by id, so ids must be unique within the melody. A tab whose
    // track is still there moves from `tabs_` to `kept`, a new id gets a new tab, and what stays
    // behind in `tabs_` belongs to removed tracks. With tabs for a, b and c and the tracks c, a,
    // d, the tabs of c and a are reused, one is made for d, and b's is deleted.
    void applyTabs(const MelodyRead& read) {
        // Tabs are kept by track id, so a tab's hovering stays with its track.
        std::map<std::string, MelodyTrackTab*> kept;
        tabOrder_.clear();
        for (std::size_t i = 0; i < read.tracks.size(); ++i) {
            const MelodyTrack& track = read.tracks[i];
            MelodyTrackTab* tab = nullptr;
            if (const auto found = tabs_.find(track.id); found != tabs_.end()) {
                tab = found->second;
                // Taken out of the old map so that the deleting loop below passes this tab by.
                tabs_.erase(found);
            } else {
                tab = new MelodyTrackTab(model_, tabsLayout_->parentWidget());
            }
            kept[track.id] = tab;
            tabOrder_.push_back(tab);
            // A tab that is already in the layout is moved by this, so tabs follow a new track
            // order. Tabs about to be deleted are pushed to the right meanwhile.
            tabsLayout_->insertWidget(static_cast<int>(i), tab);
            tab->apply(track, melodyTab(track, {i, read.soundNames[i], read.selectedTrack, read.hover,
                                                form_ == MelodyHeaderForm::full}));
            tab->setVisible(true);
        }
        // Deleting a widget also takes it out of its parent and its layout, so a removed track
        // leaves no gap.
        for (auto& [id, tab] : tabs_) delete tab;
        tabs_ = std::move(kept);
    }

    // Refills the box only when the choices differ, so a render for some other reason leaves its
    // items alone. The index is set on each call, because clear() loses it and the bars can change
    // while the choices stay the same. If no choice has this number of bars, the index stays where
    // it is.
    void applyLength(std::int64_t bars) {
        const std::vector<MelodyLengthChoice> choices = melodyLengthChoices(bars);
        if (choices != choices_) {
            choices_ = choices;
            length_->clear();
            for (const MelodyLengthChoice& choice : choices)
                length_->addItem(qs(choice.title), QVariant::fromValue<qlonglong>(choice.bars));
        }
        for (std::size_t i = 0; i < choices_.size(); ++i)
            if (choices_[i].bars == bars) length_->setCurrentIndex(static_cast<int>(i));
    }

    MelodyHeaderForm form_;
    const AppEnvironment& env_;
    AppModel& model_;
    DrawerPlayButton* play_ = nullptr;
    QHBoxLayout* tabsLayout_ = nullptr;
    QPushButton* addSelected_ = nullptr;
    QPushButton* openMidi_ = nullptr;
    LoadedSoundsButton* loaded_ = nullptr;
    QComboBox* length_ = nullptr;
    QPushButton* clear_ = nullptr;
    QToolButton* close_ = nullptr;
    // The same tabs are held twice: here by track id, for reuse, and in `tabOrder_` in the order
    // of the tracks. Qt's parent owns them, and applyTabs must update both together.
    std::map<std::string, MelodyTrackTab*> tabs_;
    std::vector<MelodyTrackTab*> tabOrder_;
    std::vector<MelodyLengthChoice> choices_;
};

// The current track's sound, swap, mute, solo and volume.
class MelodyControlsRow final : public QWidget {
public:
    // The connections are made once. Their closures read `track_` and `focused_` when they run, so
    // they act on whatever apply() stored last.
    MelodyControlsRow(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        setObjectName(QStringLiteral("melodyTrackControls"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 6);
        row->setSpacing(8);
        sound_ = new QPushButton(this);
        sound_->setObjectName(QStringLiteral("melodySound"));
        sound_->setFlat(true);
        sound_->setFixedWidth(MelodyPanelLayout::soundWidth);
        sound_->setFont(DrumLook::caption(font(), false));
        sound_->setToolTip(qs(MelodyPanelText::previewHelp));
        row->addWidget(sound_);
        swap_ = new QToolButton(this);
        swap_->setObjectName(QStringLiteral("melodySwap"));
        swap_->setAutoRaise(true);
        swap_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        swap_->setIconSize(QSize(14, 14));
        swap_->setAccessibleName(qs(MelodyPanelText::swap));
        swap_->setToolTip(qs(MelodyPanelText::swapHelp));
        row->addWidget(swap_);
        row->addStretch(1);
        mute_ = new MixToggle(this);
        mute_->setObjectName(QStringLiteral("melodyMute"));
        solo_ = new MixToggle(this);
        solo_->setObjectName(QStringLiteral("melodySolo"));
        volume_ = new QSlider(Qt::Horizontal, this);
        volume_->setObjectName(QStringLiteral("melodyVolume"));
        volume_->setRange(0, melodyVolumeUnits);
        volume_->setFixedWidth(MelodyPanelLayout::volumeWidth);
        for (QWidget* each : std::initializer_list<QWidget*>{mute_, solo_, volume_}) row->addWidget(each);

        connect(sound_, &QPushButton::clicked, this, [this] {
            // A track without a sample has nothing to select, so the click does nothing.
            if (track_.sampleID) area<FocusCoordinator>(model_).select(track_.sampleID, true, false, false);
        });
        connect(swap_, &QToolButton::clicked, this, [this] {
            if (focused_) area<MelodyCoordinator>(model_).setMelodySample(track_.id, *focused_);
        });
        // Press and release bracket a drag, so its stream of volume changes falls inside one
        // gesture. Changes by key or wheel come without a press and are sent outside a gesture.
        connect(volume_, &QSlider::sliderPressed, this, [this] {
            area<DrumsCoordinator>(model_).beginSequencerGesture(std::string(MelodyPanelText::volumeGesture));
        });
        connect(volume_, &QSlider::valueChanged, this, [this](int value) {
            // apply() moves the slider too, and that also sends valueChanged. Without this check
            // the rounded value would be written back to the track as an edit.
            if (syncing_) return;
            // The cast comes before the division, which would otherwise be between integers: 250
            // gives 0.25, not 0.
            area<MelodyCoordinator>(model_).setMelodyVolume(track_.id, static_cast<float>(value) / melodyVolumeUnits);
        });
        // Ends the gesture only while it is open; otherwise nothing happens.
        connect(volume_, &QSlider::sliderReleased, this, [this] { area<DrumsCoordinator>(model_).endSequencerGesture(); });
    }

    // Needs `read.current` to hold a track, as it is dereferenced without a check; the panel calls
    // this only when it does.
    void apply(const MelodyRead& read) {
        track_ = *read.current;
        focused_ = read.focused;
        const MelodyTrackControls controls = melodyTrackControls(track_, {read.currentInLibrary, read.focused});
        soundName_ = read.currentSound;
        const QFontMetrics metrics(sound_->font());
        // The text on the button may be cut to fit its fixed width, so the whole name is kept in
        // `soundName_` and given as the accessible name.
        sound_->setText(metrics.elidedText(qs(soundName_), Qt::ElideRight, MelodyPanelLayout::soundWidth - 4));
        sound_->setAccessibleName(qs(soundName_));
        const QColor colour = controls.soundMissing ? DrumLook::orange : palette().color(QPalette::WindowText);
        // The colour is part of the style sheet, which takes precedence over the palette, so the
        // sheet is written again on each apply to follow a sound that goes missing or comes back.
        sound_->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; color: %1; }")
                                  .arg(colour.name()));
        sound_->setEnabled(controls.soundEnabled);
        missing_ = controls.soundMissing;
        swap_->setIcon(SymbolIcons::icon("arrow.left.arrow.right.square", DrumLook::secondary(palette()), 14));
        swap_->setEnabled(controls.swapEnabled);
        mute_->show(muteFace(track_.label, track_.muted),
                    [this] { area<MelodyCoordinator>(model_).toggleMelodyMute(track_.id); });
        solo_->show(soloFace(track_.label, track_.solo),
                    [this] { area<MelodyCoordinator>(model_).toggleMelodySolo(track_.id); });
        // While the user holds the handle, the stored value is not written to the slider, since
        // that could pull the handle away from the pointer.
        if (!volume_->isSliderDown()) {
            syncing_ = true;
            // Rounded, not cut off: a float volume of 0.7 is slightly below 0.7, so its product is
            // just under 700 and a plain cast would give 699.
            volume_->setValue(static_cast<int>(std::lround(static_cast<double>(track_.volume) * melodyVolumeUnits)));
            syncing_ = false;
        }
        volume_->setAccessibleName(qs(controls.volumeName));
    }

    const std::string& soundName() const { return soundName_; }
    bool missing() const { return missing_; }

private:
    AppModel& model_;
    // The last applied copy, a default track until the first apply().
    MelodyTrack track_;
    std::optional<std::int64_t> focused_;
    std::string soundName_;
    bool missing_ = false;
    bool syncing_ = false;
    QPushButton* sound_ = nullptr;
    QToolButton* swap_ = nullptr;
    MixToggle* mute_ = nullptr;
    MixToggle* solo_ = nullptr;
    QSlider* volume_ = nullptr;
};

// The accent border of a drag over the panel, over its children without
// taking their clicks: 2 points, inset 2 from every edge.
class MelodyDropBorder final : public QWidget {
public:
    explicit MelodyDropBorder(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("melodyDropBorder"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setLineWidth(int width) {
        if (width == width_) return;
        width_ = width;
        update();
    }
    int lineWidth() const { return width_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (width_ <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half its width is added to the inset. With an inset of
        // 2 and a width of 2 the path runs 3 points in, and the line covers 2 to 4.
        const double inset = MelodyPanelLayout::dropInset + width_ / 2.0;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
        painter.setPen(QPen(DrumLook::accent(palette()), width_));
        painter.drawPath(shape);
    }

private:
    int width_ = 0;
};

// The widget behind the MelodyPanel interface. It is both a QWidget and a height-sharing panel, so
// code that holds just the QWidget gets to the panel through MelodyPanel::of.
class MelodyPanelWidget final : public QWidget, public ColumnBodySharing<MelodyPanel> {
public:
    // build() has to come first: the render applies its read to the children made there, whose
    // pointers are null until then.
    MelodyPanelWidget(ViewKind kind, const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), env_(env), model_(env.model), queue_(queue) {
        setObjectName(qs(toString(kind)));
        build();
        render();
    }

    QWidget* widget() override { return this; }
    QWidget* rollArea() override { return roll_; }
    MelodyPanelShown shown() const override;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The border is not in the column's layout, so nothing else gives it the panel's size.
        border_->setGeometry(rect());
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // The panel as a whole is the melody's zone, and each tab is then marked as a zone of its
        // own for its track.
        BottomPanelParts::markDropZone(this, markedOn_, DropZone{DropZone::Melody{}});
        for (MelodyHeaderRow* row : headers_) row->markDropZones();
    }

private:
    void build();
    void render();
    void apply(const MelodyRead& read);

    const AppEnvironment& env_;
    AppModel& model_;
    MainQueue& queue_;
    // Replaced by each render(), which makes its reads afresh, so what is watched follows what was
    // last read.
    Observation observation_;
    FittingRows* header_ = nullptr;
    std::vector<MelodyHeaderRow*> headers_;
    QLabel* empty_ = nullptr;
    QWidget* emptyRoom_ = nullptr;
    MelodyControlsRow* controls_ = nullptr;
    QWidget* roll_ = nullptr;
    MelodyDropBorder* border_ = nullptr;
    // What shows under the header while the panel is whole.
    MelodyHeader values_;
    // A QPointer turns null by itself when the object it points to is deleted, so it cannot be
    // left dangling.
    QPointer<QObject> markedOn_;
};

void MelodyPanelWidget::build() {
    QVBoxLayout* column = BottomPanelParts::column(this);

    header_ = new FittingRows(this);
    header_->setObjectName(QStringLiteral("melodyHeader"));
    // `headers_` and the FittingRows both get the rows in the order of `melodyHeaderForms`.
    // shown() relies on this, as it uses one index to find the row and to name its form.
    for (const MelodyHeaderForm form : melodyHeaderForms) {
        auto* row = new MelodyHeaderRow(form, env_, queue_, header_);
        headers_.push_back(row);
        header_->addRow(row);
    }
    column->addWidget(header_);

    empty_ = secondaryLabel(qs(MelodyPanelText::empty), this);
    empty_->setObjectName(QStringLiteral("melodyEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    emptyRoom_ = BottomPanelParts::invitationRoom(empty_);
    column->addWidget(emptyRoom_);

    controls_ = new MelodyControlsRow(model_, this);
    BottomPanelParts::smallControl(controls_);
    // This sets the minimum height as well, which the sum for the invitation's room reads below,
    // so it has to come before shareGiving.
    controls_->setFixedHeight(controls_->sizeHint().height());
    column->addWidget(controls_);
    roll_ = new QWidget(this);
    roll_->setObjectName(QStringLiteral("melodyRollArea"));
    auto* rollLayout = new QVBoxLayout(roll_);
    rollLayout->setContentsMargins(0, 0, 0, 0);
    rollLayout->setSpacing(0);
    rollLayout->addWidget(new PianoRoll(env_, queue_, roll_));
    column->addWidget(roll_);
    // The invitation stands in the track controls' and the roll's room, so
    // the first track added does not grow the drawer under the pointer; it
    // grows shorter with the roll where the column lacks room.
    shareColumn(this, {emptyRoom_, controls_, roll_});
    // The invitation is given the height of the controls and the roll together: with controls of
    // 30 points and a roll of 168 it gets 198. The last argument is the difference between the
    // roll's full and least heights.
    shareGiving({{roll_, MelodyPanelLayout::rollHeight},
                 {emptyRoom_, controls_->minimumHeight() + MelodyPanelLayout::rollHeight}},
                MelodyPanelLayout::rollHeight - MelodyPanelLayout::rollLeastHeight);

    // Made after the other children, so it starts on top of them, and left out of the column so
    // that it takes no room there.
    border_ = new MelodyDropBorder(this);
}

// The first closure fills the local `read` by reference, so it has to run before track() returns;
// apply() uses the result straight after. The second closure captures just `this` and can run
// later, when the local is gone.
void MelodyPanelWidget::render() {
    MelodyRead read;
    observation_ = Observation::track(
        [&] {
            const MelodyState& melody = env_.melodyState;
            read.open = melody.isOpen();
            // Leaving here means that only the open state was read, so changes to tracks,
            // selection or playback do not concern a closed drawer. Opening it brings a render
            // that reads the rest.
            if (!read.open) return;
            const MelodySession& session = melody.session();
            read.tracks = session.pattern().tracks;
            read.bars = session.pattern().bars;
            read.selectedTrack = session.selectedTrack;
            const auto& melodyEdits = area<MelodyCoordinator>(model_);
            if (const MelodyTrack* current = melodyEdits.currentMelodyTrack()) read.current = *current;
            read.hasNotes = melodyEdits.melodyHasNotes();
            read.drumTracks = env_.drums.pattern().tracks.size();
            read.playing = env_.playbackStore.transport().isPlaying();
            read.targets = env_.selectionState.actionTargets();
            read.focused = env_.selectionState.selectedID();
            read.hover = area<DropsCoordinator>(model_).dropHover();
            for (const MelodyTrack& track : read.tracks) read.soundNames.push_back(melodyEdits.melodySampleName(track));
            if (read.current) {
                read.currentSound = melodyEdits.melodySampleName(*read.current);
                const SampleTable& samples = area<LibraryDataCoordinator>(model_).sampleByID();
                // The id is tested first because the lookup dereferences it. A sample that the
                // table does not know gives null and so counts as missing.
                read.currentInLibrary = read.current->sampleID && samples[*read.current->sampleID] != nullptr;
            }
        },
        [this] { render(); }, queue_);
    apply(read);
}

void MelodyPanelWidget::apply(const MelodyRead& read) {
    // On false the rest is skipped, and the rows, the controls and the border keep what the last
    // full apply gave them.
    if (!BottomPanelParts::fitOpen(this, read.open)) return;
    values_ = melodyHeader({read.tracks.size(), read.hasNotes, read.drumTracks, read.playing, !read.targets.empty()});
    // Rows that are not showing are updated too, and before choose(), so the choice is made among
    // rows that hold the current values.
    for (MelodyHeaderRow* row : headers_) row->apply(read, values_);
    header_->choose();
    // Decided by the current track and not by the number of tracks, because the controls and the
    // roll need a track to work on.
    const bool empty = !read.current;
    // The invitation, or the track controls and the piano roll.
    setBody(empty ? std::vector<QWidget*>{emptyRoom_} : std::vector<QWidget*>{controls_, roll_});
    if (!empty) controls_->apply(read);
    // Compares with the zone of the whole melody. A drag over a tab has that track's zone instead,
    // so the panel's border goes to 0 and the tab shows its own highlight. No hover compares
    // unequal as well.
    border_->setLineWidth(read.hover == DropZone{DropZone::Melody{}} ? MelodyPanelLayout::dropBorder : 0);
    if (isHidden()) show();
    // Raised last, so the border is painted over the children whichever of them were shown just
    // now.
    border_->raise();
}

// Reads the widgets, not the state. A panel that is itself hidden gives back the defaults. One
// that is inside a window not yet on screen still reports its contents, with `shown` false,
// because isVisible() looks at the ancestors and isHidden() does not.
MelodyPanelShown MelodyPanelWidget::shown() const {
    MelodyPanelShown shown;
    shown.shown = isVisible() && height() > 0;
    if (isHidden()) return shown;
    shown.headerOnly = isHeaderOnly();
    // A negative index, meaning no row is chosen, is read as the first row, so the lookups below
    // stay in range.
    const auto index = static_cast<std::size_t>(std::max(header_->currentIndex(), 0));
    const MelodyHeaderRow& row = *headers_[index];
    shown.header = std::string(toString(melodyHeaderForms[index]));
    for (const MelodyTrackTab* tab : row.tabs()) {
        const MelodyTabValues& values = tab->values();
        shown.tabs.push_back({values.label, std::string(toString(values.color)), values.selected, values.dropTarget});
    }
    shown.lengthChoices = row.lengthChoices();
    if (!controls_->isHidden()) shown.sound = controls_->soundName();
    shown.playEnabled = row.play().isEnabled();
    shown.addEnabled = row.addSelected().isEnabled();
    if (!emptyRoom_->isHidden()) shown.empty = empty_->text().toStdString();
    shown.dropBorder = border_->lineWidth();
    return shown;
}

}  // namespace

// The parent owns the new widget and deletes it in Qt's usual way; with a null parent that falls
// to the caller.
MelodyPanel& MelodyPanel::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return *new MelodyPanelWidget(ViewKinds::melody, environment, queue, parent);
}

// Gives null for a null pointer and for a widget of another kind.
MelodyPanel* MelodyPanel::of(QWidget* widget) { return dynamic_cast<MelodyPanelWidget*>(widget); }

VELK_VIEW_KIND(ViewKinds::melody, ViewFactory::makeWidget<MelodyPanelWidget>);

}  // namespace velk
