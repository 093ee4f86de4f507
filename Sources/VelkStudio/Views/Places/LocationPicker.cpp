/*
 * Wraps a place editor in a popover and hands the chosen place to whoever opened it. `open` stores
 * the starting place and the callback and builds the editor; each change there updates `chosen_`,
 * and `refresh` fits the label and the buttons to it. Nothing reaches the opener until Use or
 * Clear goes through `choose`; Cancel only closes the popover.
 */
#include "VelkStudio/Views/Places/LocationPicker.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "VelkStudio/Composition/Places/PlacesPanelValues.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Places/LocationMapEditor.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

// Built without a parent, because the popover that is to hold it is made in the same initialiser
// list. From then on the popover owns the picker, and `parent` owns the popover.
LocationPicker::LocationPicker(const Preferences& preferences, MainQueue& queue, QWidget* parent)
    : QWidget(nullptr), preferences_(preferences), queue_(queue), popover_(new AnchoredPopover(parent)) {
    setParent(popover_);
    popover_->setObjectName(QStringLiteral("locationPicker"));
    auto* popoverLayout = new QVBoxLayout(popover_);
    popoverLayout->setContentsMargins(0, 0, 0, 0);
    popoverLayout->addWidget(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* buttons = new QHBoxLayout;
    line_ = secondaryLabel(QString(), this);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(line_->font().pointSizeF() * 0.85);
    line_->setFont(digits);
    clear_ = new QPushButton(QStringLiteral("Clear Place"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    use_ = new QPushButton(QStringLiteral("Use This Place"), this);
    use_->setDefault(true);
    buttons->addWidget(line_);
    buttons->addStretch(1);
    buttons->addWidget(clear_);
    buttons->addWidget(cancel_);
    buttons->addWidget(use_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { popover_->close(); });
    connect(clear_, &QPushButton::clicked, this, [this] { choose(std::nullopt); });
    connect(use_, &QPushButton::clicked, this, [this] {
        // The rule is asked again at the press, with the places as they are at that moment.
        if (PlacePicker::values(initial_, chosen_).canUse) choose(chosen_);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), popover_);
    connect(escape, &QShortcut::activated, cancel_, &QPushButton::click);
    // Qt has separate codes for the main Return key and the keypad's Enter.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* use = new QShortcut(QKeySequence(key), popover_);
        connect(use, &QShortcut::activated, this, [this] {
            // Return in the search field searches; anywhere else it uses the place.
            if (editor_ && editor_->searchField()->hasFocus()) return;
            // `click()` does nothing on a disabled button, so the keys obey the same rule as the
            // mouse.
            use_->click();
        });
    }
}

void LocationPicker::open(QWidget* anchor, const std::optional<GeoPoint>& initial,
                          std::function<void(const std::optional<GeoPoint>&)> onChoose) {
    initial_ = initial;
    chosen_ = initial;
    onChoose_ = std::move(onChoose);
    // A new editor each time: an empty query, no note, the map on the place.
    delete editor_;
    // The answer of a search still running in the old editor is dropped, as its callback holds
    // that editor weakly.
    editor_ = LocationMapEditor::fromSettings(preferences_, queue_, QStringLiteral("Recorded here"), initial,
                                              LocationMapEditor::defaultHeight, this);
    editor_->setFixedWidth(editorWidth);
    editor_->onPointChanged = [this](const std::optional<GeoPoint>& point) {
        chosen_ = point;
        refresh();
    };
    // Index 0 puts the editor above the button row. The cast relies on the constructor having
    // given this widget a `QVBoxLayout`.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, editor_);
    // Comes before showing: the label's text and the Clear button's visibility affect the size
    // that `showBelow` measures.
    refresh();
    popover_->showBelow(anchor);
    editor_->searchField()->setFocus();
}

// Compares the starting place with the current one through `PlacePicker::values`, so label, Use
// and Clear follow a single rule. Call it after any change to `initial_` or `chosen_`.
void LocationPicker::refresh() {
    const PlacePicker::Values values = PlacePicker::values(initial_, chosen_);
    line_->setText(qs(values.label));
    use_->setEnabled(values.canUse);
    clear_->setVisible(values.showsClear);
}

void LocationPicker::choose(const std::optional<GeoPoint>& place) {
    // A copy, so that a callback which opens the picker again, and so replaces `onChoose_`, does
    // not destroy the function being run. The popover is closed first for the same case: a
    // reopened one stays open. No place means the place is to be cleared.
    const auto onChoose = onChoose_;
    popover_->close();
    if (onChoose) onChoose(place);
}

}  // namespace velk
