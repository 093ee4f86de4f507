/*
 * Lets the user set up a join and hands the result to the join flow. The widget edits a draft of
 * the settings: input handlers write to the draft or to the flow, then the display is refreshed in
 * one pass from the draft, the flow, the joinable device profiles and the presets. That same pass
 * also runs under an observation, which covers changes made outside the sheet. The draft reaches
 * the preferences only on confirming, while a preset is stored as soon as it is saved. Every child
 * widget must exist before the first refresh, since the refresh uses them without null checks.
 */
#include "VelkStudio/Views/Collections/JoinSheet.hpp"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkStudio/Composition/Music/JoinSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"
#include "VelkStudio/Views/Collections/JoinSplitSheetParts.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"

namespace velk {

namespace {

namespace joinTexts = JoinSheetTexts;
namespace joinValues = JoinSheetValues;
namespace joinParts = JoinSplitSheetParts;

// Changes one colour in a copy of the label's palette and keeps the rest. It works on labels that
// draw with the WindowText role, so the labels passed here are built without `secondary`, which
// would switch them to the placeholder role.
void paintRed(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::red));
    label->setPalette(palette);
}

// Copies the text byte for byte, without a terminating zero; an empty text gives an empty vector.
std::vector<std::uint8_t> utf8Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Holds references to state it does not own, so the queue, preferences, devices and join
// coordinator must outlive it. The child widgets belong to Qt's parent tree and are reached
// through plain pointers.
class JoinSheetWidget final : public QWidget {
public:
    JoinSheetWidget(const SheetContext& context, QWidget* parent)
        : QWidget(parent), queue_(context.queue), preferences_(area<Preferences>(context.environment.model)),
          devices_(context.environment.devices), joins_(context.environment.area<JoinCoordinator>()) {
        setObjectName(QStringLiteral("joinSheet"));
        setFixedWidth(JoinSheetMetrics::width);
        auto* column = new QVBoxLayout(this);
        const int pad = JoinSheetMetrics::padding;
        column->setContentsMargins(pad, pad, pad, pad);
        column->setSpacing(JoinSheetMetrics::spacing);

        // The cast is unchecked, so makeSheetTitle() has to go on returning a QLabel. The title
        // stays empty here because present() writes it from the number of sources.
        title_ = static_cast<QLabel*>(makeSheetTitle("", this));
        column->addWidget(title_);
        column->addWidget(joinParts::label(joinTexts::subtitle, this, 0.95, true));

        // The builder calls below also create the widgets behind the member pointers, so all of
        // them must come before render().
        column->addLayout(presetRows());
        column->addWidget(presetNameRow());
        presetErrorLabel_ = joinParts::label("", this, 0.85);
        presetErrorLabel_->setObjectName(QStringLiteral("presetError"));
        paintRed(presetErrorLabel_);
        column->addWidget(presetErrorLabel_);
        column->addLayout(settingsForm());

        namesLine_ = joinParts::label("", this, 0.85, true);
        namesLine_->setObjectName(QStringLiteral("joinNamesLine"));
        column->addWidget(namesLine_);
        column->addWidget(joinParts::label(joinTexts::format, this, 0.85, true));
        invalid_ = joinParts::label("", this, 0.85);
        invalid_->setObjectName(QStringLiteral("invalidSettings"));
        invalid_->setWordWrap(true);
        paintRed(invalid_);
        column->addWidget(invalid_);
        column->addWidget(soundOrderBox());
        column->addLayout(buttonRow());

        // What was stored is read afresh each time the sheet shows.
        presets_ = joinValues::storedPresets(preferences_.data(JoinSheetKeys::presets));
        // Needs the joinable profiles as well as the stored bytes, and replaces the initial value
        // of settings_. Settings and presets are both in place before render(), which compares
        // them to choose the picker entry.
        settings_ = joinValues::openingSettings(preferences_.data(JoinSheetKeys::settings), devices_.joinableProfiles());
        render();
    }
    // The observation's callbacks capture `this`, so it is cancelled before the members they use
    // are destroyed.
    ~JoinSheetWidget() override { observation_.cancel(); }

protected:
    // Watches the preset name and the three number fields. The join name field has no filter;
    // QLineEdit passes its Return on, so it arrives in keyPressEvent() instead.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Tested before the general line edit case, because the preset name is a QLineEdit
                // too: in the other order Return would confirm the whole join. The event is
                // consumed even if savePreset() saves nothing, so it cannot travel on to
                // keyPressEvent() and confirm there.
                if (watched == presetName_) {
                    savePreset();
                    return true;
                }
                if (qobject_cast<QLineEdit*>(watched)) {
                    confirm();
                    return true;
                }
            }
        }
        // The preset name is filtered but is not in this list, so leaving it refreshes nothing.
        const bool numberField =
                std::find(numberFields_.begin(), numberFields_.end(), watched) != numberFields_.end();
        // When focus moves to another widget, Qt has already taken it from the field by the time
        // this event arrives. The hasFocus() test in present() therefore lets the field be
        // rewritten.
        if (event->type() == QEvent::FocusOut && numberField) present(true);  // a text that did not read shows the last value again
        return QWidget::eventFilter(watched, event);
    }
    // Receives the keys that the focused child did not use. Returning without calling the base
    // class leaves Return accepted, so no parent handles the same key press again; other keys take
    // the usual path.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            confirm();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // The preset picker and Save Preset….
    QHBoxLayout* presetRows() {
        auto* presetRow = new QHBoxLayout();
        presetRow->addWidget(joinParts::label(joinTexts::preset, this));
        picker_ = new QComboBox(this);
        picker_->setObjectName(QStringLiteral("presetPicker"));
        picker_->setAccessibleName(qs(joinTexts::preset));
        // `activated` is emitted for a choice by the user, not for setCurrentIndex(), so present()
        // can reselect an entry without coming back here.
        QObject::connect(picker_, &QComboBox::activated, this, [this](int index) {
            const std::string tag = picker_->itemData(index).toString().toStdString();
            // A tag that resolves to no settings leaves the draft as it was. The refresh after it
            // runs either way, and puts the picker back on the entry that matches the draft.
            if (const auto chosen = joinValues::selectedSettings(tag, devices_.joinableProfiles(), presets_)) settings_ = *chosen;
            present(true);
        });
        presetRow->addWidget(picker_, 1);
        savePreset_ = new QPushButton(qs(joinTexts::savePreset), this);
        savePreset_->setObjectName(QStringLiteral("savePreset"));
        // Inside a QDialog a push button is auto-default and could take Return when focused; this
        // and the other secondary buttons opt out.
        savePreset_->setAutoDefault(false);
        QObject::connect(savePreset_, &QPushButton::clicked, this, [this] {
            // The button is a toggle: a second press closes the name row again. Either press
            // clears an earlier save error.
            showPresetName_ = !showPresetName_;
            presetError_.reset();
            present(false);
            // Comes after present(), which is what makes the row visible.
            if (showPresetName_) presetName_->setFocus(Qt::OtherFocusReason);
        });
        presetRow->addWidget(savePreset_);
        return presetRow;
    }

    // The preset name with Save and Cancel, shown after Save Preset….
    QWidget* presetNameRow() {
        presetNameRow_ = new QWidget(this);
        auto* nameRow = new QHBoxLayout(presetNameRow_);
        nameRow->setContentsMargins(0, 0, 0, 0);
        presetName_ = new QLineEdit(presetNameRow_);
        presetName_->setObjectName(QStringLiteral("presetName"));
        presetName_->setPlaceholderText(qs(joinTexts::presetName));
        presetName_->setAccessibleName(qs(joinTexts::presetName));
        presetName_->installEventFilter(this);
        // Each edit refreshes the Save button, whose state depends on the name. `textEdited` is
        // not emitted when code changes the text, so clear() in savePreset() does not trigger
        // this.
        QObject::connect(presetName_, &QLineEdit::textEdited, this, [this] { present(false); });
        nameRow->addWidget(presetName_, 1);
        save_ = new QPushButton(qs(joinTexts::save), presetNameRow_);
        save_->setObjectName(QStringLiteral("savePresetName"));
        save_->setAutoDefault(false);
        QObject::connect(save_, &QPushButton::clicked, this, [this] { savePreset(); });
        nameRow->addWidget(save_);
        auto* closeName = new QPushButton(qs(joinTexts::cancel), presetNameRow_);
        closeName->setObjectName(QStringLiteral("cancelPresetName"));
        closeName->setAutoDefault(false);
        QFont small = closeName->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        closeName->setFont(small);
        QObject::connect(closeName, &QPushButton::clicked, this, [this] {
            // Hides the row but keeps the typed name; the field is emptied in savePreset() after a
            // successful save.
            showPresetName_ = false;
            present(false);
        });
        nameRow->addWidget(closeName);
        return presetNameRow_;
    }

    QFormLayout* settingsForm() {
        auto* form = new QFormLayout();
        form->setLabelAlignment(Qt::AlignRight);
        name_ = new QLineEdit(this);
        name_->setObjectName(QStringLiteral("joinName"));
        name_->setPlaceholderText(qs(JoinNaming::defaultName));
        // The name goes straight into the flow and not into settings_. present() later reads it
        // back from there for the names line.
        QObject::connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
            joins_.modifyFlow([&](JoinFlow& flow) { flow.setName(text.toStdString()); });
        });
        form->addRow(qs(joinTexts::fileName), name_);
        // A text that does not parse leaves the draft alone. If the draft holds 30 and the new
        // text is rejected, 30 stays and is shown again once the field loses focus.
        maxSeconds_ = numberField("maximumLength", [this](const std::string& text) {
            if (const auto value = joinValues::parseSeconds(text)) settings_.maxSeconds = *value;
        });
        form->addRow(qs(joinTexts::maximumLength), maxSeconds_);
        silence_ = numberField("silenceBetween", [this](const std::string& text) {
            if (const auto value = joinValues::parseSeconds(text)) settings_.silenceSeconds = *value;
        });
        form->addRow(qs(joinTexts::silence), silence_);
        // Same pattern as the two fields above, but with its own parser and stored as
        // maxCuePoints.
        cueSets_ = numberField("cueSets", [this](const std::string& text) {
            if (const auto value = joinValues::parseCueSets(text)) settings_.maxCuePoints = *value;
        });
        form->addRow(qs(joinTexts::cueSets), cueSets_);
        channels_ = new QComboBox(this);
        channels_->setObjectName(QStringLiteral("channels"));
        // Each entry carries its `mono` value as data, which the handler reads. present() selects
        // by position instead, 0 for mono and 1 for stereo, so the order of these two lines
        // matters.
        channels_->addItem(qs(joinTexts::mono), true);
        channels_->addItem(qs(joinTexts::stereo), false);
        QObject::connect(channels_, &QComboBox::activated, this, [this](int index) {
            settings_.mono = channels_->itemData(index).toBool();
            present(true);
        });
        form->addRow(qs(joinTexts::channels), channels_);
        return form;
    }

    // The first five sounds in order, then how many more.
    QWidget* soundOrderBox() {
        QWidget* box = joinParts::roundedWell(0.5f, this);
        box->setObjectName(QStringLiteral("soundOrder"));
        orderLayout_ = new QVBoxLayout(box);
        orderLayout_->setContentsMargins(10, 10, 10, 10);
        orderLayout_->setSpacing(6);
        auto* heading = joinParts::label(joinTexts::soundOrder, box, 0.95);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        orderLayout_->addWidget(heading);
        // The labels are made once and reused: present() fills and hides them rather than building
        // new ones. Lines beyond this number would have no label to appear in.
        for (std::size_t i = 0; i < JoinSheetMetrics::listedSounds; ++i) {
            auto* line = joinParts::label("", box, 0.85);
            orderLayout_->addWidget(line);
            orderLines_.push_back(line);
        }
        more_ = joinParts::label("", box, 0.85, true);
        more_->setObjectName(QStringLiteral("soundOrderMore"));
        orderLayout_->addWidget(more_);
        return box;
    }

    QHBoxLayout* buttonRow() {
        // Cancelling touches the flow alone, so the draft is dropped without being stored.
        const auto dismiss = [this] { joins_.modifyFlow([](JoinFlow& flow) { flow.dismissSheet(); }); };
        const auto row = joinParts::buttonRow(this, {joinTexts::cancel, "cancelJoin", dismiss},
                                              {joinTexts::chooseFolder, "chooseJoinFolder", [this] { confirm(); }});
        // Kept because present() enables and disables this button, and confirm() reads that state.
        chooseFolder_ = row.choose;
        return row.layout;
    }
    // Creates a field whose edits go through `read` into the draft. The connection owns `read`, so
    // it lives as long as the field does.
    QLineEdit* numberField(const char* name, std::function<void(const std::string&)> read) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        field->installEventFilter(this);
        QObject::connect(field, &QLineEdit::textEdited, this, [this, read = std::move(read)](const QString& text) {
            // The draft has to be updated before the refresh, which checks it and sets the
            // buttons. Passing false leaves the number fields' texts as they are.
            read(text.toStdString());
            present(false);
        });
        // Being in this list is what makes eventFilter() restore the text when focus leaves.
        numberFields_.push_back(field);
        return field;
    }

    // Works out the complete new preset list first, then stores it and adopts it as presets_.
    void savePreset() {
        const auto joinable = devices_.joinableProfiles();
        const auto saved = joinValues::savingPreset(presetName_->text().toStdString(), settings_, joinable, presets_,
                                           [] { return randomUUIDString(); });
        // This check matters because Return in the name field calls savePreset() directly, even
        // while the Save button is disabled.
        if (!saved) return;
        const auto encoded = joinValues::encodePresets(*saved);
        // Nothing has been changed yet at this point. A failed encoding leaves the stored presets,
        // presets_ and the typed name untouched, and the row stays open with the error below it.
        if (!encoded) {
            presetError_ = std::string(joinTexts::presetNotSaved);
            present(false);
            return;
        }
        preferences_.set(JoinSheetKeys::presets, utf8Bytes(*encoded));
        // The sheet reads the stored presets once, in its constructor, so its own copy must be
        // updated here for the picker to list the new one.
        presets_ = *saved;
        presetName_->clear();
        showPresetName_ = false;
        presetError_.reset();
        present(false);
    }

    // Reached from the button and from Return in several places.
    void confirm() {
        // Return does not go through the button, so the button's state is tested here. It is as
        // current as the last present(), which is why every change to the draft must be followed
        // by one.
        if (!chooseFolder_->isEnabled()) return;
        preferences_.set(JoinSheetKeys::settings, utf8Bytes(settings_.toJson()));
        // The lambda reads this local copy, so it needs nothing from the widget while the flow
        // changes.
        const JoinSettings settings = settings_;
        joins_.modifyFlow([&](JoinFlow& flow) { return flow.queue(settings); });
    }

    void render() {
        // render() passes itself as the second callback, so each run puts a fresh observation in
        // place of the last. Only this path tracks what present() reads; calls from the handlers
        // just refresh. The sheet's own members are plain values, so code that changes them has to
        // call present() itself.
        observation_ = Observation::track([this] { present(true); }, [this] { render(); }, queue_);
    }

    // `fields`: the number fields show the settings again (not while the
    // user types in one, so a half-typed number is not rewritten).
    void present(bool fields) {
        // Everything is read anew on each call, so the result does not depend on which change led
        // here. It must be fit to run repeatedly.
        const JoinFlow& flow = joins_.flow();
        const auto sources = flow.sources();
        const auto joinable = devices_.joinableProfiles();
        title_->setText(qs(joinValues::title(sources.size())));

        const auto entries = joinValues::pickerEntries(joinable, presets_);
        {
            // Clearing and refilling the list moves the current index several times. The signals
            // stay blocked until the right entry is selected again, and the inner scope ends the
            // block there.
            const QSignalBlocker quiet(picker_);
            picker_->clear();
            for (const auto& entry : entries) picker_->addItem(qs(entry.title), qs(entry.tag));
            // findData() returns -1 for a tag that is not listed, and setting index -1 leaves the
            // picker with no entry chosen.
            picker_->setCurrentIndex(picker_->findData(qs(joinValues::presetSelection(settings_, joinable, presets_))));
        }
        savePreset_->setEnabled(joinValues::canOpenPresetName(settings_));
        presetNameRow_->setVisible(showPresetName_);
        save_->setEnabled(joinValues::canSavePreset(presetName_->text().toStdString(), settings_, joinable));
        joinParts::showText(presetErrorLabel_, presetError_);

        // Runs whatever `fields` says, but leaves the field alone while the user is in it. An
        // equal text is not set again, which would move the cursor.
        if (!name_->hasFocus() && name_->text().toStdString() != flow.name()) name_->setText(qs(flow.name()));
        const auto showNumber = [&](QLineEdit* field, const std::string& text) {
            // Guards the focused field even when `fields` is true, as it is for observed changes.
            // If the devices change while the user types a silence, the other two numbers are
            // rewritten and the silence is left alone.
            if (!field->hasFocus()) field->setText(qs(text));
        };
        if (fields) {
            showNumber(maxSeconds_, joinValues::secondsText(settings_.maxSeconds));
            showNumber(silence_, joinValues::secondsText(settings_.silenceSeconds));
            showNumber(cueSets_, joinValues::cueSetsText(settings_.maxCuePoints));
        }
        {
            const QSignalBlocker quiet(channels_);
            channels_->setCurrentIndex(settings_.mono ? 0 : 1);
        }
        namesLine_->setText(qs(joinValues::namesLine(flow.name())));
        // A present sentence is shown as it is; with none, showText() hides the label so it takes
        // no room.
        const auto sentence = joinValues::invalidSentence(settings_);
        joinParts::showText(invalid_, sentence);

        std::vector<std::string> names;
        for (const auto& source : sources) names.push_back(source.name);
        const auto order = joinValues::soundOrder(names);
        // With five labels and three sounds, labels 0 to 2 get a text while 3 and 4 are emptied
        // and hidden. The size test also protects the index into order.lines.
        for (std::size_t i = 0; i < orderLines_.size(); ++i) {
            orderLines_[i]->setVisible(i < order.lines.size());
            orderLines_[i]->setText(i < order.lines.size() ? qs(order.lines[i]) : QString());
        }
        joinParts::showText(more_, order.more);
        // Decides for Return as well as for the button, because confirm() looks at the button. The
        // last argument tells whether the coordinator currently holds a task.
        chooseFolder_->setEnabled(joinValues::canChooseFolder(settings_, sources.size(), bool(joins_.task)));
    }

    MainQueue& queue_;
    Preferences& preferences_;
    DevicesState& devices_;
    JoinCoordinator& joins_;
    Observation observation_;
    // The draft that the sheet edits. Handlers write to it directly and confirm() stores it.
    JoinSettings settings_ = joinValues::initialSettings();
    std::vector<SavedJoinPreset> presets_;
    bool showPresetName_ = false;
    // Set when the presets cannot be encoded; cleared by the next successful save or by pressing
    // Save Preset….
    std::optional<std::string> presetError_;
    // The widget pointers from here on are null until the builder methods run in the constructor,
    // and Qt's parent tree deletes what they point to.
    QLabel* title_ = nullptr;
    QComboBox* picker_ = nullptr;
    QPushButton* savePreset_ = nullptr;
    QWidget* presetNameRow_ = nullptr;
    QLineEdit* presetName_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* presetErrorLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* maxSeconds_ = nullptr;
    QLineEdit* silence_ = nullptr;
    QLineEdit* cueSets_ = nullptr;
    std::vector<QLineEdit*> numberFields_;
    QComboBox* channels_ = nullptr;
    QLabel* namesLine_ = nullptr;
    QLabel* invalid_ = nullptr;
    QVBoxLayout* orderLayout_ = nullptr;
    std::vector<QLabel*> orderLines_;
    QLabel* more_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
};

}  // namespace

// The parent owns the sheet; with a null parent that falls to the caller. The context itself is
// used only during construction, but the objects it refers to are used for the sheet's whole life.
QWidget* makeJoinSheet(const SheetContext& context, QWidget* parent) { return new JoinSheetWidget(context, parent); }

}  // namespace velk
