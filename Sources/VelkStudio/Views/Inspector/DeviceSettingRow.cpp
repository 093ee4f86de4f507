// One per-sample device setting of the inspector: the title column, the
// control of its kind and the reset button.

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "VelkStudio/Views/Inspector/DeviceSettingsSection.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace DS = DeviceSettings;
using InspectorWidgets::caption;
using InspectorWidgets::qs;
using InspectorWidgets::text;

namespace {

constexpr int settingTitleWidth = 92;
constexpr int settingFieldWidth = 52;

Qt::CheckState checkStateOf(MixedState state) {
    switch (state) {
    case MixedState::on: return Qt::Checked;
    case MixedState::off: return Qt::Unchecked;
    case MixedState::mixed: break;
    }
    return Qt::PartiallyChecked;
}

}  // namespace

// The widgets and the pending input of one row. A number row has up to three sources for its
// display: the shared stored value, a running drag and unsubmitted text; DS::currentValue and
// DS::fieldText choose between them.
struct DeviceSettingRow::Impl {
    SampleParameter parameter;
    std::function<void(std::int64_t)> commit;
    std::function<void()> reset;
    DS::RowState state;
    // False until the first update, when there is no earlier shared value to compare with.
    bool updated = false;
    // Set while the handle is being dragged; nothing is committed until the release.
    std::optional<double> dragged;
    // What the user typed since the last submit or outside change, kept as text because it may not
    // be a valid number yet.
    std::optional<std::string> typed;

    // Owned by the Qt parent, not by Impl. Controls of the other kinds stay null.
    QWidget* root = nullptr;
    QSlider* slider = nullptr;
    QGraphicsOpacityEffect* opacity = nullptr;
    QLineEdit* field = nullptr;
    QComboBox* picker = nullptr;
    MixedStateCheckbox* checkbox = nullptr;
    QToolButton* resetButton = nullptr;

    void build(QWidget* parent) {
        root = new QWidget(parent);
        root->setObjectName(qs("deviceSettingRow." + parameter.id));
        root->setToolTip(qs(DS::rowHelp(parameter)));
        auto* row = new QHBoxLayout(root);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);

        auto* titles = new QWidget(root);
        titles->setFixedWidth(settingTitleWidth);
        auto* column = new QVBoxLayout(titles);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* title = InspectorWidgets::plainLabel(titles);
        title->setText(qs(parameter.title()));
        caption(title);
        column->addWidget(title);
        if (const auto note = parameter.channelNote()) {
            auto* noteLabel = secondaryLabel(qs(*note), titles);
            caption(noteLabel, 0.8);
            // The title column is narrow: a long note goes onto a second line.
            noteLabel->setWordWrap(true);
            column->addWidget(noteLabel);
        }
        row->addWidget(titles);

        switch (parameter.kind) {
        case SampleParameter::Kind::number: buildNumber(row); break;
        case SampleParameter::Kind::choice: buildChoice(row); break;
        case SampleParameter::Kind::toggle: buildToggle(row); break;
        }

        resetButton = new QToolButton(root);
        resetButton->setAutoRaise(true);
        resetButton->setIcon(SymbolIcons::icon("arrow.uturn.backward", root->palette().color(QPalette::WindowText), 12));
        resetButton->setAccessibleName(qs(DS::resetButtonLabel));
        resetButton->setToolTip(qs(DS::resetHelp(parameter)));
        // Hidden, it keeps its place so the rows stay aligned.
        QSizePolicy policy = resetButton->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        resetButton->setSizePolicy(policy);
        QObject::connect(resetButton, &QToolButton::clicked, root, [this] { reset(); });
        row->addWidget(resetButton);
    }

    void buildNumber(QHBoxLayout* row) {
        slider = new QSlider(Qt::Horizontal, root);
        slider->setRange(int(parameter.minimum), int(parameter.maximum));
        slider->setAccessibleName(qs(parameter.title()));
        opacity = new QGraphicsOpacityEffect(slider);
        slider->setGraphicsEffect(opacity);
        // showNumber blocks the signals, so showing a stored value does not get here. During a
        // drag the value is just displayed: a drag from 10 to 40 becomes one commit of 40 on
        // release instead of one for each step.
        QObject::connect(slider, &QSlider::valueChanged, root, [this](int value) {
            if (slider->isSliderDown()) {
                dragged = double(value);
                showNumber();
            } else {
                commit(value);  // a key or a click on the groove: one step at once
            }
        });
        // A press without movement leaves dragged empty and commits nothing. It is cleared before
        // the commit, so an update that the commit sets off shows the stored value and not the old
        // drag.
        QObject::connect(slider, &QSlider::sliderReleased, root, [this] {
            if (!dragged) return;
            const std::int64_t value = DS::rounded(*dragged);
            dragged.reset();
            commit(value);
            showNumber();
        });
        row->addWidget(slider, 1);

        field = new QLineEdit(root);
        field->setFixedWidth(settingFieldWidth);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setAccessibleName(qs(parameter.title()));
        caption(field);
        // textEdited fires for typing but not for setText, so the text showNumber writes is not
        // taken for the user's.
        QObject::connect(field, &QLineEdit::textEdited, root, [this](const QString& entered) { typed = text(entered); });
        QObject::connect(field, &QLineEdit::returnPressed, root, [this] { submit(); });
        row->addWidget(field);
    }

    void buildChoice(QHBoxLayout* row) {
        picker = new QComboBox(root);
        picker->setAccessibleName(qs(parameter.title()));
        caption(picker);
        // activated fires for the user's choice, not for setCurrentIndex. A negative tag stands
        // for no value, as in showChoice, and commits nothing.
        QObject::connect(picker, qOverload<int>(&QComboBox::activated), root, [this](int index) {
            const std::int64_t tag = picker->itemData(index).toLongLong();
            if (tag >= 0) commit(tag);
        });
        row->addWidget(picker, 1);
    }

    void buildToggle(QHBoxLayout* row) {
        checkbox = new MixedStateCheckbox(root);
        checkbox->setAccessibleName(qs(parameter.title()));
        row->addWidget(checkbox);
        row->addStretch(1);
    }

    // Text that DS::submitted turns down commits nothing. Either way the text is dropped and the
    // field goes back to the current value.
    void submit() {
        if (typed)
            if (const auto value = DS::submitted(parameter, *typed)) commit(*value);
        typed.reset();
        showNumber();
    }

    // For number rows only, as the slider, its effect and the field are null in the others. The
    // blocker keeps setValue from reaching the valueChanged handler, which would commit the shown
    // value as an edit.
    void showNumber() {
        const QSignalBlocker quiet(slider);
        if (!slider->isSliderDown())
            slider->setValue(int(DS::rounded(DS::currentValue(parameter, state.shared, dragged))));
        // Dimmed, at the default, while the samples differ.
        opacity->setOpacity(DS::sliderDimmed(state.shared, dragged) ? 0.5 : 1.0);
        field->setText(qs(DS::fieldText(parameter, state.shared, dragged, typed)));
    }

    // The items depend on the shared value, so the list is filled anew each time. With no shared
    // value the tag looked up is -1; if no item carries it, findData gives -1 and the picker shows
    // no selection.
    void showChoice() {
        const QSignalBlocker quiet(picker);
        picker->clear();
        for (const auto& item : DS::choiceItems(parameter, state.shared))
            picker->addItem(qs(item.title), QVariant::fromValue<qlonglong>(item.tag));
        picker->setCurrentIndex(picker->findData(QVariant::fromValue<qlonglong>(state.shared.value_or(-1))));
    }

    // The callback reads state.shared when it runs, so it acts on the latest update.
    void showToggle() {
        checkbox->update("", checkStateOf(DS::toggleState(state.shared)),
                         [this] { commit(DS::toggleCommit(state.shared)); });
    }
};

// The parameter and callbacks are in place before build, which reads the parameter. The handlers
// point at Impl, whose heap address holds as long as the row lives.
DeviceSettingRow::DeviceSettingRow(SampleParameter parameter, std::function<void(std::int64_t)> commit,
                                   std::function<void()> reset, QWidget* parent)
    : impl_(std::make_unique<Impl>()) {
    impl_->parameter = std::move(parameter);
    impl_->commit = std::move(commit);
    impl_->reset = std::move(reset);
    impl_->build(parent);
}

DeviceSettingRow::~DeviceSettingRow() = default;

QWidget* DeviceSettingRow::widget() const { return impl_->root; }
const SampleParameter& DeviceSettingRow::parameter() const { return impl_->parameter; }
QSlider* DeviceSettingRow::slider() const { return impl_->slider; }
QLineEdit* DeviceSettingRow::field() const { return impl_->field; }
QComboBox* DeviceSettingRow::picker() const { return impl_->picker; }
MixedStateCheckbox* DeviceSettingRow::checkbox() const { return impl_->checkbox; }
QToolButton* DeviceSettingRow::resetButton() const { return impl_->resetButton; }

// The typed text is checked against the old state before that is overwritten. With a shared 5 and
// "7" typed, an update to 3 or to no shared value drops the "7"; another update with 5 keeps it.
void DeviceSettingRow::update(const DeviceSettings::RowState& state) {
    Impl& row = *impl_;
    // A value changed elsewhere (an undo) replaces what was typed.
    if (row.updated && state.shared != row.state.shared) row.typed.reset();
    row.updated = true;
    row.state = state;
    row.resetButton->setVisible(state.isChanged);
    row.resetButton->setEnabled(state.isChanged);
    switch (row.parameter.kind) {
    case SampleParameter::Kind::number: row.showNumber(); break;
    case SampleParameter::Kind::choice: row.showChoice(); break;
    case SampleParameter::Kind::toggle: row.showToggle(); break;
    }
}

// Reads the values from the controls, so it reports unsubmitted text as well; mixed means the
// samples share no value.
DeviceSectionShown::Row DeviceSettingRow::shown() const {
    const Impl& row = *impl_;
    DeviceSectionShown::Row shown{row.parameter.title(), {}, !row.state.shared.has_value(), row.state.isChanged};
    if (row.field) shown.value = text(row.field->text());
    if (row.picker) shown.value = text(row.picker->currentText());
    if (row.checkbox)
        shown.value = row.checkbox->checkState() == Qt::Checked       ? "on"
                      : row.checkbox->checkState() == Qt::Unchecked ? "off"
                                                                     : "mixed";
    return shown;
}

}  // namespace velk
