/*
 * Lets the user listen to the pieces a set of recordings would be split into and tune the cuts
 * before choosing a folder. The widgets are built once in the constructor; render() then runs
 * present() inside a tracked block, which copies the split state into them and runs again when
 * something it read changes. Input travels the other way: sliders, fields and rows hand their
 * values to the state or the coordinator, and the result returns through present(). To keep these
 * two directions from chasing each other, present() silences the sliders it sets and leaves a text
 * field alone while it has the focus. An event filter on the children gives Space to the preview
 * wherever the focus is, text fields excepted.
 */
#include "VelkStudio/Views/Collections/SplitSheet.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "VelkCore/Features/Recording/Split/SplitRegion.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Music/SplitSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Views/Collections/JoinSplitSheetParts.hpp"
#include "VelkStudio/Views/Collections/SplitWaveformView.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

namespace splitTexts = SplitSheetTexts;
namespace splitMetrics = SplitSheetMetrics;
namespace splitValues = SplitSheetValues;
namespace splitParts = JoinSplitSheetParts;

// QSlider works in whole numbers, so positions from 0 to 1 are scaled by this in both directions:
// 0.25 is step 250.
constexpr int sliderSteps = 1000;

QProgressBar* splitSheetSpinner(QWidget* parent) {
    auto* spinner = new QProgressBar(parent);
    // A range from 0 to 0 makes Qt draw a busy bar with no amount.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 8);
    return spinner;
}

// Gives the label a fixed colour, or the parent's colour for the role when none is passed; in that
// case the label must have a parent.
void setLabelColour(QLabel* label, QPalette::ColorRole role, std::optional<QColor> colour = std::nullopt) {
    QPalette palette = label->palette();
    // The colour is read from the parent because an earlier call may have overwritten the label's
    // own WindowText. A label that was red would otherwise read red back as its normal colour.
    palette.setColor(QPalette::WindowText, colour ? *colour : label->parentWidget()->palette().color(role));
    // The colour is written under WindowText whatever role it came from, so the label must be told
    // to draw with that role.
    label->setForegroundRole(QPalette::WindowText);
    label->setPalette(palette);
}

// One recording in the list: name, length and its status; the shown one is
// tinted. The whole row takes clicks.
class SplitRecordingRow final : public QWidget {
public:
    // The id is fixed for the row's life. showRows() compares it with the analysis to decide
    // whether the row can be kept.
    SplitRecordingRow(std::string id, QWidget* parent) : QWidget(parent), id_(std::move(id)) {
        setObjectName(QStringLiteral("splitRecordingRow"));
        setFixedHeight(splitMetrics::rowHeight);
        setAccessibleDescription(QStringLiteral("button"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(8);
        name_ = splitParts::label("", this, 0.95);
        name_->setObjectName(QStringLiteral("rowName"));
        length_ = splitParts::label("", this, 0.95, true);
        length_->setObjectName(QStringLiteral("rowLength"));
        status_ = splitParts::label("", this, 0.95, true);
        status_->setObjectName(QStringLiteral("rowStatus"));
        spinner_ = splitSheetSpinner(this);
        spinner_->setObjectName(QStringLiteral("rowSpinner"));
        row->addWidget(name_);
        row->addWidget(length_);
        row->addStretch(1);
        row->addSpacing(8);
        row->addWidget(status_);
        row->addWidget(spinner_);
    }

    const std::string& id() const { return id_; }
    std::function<void(const std::string&)> onClick;

    // Brings the row up to date in place and can be called as often as needed; shown says whether
    // this is the recording in the preview.
    void showRow(const splitValues::Row& values, bool shown) {
        fullName_ = qs(values.name);
        // Cut in the middle to 260 pixels, so both the start and the end of a long name stay
        // readable. The whole name is kept for the accessible name below.
        name_->setText(name_->fontMetrics().elidedText(fullName_, Qt::ElideMiddle, 260));
        length_->setText(qs(values.length));
        length_->setVisible(!values.length.empty());
        status_->setText(qs(values.statusText));
        // Status text and spinner take turns: a recording still being measured shows the spinner,
        // any other state the text.
        status_->setVisible(values.status != splitValues::Row::Status::measuring);
        spinner_->setVisible(values.status == splitValues::Row::Status::measuring);
        if (values.status == splitValues::Row::Status::failed) setLabelColour(status_, QPalette::WindowText, QColor(Qt::red));
        else setLabelColour(status_, QPalette::PlaceholderText);
        setAccessibleName(fullName_);
        setAccessibleDescription(shown ? QStringLiteral("selected button") : QStringLiteral("button"));
        // The tint is painted by the row itself, so a change to it needs an explicit repaint; the
        // labels see to their own.
        if (shown_ != shown) {
            shown_ = shown;
            update();
        }
    }
    bool isShownRow() const { return shown_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // A row that is not shown paints nothing and lets the well behind it through.
        if (!shown_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(float(splitMetrics::shownRowOpacity));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(path, fill);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onClick) onClick(id_);
    }

private:
    std::string id_;
    QString fullName_;
    QLabel* name_ = nullptr;
    QLabel* length_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    bool shown_ = false;
};

class SplitSheetWidget final : public QWidget {
public:
    SplitSheetWidget(const SheetContext& context, QWidget* parent)
        : QWidget(parent), environment_(context.environment), queue_(context.queue),
          state_(context.environment.split), splits_(context.environment.area<SplitCoordinator>()) {
        setObjectName(QStringLiteral("splitSheet"));
        setFixedWidth(splitMetrics::width);
        // The sheet takes the keys, without a focus frame, so Space reaches it.
        setFocusPolicy(Qt::StrongFocus);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(splitMetrics::padding, splitMetrics::padding, splitMetrics::padding, splitMetrics::padding);
        column->setSpacing(splitMetrics::spacing);

        // The cast is unchecked, so makeSheetTitle() has to go on returning a QLabel.
        title_ = static_cast<QLabel*>(makeSheetTitle("", this));
        column->addWidget(title_);
        column->addWidget(splitParts::label(splitTexts::subtitle, this, 0.95, true));

        column->addWidget(recordingsList());
        column->addLayout(previewBlock());
        column->addLayout(settingsGrid());

        namesLine_ = splitParts::label("", this, 0.85, true);
        namesLine_->setObjectName(QStringLiteral("namesLine"));
        column->addWidget(namesLine_);

        column->addLayout(summaryBlock());
        column->addLayout(buttonRow());

        // Space is the sheet's wherever the focus is, except in a text field.
        for (QWidget* child : findChildren<QWidget*>())
            if (!qobject_cast<QLineEdit*>(child)) child->installEventFilter(this);
        // The loop above left the text fields out. They get the filter here, and eventFilter()
        // lets Space through to them; the silence field needs it for Return and for losing the
        // focus. Recording rows do not exist yet and get theirs in showRows().
        name_->installEventFilter(this);
        silenceField_->installEventFilter(this);

        // Has to come after the builders above, because present() writes to the widgets they
        // create.
        render();
        // Puts the focus on the sheet rather than in a field, so Space works for the preview
        // straight away.
        setFocus(Qt::OtherFocusReason);
    }
    // The tracked callbacks capture this, so they are cancelled before the members go.
    ~SplitSheetWidget() override { observation_.cancel(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Return is swallowed here. A line edit passes it on to its parent, where
            // keyPressEvent() would take it as a press on the folder button.
            if (watched == silenceField_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                commitSilenceField();
                return true;
            }
            // Caught before the watched widget sees it, as a focused button would take Space as a
            // click. When space() has nothing to toggle it returns false, and the key goes on to
            // that widget as usual.
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
                !qobject_cast<QLineEdit*>(watched))
                return space();
        }
        // Leaving the field commits it too. The event is then passed on, since the line edit needs
        // it for its own focus handling.
        if (event->type() == QEvent::FocusOut && watched == silenceField_) commitSilenceField();
        return QWidget::eventFilter(watched, event);
    }
    // Gets the keys that no child used. Return stands for the folder button, but only while that
    // is enabled; otherwise the key goes to the base class, which leaves it to the parent.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && space()) return;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && chooseFolder_->isEnabled()) {
            chooseFolder();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // The recordings on their rounded well, scrolling past about four rows.
    QWidget* recordingsList() {
        QWidget* well = splitParts::roundedWell(float(splitMetrics::listOpacity), this);
        auto* wellLayout = new QVBoxLayout(well);
        wellLayout->setContentsMargins(2, 2, 2, 2);
        list_ = new QScrollArea(well);
        list_->setObjectName(QStringLiteral("splitRecordings"));
        list_->setFrameShape(QFrame::NoFrame);
        list_->setWidgetResizable(true);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The viewport and the row holder paint no background, so the rounded well shows through.
        list_->viewport()->setAutoFillBackground(false);
        rows_ = new QWidget(list_);
        rows_->setAutoFillBackground(false);
        rowsLayout_ = new QVBoxLayout(rows_);
        rowsLayout_->setContentsMargins(0, 0, 0, 0);
        rowsLayout_->setSpacing(0);
        // The stretch stays last and pushes the rows to the top; showRows() inserts new rows ahead
        // of it by index.
        rowsLayout_->addStretch(1);
        list_->setWidget(rows_);
        wellLayout->addWidget(list_);
        // Kept because showRows() sets the well's height from the number of recordings.
        well_ = well;
        return well;
    }

    // The shown recording's strip, the preview button and its notes.
    QVBoxLayout* previewBlock() {
        auto* preview = new QVBoxLayout();
        preview->setSpacing(6);
        strip_ = &SplitWaveformView::make(this);
        strip_->onPlay = [this](std::int64_t piece) {
            // Takes the focus back from any field, so the next Space acts on the preview and is
            // not typed as text.
            setFocus(Qt::MouseFocusReason);
            // The state decides what a click on the piece means and returns it; the coordinator
            // carries it out. Stopping the preview in chooseFolder() works in the same two steps.
            splits_.performSplitPreview(state_.playPreview(piece));
        };
        preview->addWidget(strip_->widget());
        auto* controls = new QHBoxLayout();
        previewButton_ = new QPushButton(qs(splitTexts::preview), this);
        previewButton_->setObjectName(QStringLiteral("previewButton"));
        previewButton_->setToolTip(qs(splitTexts::previewHelp));
        // Keeps Return from pressing this button when it has the focus in a dialog.
        previewButton_->setAutoDefault(false);
        QObject::connect(previewButton_, &QPushButton::clicked, this, [this] { splits_.toggleSplitPreview(); });
        pieceLine_ = splitParts::label("", this, 1.0, true);
        pieceLine_->setObjectName(QStringLiteral("pieceLine"));
        controls->addWidget(previewButton_);
        controls->addWidget(pieceLine_);
        controls->addStretch(1);
        preview->addLayout(controls);
        preview->addWidget(splitParts::label(splitTexts::asStored, this, 0.85, true));
        longNote_ = splitParts::label("", this, 0.85, true);
        longNote_->setObjectName(QStringLiteral("longPieceNote"));
        preview->addWidget(longNote_);
        return preview;
    }

    QVBoxLayout* summaryBlock() {
        auto* summary = new QVBoxLayout();
        summary->setSpacing(2);
        auto* listening = new QHBoxLayout();
        listening->setSpacing(6);
        summarySpinner_ = splitSheetSpinner(this);
        summarySpinner_->setObjectName(QStringLiteral("summarySpinner"));
        listening->addWidget(summarySpinner_);
        summary_ = splitParts::label("", this, 0.95);
        summary_->setObjectName(QStringLiteral("splitSummary"));
        listening->addWidget(summary_);
        listening->addStretch(1);
        summary->addLayout(listening);
        warning_ = splitParts::label("", this, 0.95);
        warning_->setObjectName(QStringLiteral("splitWarning"));
        warning_->setWordWrap(true);
        // Set once, because only the text of the warning changes; the summary's colour depends on
        // its kind and is chosen in present().
        setLabelColour(warning_, QPalette::WindowText, QColor(230, 120, 0));
        summary->addWidget(warning_);
        return summary;
    }

    QHBoxLayout* buttonRow() {
        const auto row = splitParts::buttonRow(this, {splitTexts::cancel, "cancelSplit", [this] { state_.dismissSheet(); }},
                                               {splitTexts::chooseFolder, "chooseSplitFolder", [this] { chooseFolder(); }});
        // Kept because its enabled state also decides whether Return and chooseFolder() do
        // anything.
        chooseFolder_ = row.choose;
        return row.layout;
    }

    QGridLayout* settingsGrid() {
        auto* grid = new QGridLayout();
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(10);
        const auto label = [&](std::string_view text, int row) {
            grid->addWidget(splitParts::label(text, this), row, 0, Qt::AlignRight | Qt::AlignVCenter);
        };
        label(splitTexts::fileName, 0);
        name_ = new QLineEdit(this);
        name_->setObjectName(QStringLiteral("splitName"));
        name_->setAccessibleName(qs(splitTexts::fileName));
        name_->setPlaceholderText(qs(SplitNaming::defaultName));
        // textEdited fires for the user's typing and not for setText(), so the name written by
        // present() does not come back as an edit.
        QObject::connect(name_, &QLineEdit::textEdited, this,
                         [this](const QString& text) { state_.setName(text.toStdString()); });
        grid->addWidget(name_, 0, 1);

        label(splitTexts::sensitivity, 1);
        auto* sensitivity = new QWidget(this);
        // The tooltip sits on the holder, so it also covers the labels and the slider inside,
        // which have none of their own here.
        sensitivity->setToolTip(qs(splitTexts::sensitivityHelp));
        auto* sensitivityRow = new QHBoxLayout(sensitivity);
        sensitivityRow->setContentsMargins(0, 0, 0, 0);
        sensitivityRow->setSpacing(6);
        sensitivityRow->addWidget(splitParts::label(splitTexts::low, sensitivity, 0.85, true));
        sensitivitySlider_ = new QSlider(Qt::Horizontal, sensitivity);
        sensitivitySlider_->setObjectName(QStringLiteral("sensitivitySlider"));
        sensitivitySlider_->setRange(0, sliderSteps);
        sensitivitySlider_->setAccessibleName(qs(splitTexts::sensitivity));
        // Fires for changes made in code as well as by the user, which is why present() blocks the
        // slider's signals. Step 250 becomes a sensitivity of 0.25.
        QObject::connect(sensitivitySlider_, &QSlider::valueChanged, this, [this](int value) {
            state_.setAnalysisSensitivity(double(value) / sliderSteps, area<Preferences>(environment_.model));
            // Comes after the state is changed, so the coordinator finds the new setting when it
            // is told about the cuts.
            splits_.splitCutsChanged();
        });
        sensitivityRow->addWidget(sensitivitySlider_, 1);
        sensitivityRow->addWidget(splitParts::label(splitTexts::high, sensitivity, 0.85, true));
        levelText_ = splitParts::label("", sensitivity);
        levelText_->setObjectName(QStringLiteral("levelText"));
        // A fixed width keeps the slider from changing length as the text beside it grows or
        // shrinks.
        levelText_->setFixedWidth(splitMetrics::valueWidth);
        levelText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sensitivityRow->addWidget(levelText_);
        grid->addWidget(sensitivity, 1, 1);

        label(splitTexts::minimumSilence, 2);
        auto* silence = new QWidget(this);
        silence->setToolTip(qs(splitTexts::minimumSilenceHelp));
        auto* silenceRow = new QHBoxLayout(silence);
        silenceRow->setContentsMargins(0, 0, 0, 0);
        silenceRow->setSpacing(6);
        silenceSlider_ = new QSlider(Qt::Horizontal, silence);
        silenceSlider_->setObjectName(QStringLiteral("minimumSilenceSlider"));
        silenceSlider_->setRange(0, sliderSteps);
        silenceSlider_->setAccessibleName(qs(splitTexts::minimumSilence));
        QObject::connect(silenceSlider_, &QSlider::valueChanged, this, [this](int value) {
            // Turns the 0 to 1 position into seconds; present() goes back with
            // minimumSilencePosition().
            setMinimumSilence(splitValues::minimumSilenceSeconds(double(value) / sliderSteps));
        });
        silenceRow->addWidget(silenceSlider_, 1);
        auto* field = new QHBoxLayout();
        field->setSpacing(4);
        silenceField_ = new QLineEdit(silence);
        silenceField_->setObjectName(QStringLiteral("minimumSilenceField"));
        silenceField_->setAccessibleName(qs(splitTexts::minimumSilence));
        silenceField_->setAlignment(Qt::AlignRight);
        // The 14 are the 4 of spacing and the 10 of the unit label that follow, so field, gap and
        // unit together are as wide as the level text in the row above and both sliders end at the
        // same place.
        silenceField_->setFixedWidth(splitMetrics::valueWidth - 14);
        field->addWidget(silenceField_);
        auto* unit = splitParts::label(splitTexts::secondsUnit, silence, 1.0, true);
        unit->setFixedWidth(10);
        field->addWidget(unit);
        silenceRow->addLayout(field);
        grid->addWidget(silence, 2, 1);
        grid->setColumnStretch(1, 1);
        return grid;
    }

    // The common way in for the slider and the field: first the state, with the preferences, then
    // the notice to the coordinator.
    void setMinimumSilence(double seconds) {
        state_.setAnalysisMinimumSilence(seconds, area<Preferences>(environment_.model));
        splits_.splitCutsChanged();
    }

    // Reached by Return and by losing the focus. After Return the field still has the focus and
    // present() leaves it alone, so the text has to be written back here.
    void commitSilenceField() {
        if (const auto typed = splitValues::parseMinimumSilence(silenceField_->text().toStdString())) setMinimumSilence(*typed);
        // The field shows the stored (clamped) value again, also after a text that does not read.
        silenceField_->setText(qs(splitValues::minimumSilenceText(state_.analysis().settings().minimumSilence())));
    }

    // Tells the caller whether the key was used; false means it should be passed on. With no
    // recording shown the number of pieces is 0.
    bool space() {
        const auto shown = state_.resolvedPreviewRecording();
        const std::size_t pieces = shown ? state_.analysis().spans(*shown).size() : 0;
        if (!splitValues::spaceTogglesPreview(false, pieces, state_.isPreviewRunning())) return false;
        splits_.toggleSplitPreview();
        return true;
    }

    void chooseFolder() {
        if (!chooseFolder_->isEnabled()) return;
        // The preview is stopped before the flow is queued, so no sound goes on behind it.
        splits_.performSplitPreview(state_.stopPreview());
        (void)state_.queueFlow(state_.recordingsValue());
    }

    // Whatever observed state present() reads is what triggers the next run. Each run sets up the
    // tracking anew, so a recording that was just selected is followed from then on.
    void render() {
        observation_ = Observation::track([this] { present(); }, [this] { render(); }, queue_);
    }

    // Copies the state into the existing widgets. It runs inside the tracked block and also while
    // the user is typing or dragging, so it must not cause edits of its own.
    void present() {
        const SplitAnalysis& analysis = state_.analysis();
        const auto sources = state_.sourcesValue();
        const auto shownID = state_.resolvedPreviewRecording();
        const bool running = state_.isPreviewRunning();
        const auto playing = state_.playingPieceValue();
        const std::string name = state_.nameValue();
        const bool flowRunning = state_.isFlowRunning();
        // Null when no recording is shown or the state has no peaks for it; the strip then keeps
        // its empty list. The pointer is used within this call only, and the peaks are copied.
        const std::vector<float>* peaks = shownID ? state_.peaksValue(*shownID) : nullptr;

        title_->setText(qs(splitValues::title(sources.size())));
        showRows(analysis, shownID);

        const SplitAnalysis::Entry* entry = splitValues::entry(analysis, shownID);
        SplitStripInput strip;
        if (entry) {
            strip.name = entry->source.name;
            // A length that is not known yet is passed as 0.
            strip.duration = entry->duration().value_or(0);
            strip.isMeasuring = std::holds_alternative<SplitAnalysis::Measuring>(entry->state);
        }
        if (peaks) strip.peaks = *peaks;
        if (shownID) strip.spans = analysis.spans(*shownID);
        strip.playing = playing;
        // Counted before the strip is moved away on the next line; the button and the piece line
        // below still need the number.
        const std::size_t shownPieces = strip.spans.size();
        strip_->setInput(std::move(strip));
        if (shownID != peaksFor_) {
            // Noted before the load is asked for, so redraws during the load do not ask again. The
            // load runs untracked, so state it reads does not become a reason to redraw. When
            // nothing is shown the note is emptied, and selecting the same recording later asks
            // once more.
            peaksFor_ = shownID;
            // A newer recording's load is asked for whenever the shown one changes.
            if (shownID) Observation::untracked([&] { splits_.loadSplitPeaks(*shownID); });
        }

        previewButton_->setText(qs(splitValues::previewTitle(running)));
        previewButton_->setIcon(SymbolIcons::icon(running ? "stop.fill" : "play.fill",
                                                  palette().color(QPalette::ButtonText)));
        previewButton_->setEnabled(splitValues::previewEnabled(shownPieces, running));
        const auto pieceLine = splitValues::pieceLine(playing, shownPieces);
        splitParts::showText(pieceLine_, pieceLine);
        const auto note = splitValues::longPieceNote(analysis, shownID);
        splitParts::showText(longNote_, note);

        // Skipped while the user is in the field, where setText() would move the cursor to the
        // end.
        if (!name_->hasFocus() && name_->text().toStdString() != name) name_->setText(qs(name));
        const SplitSettings& settings = analysis.settings();
        {
            // Without the blocker, setValue() would report a user change from inside present(). A
            // position of 0.4567 becomes step 457, and writing that back would turn the setting
            // into 0.457.
            const QSignalBlocker quiet(sensitivitySlider_);
            sensitivitySlider_->setValue(int(std::lround(splitValues::sensitivityPosition(settings.silenceLevelDB()) * sliderSteps)));
        }
        sensitivitySlider_->setAccessibleDescription(qs(splitValues::levelAccessibleValue(settings.silenceLevelDB())));
        levelText_->setText(qs(splitValues::levelText(settings.silenceLevelDB())));
        {
            // Blocked for the same reason: a typed duration can lie between two steps, and the
            // slider would replace it with the nearest one.
            const QSignalBlocker quiet(silenceSlider_);
            silenceSlider_->setValue(int(std::lround(splitValues::minimumSilencePosition(settings.minimumSilence()) * sliderSteps)));
        }
        // Text that is half typed stays as it is until commitSilenceField() reads it.
        if (!silenceField_->hasFocus())
            silenceField_->setText(qs(splitValues::minimumSilenceText(settings.minimumSilence())));
        namesLine_->setText(qs(splitValues::namesLine(name)));

        const auto summary = splitValues::summary(analysis);
        using Kind = splitValues::Summary::Kind;
        summarySpinner_->setVisible(summary.kind == Kind::measuring);
        summary_->setText(qs(summary.text));
        QFont font = summary_->font();
        // Set both ways, because the label keeps its font from the previous summary.
        font.setBold(summary.kind == Kind::pieces);
        summary_->setFont(font);
        // Each kind sets a colour, since the label would otherwise keep the one from the kind
        // before.
        switch (summary.kind) {
        case Kind::measuring: setLabelColour(summary_, QPalette::PlaceholderText); break;
        case Kind::pieces: setLabelColour(summary_, QPalette::WindowText); break;
        case Kind::noPieces: setLabelColour(summary_, QPalette::WindowText, QColor(230, 120, 0)); break;
        case Kind::unreadable: setLabelColour(summary_, QPalette::WindowText, QColor(Qt::red)); break;
        }
        splitParts::showText(warning_, summary.warning);
        chooseFolder_->setEnabled(splitValues::canChooseFolder(analysis, flowRunning));
    }

    // Keeps the rows as long as the recordings are the same in the same order, so a finished
    // measurement only changes texts. Any other difference rebuilds the whole list.
    void showRows(const SplitAnalysis& analysis, const std::optional<std::string>& shownID) {
        const auto& entries = analysis.entries();
        // Sizes are compared first, which keeps rowWidgets_[i] in range in the loop; the loop
        // stops at the first id that differs.
        bool same = entries.size() == rowWidgets_.size();
        for (std::size_t i = 0; same && i < entries.size(); ++i) same = rowWidgets_[i]->id() == entries[i].id;
        if (!same) {
            // Deletion waits for the event loop, so a row is not destroyed under one of its own
            // handlers.
            for (auto* row : rowWidgets_) row->deleteLater();
            rowWidgets_.clear();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                auto* row = new SplitRecordingRow(entries[i].id, rows_);
                row->onClick = [this](const std::string& id) { splits_.selectSplitRecording(id); };
                // The constructor's pass over the children came before this row, so the filter
                // that catches Space is added here.
                row->installEventFilter(this);
                // Old rows may still be in the layout until they are deleted. Inserting from index
                // 0 puts the new ones above them and above the stretch.
                rowsLayout_->insertWidget(int(i), row);
                rowWidgets_.push_back(row);
            }
        }
        // Rows and entries now match one to one, so a single index serves both.
        for (std::size_t i = 0; i < entries.size(); ++i)
            rowWidgets_[i]->showRow(splitValues::row(entries[i]), shownID && *shownID == entries[i].id);
        well_->setFixedHeight(splitValues::listHeight(entries.size()));
        // The bar is switched fully on or off by the number of recordings, not left to Qt to show
        // as needed.
        list_->setVerticalScrollBarPolicy(splitValues::listScrolls(entries.size()) ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
    }

    // References into the caller's environment: the sheet does not own these objects, and they
    // must outlive it.
    const AppEnvironment& environment_;
    MainQueue& queue_;
    SplitState& state_;
    SplitCoordinator& splits_;
    Observation observation_;
    // The recording whose peaks were last asked for, whether or not they have arrived.
    std::optional<std::string> peaksFor_;
    QLabel* title_ = nullptr;
    QWidget* well_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    // In the order of analysis.entries(). The widgets belong to rows_, so this list must be
    // cleared whenever they are scheduled for deletion.
    std::vector<SplitRecordingRow*> rowWidgets_;
    SplitWaveformView* strip_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QLabel* pieceLine_ = nullptr;
    QLabel* longNote_ = nullptr;
    QLineEdit* name_ = nullptr;
    QSlider* sensitivitySlider_ = nullptr;
    QLabel* levelText_ = nullptr;
    QSlider* silenceSlider_ = nullptr;
    QLineEdit* silenceField_ = nullptr;
    QLabel* namesLine_ = nullptr;
    QProgressBar* summarySpinner_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* warning_ = nullptr;
    QPushButton* chooseFolder_ = nullptr;
};

}  // namespace

// The parent owns the sheet, as usual in Qt; without one the caller has to delete it.
QWidget* makeSplitSheet(const SheetContext& context, QWidget* parent) { return new SplitSheetWidget(context, parent); }

}  // namespace velk
