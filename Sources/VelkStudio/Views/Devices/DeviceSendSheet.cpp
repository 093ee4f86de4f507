/*
 * Builds the sheet for sending items to a device, either into a bank or into the device's pool,
 * and can read back what the sheet currently displays. The widgets hold no decisions of their own:
 * a user action calls a setter on the shared DeviceSendSheetModel, then a render pass copies the
 * model's state into the widgets. Bank rows and pool rows sit together in one form, and each
 * render shows just those that fit the current choice. Rendering runs inside an observation, so a
 * change in the state it read can start the next pass. All widgets must be built before the first
 * render, because rendering uses their pointers without checking them.
 */
#include "VelkStudio/Views/Devices/DeviceSendSheet.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "VelkCore/Features/Devices/Cards/DevicePlaces.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceSendSheetModel.hpp"
#include "VelkStudio/Views/Devices/DeviceSendSheetParts.hpp"
#include "VelkStudio/Views/Devices/DeviceSheetFooter.hpp"
#include "VelkStudio/Views/Devices/NameIssueIcon.hpp"
#include "VelkStudio/Views/Library/MatchLevelsToggle.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

namespace C = DeviceSheetChoices;

constexpr int sendSheetWidth = 520;
// The sheet's 520 less two 16 pixel margins leaves 488 for the form, so a 380 wide note leaves 108
// for the label column and its spacing. Widening notes or margins eats into the labels.
constexpr int sendNoteWidth = 380;

QColor sheetTint(DeviceViewValues::Tint tint) { return QColor(tint.red, tint.green, tint.blue); }

// Gives the tone as a word for the read-back in fill. The switch has no default, so a compiler can
// point out a newly added tone, and anything unmatched reads as "secondary".
std::string toneName(DeviceSheetTone tone) {
    switch (tone) {
    case DeviceSheetTone::blocking: return "red";
    case DeviceSheetTone::warning: return "orange";
    case DeviceSheetTone::plain: break;
    }
    return "secondary";
}

// A word-wrapped caption-size sentence, 380 wide, coloured by its tone.
class SheetNote final : public QLabel {
public:
    explicit SheetNote(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFixedWidth(sendNoteWidth);
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        setFont(caption);
    }
    // The note's height is fixed from its wrapped text for its one width, so
    // the form never asks its rows for heights by width: this Qt's form
    // layout writes past its row table when it does with rows hidden.
    bool hasHeightForWidth() const override { return false; }
    void set(const std::optional<DeviceSheetNote>& note) {
        // The same note again keeps its text, height and colour: measuring
        // the wrapped text and restyling are the costly parts.
        if (note == shown) return;
        // Stored before the null check, so a cleared note counts as a change and the same note
        // coming back later is measured and styled again.
        shown = note;
        // An empty note leaves the old text in the label. Hiding the row is the job of setNote,
        // which is why callers go through it and not through set alone.
        if (!note) return;
        setText(qs(note->text));
        // Has to follow setText, and relies on the caption font set in the constructor, since both
        // decide where the lines wrap. The base class still measures properly even though
        // hasHeightForWidth answers false to the layout.
        setFixedHeight(QLabel::heightForWidth(sendNoteWidth));
        if (note->tone == DeviceSheetTone::plain) {
            // A colour from an earlier warning would win over the palette role, so the style sheet
            // is cleared before the placeholder role is chosen.
            setStyleSheet({});
            setForegroundRole(QPalette::PlaceholderText);
        } else {
            const auto tint = note->tone == DeviceSheetTone::blocking ? DeviceViewValues::red : DeviceViewValues::orange;
            setStyleSheet(QStringLiteral("color: %1;").arg(sheetTint(tint).name()));
        }
    }
    // The note last given to set, empty when there is none. It serves both as the comparison for
    // skipping work and as the source that fill reads text and tone from.
    std::optional<DeviceSheetNote> shown;
};

// Returns an optional and not a bare note so that it can stand opposite std::nullopt in the
// conditional expressions of renderTracked.
std::optional<DeviceSheetNote> plainNote(std::string text) {
    return DeviceSheetNote{std::move(text), DeviceSheetTone::plain};
}

// Refills the combo only when its entries changed (a keystroke elsewhere
// leaves the 99 banks alone), then shows the current value.
template <class Value>
void fillCombo(QComboBox* combo, const std::vector<DeviceSheetEntry<Value>>& entries, const Value& current) {
    // Clearing and refilling moves the current index several times; blocking the combo's signals
    // keeps those steps from being reported as changes of choice.
    const QSignalBlocker quiet(combo);
    // The comparison covers count and titles, not values. Entries that keep their titles but
    // change their values leave the combo as it is, which works because values are looked up by
    // index and never stored in the items.
    bool same = combo->count() == static_cast<int>(entries.size());
    for (int at = 0; same && at < combo->count(); ++at)
        same = combo->itemText(at) == qs(entries[static_cast<std::size_t>(at)].title);
    if (!same) {
        combo->clear();
        for (const auto& entry : entries) {
            if (entry.value) combo->addItem(qs(entry.title));
            else combo->insertSeparator(combo->count());
        }
    }
    // Stays -1 when no entry holds the current value, and the combo then shows no selection.
    // Dividers have no value and cannot match; if several entries match, the last one wins.
    int chosen = -1;
    for (std::size_t at = 0; at < entries.size(); ++at)
        if (entries[at].value && *entries[at].value == current) chosen = static_cast<int>(at);
    if (combo->currentIndex() != chosen) combo->setCurrentIndex(chosen);
}

// The entry of a combo's index, dividers skipped the way fillCombo skips them.
template <class Value>
std::optional<Value> comboValue(const std::vector<DeviceSheetEntry<Value>>& entries, int index) {
    int at = 0;
    for (const auto& entry : entries) {
        if (at == index) return entry.value;
        ++at;
    }
    return std::nullopt;
}

void setLineText(QLineEdit* field, const std::string& text) {
    // Typing in a field sends its text to the model and the render brings it back here. Skipping
    // equal text matters because setText would throw the cursor to the end and drop the undo
    // history at each keystroke.
    if (field->text() == qs(text)) return;
    const QSignalBlocker quiet(field);
    field->setText(qs(text));
}

// Owns the form and its model reference. Control runs in a loop: a signal handler calls edit, edit
// changes the model, render writes the model back to the widgets. The signals connected are ones
// Qt emits for user actions and not for programmatic updates, so rendering does not feed back into
// the model.
class DeviceSendSheetWidget final : public QWidget {
public:
    // The host must not be null, as its state and queue are taken as references before the body
    // runs. Both have to outlive the widget.
    DeviceSendSheetWidget(std::shared_ptr<DeviceSheetHost> host, std::function<void()> dismiss, QWidget* parent)
        : QWidget(parent), devices_(host->devices()), queue_(host->queue()) {
        setObjectName(QStringLiteral("deviceSendSheet"));
        setFixedWidth(sendSheetWidth);
        model_ = std::make_shared<DeviceSendSheetModel>(host, dismiss);
        // Comes after the model exists, since the item list and the handlers use it, and before
        // the change callback is set, since render would otherwise meet null widget pointers.
        build(dismiss);
        model_->setOnChange([this] { render(); });
        model_->configure();
        model_->readStickBytes();
        // Draws the sheet once whether or not the model reported a change while it was being
        // configured.
        render();
    }

    // Collects what the sheet displays from the widgets themselves, with the item rows and issues
    // taken from the copy kept by the last render. The result is reset first, so nothing from an
    // earlier call remains.
    void fill(DeviceSendSheetShown& shown) const {
        shown = {};
        shown.title = title_->text().toStdString();
        for (int row = 0; row < form_->rowCount(); ++row) {
            QLayoutItem* fieldItem = form_->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* spanItem = form_->itemAt(row, QFormLayout::SpanningRole);
            // Looks in the field column first and then for a widget spanning the whole row, so
            // either way of adding a row is covered.
            QWidget* field = fieldItem ? fieldItem->widget() : spanItem ? spanItem->widget() : nullptr;
            // isVisible also depends on the parents, so a sheet not yet on screen yields no rows
            // or notes. isHidden looks at the field alone and drops rows switched off by setRow.
            if (!field || !formBox_->isVisible() || field->isHidden()) continue;
            // Notes are picked out before the general case because they are labels too, and would
            // otherwise be listed as rows. SheetNote has no Q_OBJECT macro, hence dynamic_cast and
            // not qobject_cast.
            if (auto* note = dynamic_cast<SheetNote*>(field)) {
                if (note->shown) shown.notes.push_back({note->shown->text, toneName(note->shown->tone)});
                continue;
            }
            auto* label = qobject_cast<QLabel*>(form_->labelForField(field));
            shown.rows.push_back({label ? label->text().toStdString() : std::string(), valueOf(field)});
        }
        for (const DeviceSendItemRow& row : items_.rows)
            shown.items.push_back({row.name, row.hasMenu ? row.channelText : std::string(), row.bankLabel, row.notSent,
                                   row.lengthNote.value_or("")});
        for (const DevicePlanIssue& issue : items_.issues) shown.issues.push_back({issue.message(), issue.isBlocking()});
        shown.footer = footer_->text().toStdString();
        // The settings note is joined to the footer on a new line, so a reader of the result gets
        // both as one text.
        if (!settingsNote_->isHidden()) shown.footer += "\n" + settingsNote_->text().toStdString();
        shown.sendTitle = send_->text().toStdString();
        shown.sendEnabled = send_->isEnabled();
    }

private:
    // Tries the field's own type first, then looks inside containers. A name row of line edit plus
    // icon gives its text through the child line edit, and the send-to or bank-exists row gives
    // the caption of its checked button. An editable combo must be caught by the first test,
    // before the search for line edits. Returns an empty string if nothing fits.
    std::string valueOf(QWidget* field) const {
        if (auto* combo = qobject_cast<QComboBox*>(field)) return combo->currentText().toStdString();
        if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text().toStdString();
        if (auto* box = qobject_cast<QCheckBox*>(field))
            return box->text().toStdString() + (box->isChecked() ? " (on)" : " (off)");
        if (auto* label = qobject_cast<QLabel*>(field)) return label->text().toStdString();
        if (auto* line = field->findChild<QLineEdit*>()) return line->text().toStdString();
        for (QAbstractButton* button : field->findChildren<QAbstractButton*>())
            if (button->isChecked()) return button->text().toStdString();
        return {};
    }

    QLabel* addLabelled(const char* label, QWidget* field) {
        form_->addRow(QString::fromUtf8(label), field);
        return qobject_cast<QLabel*>(form_->labelForField(field));
    }
    // The empty label text makes the form create no label widget, so the note lines up with the
    // field column.
    SheetNote* addNote() {
        auto* note = new SheetNote(formBox_);
        form_->addRow(QString(), note);
        return note;
    }
    QComboBox* addCombo(const char* label, const char* name) {
        auto* combo = new QComboBox(formBox_);
        combo->setObjectName(QString::fromLatin1(name));
        addLabelled(label, combo);
        return combo;
    }
    // Without row, the line edit itself is the form's field. With row, the line and an issue icon
    // are wrapped in a new widget that becomes the field, and icon must then be given as well
    // because it is written through. Callers need the wrapper for setRow and setLabel, since the
    // form does not know the inner line edit.
    QLineEdit* addLine(const char* label, const char* name, const char* placeholder, QWidget** row = nullptr,
                       NameIssueIcon** icon = nullptr) {
        auto* line = new QLineEdit(formBox_);
        line->setObjectName(QString::fromLatin1(name));
        line->setPlaceholderText(QString::fromUtf8(placeholder));
        if (!row) {
            addLabelled(label, line);
            return line;
        }
        *row = new QWidget(formBox_);
        auto* pair = new QHBoxLayout(*row);
        pair->setContentsMargins(0, 0, 0, 0);
        line->setParent(*row);
        pair->addWidget(line, 1);
        *icon = new NameIssueIcon(*row);
        pair->addWidget(*icon, 0, Qt::AlignVCenter);
        addLabelled(label, *row);
        return line;
    }
    // Takes the widget that was added to the form, not a child of it. The row's label is hidden
    // and shown along with the field.
    void setRow(QWidget* field, bool visible) { form_->setRowVisible(field, visible); }
    // The single place that keeps a note's content and its row's visibility in step: a value shows
    // the row and an empty optional hides it.
    void setNote(SheetNote* note, const std::optional<DeviceSheetNote>& value) {
        note->set(value);
        setRow(note, value.has_value());
    }
    // Does nothing for a field that has no label, such as a note.
    void setLabel(QWidget* field, const std::string& text) {
        if (auto* label = qobject_cast<QLabel*>(form_->labelForField(field))) label->setText(qs(text));
    }

    // Runs one field edit and shows what it leads to.
    template <class F>
    void edit(F&& change) {
        change();
        render();
    }

    void build(const std::function<void()>& dismiss) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        // The cast is unchecked, so makeSheetTitle has to return a QLabel; render sets its text
        // and fill reads it.
        title_ = static_cast<QLabel*>(makeSheetTitle("", this));
        column->addWidget(title_);
        noDrive_ = new QLabel(this);
        noDrive_->setObjectName(QStringLiteral("sendNoDrive"));
        noDrive_->setWordWrap(true);
        noDrive_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(noDrive_);

        formBox_ = new QWidget(this);
        form_ = new QFormLayout(formBox_);
        form_->setContentsMargins(0, 0, 0, 0);
        form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Keeps pickers and fields at their own widths in place of stretching them across the
        // form.
        form_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        form_->setRowWrapPolicy(QFormLayout::DontWrapRows);
        buildDestination();
        column->addWidget(formBox_);
        divider_ = new QFrame(this);
        divider_->setFrameShape(QFrame::HLine);
        divider_->setFrameShadow(QFrame::Sunken);
        column->addWidget(divider_);
        itemsView_ = DeviceSendSheetParts::makeSendItems(model_, this);
        column->addWidget(itemsView_);
        buildFooter(column, dismiss);
    }

    // Adds the form's rows in display order, then connects their signals. Rows for banks and pool
    // are all created here once and never removed; renderTracked decides which are visible, so a
    // new row needs a matching setRow or setNote there.
    void buildDestination() {
        drivePicker_ = addCombo("Drive:", "sendDrivePicker");
        formatNote_ = addNote();
        sendTo_ = new QWidget(formBox_);
        sendTo_->setObjectName(QStringLiteral("sendTo"));
        auto* segments = new QHBoxLayout(sendTo_);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        toBanks_ = new QPushButton(QStringLiteral("A Bank"), sendTo_);
        toPool_ = new QPushButton(sendTo_);
        auto* group = new QButtonGroup(sendTo_);
        for (QPushButton* button : {toBanks_, toPool_}) {
            button->setCheckable(true);
            // Inside a dialog, push buttons can become the default button on focus, and Enter
            // would then switch the destination.
            button->setAutoDefault(false);
            group->addButton(button);
            segments->addWidget(button);
        }
        group->setExclusive(true);
        addLabelled("Send to:", sendTo_);

        // One of two set pickers. The pool has its own further down, and both show the same
        // setChoice field; the flag passed to chooseSet tells the model which list the choice came
        // from.
        bankSetPicker_ = addCombo("Set:", "sendSetPicker");
        newSetName_ = addLine("Set name:", "sendNewSetName", "", &newSetRow_, &newSetIcon_);
        tooManySets_ = addNote();
        arrangePicker_ = addCombo("Arrange:", "sendArrangePicker");
        arrangeNote_ = addNote();
        kitText_ = addLine("Kit:", "sendKitText", "A0");
        kitText_->setFixedWidth(90);
        kitRange_ = addNote();
        kitVoices_ = addNote();
        bankPicker_ = addCombo("Bank:", "sendBankPicker");
        namedFilesNote_ = addNote();
        channelPicker_ = addCombo("Channel:", "sendChannelPicker");
        // The two radio buttons exclude each other because they share this parent, so no button
        // group is needed.
        existingChoice_ = new QWidget(formBox_);
        existingChoice_->setObjectName(QStringLiteral("sendExistingBank"));
        auto* radios = new QVBoxLayout(existingChoice_);
        radios->setContentsMargins(0, 0, 0, 0);
        addToBank_ = new QRadioButton(existingChoice_);
        replaceBank_ = new QRadioButton(existingChoice_);
        radios->addWidget(addToBank_);
        radios->addWidget(replaceBank_);
        addLabelled("Bank exists:", existingChoice_);
        fullReplace_ = new QCheckBox(formBox_);
        fullReplace_->setObjectName(QStringLiteral("sendReplaceFull"));
        addLabelled("Bank is full:", fullReplace_);
        // Shows the name of a bank that is being added to, read only. The editable row below has
        // the same label at first, and renderBankNames gives it another when both are on show.
        existingName_ = new QLabel(formBox_);
        existingName_->setForegroundRole(QPalette::PlaceholderText);
        addLabelled("Bank name:", existingName_);
        bankName_ = addLine("Bank name:", "sendBankName", "Optional", &bankNameRow_, &bankNameIcon_);
        joinName_ = addLine("File name:", "sendJoinName", "Joined");

        poolSetPicker_ = addCombo("Set:", "sendPoolSetPicker");
        poolSetNote_ = addNote();
        looseNote_ = addNote();
        loadWarning_ = addNote();
        folderPicker_ = addCombo("Folder:", "sendFolderPicker");
        folderName_ = addLine("Folder name:", "sendFolderName", "Breaks/707");
        folderNote_ = addNote();
        perFolderNote_ = addNote();

        levels_ = new MatchLevelsToggle(devices_, queue_, formBox_);
        addLabelled("Levels:", levels_);
        conversionNote_ = addNote();
        cardNote_ = addNote();

        // The combo handlers look the index up in a newly made entry list, so the model has to
        // return entries in the order the last render put into the combo. This handler passes on
        // the entry's value as it stands, even when empty, whereas the others ignore an entry
        // without a value.
        connect(drivePicker_, &QComboBox::activated, this, [this](int index) {
            const auto entries = model_->driveEntries();
            if (index >= 0 && index < static_cast<int>(entries.size()))
                edit([&] { model_->chooseDrive(entries[static_cast<std::size_t>(index)].value); });
        });
        connect(toBanks_, &QPushButton::clicked, this, [this] { edit([&] { model_->setToPool(false); }); });
        connect(toPool_, &QPushButton::clicked, this, [this] { edit([&] { model_->setToPool(true); }); });
        connect(bankSetPicker_, &QComboBox::activated, this, [this](int index) {
            if (const auto choice = comboValue(model_->bankSetEntries(), index))
                edit([&] { model_->chooseSet(*choice, true); });
        });
        connect(poolSetPicker_, &QComboBox::activated, this, [this](int index) {
            if (const auto choice = comboValue(model_->poolSetEntries(), index))
                edit([&] { model_->chooseSet(*choice, false); });
        });
        connect(newSetName_, &QLineEdit::textEdited, this,
                [this](const QString& text) { edit([&] { model_->setNewSetName(text.toStdString()); }); });
        connect(arrangePicker_, &QComboBox::activated, this, [this](int index) {
            if (const auto choice = comboValue(model_->arrangementEntries(), index))
                edit([&] { model_->setArrangement(*choice); });
        });
        connect(kitText_, &QLineEdit::textEdited, this,
                [this](const QString& text) { edit([&] { model_->setKitText(text.toStdString()); }); });
        connect(bankPicker_, &QComboBox::activated, this, [this](int index) {
            if (const auto number = comboValue(model_->bankEntries(), index))
                edit([&] { model_->setBankNumber(*number); });
        });
        connect(channelPicker_, &QComboBox::activated, this, [this](int index) {
            if (const auto number = comboValue(model_->channelEntries(), index))
                edit([&] { model_->setStandardChannel(*number); });
        });
        connect(addToBank_, &QRadioButton::clicked, this, [this] { edit([&] { model_->setReplace(false); }); });
        connect(replaceBank_, &QRadioButton::clicked, this, [this] { edit([&] { model_->setReplace(true); }); });
        // The checkbox shown for a full bank sets the same replace flag as the radio buttons, so
        // the choice carries over when the sheet switches between the two rows.
        connect(fullReplace_, &QCheckBox::clicked, this,
                [this](bool checked) { edit([&] { model_->setReplace(checked); }); });
        connect(bankName_, &QLineEdit::textEdited, this,
                [this](const QString& text) { edit([&] { model_->setBankName(text.toStdString()); }); });
        connect(joinName_, &QLineEdit::textEdited, this,
                [this](const QString& text) { edit([&] { model_->setJoinName(text.toStdString()); }); });
        connect(folderPicker_, &QComboBox::activated, this, [this](int index) {
            if (const auto choice = comboValue(model_->poolFolderEntries(), index))
                edit([&] { model_->choosePoolFolder(*choice); });
        });
        connect(folderName_, &QLineEdit::textEdited, this,
                [this](const QString& text) { edit([&] { model_->setNewPoolFolder(text.toStdString()); }); });
    }

    // Lays out the busy indicator, the message with its problem icon, the settings note and the
    // two buttons. Their content is left to renderFooter.
    void buildFooter(QVBoxLayout* column, const std::function<void()>& dismiss) {
        auto* footer = new QHBoxLayout();
        busy_ = DeviceSheetFooter::makeBusy(24, this);
        busy_->setObjectName(QStringLiteral("sendBusy"));
        footer->addWidget(busy_, 0, Qt::AlignTop);
        auto* notes = new QVBoxLayout();
        notes->setSpacing(2);
        problemIcon_ = new QLabel(this);
        problemIcon_->setPixmap(SymbolIcons::pixmap("xmark.octagon.fill", sheetTint(DeviceViewValues::red), 14));
        footer_ = new QLabel(this);
        footer_->setObjectName(QStringLiteral("sendFooter"));
        footer_->setTextFormat(Qt::PlainText);
        footer_->setWordWrap(true);
        auto* line = new QHBoxLayout();
        line->setSpacing(4);
        line->addWidget(problemIcon_, 0, Qt::AlignTop);
        line->addWidget(footer_, 1);
        notes->addLayout(line);
        settingsNote_ = new QLabel(this);
        settingsNote_->setObjectName(QStringLiteral("sendSettingsNote"));
        settingsNote_->setWordWrap(true);
        settingsNote_->setForegroundRole(QPalette::PlaceholderText);
        QFont caption = settingsNote_->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        settingsNote_->setFont(caption);
        notes->addWidget(settingsNote_);
        footer->addLayout(notes, 1);
        footer->addSpacing(12);
        auto* cancel = DeviceSheetFooter::makeCancel("cancelSend", dismiss, this);
        // The sheet is a plain QWidget without a dialog's own handling of Escape, so the cancel
        // button carries the key.
        cancel->setShortcut(QKeySequence(Qt::Key_Escape));
        send_ = DeviceSheetFooter::makeSend("confirmSend", this);
        footer->addWidget(cancel, 0, Qt::AlignTop);
        footer->addWidget(send_, 0, Qt::AlignTop);
        column->addLayout(footer);
        connect(send_, &QPushButton::clicked, this, [this] {
            // Asks the model again at the moment of the click, as its state may have moved on
            // since the button was last enabled.
            if (!model_->sendEnabled()) return;
            edit([&] { model_->send(); });
        });
    }

    // Safe to call repeatedly is not enough here: each pass also replaces the observation with one
    // that covers what this pass read, and that observation calls render again on a change.
    void render() {
        observation_ = Observation::track([&] { renderTracked(); }, [this] { render(); }, queue_);
        // Rows come and go between passes, so the height is recomputed; the width is fixed.
        adjustSize();
    }

    // Copies the whole model state into the widgets. State that should cause a redraw has to be
    // read in here or in the helpers it calls, because the observation covers this call alone.
    // Hidden rows are filled as well, so they hold current values when they appear.
    void renderTracked() {
        const DeviceSendSheetFields& fields = model_->fields;
        const DeviceProfile& device = model_->device();
        const DeviceLayout layout = model_->layout();
        const DeviceBankLayout banks = layout.bankLayout();
        const DevicePoolLayout pool = layout.poolLayout();
        title_->setText(qs(model_->title()));
        const auto noDrive = model_->noDriveLine();
        noDrive_->setVisible(noDrive.has_value());
        noDrive_->setText(qs(noDrive.value_or("")));
        // Without a usable drive, the form, the divider and the item list give way to one
        // explanatory line, while title and footer stay.
        formBox_->setVisible(!noDrive);
        divider_->setVisible(!noDrive);
        itemsView_->setVisible(!noDrive);

        fillCombo(drivePicker_, model_->driveEntries(), fields.driveID.value_or(""));
        setNote(formatNote_, model_->formatNote());
        setRow(sendTo_, model_->offersSendTo());
        // Qt ignores unchecking the checked button of an exclusive group. The switch happens when
        // the other button is checked, so both calls are needed and their order does not matter.
        toBanks_->setChecked(!fields.toPool);
        toPool_->setChecked(fields.toPool);
        toPool_->setText(qs("The " + model_->poolTitle()));

        const bool toBanks = !fields.toPool;
        // Bank fields.
        const auto setEntries = model_->bankSetEntries();
        setRow(bankSetPicker_, toBanks && !setEntries.empty());
        fillCombo(bankSetPicker_, setEntries, fields.setChoice);
        const bool newSet = std::holds_alternative<C::NewSet>(fields.setChoice);
        setRow(newSetRow_, toBanks && newSet);
        setLineText(newSetName_, fields.newSetName);
        // An empty name gets a blank report, so the icon does not complain before anything has
        // been typed.
        newSetIcon_->setReport(fields.newSetName.empty() ? DeviceNameReport{} : model_->setReport());
        setNote(tooManySets_, toBanks && newSet && model_->tooManySets()
                                      ? std::optional(DeviceSheetNote{"The module reads at most " +
                                                                              std::to_string(layout.maxSets()) + " sets.",
                                                                      DeviceSheetTone::blocking})
                                      : std::nullopt);
        // The arrangement is offered just for layouts that are none of root files, named files or
        // voice files.
        const bool arranges = !banks.isRootFiles && !banks.isNamedFiles && !banks.isVoiceFiles;
        setRow(arrangePicker_, toBanks && arranges);
        fillCombo(arrangePicker_, model_->arrangementEntries(), fields.arrangement);
        setNote(arrangeNote_, toBanks && arranges ? plainNote(DeviceArrangement::note(fields.arrangement, device))
                                                  : std::nullopt);
        // Layouts with root files have no bank to choose. The others use either the kit text field
        // or the bank picker, never both, depending on whether banks are named by letter and
        // number.
        const bool picksBank = toBanks && !banks.isRootFiles;
        const bool kits = picksBank && layout.usesLetterNumberBanks();
        const bool following = model_->followingBanks();
        const auto existing = model_->existingBank();
        setRow(kitText_, kits);
        setLineText(kitText_, fields.kitText);
        setNote(kitRange_, kits ? plainNote("A0 to Z99.") : std::nullopt);
        setNote(kitVoices_, kits && existing ? plainNote(layout.bankDisplayName(existing->number) + " holds " +
                                                         std::to_string(existing->filledSlots()) + " of its 4 voices.")
                                             : std::nullopt);
        setRow(bankPicker_, picksBank && !kits);
        setLabel(bankPicker_, following ? "First bank:" : "Bank:");
        fillCombo(bankPicker_, model_->bankEntries(), fields.bankNumber);
        const auto limit = layout.maxTotalFiles();
        // Needs an overall file limit as well as named files; a layout that reports no limit gets
        // no note.
        setNote(namedFilesNote_, picksBank && banks.isNamedFiles && limit
                                         ? plainNote("Up to " + std::to_string(layout.slotsPerBank()) + " per bank, " +
                                                     std::to_string(*limit) + " total, played alphabetically.")
                                         : std::nullopt);
        setRow(channelPicker_, toBanks && following);
        fillCombo(channelPicker_, model_->channelEntries(), fields.standardChannel);
        // When following banks are in use the existing bank is withheld, which hides both the
        // add-or-replace radios and the replace checkbox. The name rows still receive it.
        renderExistingBank(toBanks && !banks.isRootFiles && !following ? existing : std::nullopt, banks, layout);
        renderBankNames(toBanks, device, layout, existing);

        // Pool fields.
        const bool toPoolNow = fields.toPool;
        setRow(poolSetPicker_, toPoolNow && pool.poolIsPerSet);
        fillCombo(poolSetPicker_, model_->poolSetEntries(), fields.setChoice);
        setNote(poolSetNote_, toPoolNow && pool.poolIsPerSet
                                      ? plainNote("Written to this set's " + layout.poolFolder() + " folder.")
                                      : std::nullopt);
        const bool loose = layout.poolIsLooseFiles();
        setNote(looseNote_, toPoolNow && loose ? plainNote("Written to the top level of the drive.") : std::nullopt);
        // The model is asked for a load warning only when the pool is the destination and takes
        // loose files, so the bank view never carries it.
        const auto warning = toPoolNow && loose ? model_->loadWarning() : std::nullopt;
        setNote(loadWarning_, warning ? std::optional(DeviceSheetNote{*warning, DeviceSheetTone::warning}) : std::nullopt);
        const bool folders = toPoolNow && !loose;
        setRow(folderPicker_, folders);
        fillCombo(folderPicker_, model_->poolFolderEntries(), fields.poolChoice);
        const bool newFolder = std::holds_alternative<C::NewFolder>(fields.poolChoice);
        setRow(folderName_, folders && newFolder);
        setLineText(folderName_, fields.newPoolFolder);
        setNote(folderNote_, folders && newFolder ? plainNote(model_->newPoolFolderNote()) : std::nullopt);
        setNote(perFolderNote_, folders && !newFolder
                                        ? plainNote("Up to " + std::to_string(layout.maxEntriesPerFolder()) + " per folder.")
                                        : std::nullopt);

        // The level matching setting is read inside the tracked pass, so the note's wording
        // follows the setting used by the Levels row.
        setNote(conversionNote_, plainNote(device.conversionNote(model_->joining(), devices_.deviceMatchLevels())));
        const auto card = device.cardNote();
        setNote(cardNote_, card ? std::optional(DeviceSheetNote{*card, DeviceSheetTone::warning}) : std::nullopt);

        // Kept in a member because fill reports the rows and issues from it after the render is
        // over.
        items_ = model_->items();
        DeviceSendSheetParts::showSendItems(itemsView_, items_, model_->canAddSelected(), model_->canAddFromDrums());
        renderFooter();
    }

    // Offers what to do with a bank that is already there. With 8 slots and 5 filled, free is 3,
    // so the radios appear and the first offers to add to 3 free channels. With all 8 filled, free
    // is 0 and the replace checkbox appears alone. Without a bank, both rows are hidden and their
    // old texts stay unseen.
    void renderExistingBank(const std::optional<DeviceBank>& bank, const DeviceBankLayout& banks,
                            const DeviceLayout& layout) {
        const std::int64_t free = bank ? bank->slotCount - bank->filledSlots() : 0;
        setRow(existingChoice_, bank && free >= 1);
        setRow(fullReplace_, bank && free < 1);
        if (!bank) return;
        const QString replaceText = banks.isNamedFiles || banks.isVoiceFiles
                                            ? QStringLiteral("Replace it (the old files are replaced)")
                                            : QStringLiteral("Replace it (the old bank goes to the Trash)");
        const std::string name = layout.bankDisplayName(bank->number);
        setLabel(existingChoice_, name + " exists:");
        setLabel(fullReplace_, name + " is full:");
        addToBank_->setText(qs(Plural::count(free, "Add to its %lld free channel", "Add to its %lld free channels")));
        replaceBank_->setText(replaceText);
        fullReplace_->setText(replaceText);
        // Setting the check marks below must reflect the model without announcing a toggle from
        // any of the three buttons.
        const QSignalBlocker quietAdd(addToBank_);
        const QSignalBlocker quietReplace(replaceBank_);
        const QSignalBlocker quietFull(fullReplace_);
        addToBank_->setChecked(!model_->fields.replace);
        replaceBank_->setChecked(model_->fields.replace);
        fullReplace_->setChecked(model_->fields.replace);
    }

    // Decides between the read-only name, the editable name, or both. Rows for bank names need a
    // device that supports them, while the join name depends just on joining into a bank.
    void renderBankNames(bool toBanks, const DeviceProfile& device, const DeviceLayout& layout,
                         const std::optional<DeviceBank>& existing) {
        const bool names = toBanks && device.supportsBankNames();
        const bool adding = names && model_->adding();
        const auto created = names ? model_->createdBanks().size() : 0;
        // When adding, the existing bank already has a name, so even one created bank is an extra
        // one. Adding with 0 created hides the field; adding with 1 shows it as "New banks:". When
        // not adding, 1 created bank gives "Bank name:" and 2 give "New banks:".
        const bool several = adding ? created >= 1 : created >= 2;
        setRow(existingName_, adding && existing.has_value());
        if (existing) existingName_->setText(qs(existing->name.empty() ? std::string("Unnamed") : existing->name));
        const bool field = names && !(adding && !several);
        setRow(bankNameRow_, field);
        setLabel(bankNameRow_, several ? "New banks:" : "Bank name:");
        setLineText(bankName_, model_->fields.bankName);
        bankNameIcon_->setReport(field ? layout.checkBankName(model_->fields.bankName) : DeviceNameReport{});
        setRow(joinName_, toBanks && model_->joining());
        setLineText(joinName_, model_->fields.joinName);
    }

    // Shows one message by priority: a problem, then the busy text, then the blocker, then the
    // summary. A blocker is therefore not seen while a problem stands, though it still disables
    // the button.
    void renderFooter() {
        const DeviceSendSheetFields& fields = model_->fields;
        const auto blocker = model_->blocker();
        const auto summary = model_->summary();
        const auto settings = model_->settingsNote();
        busy_->setVisible(fields.busy);
        problemIcon_->setVisible(fields.problem.has_value());
        std::string footer;
        QString colour;
        bool showSettings = false;
        if (fields.problem) {
            footer = *fields.problem;
            colour = sheetTint(DeviceViewValues::red).name();
        } else if (fields.busy) {
            footer = "Sending\u2026";
        } else if (blocker) {
            footer = *blocker;
        } else if (summary) {
            footer = *summary;
            // The settings note accompanies the summary only, so it does not crowd a message that
            // needs attention.
            showSettings = settings.has_value();
        }
        footer_->setText(qs(footer));
        footer_->setVisible(!footer.empty());
        if (!colour.isEmpty()) footer_->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        else footer_->setStyleSheet({});
        // Repeats the order of the chain above: full-strength text for a problem or a displayed
        // summary, muted text for the busy line and the blocker. For a problem the style sheet's
        // red takes precedence over the role.
        footer_->setForegroundRole(fields.problem || (summary && !blocker && !fields.busy) ? QPalette::WindowText
                                                                                        : QPalette::PlaceholderText);
        settingsNote_->setVisible(showSettings);
        settingsNote_->setText(qs(settings.value_or("")));
        send_->setText(qs(model_->sendTitle(blocker.has_value())));
        // A problem alone does not disable sending, so the user can try again after a failure.
        send_->setEnabled(!fields.busy && !blocker);
    }

    DevicesState& devices_;
    MainQueue& queue_;
    // Shared with the item list view, which is given the same pointer when built.
    std::shared_ptr<DeviceSendSheetModel> model_;
    // Declared after model_, so it is destroyed first and the tracking handle goes before the
    // widget's hold on the model.
    Observation observation_;
    DeviceSendItemsShown items_;
    // From here down the pointers are not owned: the Qt parent of each widget or layout deletes
    // it. They are null until build has run.
    QLabel* title_ = nullptr;
    QLabel* noDrive_ = nullptr;
    QWidget* formBox_ = nullptr;
    QFormLayout* form_ = nullptr;
    QFrame* divider_ = nullptr;
    QWidget* itemsView_ = nullptr;
    QComboBox* drivePicker_ = nullptr;
    SheetNote* formatNote_ = nullptr;
    QWidget* sendTo_ = nullptr;
    QPushButton* toBanks_ = nullptr;
    QPushButton* toPool_ = nullptr;
    QComboBox* bankSetPicker_ = nullptr;
    QWidget* newSetRow_ = nullptr;
    QLineEdit* newSetName_ = nullptr;
    NameIssueIcon* newSetIcon_ = nullptr;
    SheetNote* tooManySets_ = nullptr;
    QComboBox* arrangePicker_ = nullptr;
    SheetNote* arrangeNote_ = nullptr;
    QLineEdit* kitText_ = nullptr;
    SheetNote* kitRange_ = nullptr;
    SheetNote* kitVoices_ = nullptr;
    QComboBox* bankPicker_ = nullptr;
    SheetNote* namedFilesNote_ = nullptr;
    QComboBox* channelPicker_ = nullptr;
    QWidget* existingChoice_ = nullptr;
    QRadioButton* addToBank_ = nullptr;
    QRadioButton* replaceBank_ = nullptr;
    QCheckBox* fullReplace_ = nullptr;
    QLabel* existingName_ = nullptr;
    QWidget* bankNameRow_ = nullptr;
    QLineEdit* bankName_ = nullptr;
    NameIssueIcon* bankNameIcon_ = nullptr;
    QLineEdit* joinName_ = nullptr;
    QComboBox* poolSetPicker_ = nullptr;
    SheetNote* poolSetNote_ = nullptr;
    SheetNote* looseNote_ = nullptr;
    SheetNote* loadWarning_ = nullptr;
    QComboBox* folderPicker_ = nullptr;
    QLineEdit* folderName_ = nullptr;
    SheetNote* folderNote_ = nullptr;
    SheetNote* perFolderNote_ = nullptr;
    MatchLevelsToggle* levels_ = nullptr;
    SheetNote* conversionNote_ = nullptr;
    SheetNote* cardNote_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QLabel* problemIcon_ = nullptr;
    QLabel* footer_ = nullptr;
    QLabel* settingsNote_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace

// Entry point for the application: makes a host from the environment's model and the queue, then
// hands over to makeSendSheet, which also accepts a host made elsewhere.
QWidget* makeDeviceSendSheet(const SheetContext& context, QWidget* parent) {
    return DeviceSendSheetParts::makeSendSheet(makeDeviceSheetHost(context.environment.model, context.queue),
                                                   context.dismiss, parent);
}

QWidget* DeviceSendSheetParts::makeSendSheet(std::shared_ptr<DeviceSheetHost> host, std::function<void()> dismiss,
                                                 QWidget* parent) {
    return new DeviceSendSheetWidget(std::move(host), std::move(dismiss), parent);
}

// Finds the sheet below root and fills shown from it. Returns false and leaves shown untouched if
// root is null or holds no sheet. The search covers descendants, so passing the sheet itself as
// root finds nothing.
bool deviceSendSheetShown(QWidget* root, DeviceSendSheetShown& shown) {
    if (!root) return false;
    // The class has no Q_OBJECT macro, so Qt cannot tell it from other widgets by type and the
    // object name does the selecting. The name has to match the one set in the constructor and
    // stay reserved for this class.
    auto* sheet = root->findChild<DeviceSendSheetWidget*>(QStringLiteral("deviceSendSheet"));
    if (!sheet) return false;
    sheet->fill(shown);
    return true;
}

}  // namespace velk
