// The foldable "Edit sound" section: reverse, speed, volume and the two
// filters over a local draft that reaches the model once per gesture, so
// each gesture is one undo step and is heard once.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Views/Editor/EditorPanelParts.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace PanelValues = SampleEditorPanelValues;
namespace Look = EditorPanelLook;

namespace {

constexpr int editTitleWidth = 64;
constexpr int editValueWidth = 60;
// The filter sliders work on a position from 0 to 1; filterHertz and filterPosition convert
// between that and the hertz kept in the draft.
constexpr ClosedRange filterTravel{0, 1};

}  // namespace

// Widgets come first, then the slider wiring, then the fold, then render(). Starting folded
// matters when nothing is selected: the empty id equals the initial sampleID_, so render() does
// not set the fold itself.
EditPanel::EditPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
    : QWidget(parent), env_(environment), queue_(queue) {
    setObjectName(QStringLiteral("editPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setSpacing(4);
    disclosure_ = new QToolButton(this);
    disclosure_->setObjectName(QStringLiteral("editDisclosure"));
    disclosure_->setAutoRaise(true);
    disclosure_->setArrowType(Qt::RightArrow);
    disclosure_->setAccessibleName(QStringLiteral("Edit sound"));
    connect(disclosure_, &QToolButton::clicked, this, [this] { setOpen(!open_); });
    header->addWidget(disclosure_);
    title_ = Look::heading({}, this);
    title_->setObjectName(QStringLiteral("editTitle"));
    header->addWidget(title_, 1);
    column->addLayout(header);

    content_ = new QWidget(this);
    auto* rows = new QVBoxLayout(content_);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(8);
    reverse_ = new QCheckBox(QStringLiteral("Reverse"), content_);
    reverse_->setObjectName(QStringLiteral("editReverse"));
    Look::useCaptionFont(reverse_);
    // clicked comes from the user only, not from setChecked(), so showDraft() can place the tick
    // without committing an edit.
    connect(reverse_, &QCheckBox::clicked, this, [this](bool on) {
        draft_.reverse = on;
        commit(true);
    });
    rows->addWidget(reverse_);
    speed_ = addRow(rows, PanelValues::speedRow);
    volume_ = addRow(rows, PanelValues::volumeRow);
    lowPass_ = addRow(rows, PanelValues::lowPassRow);
    highPass_ = addRow(rows, PanelValues::highPassRow);

    auto* buttons = new QHBoxLayout();
    const QColor tint = palette().color(QPalette::ButtonText);
    // Both buttons share one handler: false plays the edited sound, true the full original file.
    // The flag is captured by value because the loop variable is gone by the time of a click.
    for (const bool fullFile : {false, true}) {
        QToolButton* play = Look::textButton(fullFile ? QStringLiteral("Original") : QStringLiteral("Edited"), content_);
        play->setIcon(SymbolIcons::icon("play.fill", tint, 12));
        play->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(play, &QToolButton::clicked, this, [this, fullFile] {
            // The record is looked up at the click, so the button follows the current selection
            // and does nothing when there is none.
            if (const SampleRecord* record = env_.area<FocusCoordinator>().selectedRecord())
                env_.area<PlaybackCoordinator>().playSample(*record, 0, fullFile, true, 0);
        });
        buttons->addWidget(play);
    }
    buttons->addStretch(1);
    copy_ = Look::textButton(QStringLiteral("Copy To…"), content_);
    copy_->setToolTip(QStringLiteral("Write the edited sound to a new WAV file"));
    connect(copy_, &QToolButton::clicked, this, [this] {
        if (sampleID_) Look::copyTo(env_, *sampleID_);
    });
    reset_ = Look::textButton(QStringLiteral("Reset"), content_);
    // Sends a default edit straight to the coordinator, without an audition. The draft is not
    // touched here; it follows when render() sees the stored edit change.
    connect(reset_, &QToolButton::clicked, this, [this] { env_.area<FocusCoordinator>().setEdit(SampleEdit{}, false); });
    buttons->addWidget(copy_);
    buttons->addWidget(reset_);
    rows->addLayout(buttons);
    column->addWidget(content_);

    // Each slider moves the draft; a gesture ends on release, or at once for
    // steps taken without holding the slider (keys, clicks on the track).
    const auto wire = [this](Row& row, std::function<void(int)> move) {
        QSlider* slider = row.slider;
        // The draft must be written before showDraft(), which places sliders from it and would
        // otherwise put a handle that is not held back where it was. A drag through 50 values
        // updates the draft 50 times and commits on release; one arrow key press updates and
        // commits at once.
        connect(slider, &QSlider::valueChanged, this, [this, slider, move](int step) {
            move(step);
            showDraft();
            if (!slider->isSliderDown()) commit(true);
        });
        connect(row.slider, &QSlider::sliderReleased, this, [this] { commit(true); });
    };
    wire(speed_, [this](int step) { draft_.speedSemitones = PanelValues::sliderValue(step, SampleEdit::speedRange); });
    wire(volume_, [this](int step) { draft_.gainDB = PanelValues::sliderValue(step, SampleEdit::gainRange); });
    // The flag, true for low pass and false for high pass, must match the one showDraft() gives
    // filterPosition, or the handle would not return to the place it was moved to.
    wire(lowPass_, [this](int step) {
        draft_.lowPassHz = PanelValues::filterHertz(PanelValues::sliderValue(step, filterTravel), true);
    });
    wire(highPass_, [this](int step) {
        draft_.highPassHz = PanelValues::filterHertz(PanelValues::sliderValue(step, filterTravel), false);
    });
    setOpen(false);
    render();
}

// Makes one labelled slider with its value text. The returned Row only points at the widgets; they
// belong to the line, which belongs to content_. Signals are left to the constructor's wiring.
EditPanel::Row EditPanel::addRow(QVBoxLayout* column, const SampleEditorPanelValues::EditRow& shape) {
    auto* line = new QWidget(content_);
    line->setToolTip(qs(shape.help));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* title = Look::caption(qs(shape.title), line);
    title->setFixedWidth(editTitleWidth);
    layout->addWidget(title);
    Row row;
    row.slider = new QSlider(Qt::Horizontal, line);
    row.slider->setObjectName(qs(shape.title));
    row.slider->setAccessibleName(qs(shape.title));
    // The slider counts whole steps, which sliderValue maps onto each setting's own range. An
    // arrow key moves about a hundredth of the travel and a page step about a tenth.
    row.slider->setRange(0, PanelValues::sliderSteps);
    row.slider->setSingleStep(PanelValues::sliderSteps / 100);
    row.slider->setPageStep(PanelValues::sliderSteps / 10);
    layout->addWidget(row.slider, 1);
    row.value = Look::secondaryCaption({}, line);
    row.value->setFixedWidth(editValueWidth);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(row.value);
    column->addWidget(line);
    return row;
}

// Brings the panel in line with the selected sample. A different sample replaces the draft and
// resets the fold, a changed edit of the same sample replaces only the draft, and any other redraw
// leaves the draft alone, so a drag in progress is not lost.
void EditPanel::render() {
    std::optional<std::int64_t> id;
    SampleEdit stored;
    observation_ = Observation::track(
        [&] {
            auto& focus = env_.area<FocusCoordinator>();
            const SampleRecord* record = focus.selectedRecord();
            // Only the id leaves the tracked block, so the record pointer is not kept after it.
            id = record ? std::optional(record->id) : std::nullopt;
            stored = focus.selectedEdit();
        },
        [this] { render(); }, queue_);
    // This also covers a selection that ends or begins. Going from sample 4 to sample 9 drops
    // whatever sample 4's draft had not committed.
    if (id != sampleID_) {
        sampleID_ = id;
        stored_ = stored;
        draft_ = stored;
        setOpen(PanelValues::editOpens(stored));
    } else if (stored != stored_) {
        // A commit, an undo or an edit made elsewhere; the fold stays.
        stored_ = stored;
        draft_ = stored;
    }
    // Title, Copy To and Reset follow the stored edit, while the value texts follow the draft.
    // During a drag the numbers move at once, but the title and buttons wait for the commit to
    // come back.
    const auto title = PanelValues::editTitle(stored_);
    title_->setText(qs(title.text));
    title_->setForegroundRole(title.colour == PanelValues::TitleColour::accent ? QPalette::Highlight : QPalette::WindowText);
    const bool changed = !stored_.isNeutral();
    copy_->setVisible(changed);
    reset_->setVisible(changed);
    showDraft();
}

// Writes the draft to every control and value text without sending an edit. Both render() and each
// slider move end up here.
void EditPanel::showDraft() {
    const auto place = [](QSlider* slider, int step) {
        // A held slider stays where the pointer has it, even if a redraw arrives mid-drag; its
        // value text is still updated below.
        if (slider->isSliderDown()) return;
        // Unblocked, setValue() would emit valueChanged and run the wired handler, which writes
        // the value of a whole slider step into the draft and commits it, turning a plain redraw
        // into an edit.
        const QSignalBlocker quiet(slider);
        slider->setValue(step);
    };
    {
        const QSignalBlocker quiet(reverse_);
        reverse_->setChecked(draft_.reverse);
    }
    place(speed_.slider, PanelValues::sliderStep(draft_.speedSemitones, SampleEdit::speedRange));
    place(volume_.slider, PanelValues::sliderStep(draft_.gainDB, SampleEdit::gainRange));
    place(lowPass_.slider, PanelValues::sliderStep(PanelValues::filterPosition(draft_.lowPassHz, true), filterTravel));
    place(highPass_.slider, PanelValues::sliderStep(PanelValues::filterPosition(draft_.highPassHz, false), filterTravel));
    speed_.value->setText(qs(PanelValues::editValueText(draft_.speedSemitones, "st")));
    volume_.value->setText(qs(PanelValues::editValueText(draft_.gainDB, "dB")));
    lowPass_.value->setText(qs(PanelValues::filterText(draft_.lowPassHz)));
    highPass_.value->setText(qs(PanelValues::filterText(draft_.highPassHz)));
}

// Sends the whole draft, not just the setting that moved. stored_ stays as it is until render()
// reads the new edit back.
void EditPanel::commit(bool audition) { env_.area<FocusCoordinator>().setEdit(draft_, audition); }

// Keeps the flag, arrow and content in step, so the fold should change only through here.
void EditPanel::setOpen(bool open) {
    open_ = open;
    disclosure_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(open);
}

// The values come from the controls and so show the draft; the button titles are worked out from
// stored_. The two can differ while a slider is held.
void EditPanel::fill(SampleEditorShown::Edit& shown) const {
    shown.title = title_->text().toStdString();
    shown.open = open_;
    shown.reverse = reverse_->isChecked();
    shown.speed = speed_.value->text().toStdString();
    shown.volume = volume_.value->text().toStdString();
    shown.lowPass = lowPass_.value->text().toStdString();
    shown.highPass = highPass_.value->text().toStdString();
    shown.buttons.clear();
    for (const auto title : PanelValues::editButtons(stored_)) shown.buttons.emplace_back(title);
}

}  // namespace velk
