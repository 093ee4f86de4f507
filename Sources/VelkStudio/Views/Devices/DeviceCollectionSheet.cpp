/*
 * Shows a sheet for sending one collection to a drive, and reads back what it shows. The
 * constructor creates the model, then the widgets, then opens the model and renders. User input
 * goes to the model first; render then reads the model back and refills the pickers, summary,
 * notes and buttons, so the widgets hold no state of their own that matters. While it does so,
 * render writes the same texts into shown_, which the lookup function at the end copies out.
 * render runs again on a model change, on a change of a tracked value and after a picker or Send
 * is used.
 */
#include "VelkStudio/Views/Devices/DeviceCollectionSheet.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <memory>
#include <optional>

#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Devices/DeviceCollectionSheetValues.hpp"
#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/DeviceSheets/DeviceCollectionSheetModel.hpp"
#include "VelkStudio/Views/Devices/DeviceSheetFooter.hpp"
#include "VelkStudio/Views/Library/MatchLevelsToggle.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

namespace CS = DeviceCollectionSheetValues;

// Edge length, in pixels, of the symbol in front of a summary row.
constexpr int collectionRowIconSize = 14;

// Keeps the alpha value, but the style sheets below take the colour through name(), which gives
// only #rrggbb, so there the alpha is dropped.
QColor collectionTint(DeviceViewValues::Tint tint) { return QColor(tint.red, tint.green, tint.blue, tint.alpha); }

// PlainText stops Qt from reading names or messages that contain markup as rich text; a collection
// called "<b>x</b>" shows up exactly so. Word wrap lets long sentences grow downwards within the
// fixed width.
QLabel* plainLabel(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(qs(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Scales the widget's current font, so a second call would shrink it again: 10 pt becomes 8.5 pt,
// then 7.225 pt. Call it once per widget.
void shrinkToCaption(QWidget* widget) {
    QFont caption = widget->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    widget->setFont(caption);
}

// Accepts the text only when the number takes up the whole of it: "12" gives 12, while "12a" stops
// at the "a" and gives nullopt. Empty text, a leading space or plus sign, and a number too large
// for 64 bits give nullopt as well.
std::optional<std::int64_t> collectionIDFrom(const std::string& identity) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(identity.data(), identity.data() + identity.size(), id);
    if (error != std::errc() || end != identity.data() + identity.size()) return std::nullopt;
    return id;
}

// The model is the source of truth and render is the only place that copies it into the widgets. A
// new control therefore needs a handler that changes the model, and a line in render that shows
// the result.
class DeviceCollectionSheetWidget final : public QWidget {
public:
    DeviceCollectionSheetWidget(const SheetContext& context, std::int64_t collectionID, QWidget* parent)
        : QWidget(parent), devices_(context.environment.devices), queue_(context.queue) {
        setObjectName(QStringLiteral("deviceCollectionSheet"));
        setFixedWidth(CS::width);
        model_ = std::make_shared<DeviceCollectionSheetModel>(makeDeviceSheetHost(context.environment.model, queue_),
                                                              collectionID, context.dismiss);
        // The widgets must exist before the change callback is set and the model opened, because
        // render uses their pointers unchecked and they are null until build has run.
        build(context);
        model_->setOnChange([this] { render(); });
        model_->open();
        // Fills the sheet even when opening the model has reported no change.
        render();
    }

    // Copies the texts of the last render, but asks the button itself whether it is enabled, since
    // render leaves shown_.sendEnabled at its default.
    void fill(DeviceCollectionSheetShown& shown) const {
        shown = shown_;
        shown.sendEnabled = send_->isEnabled();
    }

private:
    void build(const SheetContext& context) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        column->setSizeConstraint(QLayout::SetMinimumSize);
        // The cast is unchecked, so makeSheetTitle has to return a QLabel. The text stays empty
        // until render sets it.
        title_ = static_cast<QLabel*>(makeSheetTitle("", this));
        column->addWidget(title_);

        // Holds both pickers and the summary, so that hiding this one widget removes them together
        // when no drive is connected.
        driveRow_ = new QWidget(this);
        auto* pickers = new QVBoxLayout(driveRow_);
        pickers->setContentsMargins(0, 0, 0, 0);
        auto* driveLine = new QHBoxLayout();
        driveLine->addWidget(new QLabel(QStringLiteral("Drive"), driveRow_));
        drivePicker_ = new QComboBox(driveRow_);
        drivePicker_->setObjectName(QStringLiteral("collectionDrivePicker"));
        driveLine->addWidget(drivePicker_, 1);
        pickers->addLayout(driveLine);
        // A widget of its own rather than a bare layout, because a layout can't be hidden and the
        // set line appears only for some devices.
        setLine_ = new QWidget(driveRow_);
        auto* setLayout = new QHBoxLayout(setLine_);
        setLayout->setContentsMargins(0, 0, 0, 0);
        setLayout->addWidget(new QLabel(QStringLiteral("Set"), setLine_));
        setPicker_ = new QComboBox(setLine_);
        setPicker_->setObjectName(QStringLiteral("collectionSetPicker"));
        setLayout->addWidget(setPicker_, 1);
        pickers->addWidget(setLine_);
        summary_ = new QWidget(driveRow_);
        summary_->setObjectName(QStringLiteral("collectionSummary"));
        summaryLayout_ = new QVBoxLayout(summary_);
        summaryLayout_->setContentsMargins(0, 4, 0, 0);
        summaryLayout_->setSpacing(4);
        pickers->addWidget(summary_);
        column->addWidget(driveRow_);

        noDrive_ = plainLabel("", this);
        noDrive_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(noDrive_);
        problem_ = plainLabel("", this);
        problem_->setObjectName(QStringLiteral("collectionProblem"));
        shrinkToCaption(problem_);
        problem_->setStyleSheet(QStringLiteral("color: %1;").arg(collectionTint(DeviceViewValues::red).name()));
        column->addWidget(problem_);

        toggle_ = new MatchLevelsToggle(context.environment.devices, queue_, this);
        column->addWidget(toggle_);
        conversion_ = plainLabel("", this);
        shrinkToCaption(conversion_);
        conversion_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(conversion_);
        cardNote_ = plainLabel("", this);
        shrinkToCaption(cardNote_);
        cardNote_->setStyleSheet(QStringLiteral("color: %1;").arg(collectionTint(DeviceViewValues::orange).name()));
        column->addWidget(cardNote_);

        auto* footer = new QHBoxLayout();
        busy_ = DeviceSheetFooter::makeBusy(48, this);
        footer->addWidget(busy_, 0, Qt::AlignVCenter);
        footer->addStretch(1);
        footer->addWidget(DeviceSheetFooter::makeCancel("cancelCollectionSend", context.dismiss, this));
        send_ = DeviceSheetFooter::makeSend("sendCollection", this);
        footer->addWidget(send_);
        column->addLayout(footer);

        // The three handlers share one pattern: tell the model, then render at once, so the sheet
        // shows the outcome without waiting for a notification.
        connect(send_, &QPushButton::clicked, this, [this] {
            model_->send();
            render();
        });
        // activated fires only when the user chooses an entry, not when render sets the index, so
        // refilling the picker can't feed back into the model. The drive is passed on by the id
        // stored as item data, which keeps two drives with the same name apart.
        connect(drivePicker_, &QComboBox::activated, this, [this](int index) {
            model_->chooseDrive(drivePicker_->itemData(index).toString().toStdString());
            render();
        });
        // A set has no separate id here; its displayed name is the value handed to the model.
        connect(setPicker_, &QComboBox::activated, this, [this](int index) {
            model_->chooseSet(setPicker_->itemText(index).toStdString());
            render();
        });
    }

    // Rebuilds what the sheet shows from the model. It can be called at any time after build and
    // as often as needed, because pickers, summary rows and shown_ are emptied before they are
    // filled.
    void render() {
        std::optional<DeviceProfile> device;
        std::vector<DeviceDrive> drives;
        std::vector<std::string> setNames;
        std::optional<DeviceCollectionPlan> plan;
        bool perSet = false;
        bool matchLevels = false;
        // The first function copies the values out while they are tracked, and the second renders
        // again when one of them changes. Each render stores a new Observation over the previous
        // one. Values read from model_ further down are outside the tracked block.
        observation_ = Observation::track(
                [&] {
                    device = model_->device();
                    drives = model_->drives();
                    setNames = model_->setNames();
                    perSet = model_->poolIsPerSet();
                    plan = model_->plan();
                    matchLevels = devices_.deviceMatchLevels();
                },
                [this] { render(); }, queue_);
        // Points into the local optional, so it is valid only until this render returns. Null
        // means there is no device, and the helpers below are given that null.
        const DeviceProfile* profile = device ? &*device : nullptr;
        // Must come before the steps that append to it: notes and summary are filled with
        // push_back, and without the reset they would grow with each render.
        shown_ = {};
        shown_.title = CS::title(model_->input() ? std::optional(model_->input()->name) : std::nullopt, profile);
        title_->setText(qs(shown_.title));

        // Either the drive row or the hint is visible, never both.
        driveRow_->setVisible(!drives.empty());
        noDrive_->setVisible(drives.empty());
        noDrive_->setText(qs(CS::noDriveHint(profile)));
        {
            const QSignalBlocker quiet(drivePicker_);
            drivePicker_->clear();
            for (const DeviceDrive& drive : drives) {
                // The name is displayed and the id travels along as item data, which the activated
                // handler reads back.
                drivePicker_->addItem(qs(drive.name()), qs(drive.id()));
                // An absent drive id equals no drive's id, so shown_.drive then stays empty. The
                // entry just added is the last one, hence count() - 1.
                if (model_->driveID() == drive.id()) {
                    drivePicker_->setCurrentIndex(drivePicker_->count() - 1);
                    shown_.drive = drive.name();
                }
            }
        }
        setLine_->setVisible(perSet);
        {
            const QSignalBlocker quiet(setPicker_);
            setPicker_->clear();
            for (const std::string& name : setNames) setPicker_->addItem(qs(name));
            // findText gives -1 for a name that isn't in the list, and -1 also stands for no
            // choice. Setting that index is needed, because QComboBox makes the first entry added
            // to an empty list current on its own, which would display a set nobody chose.
            const int chosen = model_->setChoice() ? setPicker_->findText(qs(*model_->setChoice())) : -1;
            setPicker_->setCurrentIndex(chosen);
            if (perSet && model_->setChoice()) shown_.set = *model_->setChoice();
        }
        // Without a drive the summary is cleared even if the model still has a plan.
        fillSummary(plan && !drives.empty() ? std::optional(CS::summary(*plan, profile)) : std::nullopt);

        problem_->setVisible(model_->problem().has_value());
        problem_->setText(qs(model_->problem().value_or("")));
        // The notes are appended in the order problem, conversion note, card note, the order the
        // header promises to readers of shown_.
        if (model_->problem()) shown_.notes.push_back(*model_->problem());
        toggle_->setVisible(profile != nullptr);
        conversion_->setVisible(profile != nullptr);
        const auto cardNote = profile ? profile->cardNote() : std::nullopt;
        cardNote_->setVisible(cardNote.has_value());
        if (profile) {
            // Depends on the tracked level switch, so flipping it leads to a new render and a
            // matching sentence.
            const std::string note = profile->collectionConversionNote(matchLevels);
            conversion_->setText(qs(note));
            shown_.notes.push_back(note);
        }
        if (cardNote) {
            cardNote_->setText(qs(*cardNote));
            shown_.notes.push_back(*cardNote);
        }
        busy_->setVisible(model_->busy());
        // The plan goes in as a pointer, null when there is none, so that the rule for enabling
        // the button can tell a missing plan from a present one.
        send_->setEnabled(CS::sendEnabled(model_->busy(), model_->driveID().has_value(), plan ? &*plan : nullptr));
        // Comes last, since the rows shown or hidden above change the height the sheet needs.
        adjustSize();
    }

    // Adds one line of symbol and text. With caption set, the text is smaller and takes the
    // symbol's colour, as for blockers and warnings; otherwise only the symbol uses the tint.
    void addRow(std::string_view symbol, const QColor& tint, const std::string& text, bool caption) {
        auto* row = new QWidget(summary_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* icon = new QLabel(row);
        icon->setPixmap(SymbolIcons::pixmap(symbol, tint, collectionRowIconSize));
        // Aligned to the top so the symbol stays beside the first line when the text wraps.
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* label = plainLabel(text, row);
        if (caption) {
            shrinkToCaption(label);
            label->setStyleSheet(QStringLiteral("color: %1;").arg(tint.name()));
        }
        line->addWidget(label, 1);
        summaryLayout_->addWidget(row);
    }

    // Replaces the summary's rows and records them in shown_. It relies on render having reset
    // shown_ just before, and nullopt leaves the area empty and hidden.
    void fillSummary(const std::optional<CS::Summary>& summary) {
        // takeAt hands over the layout item but not its widget, so both have to be disposed of.
        // The old row is hidden right away because deleteLater only takes effect back in the event
        // loop, and until then it is still a child of summary_ that could be drawn over the new
        // rows.
        while (QLayoutItem* item = summaryLayout_->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                old->hide();
                old->deleteLater();
            }
            delete item;
        }
        summary_->setVisible(summary.has_value());
        if (!summary) return;
        if (!summary->headline.empty()) {
            summaryLayout_->addWidget(plainLabel(summary->headline, summary_));
            shown_.summary.push_back(summary->headline);
        }
        // Read anew at each fill, so the symbols follow the palette in force at that moment.
        const QColor text = palette().color(QPalette::WindowText);
        for (const auto& row : summary->rows) {
            addRow(row.symbol, text, row.text, false);
            shown_.summary.push_back(row.text);
        }
        for (const auto& blocker : summary->blockers)
            addRow(CS::blockerSymbol, collectionTint(DeviceViewValues::red), blocker, true);
        for (const auto& warning : summary->warnings)
            addRow(CS::warningSymbol, collectionTint(DeviceViewValues::orange), warning, true);
        // Blockers and warnings go into their own lists and are left out of shown_.summary, which
        // holds the headline and the plain rows.
        shown_.blockers = summary->blockers;
        shown_.warnings = summary->warnings;
    }

    // Both references point to objects of the app's environment, which must outlive this widget.
    DevicesState& devices_;
    MainQueue& queue_;
    std::shared_ptr<DeviceCollectionSheetModel> model_;
    // Declared after model_ and so destroyed before it, which ends the tracking while the model
    // pointer is still held.
    Observation observation_;
    DeviceCollectionSheetShown shown_;
    QLabel* title_ = nullptr;
    QWidget* driveRow_ = nullptr;
    QComboBox* drivePicker_ = nullptr;
    QWidget* setLine_ = nullptr;
    QComboBox* setPicker_ = nullptr;
    QWidget* summary_ = nullptr;
    QVBoxLayout* summaryLayout_ = nullptr;
    QLabel* noDrive_ = nullptr;
    QLabel* problem_ = nullptr;
    MatchLevelsToggle* toggle_ = nullptr;
    QLabel* conversion_ = nullptr;
    QLabel* cardNote_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace

// The sheet belongs to parent in the usual Qt way; with a null parent the caller has to delete it.
QWidget* makeDeviceCollectionSheet(const SheetContext& context, QWidget* parent) {
    // An identity that is no id finds no collection: the sheet says so.
    return new DeviceCollectionSheetWidget(context, collectionIDFrom(context.identity).value_or(-1), parent);
}

// Leaves shown untouched when it returns false. findChild looks at the descendants of root and not
// at root itself. It goes by the object name set in the constructor, so the two strings must stay
// equal, and as the class has no Q_OBJECT of its own, no other widget may bear that name.
bool deviceCollectionSheetShown(QWidget* root, DeviceCollectionSheetShown& shown) {
    if (!root) return false;
    auto* sheet = root->findChild<DeviceCollectionSheetWidget*>(QStringLiteral("deviceCollectionSheet"));
    if (!sheet) return false;
    sheet->fill(shown);
    return true;
}

}  // namespace velk
