/*
 * Shows the pattern controls as several ready-made rows of different forms, of which the fitting
 * one is on screen. One render reads the state once, applies it to each row, hidden ones too, and
 * then chooses the row. User actions go straight to the coordinators and come back as a new
 * render, so the rows hold no state of their own beyond their widgets and the device ids behind
 * the send buttons. The last functions read the widgets and menus back as plain values.
 */
#include "VelkStudio/Views/BottomPanelParts.hpp"
#include "VelkStudio/Views/Drums/DrumPatternControls.hpp"

#include <QAccessible>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkStudio/Composition/Music/DrumControlsValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Composition/Devices/DeviceSendRequest.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"
#include "VelkStudio/Views/Drums/DrumGrooveMenu.hpp"
#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/Drums/FittingRows.hpp"
#include "VelkStudio/Views/Drums/LoadedSoundsButton.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// 50 to 100 points wide, ideally 100.
class SwingSlider final : public QSlider {
public:
    explicit SwingSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
        setObjectName(QStringLiteral("swingSlider"));
        // QSlider holds whole numbers, so its positions are slider values multiplied by
        // sliderScale. With a scale of 10, position 125 would stand for 12.5, an arrow key would
        // move by 1 and a page step by 5.
        setRange(DrumSwing::sliderMinimum, DrumSwing::sliderMaximum);
        setSingleStep(DrumSwing::sliderScale);
        setPageStep(5 * DrumSwing::sliderScale);
        setMinimumWidth(50);
        setMaximumWidth(100);
        setAccessibleName(qs(DrumControlsText::swing));
    }
    QSize sizeHint() const override { return {100, QSlider::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {50, QSlider::minimumSizeHint().height()}; }
};

// The percentage beside the slider; a double click resets the swing.
class SwingPercent final : public QLabel {
public:
    explicit SwingPercent(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("swingPercent"));
        setMinimumWidth(34);
        setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    }
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Accepted so that the double click ends here and is not passed on to the parent widget.
        event->accept();
        if (onDoubleClick) onDoubleClick();
    }
};

// One look at the state, shared by the rows. The send entries in controls are worked out from
// profiles and are read by the same index, so the order of profiles must not change between the
// two.
struct Read {
    std::size_t tracks = 0;
    DrumControls controls;
    std::vector<DrumControlsInputs::Profile> profiles;
    DrumVariation variation = DrumVariation::medium;
    double swing = 0;
};

// One of the three forms of the row, with its own widgets.
class ControlsRow final : public QWidget {
public:
    // Builds the widgets once for its form; texts, states and the send buttons come later through
    // apply. What differs by form is fixed here: the caption, the shuffle button's style and the
    // save title.
    ControlsRow(const DrumControlsForm& form, const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), form_(form), env_(env), model_(env.model) {
        setObjectName(qs(toString(form.row)) + QStringLiteral("PatternRow"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 6);
        row->setSpacing(10);
        groove_ = new DrumGrooveMenu(model_, queue, this);
        row->addWidget(groove_);

        auto* shuffleBox = new QHBoxLayout();
        shuffleBox->setSpacing(2);
        shuffle_ = new QToolButton(this);
        shuffle_->setObjectName(QStringLiteral("shuffleKit"));
        shuffle_->setText(qs(DrumControlsText::shuffle));
        shuffle_->setIcon(SymbolIcons::icon("dice", palette().color(QPalette::ButtonText), 14));
        shuffle_->setAccessibleName(qs(DrumControlsText::shuffle));
        shuffle_->setToolButtonStyle(form.shortTitles ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        shuffleBox->addWidget(shuffle_);
        // In a compact row the caption is not built at all, so caption_ stays null there and shown
        // tells the two apart by that.
        if (!form.compact) {
            caption_ = secondaryLabel(qs(DrumControlsText::soundVariety), this);
            caption_->setObjectName(QStringLiteral("soundVarietyCaption"));
            caption_->setContentsMargins(6, 0, 0, 0);
            BottomPanelParts::smallControl(caption_);
            shuffleBox->addWidget(caption_);
        }
        variety_ = new QToolButton(this);
        variety_->setObjectName(QStringLiteral("soundVariety"));
        variety_->setPopupMode(QToolButton::InstantPopup);
        variety_->setAccessibleName(qs(DrumControlsText::soundVariety));
        variety_->setToolTip(qs(DrumControlsText::soundVarietyHelp));
        auto* varieties = new QMenu(variety_);
        auto* group = new QActionGroup(varieties);
        group->setExclusive(true);
        // The actions are stored in the order of allDrumVariations, which apply relies on to match
        // them by index.
        for (const DrumVariation variation : allDrumVariations()) {
            QAction* action = varieties->addAction(qs(soundVarietyTitle(variation)));
            action->setCheckable(true);
            group->addAction(action);
            varietyActions_.push_back(action);
            // Connected to triggered rather than toggled: setChecked in apply emits toggled but
            // not triggered, so showing the current variation does not write it back.
            connect(action, &QAction::triggered, this,
                    [this, variation] { area<DrumSwapsCoordinator>(model_).setDrumVariation(variation); });
        }
        variety_->setMenu(varieties);
        shuffleBox->addWidget(variety_);
        row->addLayout(shuffleBox);

        auto* swing = new QWidget(this);
        swing->setToolTip(qs(DrumControlsText::swingHelp));
        auto* swingBox = new QHBoxLayout(swing);
        swingBox->setContentsMargins(0, 0, 0, 0);
        swingBox->setSpacing(4);
        swingBox->addWidget(secondaryLabel(qs(DrumControlsText::swing), swing));
        slider_ = new SwingSlider(swing);
        swingBox->addWidget(slider_);
        percent_ = new SwingPercent(swing);
        swingBox->addWidget(percent_);
        row->addWidget(swing);
        row->addStretch(1);

        sends_ = new QHBoxLayout();
        sends_->setSpacing(10);
        row->addLayout(sends_);
        // A form without a save title falls back to the general one, and the flag passed after the
        // title is true in just that case.
        const std::string_view saveTitle = form.saveTitle.value_or(DrumControlsText::saveSounds);
        loaded_ = new LoadedSoundsButton(model_, queue, LoadedSounds::Scope::all, std::string(saveTitle),
                                       !form.saveTitle.has_value(), this);
        row->addWidget(loaded_);
        export_ = new QToolButton(this);
        export_->setObjectName(QStringLiteral("exportLoop"));
        export_->setAccessibleName(qs(DrumControlsText::exportLoop));
        export_->setText(qs(DrumControlsText::exportLoop));
        export_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        export_->setIcon(SymbolIcons::icon("square.and.arrow.up", palette().color(QPalette::ButtonText), 14));
        export_->setToolTip(qs(DrumControlsText::exportLoopHelp));
        row->addWidget(export_);
        removeAll_ = new QPushButton(qs(DrumControlsText::removeAll), this);
        removeAll_->setObjectName(QStringLiteral("removeAllTracks"));
        removeAll_->setToolTip(qs(DrumControlsText::removeAllHelp));
        row->addWidget(removeAll_);
        // Runs once the fixed widgets are in place, since findChildren sees only those that exist
        // now, at any depth. Send buttons are made later and get the same treatment in applySends.
        for (QWidget* each : findChildren<QWidget*>()) BottomPanelParts::smallControl(each);

        connect(shuffle_, &QToolButton::clicked, this, [this] { area<DrumSwapsCoordinator>(model_).shuffleDrumKit(); });
        // A press and a release bracket a drag as one gesture, with each value in between set as
        // it comes. Changes by key or wheel arrive through valueChanged alone, without a gesture
        // around them.
        connect(slider_, &QSlider::sliderPressed, this,
                [this] { area<DrumsCoordinator>(model_).beginSequencerGesture(std::string(DrumControlsText::changeSwing)); });
        connect(slider_, &QSlider::sliderReleased, this, [this] { area<DrumsCoordinator>(model_).endSequencerGesture(); });
        connect(slider_, &QSlider::valueChanged, this, [this](int value) {
            // Divides as doubles; whole-number division would drop the part of the value below one
            // unit. It undoes the scaling that apply puts on, and stored then turns the slider's
            // value into the pattern's swing.
            const double swing = DrumSwing::stored(value / static_cast<double>(DrumSwing::sliderScale));
            area<DrumsCoordinator>(model_).setDrumSwing(swing, std::string(DrumControlsText::changeSwing));
        });
        percent_->onDoubleClick = [this] {
            area<DrumsCoordinator>(model_).setDrumSwing(0, std::string(DrumControlsText::resetSwing));
        };
        connect(export_, &QToolButton::clicked, this,
                [this] { area<LoopExportCoordinator>(model_).exportDrumAndMelodyLoop(); });
        connect(removeAll_, &QPushButton::clicked, this, [this] { area<DrumsCoordinator>(model_).removeAllDrumTracks(); });
    }

    // Puts one look into the widgets. It runs for hidden rows as well, so their widths are up to
    // date when a row is chosen.
    void apply(const Read& read) {
        const DrumControls& controls = read.controls;
        shuffle_->setEnabled(controls.shuffle.enabled);
        shuffle_->setToolTip(qs(controls.shuffle.help));
        const QString title = qs(soundVarietyTitle(read.variation));
        variety_->setText(title);
        variety_->setAccessibleDescription(title);
        for (std::size_t i = 0; i < varietyActions_.size(); ++i)
            varietyActions_[i]->setChecked(allDrumVariations()[i] == read.variation);
        {
            // Without the block, setValue would emit valueChanged and write the rounded position
            // back as the user's change. With a scale of 10, a slider value of 12.34 gives
            // position 123, and the pattern would be set from 12.3.
            const QSignalBlocker blocked(slider_);
            slider_->setValue(static_cast<int>(std::lround(DrumSwing::sliderValue(read.swing) * DrumSwing::sliderScale)));
        }
        percent_->setText(qs(DrumSwing::percentText(read.swing)));
        applySends(read);
        export_->setEnabled(controls.exportLoop.enabled);
        removeAll_->setEnabled(controls.removeAll.enabled);
    }

    // Reads the widgets and not the last look, so it reports what the row really shows, including
    // texts shortened by its form.
    DrumControlsShown shown() const {
        DrumControlsShown out;
        out.patternRow = std::string(toString(form_.row));
        out.caption = caption_ != nullptr;
        out.variety = variety_->text().toStdString();
        out.swing = percent_->text().toStdString();
        out.groove = groove_->label().toStdString();
        out.shuffle = {shuffle_->text().toStdString(), shuffle_->isEnabled()};
        out.shuffleIconOnly = shuffle_->toolButtonStyle() == Qt::ToolButtonIconOnly;
        for (const QPushButton* send : sendButtons_) out.sendButtons.push_back({send->text().toStdString(), send->isEnabled()});
        out.loadedSounds = {loaded_->accessibleName().toStdString(), loaded_->isEnabled()};
        out.loadedSoundsIconOnly = loaded_->toolButtonStyle() == Qt::ToolButtonIconOnly;
        out.exportLoop = {export_->accessibleName().toStdString(), export_->isEnabled()};
        out.removeAll = {removeAll_->text().toStdString(), removeAll_->isEnabled()};
        return out;
    }

private:
    void applySends(const Read& read) {
        std::vector<std::string> ids;
        for (const auto& profile : read.profiles) ids.push_back(profile.id);
        // Buttons are remade only when the ids or their order change, so a to b, a after a, b
        // counts as a change. Otherwise the same buttons get new texts, and one being pressed is
        // not pulled away by an unrelated render.
        if (ids != sendIDs_) {
            // Deleting a button also takes it out of the layout, so sends_ is empty before the new
            // ones are added.
            for (QPushButton* button : sendButtons_) delete button;
            sendButtons_.clear();
            sendIDs_ = ids;
            for (const std::string& id : ids) {
                auto* button = new QPushButton(this);
                button->setObjectName(QStringLiteral("sendToDevice"));
                BottomPanelParts::smallControl(button);
                // The id is copied into the handler, as ids ends with this call. The pattern is
                // read at the click, so the request carries the sounds in use then.
                connect(button, &QPushButton::clicked, this, [this, id] {
                    DeviceSendRequest request;
                    request.ids = drumSendIDs(env_.drums.pattern());
                    request.device = id;
                    area<DeviceSendsCoordinator>(model_).openDeviceSend(request);
                });
                sends_->addWidget(button);
                // Shown now rather than once the layout gets to it, so the
                // row's width counts it from the start.
                button->show();
                sendButtons_.push_back(button);
            }
        }
        // Needs one send and one sendShort entry for each profile, in the same order. The
        // accessible name stays the full title even where the button shows the short one.
        for (std::size_t i = 0; i < sendButtons_.size(); ++i) {
            const QString title = qs(read.controls.send[i].title);
            sendButtons_[i]->setText(form_.shortTitles ? qs(read.controls.sendShort[i]) : title);
            sendButtons_[i]->setAccessibleName(title);
            sendButtons_[i]->setToolTip(qs(read.controls.send[i].help));
            sendButtons_[i]->setEnabled(read.controls.send[i].enabled);
        }
    }

    DrumControlsForm form_;
    const AppEnvironment& env_;
    AppModel& model_;
    DrumGrooveMenu* groove_ = nullptr;
    QToolButton* shuffle_ = nullptr;
    QLabel* caption_ = nullptr;
    QToolButton* variety_ = nullptr;
    std::vector<QAction*> varietyActions_;
    SwingSlider* slider_ = nullptr;
    SwingPercent* percent_ = nullptr;
    QHBoxLayout* sends_ = nullptr;
    std::vector<QPushButton*> sendButtons_;
    std::vector<std::string> sendIDs_;
    LoadedSoundsButton* loaded_ = nullptr;
    QToolButton* export_ = nullptr;
    QPushButton* removeAll_ = nullptr;
};

// Owns a row for each form, all alive at once, and lets the base class pick among them. rows_ and
// the base are filled in the same order, which is what allows shown to use currentIndex on rows_.
class DrumPatternControlsWidget final : public FittingRows, public DrumPatternControls {
public:
    DrumPatternControlsWidget(const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : FittingRows(parent), env_(env), queue_(queue) {
        setObjectName(QStringLiteral("drumPatternControls"));
        // The rows must exist before render, which applies the first look to them and chooses one.
        for (const DrumControlsForm& form : drumControlsForms()) {
            auto* row = new ControlsRow(form, env, queue, this);
            rows_.push_back(row);
            addRow(row);
        }
        render();
    }

    QWidget* widget() override { return this; }
    QWidget* shownRow() const override { return currentRow(); }
    DrumControlsShown shown() const override { return rows_[static_cast<std::size_t>(currentIndex())]->shown(); }

private:
    // The values are gathered in the tracked closure, so a change in any of them leads to a fresh
    // render. The choice comes last because new texts and send buttons change how wide each row
    // is.
    void render() {
        Read read;
        observation_ = Observation::track(
            [&] {
                const DrumState& drums = env_.drums;
                const DrumPattern& pattern = drums.pattern();
                read.tracks = pattern.tracks.size();
                read.swing = pattern.swing;
                read.variation = drums.variation();
                for (const DeviceProfile& profile : env_.devices.connectedProfiles())
                    read.profiles.push_back({profile.id, profile.name, profile.shortName});
                const auto& loop = env_.area<LoopExportCoordinator>();
                read.controls = drumControls({read.tracks, env_.area<DrumSwapsCoordinator>().canShuffleDrums(),
                                              loop.loopHasContent(), loop.loopExportRunning(), read.profiles});
            },
            [this] { render(); }, queue_);
        for (ControlsRow* row : rows_) row->apply(read);
        choose();
    }

    const AppEnvironment& env_;
    MainQueue& queue_;
    std::vector<ControlsRow*> rows_;
    Observation observation_;
};

}  // namespace

// Lists a menu's entries in order and calls itself for submenus. A separator carries nothing but
// its mark, so its other fields keep their defaults.
std::vector<ShownMenuItem> shownMenu(const QMenu& menu) {
    std::vector<ShownMenuItem> items;
    for (const QAction* action : menu.actions()) {
        ShownMenuItem item;
        if (action->isSeparator()) {
            item.separator = true;
        } else {
            // Qt draws a doubled ampersand as one, so "Kick && Snare" is reported as "Kick &
            // Snare", the way it is seen.
            item.title = action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
            item.checked = action->isChecked();
            item.enabled = action->isEnabled();
            if (const QMenu* sub = action->menu()) item.items = shownMenu(*sub);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The widget is handed out by reference but belongs to its Qt parent, which deletes it; without a
// parent the caller has to.
DrumPatternControls& DrumPatternControls::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return *new DrumPatternControlsWidget(environment, queue, parent);
}

// Takes the widget itself if it is the controls, or else looks through its descendants for the
// object name set in the constructor. The name must stay the same in both places. If nothing is
// found, the cast passes the null on.
DrumPatternControls* DrumPatternControls::in(QWidget* widget) {
    if (!widget) return nullptr;
    if (auto* self = dynamic_cast<DrumPatternControlsWidget*>(widget)) return self;
    return dynamic_cast<DrumPatternControlsWidget*>(
        widget->findChild<QWidget*>(QStringLiteral("drumPatternControls")));
}

}  // namespace velk
