// The inspector's face for several selected samples: what they share, and
// controls that change all of them at once. Every decision is made in
// MultiSelectionValues and InspectorCoordinator::multiSelectionShown; this file only
// draws it and hands the controls' acts to the model.

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Inspector/FieldSectionValues.hpp"
#include "VelkStudio/Composition/Library/MultiSelectionValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/Inspector/FieldSectionViews.hpp"
#include "VelkStudio/Views/Inspector/FlowLayout.hpp"
#include "VelkStudio/Views/Inspector/InspectorSection.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/Inspector/TagChip.hpp"
#include "VelkStudio/Views/Inspector/SeveralSamplesPanel.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Places/LocationPicker.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"

namespace velk {

using namespace InspectorWidgets;

namespace {

using MultiEdit::Setting;

// The position in this list is the index into sliders_ and the order on screen. Its size has to
// match that array, as the loops run over one and index the other.
constexpr std::array<Setting, 4> settings{Setting::speed, Setting::volume, Setting::lowPass, Setting::highPass};
constexpr int chipTextWidth = 130;

// Sliders move in whole steps: a tenth of a semitone or decibel, a
// ten-thousandth of a filter's scale.
double stepsPerUnit(Setting setting) { return setting == Setting::speed || setting == Setting::volume ? 10 : 10000; }

// The alpha is set, not multiplied, so calling this for a widget that is already dimmed gives the
// same 55 percent again.
QColor secondaryColour(const QWidget* widget) {
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    return colour;
}

// Starts from the parent's palette each time, because the widget's own may still hold the dimmed
// colour of an earlier call. That is what lets a value return to full strength when it is no
// longer "Mixed".
void setSecondary(QWidget* widget, bool secondary) {
    QPalette palette = widget->parentWidget() ? widget->parentWidget()->palette() : widget->palette();
    if (secondary) palette.setColor(QPalette::WindowText, secondaryColour(widget));
    widget->setPalette(palette);
}

// A step fainter and smaller than secondary text: 40 percent of the text colour at 0.8 of the font
// size.
QLabel* noteLabel(QWidget* parent) {
    QLabel* label = plainLabel(parent);
    caption(label, 0.8);
    QPalette palette = label->palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.4f);
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Comes without a menu; the caller attaches one. In InstantPopup mode a press opens that menu
// directly.
QToolButton* menuButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    caption(button);
    return button;
}

}  // namespace

// ---- The view ------------------------------------------------------------------

SeveralSamples::SeveralSamples(const InspectorContext& context, QWidget* parent)
    : model_(context.model), queue_(context.queue), root_(new QWidget(parent)) {
    // The order of the build calls is the order of the blocks in the column. All of them run
    // before the first show(), which uses the widgets without checking for null.
    root_->setObjectName(QStringLiteral("severalSamples"));
    auto* column = new QVBoxLayout(root_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    buildHeader(column);
    buildGrid(column);
    buildEditPanel(column);
    // Stays empty here and only reserves the place between the sound edits and the recordings'
    // place; showDevices adds the sections once it knows the devices.
    devices_ = new QVBoxLayout();
    devices_->setSpacing(6);
    column->addLayout(devices_);
    buildPlace(column);
    buildTags(column);
    buildFileActions(column);
    // Takes the height that is left, so the blocks stay together at the top.
    column->addStretch(1);
}

void SeveralSamples::buildHeader(QVBoxLayout* column) {
    auto* header = new QVBoxLayout();
    header->setSpacing(4);
    count_ = plainLabel(root_);
    count_->setObjectName(QStringLiteral("severalCount"));
    QFont bold = count_->font();
    bold.setBold(true);
    count_->setFont(bold);
    header->addWidget(count_);
    auto* line = new QHBoxLayout();
    line->setSpacing(10);
    length_ = secondaryLabel(QString(), root_);
    length_->setObjectName(QStringLiteral("severalLength"));
    caption(length_);
    line->addWidget(length_);
    line->addStretch(1);
    favorite_ = new QToolButton(root_);
    favorite_->setObjectName(QStringLiteral("severalFavorite"));
    favorite_->setAutoRaise(true);
    // The targets are asked for at the click, so the act applies to the selection of that moment
    // and not to the one that was current when the button was built.
    QObject::connect(favorite_, &QToolButton::clicked, root_, [this] {
        area<SidebarCoordinator>(model_).toggleFavorite(area<InspectorCoordinator>(model_).multiSelectionTargets());
    });
    line->addWidget(favorite_);
    header->addLayout(line);
    column->addLayout(header);
}

void SeveralSamples::buildGrid(QVBoxLayout* column) {
    auto* block = new QVBoxLayout();
    block->setSpacing(6);
    block->addWidget(heading("Properties", root_));
    grid_ = new QWidget(root_);
    grid_->setObjectName(QStringLiteral("severalGrid"));
    QGridLayout* grid = factsGrid(grid_);
    int row = 0;
    // Adds one line to the grid and moves the counter on. It returns the name's label for a caller
    // that has to hide the name together with its value, as the tempo line does.
    const auto addRow = [&](const char* label, QWidget* value) {
        QLabel* name = secondaryLabel(qs(label), grid_);
        caption(name);
        grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
        return name;
    };
    const auto valueLabel = [&] {
        QLabel* label = plainLabel(grid_);
        caption(label);
        return label;
    };
    type_ = valueLabel();
    addRow("Type", type_);

    // A menu filled when it opens, and a mini "Use automatic" beside it.
    const auto menuRow = [&](const char* label, QToolButton*& menu, QPushButton*& automatic, const char* help,
                             const std::function<void()>& fill, const std::function<void()>& useAutomatic) {
        auto* holder = new QWidget(grid_);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        menu = menuButton(holder);
        menu->setMenu(new QMenu(menu));
        // Filling at the moment of opening means show() only has to keep the button's text up to
        // date; the entries are worked out from the state at that time.
        QObject::connect(menu->menu(), &QMenu::aboutToShow, root_, fill);
        row->addWidget(menu);
        automatic = smallButton("Use automatic", holder, 0.75);
        automatic->setToolTip(qs(help));
        QObject::connect(automatic, &QPushButton::clicked, root_, useAutomatic);
        row->addWidget(automatic);
        addRow(label, holder);
    };
    menuRow(
        "Category", category_, categoryAuto_, "Go back to the category found automatically for each sample",
        [this] { fillCategoryMenu(); },
        [this] {
            area<LibraryActionsCoordinator>(model_).setCategory(
                area<InspectorCoordinator>(model_).multiSelectionTargets(), std::nullopt);
        });
    menuRow("Mood", mood_, moodAuto_, "Go back to the moods found automatically for each sample",
            [this] { fillMoodMenu(); }, [this] { useAutomaticMoods(); });

    // The field, its button and the note share one holder, so showGrid can hide the whole value
    // with a single call when no loop is selected.
    tempo_ = new QWidget(grid_);
    auto* tempoColumn = new QVBoxLayout(tempo_);
    tempoColumn->setContentsMargins(0, 0, 0, 0);
    tempoColumn->setSpacing(3);
    auto* tempoRow = new QHBoxLayout();
    tempoRow->setSpacing(6);
    bpm_ = new QLineEdit(tempo_);
    bpm_->setObjectName(QStringLiteral("severalTempo"));
    bpm_->setAccessibleName(QStringLiteral("BPM"));
    bpm_->setPlaceholderText(QStringLiteral("Mixed"));
    bpm_->setFixedWidth(64);
    caption(bpm_);
    QObject::connect(bpm_, &QLineEdit::returnPressed, root_, [this] { commitTempo(); });
    tempoRow->addWidget(bpm_);
    useDetected_ = smallButton("Use detected", tempo_, 0.75);
    useDetected_->setToolTip(QStringLiteral("Go back to the tempo found in each file"));
    // Only the loops among the selected samples are changed. The ids are read from shown_ at the
    // click, so they are those of the last show().
    QObject::connect(useDetected_, &QPushButton::clicked, root_,
                     [this] { area<TempoAndTagsCoordinator>(model_).setBPM(shown_.loopIDs, std::nullopt); });
    tempoRow->addWidget(useDetected_);
    tempoRow->addStretch(1);
    tempoColumn->addLayout(tempoRow);
    loopNote_ = noteLabel(tempo_);
    loopNote_->setObjectName(QStringLiteral("severalLoopNote"));
    tempoColumn->addWidget(loopNote_);
    // The label is kept because a hidden value would otherwise leave the word "Tempo" standing
    // alone.
    tempoLabel_ = addRow("Tempo", tempo_);

    key_ = valueLabel();
    addRow("Key", key_);
    format_ = valueLabel();
    addRow("Format", format_);
    block->addWidget(grid_);
    column->addLayout(block);
}

void SeveralSamples::buildEditPanel(QVBoxLayout* column) {
    auto* panel = new QVBoxLayout();
    panel->setSpacing(4);
    editToggle_ = new QToolButton(root_);
    editToggle_->setObjectName(QStringLiteral("severalEditSound"));
    editToggle_->setText(QStringLiteral("Edit sound"));
    editToggle_->setCheckable(true);
    editToggle_->setAutoRaise(true);
    editToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The arrow and the hidden body set further down match the unchecked button; from then on only
    // the toggled signal changes them, both at once.
    editToggle_->setArrowType(Qt::RightArrow);
    QFont bold = editToggle_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 0.95);
    editToggle_->setFont(bold);
    panel->addWidget(editToggle_);
    editBody_ = new QWidget(root_);
    auto* rows = new QVBoxLayout(editBody_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    reverse_ = new MixedStateCheckbox(editBody_);
    caption(reverse_);
    rows->addWidget(reverse_);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        SliderRow& row = sliders_[i];
        row.setting = settings[i];
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        row.label = plainLabel(editBody_);
        caption(row.label);
        row.label->setFixedWidth(64);
        line->addWidget(row.label);
        row.slider = new QSlider(Qt::Horizontal, editBody_);
        // No samples and no dragged value are passed, since just the label and the limits of the
        // setting are wanted here. The value follows in showRow.
        const auto range = MultiEdit::row({}, row.setting, std::nullopt);
        // The range is set before valueChanged is connected: a new range can move the slider's
        // value, and that must not arrive in slid as if the user had done it.
        row.slider->setRange(static_cast<int>(std::lround(range.minimum * stepsPerUnit(row.setting))),
                             static_cast<int>(std::lround(range.maximum * stepsPerUnit(row.setting))));
        // One arrow key press is a tenth of a semitone or decibel, or 100 of 10000 steps, a
        // hundredth of a filter's scale. A page step is ten times that.
        row.slider->setSingleStep(row.setting == Setting::speed || row.setting == Setting::volume ? 1 : 100);
        row.slider->setPageStep(row.setting == Setting::speed || row.setting == Setting::volume ? 10 : 1000);
        row.slider->setAccessibleName(qs(range.label));
        line->addWidget(row.slider, 1);
        row.text = secondaryLabel(QString(), editBody_);
        caption(row.text);
        row.text->setFixedWidth(60);
        row.text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(row.text);
        rows->addLayout(line);
        QSlider* slider = row.slider;
        // The three signals feed the row's drag value: press starts a drag, slid reports each
        // move, and release hands back the value to apply. A whole drag is thus written once, not
        // at every position on the way. The index is captured, as the local row reference ends
        // with the loop pass.
        QObject::connect(slider, &QSlider::sliderPressed, root_, [this, i] { sliders_[i].drag.press(); });
        QObject::connect(slider, &QSlider::valueChanged, root_, [this, i](int steps) { slid(i, steps); });
        QObject::connect(slider, &QSlider::sliderReleased, root_, [this, i] {
            // A press and release that yields no value changes nothing.
            if (const auto value = sliders_[i].drag.release()) apply(sliders_[i].setting, *value);
        });
    }
    auto* resetRow = new QHBoxLayout();
    resetRow->addStretch(1);
    reset_ = smallButton("Reset", editBody_);
    QObject::connect(reset_, &QPushButton::clicked, root_, [this] {
        // Takes the ids of the edits block and not the selection's targets, as the sliders and the
        // reverse box do too, so all sound edits reach the same samples.
        area<TrimCoordinator>(model_).changeEdits(shown_.edits.ids, std::nullopt, MultiEdit::resetChange());
    });
    resetRow->addWidget(reset_);
    rows->addLayout(resetRow);
    editBody_->setVisible(false);
    QObject::connect(editToggle_, &QToolButton::toggled, root_, [this](bool open) {
        editToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        editBody_->setVisible(open);
    });
    panel->addWidget(editBody_);
    column->addLayout(panel);
}

void SeveralSamples::buildPlace(QVBoxLayout* column) {
    place_ = new QWidget(root_);
    place_->setObjectName(QStringLiteral("severalPlace"));
    auto* box = new QVBoxLayout(place_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    box->addWidget(heading(FieldPlace::title, place_));
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    placeButton_ = new QToolButton(place_);
    placeButton_->setObjectName(QStringLiteral("severalPlaceButton"));
    placeButton_->setAutoRaise(true);
    caption(placeButton_);
    QObject::connect(placeButton_, &QToolButton::clicked, root_, [this] { choosePlace(); });
    row->addWidget(placeButton_);
    placeReset_ = new QToolButton(place_);
    placeReset_->setAutoRaise(true);
    placeReset_->setAccessibleName(qs(FieldPlace::useLibraryPlace));
    placeReset_->setToolTip(QStringLiteral("Use the library's place instead"));
    placeReset_->setIcon(SymbolIcons::icon("xmark.circle.fill", secondaryColour(place_), 14));
    QObject::connect(placeReset_, &QToolButton::clicked, root_,
                     [this] { area<InspectorCoordinator>(model_).writePlace(std::nullopt, shown_.recordingIDs); });
    row->addWidget(placeReset_);
    row->addStretch(1);
    box->addLayout(row);
    placeNote_ = noteLabel(place_);
    box->addWidget(placeNote_);
    column->addWidget(place_);
}

void SeveralSamples::buildTags(QVBoxLayout* column) {
    auto* tags = new QVBoxLayout();
    tags->setSpacing(6);
    tags->addWidget(heading("Tags", root_));
    chips_ = new QWidget(root_);
    chips_->setObjectName(QStringLiteral("severalTags"));
    // The chips are put in by showTags; the layout wraps them over as many lines as the width
    // needs.
    flow_ = new FlowLayout(chips_, 6);
    tags->addWidget(chips_);
    newTag_ = new QLineEdit(root_);
    newTag_->setObjectName(QStringLiteral("severalNewTag"));
    newTag_->setPlaceholderText(QStringLiteral("Add a tag to all"));
    newTag_->setAccessibleName(QStringLiteral("Add a tag to all"));
    caption(newTag_);
    QObject::connect(newTag_, &QLineEdit::returnPressed, root_, [this] {
        // The text is converted to a string of its own before the field is cleared. The field is
        // emptied whatever addTag makes of the entry.
        area<TempoAndTagsCoordinator>(model_).addTag(text(newTag_->text()),
                                                     area<InspectorCoordinator>(model_).multiSelectionTargets());
        newTag_->clear();
    });
    tags->addWidget(newTag_);
    column->addLayout(tags);
}

void SeveralSamples::buildFileActions(QVBoxLayout* column) {
    auto* actions = new QVBoxLayout();
    actions->setSpacing(6);
    keywords_ = smallButton("Use Keywords as Tags", root_);
    keywords_->setToolTip(QStringLiteral("Make the keywords found in these files tags"));
    // Both file actions hand over the targets as they are at the click. This button is always
    // shown, while show() hides the next one when no selected file is writable.
    QObject::connect(keywords_, &QPushButton::clicked, root_, [this] {
        area<FileTagsCoordinator>(model_).importFileKeywords(
            area<InspectorCoordinator>(model_).multiSelectionTargets());
    });
    actions->addWidget(keywords_);
    writeTags_ = smallButton("Write Tags into Files\u2026", root_);
    writeTags_->setToolTip(
        QStringLiteral("Put their category, tags and moods into the WAV files, where other software can read them"));
    QObject::connect(writeTags_, &QPushButton::clicked, root_, [this] {
        area<SampleMenuCoordinator>(model_).writeTags(area<InspectorCoordinator>(model_).multiSelectionTargets());
    });
    actions->addWidget(writeTags_);
    column->addLayout(actions);
}

// ---- Rendering -------------------------------------------------------------------

void SeveralSamples::show(const SelectionState::Detail& detail) {
    // Has to come first: the show helpers below take everything from shown_, and several controls
    // read their ids from it when used.
    shown_ = area<InspectorCoordinator>(model_).multiSelectionShown(detail.records, detail.summary);

    count_->setText(qs(shown_.countLine));
    length_->setText(qs(shown_.lengthLine));
    const auto& favorite = shown_.favorite;
    favorite_->setIcon(SymbolIcons::icon(favorite.symbol, favorite.yellow ? QColor(0xF5, 0xC2, 0x11) : secondaryColour(root_)));
    favorite_->setAccessibleName(qs(favorite.label));
    favorite_->setToolTip(qs(favorite.help));

    showGrid();
    showEdits();
    showDevices();
    showPlace();
    showTags();
    // The visibility follows the writable files alone, independent of whether there are tags to
    // write.
    writeTags_->setVisible(!shown_.writable.empty());
}

void SeveralSamples::showGrid() {
    // Finds a row by its label. A label the model did not give yields an empty text, so the widget
    // goes blank instead of keeping the value of the previous selection.
    const auto value = [&](const std::string& label) {
        for (const auto& row : shown_.grid)
            if (row.label == label) return row.value;
        return std::string();
    };
    const auto setValue = [&](QLabel* label, const std::string& text) {
        label->setText(qs(text));
        // The dimming depends on the exact word "Mixed", so this text and the one the model gives
        // have to stay the same.
        setSecondary(label, text == "Mixed");
    };
    setValue(type_, value("Type"));
    setValue(key_, value("Key"));
    setValue(format_, value("Format"));
    category_->setText(qs(value("Category")));
    categoryAuto_->setVisible(shown_.hasManualCategory);
    mood_->setText(qs(value("Mood")));
    moodAuto_->setVisible(shown_.hasManualMoods);

    const bool loops = !shown_.loopIDs.empty();
    tempo_->setVisible(loops);
    tempoLabel_->setVisible(loops);
    // The field keeps what is being typed until a loop's tempo changes.
    if (shown_.tempoKey != tempoKey_) {
        tempoKey_ = shown_.tempoKey;
        bpm_->setText(qs(shown_.tempoText));
    }
    useDetected_->setVisible(shown_.hasManualTempo);
    loopNote_->setVisible(shown_.loopNote.has_value());
    loopNote_->setText(qs(shown_.loopNote.value_or(std::string())));
}

void SeveralSamples::showEdits() {
    const auto& edits = shown_.edits;
    editToggle_->setEnabled(!edits.disabled());
    editBody_->setEnabled(!edits.disabled());
    // Begins with the panel's palette, so the highlight colour disappears again once no sample has
    // edits.
    QPalette palette = root_->palette();
    if (edits.hasEdits) palette.setColor(QPalette::ButtonText, palette.color(QPalette::Highlight));
    editToggle_->setPalette(palette);
    // Copied because the click handler needs the state that was drawn: what a click does to a
    // mixed box depends on it. A fresh handler is passed with each render for the same reason.
    const auto state = edits.reverse;
    reverse_->update("Reverse",
                     state == MixedState::on    ? Qt::Checked
                     : state == MixedState::off ? Qt::Unchecked
                                                : Qt::PartiallyChecked,
                     [this, state] {
                         area<TrimCoordinator>(model_).changeEdits(shown_.edits.ids, std::nullopt,
                                                                   MultiEdit::reverseChange(state));
                     });
    // Each row decides for itself whether its knob may move, so a render in the middle of a drag
    // is harmless to the row being dragged.
    for (std::size_t i = 0; i < sliders_.size(); ++i) showRow(i);
    reset_->setVisible(edits.hasEdits);
}

// Draws one slider line, from show() and also from slid during a drag. The dragged value is passed
// along so that the text follows the knob although nothing has been applied yet.
void SeveralSamples::showRow(std::size_t index) {
    SliderRow& row = sliders_[index];
    const auto shown = MultiEdit::row(shown_.edits, row.setting, row.drag.dragged());
    row.label->setText(qs(shown.label));
    row.text->setText(qs(shown.text));
    if (row.drag.dragged()) return;  // the knob stays under the pointer
    // Without the blocker setValue would emit valueChanged, slid would take it for a step by the
    // user, and merely showing a selection would write edits to its samples.
    const QSignalBlocker quiet(row.slider);
    // A volume of -3.2 becomes -32 steps and a filter position of 0.5 becomes 5000. Rounding
    // guards against a product that lands just below the whole number.
    row.slider->setValue(static_cast<int>(std::lround(shown.value * stepsPerUnit(row.setting))));
}

void SeveralSamples::showDevices() {
    // One collapsed section per device with settings, kept (and kept open)
    // while the device stays listed.
    const auto shownDevices = area<InspectorCoordinator>(model_).settingsDevices();
    // The form with both end iterators also compares the lengths, so a device added or removed
    // counts as a difference, as does a changed order.
    const bool same = std::equal(shownDevices.begin(), shownDevices.end(), deviceSections_.begin(),
                                 deviceSections_.end(),
                                 [](const DeviceProfile& device, const auto& section) { return section->device() == device; });
    if (!same) {
        // Any difference rebuilds all sections, not only the one for the device concerned.
        deviceSections_.clear();
        for (const auto& device : shownDevices) {
            deviceSections_.push_back(std::make_unique<DeviceSettingsSection>(model_, device, root_));
            devices_->addWidget(deviceSections_.back()->widget());
        }
    }
    // Runs for kept and new sections alike; a new one has no samples until this call.
    for (const auto& section : deviceSections_) section->show(shown_.onThisMac);
}

void SeveralSamples::showPlace() {
    place_->setVisible(!shown_.recordingIDs.empty());
    // The texts of the last recordings stay in the hidden block and are replaced before it can be
    // seen again.
    if (shown_.recordingIDs.empty()) return;
    placeButton_->setText(qs(MultiSelection::placeTitle(shown_.place)));
    placeReset_->setVisible(MultiSelection::showsPlaceReset(shown_.place));
    placeNote_->setVisible(shown_.fieldRecordingNote.has_value());
    placeNote_->setText(qs(shown_.fieldRecordingNote.value_or(std::string())));
}

void SeveralSamples::showTags() {
    // Chips are widgets, and rebuilding them at every render would be wasted work and could remove
    // one while it is in use. They are remade only when a chip as drawn has changed.
    if (shown_.chips == chipsShown_) return;
    chipsShown_ = shown_.chips;
    flow_->clear();
    for (std::size_t i = 0; i < shown_.tags.size(); ++i) {
        // Tags and chips are parallel lists: entry i of one belongs to entry i of the other. The
        // tag itself is copied for the remove handler, since the chip's text need not equal it and
        // shown_ is replaced at the next show().
        const std::string tag = shown_.tags[i].tag;
        const MultiSelection::Chip& chip = shown_.chips[i];
        auto* widget = new TagChip(chip.text, chip.removeLabel, chipTextWidth, [this, tag] { removeTag(tag); }, chips_);
        if (chip.opacity < 1) {
            // setGraphicsEffect hands the effect to the chip, so it is deleted together with it.
            auto* faded = new QGraphicsOpacityEffect(widget);
            faded->setOpacity(chip.opacity);
            widget->setGraphicsEffect(faded);
        }
        flow_->addWidget(widget);
    }
    chips_->setVisible(!shown_.chips.empty());
}

// ---- Acts ---------------------------------------------------------------------------

void SeveralSamples::slid(std::size_t index, int steps) {
    SliderRow& row = sliders_[index];
    // The divisor is a double, so no fraction is lost: 25 steps of speed are 2.5 semitones.
    const double value = steps / stepsPerUnit(row.setting);
    if (const auto now = row.drag.change(value)) {
        apply(row.setting, *now);  // a key or a click on the groove: one step, applied once
        return;
    }
    // Within a drag nothing is written yet; only the text beside the slider is brought up to the
    // new position.
    showRow(index);
}

void SeveralSamples::apply(Setting setting, double value) {
    area<TrimCoordinator>(model_).changeEdits(shown_.edits.ids, std::nullopt, MultiEdit::change(setting, value));
}

void SeveralSamples::commitTempo() {
    // The raw text goes to the coordinator, which decides whether it is a tempo; this class does
    // not learn the outcome and treats both cases alike below.
    area<InspectorCoordinator>(model_).commitLoopTempo(bpm_->text().toStdString(), shown_.loopIDs);
    // A refused entry goes back to the common tempo; an accepted one comes
    // back the same from the refreshed records.
    bpm_->setText(qs(shown_.tempoText));
    // With the key gone, the next show() with loops finds a difference and writes the field again,
    // even if no tempo has changed.
    tempoKey_.clear();
}

// Sends the signal itself, so the entry takes the same path as a pressed Return, including the
// clearing of the field.
void SeveralSamples::submitTag(const std::string& typed) {
    newTag_->setText(qs(typed));
    Q_EMIT newTag_->returnPressed();
}

void SeveralSamples::removeTag(const std::string& tag) {
    area<TempoAndTagsCoordinator>(model_).removeTag(tag, area<InspectorCoordinator>(model_).multiSelectionTargets());
}

void SeveralSamples::fillCategoryMenu() {
    QMenu* menu = category_->menu();
    // Deletes the actions of the last opening, which the menu owns, together with their
    // connections. Without this the entries would pile up with each opening.
    menu->clear();
    for (const auto& entry : MultiSelection::categoryEntries(shown_.hasManualCategory)) {
        QAction* action = menu->addAction(qs(entry.title));
        // Copied into the handler because the entry ends with the loop pass. An entry without a
        // category stands for going back to the automatic one.
        const auto category = entry.category;
        QObject::connect(action, &QAction::triggered, root_, [this, category] {
            area<LibraryActionsCoordinator>(model_).setCategory(
                area<InspectorCoordinator>(model_).multiSelectionTargets(), category);
        });
        if (entry.dividerAfter) menu->addSeparator();
    }
}

void SeveralSamples::fillMoodMenu() {
    QMenu* menu = mood_->menu();
    menu->clear();
    const SelectionState::Detail* detail = area<InspectorCoordinator>(model_).multiSelectionDetailShown();
    // With no selection detail at hand an empty summary is used, so the menu can still be built.
    // The summary is copied, and the pointer is not held on to.
    const SelectionSummary summary = detail ? detail->summary : SelectionSummary();
    for (const auto& entry : MultiSelection::moodEntries(summary)) {
        QAction* action = menu->addAction(qs(entry.title));
        // Checked as the one-sample menu marks a mood; "minus" where only some have it.
        if (entry.mark == MultiSelection::MoodMark::checkmark) {
            action->setCheckable(true);
            action->setChecked(true);
        } else if (entry.mark == MultiSelection::MoodMark::minus) {
            action->setIcon(SymbolIcons::icon("minus", root_->palette().color(QPalette::WindowText)));
        }
        const std::string mood = entry.mood;
        // The check mark is only a display: the handler ignores the action's new state and
        // toggleMood works out the change from the selection. The next opening builds the marks
        // anew.
        QObject::connect(action, &QAction::triggered, root_, [this, mood] { toggleMood(mood); });
    }
    if (shown_.hasManualMoods) {
        menu->addSeparator();
        QObject::connect(menu->addAction(QStringLiteral("Use automatic")), &QAction::triggered, root_,
                         [this] { useAutomaticMoods(); });
    }
}

void SeveralSamples::toggleMood(const std::string& mood) {
    // Read again at the click rather than taken from the menu, since the selection may have
    // changed in between. If there is none, nothing is done.
    const SelectionState::Detail* detail = area<InspectorCoordinator>(model_).multiSelectionDetailShown();
    if (!detail) return;
    // The change consists of a step name and a function applied to the samples' moods; whether the
    // mood is added or removed follows from the summary of the whole selection.
    const auto change = MultiSelection::moodChange(detail->summary, mood);
    area<LibraryActionsCoordinator>(model_).changeMoods(area<InspectorCoordinator>(model_).multiSelectionTargets(),
                                                        change.name, change.transform);
}

// Shared by the button beside the menu and the last entry within it, so both lead to the same
// step.
void SeveralSamples::useAutomaticMoods() {
    const auto change = MultiSelection::automaticMoods();
    area<LibraryActionsCoordinator>(model_).changeMoods(area<InspectorCoordinator>(model_).multiSelectionTargets(),
                                                        change.name, change.transform);
}

void SeveralSamples::choosePlace() {
    // The store can be absent; the picker then starts without a library place to fall back on.
    LibraryStore* store = area<AppServices>(model_).store.get();
    const auto libraryPlace = store ? store->places().defaultLocation() : std::nullopt;
    // Made at the first use and kept for later ones. As a child of root_ it is deleted with the
    // panel's widgets.
    if (!picker_) picker_ = new LocationPicker(area<Preferences>(model_), queue_, root_);
    // The targets are the recordings when the choice is made.
    picker_->open(placeButton_, MultiSelection::pickerStart(shown_.place, libraryPlace),
                  [this](const std::optional<GeoPoint>& place) {
                      area<InspectorCoordinator>(model_).writePlace(place, shown_.recordingIDs);
                  });
}

// ---- Reached by tools and tests ---------------------------------------------------

std::vector<std::string> SeveralSamples::chipTexts() const {
    std::vector<std::string> texts;
    // Reads the layout and not shown_, so the result is what is really on screen. Items that are
    // not chips are passed over.
    for (int i = 0; i < flow_->count(); ++i)
        if (const auto* chip = dynamic_cast<const TagChip*>(flow_->itemAt(i)->widget())) texts.push_back(chip->text());
    return texts;
}

// Checking the button emits toggled, which opens the body. If it is open already, no signal comes
// and it stays open.
void SeveralSamples::openEditPanel() { editToggle_->setChecked(true); }

namespace {
// The setting has to be one of the four in the list. For any other value the result would be 4,
// which is no index into sliders_.
std::size_t indexOf(Setting setting) {
    return static_cast<std::size_t>(std::find(settings.begin(), settings.end(), setting) - settings.begin());
}
}  // namespace

void SeveralSamples::drag(Setting setting, const std::vector<double>& values) {
    QSlider* slider = sliders_[indexOf(setting)].slider;
    // setSliderDown emits sliderPressed and, at the end, sliderReleased, so the calls run through
    // the same handlers as a mouse drag. For speed and the values 1.0 and 2.5 the slider is set to
    // 10, then 25, and the edit is written on release.
    slider->setSliderDown(true);
    for (const double value : values) slider->setValue(static_cast<int>(std::lround(value * stepsPerUnit(setting))));
    slider->setSliderDown(false);
}

void SeveralSamples::stepSlider(Setting setting, bool up) {
    // No press comes before this, so slid applies the step at once. At the end of the range the
    // value does not change, no signal is sent and nothing is written.
    sliders_[indexOf(setting)].slider->triggerAction(up ? QAbstractSlider::SliderSingleStepAdd
                                                     : QAbstractSlider::SliderSingleStepSub);
}

std::string SeveralSamples::sliderText(Setting setting) const { return text(sliders_[indexOf(setting)].text->text()); }

void SeveralSamples::clickReverse() { reverse_->click(); }

// A disabled button ignores click(), so this has no effect while showEdits keeps the edit body
// disabled.
void SeveralSamples::clickReset() { reset_->click(); }

void SeveralSamples::submitTempo(const std::string& value) {
    bpm_->setText(qs(value));
    // Called directly, as the field's returnPressed handler does nothing else.
    commitTempo();
}

std::string SeveralSamples::tempoFieldText() const { return text(bpm_->text()); }

std::string SeveralSamples::newTagText() const { return text(newTag_->text()); }

// Lets the inspector create this face through the SeveralSamplesView interface without knowing the
// class. The caller owns the returned object, while its widget is a child of the parent passed in.
std::unique_ptr<SeveralSamplesView> makeSeveralSamplesView(const InspectorContext& context, QWidget* parent) {
    return std::make_unique<SeveralSamples>(context, parent);
}

}  // namespace velk
