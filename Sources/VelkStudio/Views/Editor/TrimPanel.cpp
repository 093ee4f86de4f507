// The trim block of the editor's controls: what the trim keeps, its
// fade-out, and removing the trim, copying the sound out and adding it to
// the drum machine.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Views/Editor/EditorPanelParts.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace PanelValues = SampleEditorPanelValues;
namespace Look = EditorPanelLook;

// Builds every row once with empty labels; `render`, called last, fills them and decides which are
// visible. The button handlers look up the coordinators and the sample when clicked, so they act
// on the selection of that moment.
TrimPanel::TrimPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
    : QWidget(parent), env_(environment), queue_(queue) {
    setObjectName(QStringLiteral("trimPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(Look::heading(QStringLiteral("Trim"), this));
    range_ = Look::caption({}, this);
    range_->setObjectName(QStringLiteral("trimRange"));
    portion_ = Look::secondaryCaption({}, this);
    whole_ = Look::secondaryCaption({}, this);
    whole_->setObjectName(QStringLiteral("trimWhole"));
    // A fixed-width face keeps the digits from shifting as the times change; each label keeps its
    // own point size.
    for (QLabel* label : {range_, portion_, whole_}) {
        label->setFont(QFont(QStringLiteral("monospace"), label->font().pointSize()));
        header->addWidget(label);
    }
    header->addStretch(1);
    column->addLayout(header);

    fadeRow_ = new QWidget(this);
    auto* fadeLine = new QHBoxLayout(fadeRow_);
    fadeLine->setContentsMargins(0, 0, 0, 0);
    fadeLine->addWidget(Look::secondaryCaption(QStringLiteral("Fade out"), fadeRow_));
    fade_ = new QComboBox(fadeRow_);
    fade_->setObjectName(QStringLiteral("fadeOut"));
    fade_->setAccessibleName(QStringLiteral("Fade out"));
    fade_->setFixedWidth(PanelValues::fadePickerWidth);
    Look::useCaptionFont(fade_);
    // Each item carries its seconds as data, which the handler below reads back by index, so the
    // titles can change freely.
    for (const auto& preset : PanelValues::fadePresets()) fade_->addItem(qs(preset.title), preset.seconds);
    // Only the user's choice stores; showing the trim's value does not.
    connect(fade_, &QComboBox::activated, this, [this](int index) {
        env_.area<TrimCoordinator>().setTrimFadeOut(fade_->itemData(index).toDouble());
    });
    fadeLine->addWidget(fade_);
    fadeLine->addStretch(1);
    column->addWidget(fadeRow_);

    buttonRow_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttonRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    QToolButton* remove = Look::textButton(qs(PanelValues::trimButtons[0]), buttonRow_);
    connect(remove, &QToolButton::clicked, this, [this] { env_.area<TrimCoordinator>().clearTrim(); });
    QToolButton* copy = Look::textButton(qs(PanelValues::trimButtons[1]), buttonRow_);
    connect(copy, &QToolButton::clicked, this, [this] {
        // The ID follows the selection through `render`; with nothing selected the click does
        // nothing.
        if (sampleID_) Look::copyTo(env_, *sampleID_);
    });
    QToolButton* drums = Look::textButton(qs(PanelValues::trimButtons[2]), buttonRow_);
    connect(drums, &QToolButton::clicked, this, [this] {
        if (sampleID_) env_.area<DrumsCoordinator>().addToDrums({*sampleID_}, std::nullopt);
    });
    buttons->addWidget(remove);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    buttons->addWidget(drums);
    column->addWidget(buttonRow_);
    render();
}

// The tracked function fills the three locals by reference and must therefore run before `track`
// returns, since the widgets are set from them right after. The change callback captures only
// `this`, because those locals are gone by the time it runs, and calls `render` to read and track
// again.
void TrimPanel::render() {
    std::optional<SampleTrim> trim;
    double duration = 0;
    observation_ = Observation::track(
        [&] {
            auto& focus = env_.area<FocusCoordinator>();
            const SampleRecord* record = focus.selectedRecord();
            sampleID_ = record ? std::optional(record->id) : std::nullopt;
            duration = record ? record->duration : 0;
            trim = focus.selectedTrim();
        },
        [this] { render(); }, queue_);
    // Two exclusive layouts: with a trim the range, portion, fade and buttons show; without one
    // only the whole-sound label stands beside the heading.
    range_->setVisible(trim.has_value());
    portion_->setVisible(trim.has_value());
    whole_->setVisible(!trim);
    fadeRow_->setVisible(trim.has_value());
    buttonRow_->setVisible(trim.has_value());
    if (trim) {
        range_->setText(qs(PanelValues::trimRange(*trim)));
        portion_->setText(qs(PanelValues::trimPortion(*trim, duration)));
        // A fade-out between two presets shows as the nearest one, while the trim keeps its own
        // value.
        fade_->setCurrentIndex(static_cast<int>(PanelValues::nearestFadePreset(trim->fadeOut)));
    } else {
        whole_->setText(qs(PanelValues::wholeSound(duration)));
    }
}

// Reports what the panel shows from the widgets themselves. `isHidden` tells whether a row was
// hidden explicitly, so the answer also holds while the window is not on screen, where `isVisible`
// would be false for all of them.
void TrimPanel::fill(SampleEditorShown::Trim& shown) const {
    const bool trimmed = !fadeRow_->isHidden();
    shown.line = trimmed ? (range_->text() + QLatin1Char(' ') + portion_->text()).toStdString()
                         : whole_->text().toStdString();
    shown.fade = trimmed ? std::optional(fade_->currentText().toStdString()) : std::nullopt;
    // Emptied first, so filling the same struct twice does not list the titles twice.
    shown.buttons.clear();
    if (!buttonRow_->isHidden())
        for (const auto title : PanelValues::trimButtons) shown.buttons.emplace_back(title);
}

}  // namespace velk
