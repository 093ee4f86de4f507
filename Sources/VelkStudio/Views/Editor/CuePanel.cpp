// The cue points of the sound in the editor: adding one at the start
// marker, and each row's play, label and remove. Rows are kept by cue id, so
// a label being typed survives any redraw that leaves its cue listed.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Views/Editor/EditorPanelParts.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace PanelValues = SampleEditorPanelValues;
namespace Look = EditorPanelLook;

namespace {

constexpr int badgeSide = 18;
constexpr int cueRowSpacing = 4;

// The two badge looks differ only in background: a selected cue is yellow, another is orange.
QString badgeStyle(PanelValues::CueBadge badge) {
    return QStringLiteral("QToolButton { background: %1; color: black; border: none; border-radius: 4px; "
                          "font-weight: bold; }")
        .arg(badge == PanelValues::CueBadge::selected ? QStringLiteral("#ffcc00") : QStringLiteral("#ff9500"));
}

}  // namespace

// One listed cue: a numbered badge that plays it, its time, an editable label and a remove button.
// The row holds its own copy of the cue, and its handlers read that copy when they fire, so
// display() can swap the cue without reconnecting anything.
class CuePanel::Row final : public QWidget {
public:
    Row(const AppEnvironment& environment, CuePoint cue, QWidget* parent)
        : QWidget(parent), env_(environment), cue_(std::move(cue)) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        // With the list's spacing each row takes its share of the list's height.
        setFixedHeight(PanelValues::rowHeight - cueRowSpacing);
        badge_ = new QToolButton(this);
        badge_->setFixedSize(badgeSide, badgeSide);
        Look::useCaptionFont(badge_);
        connect(badge_, &QToolButton::clicked, this, [this] { env_.area<CueCoordinator>().playCue(cue_); });
        line->addWidget(badge_);
        time_ = Look::secondaryCaption({}, this);
        time_->setFont(QFont(QStringLiteral("monospace"), time_->font().pointSize()));
        line->addWidget(time_);
        label_ = new QLineEdit(this);
        label_->setFrame(false);
        label_->setPlaceholderText(QStringLiteral("Label"));
        label_->setAccessibleName(QStringLiteral("Label"));
        Look::useCaptionFont(label_);
        // Return and the loss of focus both end an edit; the row's own cue is renamed.
        connect(label_, &QLineEdit::editingFinished, this, [this] {
            // The typed text is weighed against the label last displayed, and a rename is sent
            // only when commitsLabel agrees. The field is not written here; a changed label comes
            // back through render() and display().
            const std::string typed = label_->text().toStdString();
            if (PanelValues::commitsLabel(typed, cue_.label)) env_.area<CueCoordinator>().renameCue(cue_.id, typed);
        });
        line->addWidget(label_, 1);
        remove_ = Look::iconButton("minus.circle", QStringLiteral("Remove cue"), this, 12);
        connect(remove_, &QToolButton::clicked, this, [this] { env_.area<CueCoordinator>().removeCue(cue_.id); });
        line->addWidget(remove_);
        label_->setText(qs(cue_.label));
    }

    // Runs for each listed cue on every render. If the stored label is "Kick" and the focused
    // field reads "Kick 2", a redraw with "Kick" leaves the typing alone, while one with "Snare"
    // replaces it. Without focus the field takes the stored label each time.
    void display(const CuePoint& cue, int number, PanelValues::CueBadge badge, const std::string& time) {
        // A field being edited keeps its text until the stored label moves.
        if (cue.label != cue_.label || !label_->hasFocus()) label_->setText(qs(cue.label));
        // Must follow the label test above. Assigned earlier, the cue would be compared with
        // itself and a focused field would miss a label changed elsewhere.
        cue_ = cue;
        number_ = number;
        selected_ = badge == PanelValues::CueBadge::selected;
        badge_->setText(QString::number(number));
        badge_->setStyleSheet(badgeStyle(badge));
        badge_->setAccessibleName(qs(PanelValues::playCueName(number)));
        remove_->setAccessibleName(qs(PanelValues::removeCueName(number)));
        time_->setText(qs(time));
    }

    // Reads the time and label back from the widgets, so a label still being typed is reported as
    // it stands in the field.
    SampleEditorShown::CueRow shown() const {
        return {number_, time_->text().toStdString(), label_->text().toStdString(), selected_};
    }

private:
    AppEnvironment env_;
    // The cue last displayed: the one the buttons act on and the baseline for label changes.
    CuePoint cue_;
    int number_ = 0;
    bool selected_ = false;
    QToolButton* badge_ = nullptr;
    QLabel* time_ = nullptr;
    QLineEdit* label_ = nullptr;
    QToolButton* remove_ = nullptr;
};

// Builds all the widgets before the closing render(), which uses the button, list, row layout and
// note without null checks and starts the observation that drives later redraws.
CuePanel::CuePanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
    : QWidget(parent), env_(environment), queue_(queue) {
    setObjectName(QStringLiteral("cuePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(Look::heading(QStringLiteral("Cue points"), this));
    header->addStretch(1);
    add_ = Look::textButton({}, this);
    add_->setObjectName(QStringLiteral("addCue"));
    add_->setAutoRaise(true);
    add_->setIcon(SymbolIcons::icon("plus", palette().color(QPalette::ButtonText), 12));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add_->setToolTip(qs(PanelValues::addCueHelp));
    connect(add_, &QToolButton::clicked, this, [this] { env_.area<CueCoordinator>().addCueAtMarker(); });
    header->addWidget(add_);
    column->addLayout(header);

    empty_ = Look::secondaryCaption(qs(PanelValues::noCues), this);
    column->addWidget(empty_);
    // rowList also sets rowColumn_, which render() needs for placing rows and for finding their
    // parent widget.
    scroll_ = Look::rowList(QStringLiteral("cueList"), cueRowSpacing, this, rowColumn_);
    column->addWidget(scroll_);

    // Symbol and text share one widget, so hiding it hides both.
    noteRow_ = new QWidget(this);
    auto* note = new QHBoxLayout(noteRow_);
    note->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new QLabel(noteRow_);
    symbol->setPixmap(SymbolIcons::pixmap("info.circle", palette().color(QPalette::WindowText), 12));
    note->addWidget(symbol, 0, Qt::AlignTop);
    note_ = Look::secondaryCaption({}, noteRow_);
    note_->setObjectName(QStringLiteral("cueNote"));
    note_->setWordWrap(true);
    note->addWidget(note_, 1);
    column->addWidget(noteRow_);
    render();
}

// Copies what the panel needs inside the tracked block, then updates the widgets from those
// copies. A change to something read there calls render() again through the queue, and each run
// replaces observation_ with a fresh one.
void CuePanel::render() {
    std::vector<CuePoint> cues;
    std::optional<std::int64_t> selected;
    std::optional<std::int64_t> marker;
    std::optional<std::string> note;
    double rate = 44'100;
    observation_ = Observation::track(
        [&] {
            const EditorState& editor = env_.editorState;
            cues = editor.cues();
            selected = editor.selectedCueID();
            marker = editor.startMarkerFrame();
            auto& focus = env_.area<FocusCoordinator>();
            rate = focus.nativeRate();
            note = env_.area<CueCoordinator>().cueFileNote();
        },
        [this] { render(); }, queue_);
    add_->setText(qs(PanelValues::addCueTitle(marker, rate)));

    // With rows for cues 3 and 5 and a new list of 5 and 7, row 3 goes, row 5 is kept with its
    // field, and row 7 is made, adding 1 to rowsMade_. Afterwards rows_ has an entry for each
    // listed cue, which the loop below relies on.
    rowsMade_ += Look::keepRowsByID(rows_, order_, cues, rowColumn_, [this](const CuePoint& cue) {
        return new Row(env_, cue, rowColumn_->parentWidget());
    });
    const auto& focus = env_.area<FocusCoordinator>();
    int number = 0;
    // The number is the place in the list, counted from 1, and not the id. When the first of three
    // cues goes, the other two keep their rows and become 1 and 2.
    for (const CuePoint& cue : cues)
        rows_[cue.id]->display(cue, ++number, PanelValues::cueBadge(selected, cue.id), Format::clock(focus.seconds(cue)));

    empty_->setVisible(cues.empty());
    scroll_->setVisible(!cues.empty());
    scroll_->setFixedHeight(PanelValues::cueListHeight(cues.size()));
    noteRow_->setVisible(note.has_value());
    note_->setText(note ? qs(*note) : QString());
}

// Reports what the widgets hold instead of asking the model again. order_ gives the sequence,
// because the map is sorted by id; at() suits a const method and relies on both holding the same
// ids.
void CuePanel::fill(SampleEditorShown::Cues& shown) const {
    shown.add = add_->text().toStdString();
    shown.rows.clear();
    for (const std::int64_t id : order_) shown.rows.push_back(rows_.at(id)->shown());
    // setFixedHeight sets the maximum height too, so this is the height render() asked for, even
    // before any layout pass. isHidden() tells whether the list itself was hidden, whereas
    // isVisible() would also be false while a parent is not shown.
    shown.listHeight = scroll_->isHidden() ? 0 : scroll_->maximumHeight();
    shown.note = noteRow_->isHidden() ? std::nullopt : std::optional(note_->text().toStdString());
}

}  // namespace velk
