/*
 * Builds the sample editor's strip, header and body once in the constructor, then only shows,
 * hides, enables and relabels those widgets. Data runs one way: facts() reads the drawer,
 * selection and zoom limits into one value, PanelValues turns it into what to show, and render()
 * applies it. Clicks go to the coordinators or the editor state and come back through the tracked
 * reads. Playback has a separate observation, so starting or stopping redraws the play button
 * alone. The height methods let the owner shrink the waveform when room is short, and shown()
 * reads the state back from the widgets themselves.
 */
#include "VelkStudio/Views/Editor/SampleEditorPanel.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Views/BottomPanelParts.hpp"
#include "VelkStudio/Views/Editor/EditorPanelParts.hpp"
#include "VelkStudio/Views/Editor/TagTimelineRail.hpp"
#include "VelkStudio/Views/Editor/TimelineMinimap.hpp"
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

namespace velk {

namespace {

namespace PanelValues = SampleEditorPanelValues;
namespace Look = EditorPanelLook;

constexpr int waveformHeight = 150;
// How short the waveform grows where the window lacks room for it whole.
constexpr int waveformLeastHeight = 96;
// Used by the compact strip, the header and the editor body alike, so their left and right edges
// line up.
constexpr int barPadding = 12;
constexpr int barPaddingVertical = 6;
constexpr int barSpacing = 10;
constexpr int groupSpacing = 4;
constexpr int bodySpacing = 8;
constexpr int bodyBottom = 10;
constexpr int columnGap = 14;
constexpr int controlSpacing = 12;
constexpr int placeholderHeight = 80;
constexpr int waveformRowSpacing = 2;

// Both the compact strip and the header get their line here, so the two share the same insets and
// spacing.
QHBoxLayout* barRow(QWidget* row) {
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(barPadding, barPaddingVertical, barPadding, barPaddingVertical);
    line->setSpacing(barSpacing);
    return line;
}

// The box lets a whole group be enabled or disabled with one call. The layout comes back through
// `line`, which is overwritten, so a caller may reuse one pointer for group after group.
QWidget* editorGroup(QWidget* parent, QHBoxLayout*& line) {
    auto* box = new QWidget(parent);
    line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(groupSpacing);
    return box;
}

// Checkable means Qt flips the button on each click by itself, so every click handler has to set
// the on state again from the model.
QToolButton* editorToggle(std::string_view symbol, std::string_view title, std::string_view help, QWidget* parent) {
    QToolButton* button = Look::iconButton(symbol, qs(help), parent);
    button->setCheckable(true);
    button->setAccessibleName(qs(title));
    return button;
}

// The widget and its SampleEditorPanel interface are one object. The child pointers are filled in
// by the make functions during construction and stay the same afterwards; Qt's parent links own
// the widgets.
class EditorPanelWidget final : public QWidget, public SampleEditorPanel {
public:
    EditorPanelWidget(ViewKind kind, const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), env_(env), queue_(queue) {
        setObjectName(qs(toString(kind)));
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
        // With a fixed vertical policy the panel takes the height of its size hint, so hiding a
        // row or shortening the waveform changes the panel's height.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QVBoxLayout* column = BottomPanelParts::column(this);
        column->addWidget(makeCompactRow());
        column->addWidget(makeHeader());
        column->addWidget(makeEditor());
        placeholder_ = secondaryLabel(qs(PanelValues::placeholderText), this);
        placeholder_->setObjectName(QStringLiteral("editorPlaceholder"));
        placeholder_->setAlignment(Qt::AlignCenter);
        placeholder_->setMinimumHeight(placeholderHeight);
        column->addWidget(placeholder_);
        // Both calls come last because they dereference the widgets made above. They also start
        // the two observations, without which no later change would reach the panel.
        render();
        renderPlay();
    }

    QWidget* widget() override { return this; }
    int rowsMade() const override { return cues_->rowsMade() + tags_->rowsMade(); }
    // Hides the body and leaves the header, without touching the drawer's presentation: the model
    // still says open, and openHeight() still answers for the whole panel.
    void setHeaderOnly(bool headerOnly) override {
        if (headerOnly_ == headerOnly) return;
        headerOnly_ = headerOnly;
        render();
    }
    bool isHeaderOnly() const override { return headerOnly_; }
    // The height the open panel wants in full, whatever it has given up so far. With shortBy_ at
    // 20 the editor's hint is 20 lower, and adding 20 back gives the same sum as before, so the
    // answer does not drift as the owner hands out height.
    int openHeight() const override {
        if (facts_.presentation != SampleEditorDrawer::Presentation::open) return sizeHint().height();
        const bool editing = PanelValues::body(facts_) == PanelValues::Body::editor;
        return headerHeight() + (editing ? tallest(editor_) + shortBy_ : tallest(placeholder_));
    }
    // The whole amount the waveform can give, 150 - 96 = 54, counted from its full height. It
    // stays 54 after yieldHeight(20) and is 0 when there is no editor body to shorten.
    int yieldable() const override {
        const bool editing = facts_.presentation == SampleEditorDrawer::Presentation::open &&
                             PanelValues::body(facts_) == PanelValues::Body::editor;
        return editing ? waveformHeight - waveformLeastHeight : 0;
    }
    // `by` is a total from the full height, not a further step: yieldHeight(20) twice leaves the
    // waveform at 130. A value of 60 is clamped to 54, giving 96, and a negative one restores 150.
    void yieldHeight(int by) override {
        by = std::clamp(by, 0, waveformHeight - waveformLeastHeight);
        if (by == shortBy_) return;
        shortBy_ = by;
        waveform_->setFixedHeight(waveformHeight - by);
    }
    // Open, this is the layout's first item plus the header. In the compact state there is no body
    // to leave out, so the panel's whole hint is the answer.
    int headerHeight() const override {
        if (facts_.presentation != SampleEditorDrawer::Presentation::open) return sizeHint().height();
        const int divider = layout()->itemAt(0) ? layout()->itemAt(0)->sizeHint().height() : 0;
        return divider + tallest(header_);
    }

    // Asks isHidden() rather than isVisible(), since a widget counts as not visible while its
    // window is not shown, and the answer here should depend only on what render() set.
    SampleEditorShown shown() const override {
        SampleEditorShown shown;
        shown.presentation = std::string(SampleEditorDrawer::toString(env_.editorState.drawer().presentation));
        auto& header = shown.header;
        header.playEnabled = play_->isEnabled();
        header.playSymbol = play_->symbol();
        header.displaysEnabled = displays_->isEnabled();
        for (std::size_t k = 0; k < displayButtons_.size(); ++k)
            if (displayButtons_[k]->isChecked())
                header.display = std::string(toString(PanelValues::displayLooks()[k].display));
        for (std::size_t k = 0; k < toolButtons_.size(); ++k) {
            // A toggle can be hidden while still checked, so hidden ones are passed over before
            // their on state is read.
            if (toolButtons_[k]->isHidden()) continue;
            const std::string name(toString(PanelValues::toolLooks()[k].tool));
            header.tools.push_back(name);
            if (toolButtons_[k]->isChecked()) header.tool = name;
        }
        const bool zoom = zoom_->isEnabled();
        header.zoomOut = zoom && zoomButtons_[0]->isEnabled();
        header.zoomIn = zoom && zoomButtons_[1]->isEnabled();
        header.fit = zoom && zoomButtons_[2]->isEnabled();
        if (!name_->isHidden()) header.name = name_->text().toStdString();
        header.instructionsButton = !instructions_->isHidden();
        // The hint keeps its own hidden flag when the body around it is hidden, so both are asked.
        if (!editor_->isHidden() && !hint_->isHidden()) shown.hint = hint_->text().toStdString();
        // Only the editor body is tested, so this reads "placeholder" in the compact and
        // header-only states too.
        shown.body = editor_->isHidden() ? "placeholder" : "editor";
        trim_->fill(shown.trim);
        edit_->fill(shown.edit);
        cues_->fill(shown.cues);
        tags_->fill(shown.tags);
        return shown;
    }

private:
    QWidget* makeCompactRow() {
        compact_ = new QWidget(this);
        compact_->setObjectName(QStringLiteral("editorCompact"));
        QHBoxLayout* line = barRow(compact_);
        // A tool button used as a label, for its icon beside text. Without focus and transparent
        // to the mouse, it can't be pressed.
        auto* title = new QToolButton(compact_);
        title->setText(qs(PanelValues::compactTitle));
        title->setIcon(SymbolIcons::icon(PanelValues::compactSymbol, palette().color(QPalette::WindowText), 14));
        title->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        title->setAutoRaise(true);
        title->setFocusPolicy(Qt::NoFocus);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        Look::useCaptionFont(title);
        line->addWidget(title);
        line->addWidget(Look::secondaryCaption(qs(PanelValues::compactNote), compact_));
        line->addStretch(1);
        line->addWidget(closeButton(compact_));
        return compact_;
    }

    // Called for the compact strip and for the header, so two buttons carry the name closeEditor;
    // a search by that name should start from one of the rows.
    QToolButton* closeButton(QWidget* parent) {
        QToolButton* close = Look::iconButton("xmark", qs(PanelValues::closeHelp), parent, 12);
        close->setObjectName(QStringLiteral("closeEditor"));
        close->setAccessibleName(qs(PanelValues::closeTitle));
        // Nothing is hidden here. The panel goes away when render() reads the drawer as closed.
        connect(close, &QToolButton::clicked, this, [this] { env_.area<EditorCoordinator>().showEditor(false); });
        return close;
    }

    QWidget* makeHeader() {
        header_ = new QWidget(this);
        header_->setObjectName(QStringLiteral("editorHeader"));
        QHBoxLayout* line = barRow(header_);
        play_ = new DrawerPlayButton(header_);
        play_->setObjectName(QStringLiteral("editorPlay"));
        line->addWidget(play_);

        // Pointed at a new layout by each editorGroup() call below, so each loop must run before
        // the next group is made.
        QHBoxLayout* inner = nullptr;
        displays_ = editorGroup(header_, inner);
        for (std::size_t k = 0; k < displayButtons_.size(); ++k) {
            const auto& look = PanelValues::displayLooks()[k];
            displayButtons_[k] = editorToggle(look.symbol, look.title, look.help, displays_);
            displayButtons_[k]->setObjectName(qs("display." + std::string(toString(look.display))));
            // The new checked state is ignored: the model decides, then shows.
            connect(displayButtons_[k], &QToolButton::clicked, this, [this, display = look.display] {
                env_.area<EditorCoordinator>().setDisplay(display);
                showToggles();
            });
            inner->addWidget(displayButtons_[k]);
        }
        line->addWidget(displays_);

        tools_ = editorGroup(header_, inner);
        for (std::size_t k = 0; k < toolButtons_.size(); ++k) {
            const auto& look = PanelValues::toolLooks()[k];
            toolButtons_[k] = editorToggle(look.symbol, look.title, look.help, tools_);
            toolButtons_[k]->setObjectName(qs("tool." + std::string(toString(look.tool))));
            // The help is also set as the description, so a screen reader can give it beside the
            // short title set as the name.
            toolButtons_[k]->setAccessibleDescription(qs(look.help));
            connect(toolButtons_[k], &QToolButton::clicked, this, [this, tool = look.tool] {
                env_.area<EditorCoordinator>().toggleSampleEditorTool(tool);
                // If the model leaves the drawer as it was, no change is there to trigger
                // render(), and the button would keep the state Qt flipped it to. Reading the
                // drawer again puts it right at once.
                showToggles();
            });
            inner->addWidget(toolButtons_[k]);
        }
        line->addWidget(tools_);

        zoom_ = editorGroup(header_, inner);
        // In the order of the zoom looks: out, in, fit. The same index picks the look, the action,
        // the enabled state in render() and the field in shown(), so the order must change in all
        // of them together.
        const std::array<std::function<void(EditorCoordinator&)>, 3> zooms{
            [](EditorCoordinator& editor) { editor.zoomTimeline(0.5); },
            [](EditorCoordinator& editor) { editor.zoomTimeline(2); },
            [](EditorCoordinator& editor) { editor.fitTimeline(); }};
        // Default facts are enough here, as only the symbols, titles and help are taken; render()
        // sets which buttons are enabled.
        const auto looks = PanelValues::header({}).zoom;
        for (std::size_t k = 0; k < zoomButtons_.size(); ++k) {
            zoomButtons_[k] = Look::iconButton(looks[k].symbol, qs(looks[k].help), zoom_);
            zoomButtons_[k]->setObjectName(qs("zoom." + std::string(looks[k].title)));
            zoomButtons_[k]->setAccessibleName(qs(looks[k].title));
            connect(zoomButtons_[k], &QToolButton::clicked, this,
                    [this, act = zooms[k]] { act(env_.area<EditorCoordinator>()); });
            inner->addWidget(zoomButtons_[k]);
        }
        line->addWidget(zoom_);

        name_ = Look::secondaryCaption({}, header_);
        name_->setObjectName(QStringLiteral("editorSampleName"));
        line->addWidget(name_);
        line->addStretch(1);
        instructions_ = Look::iconButton("questionmark.circle", qs(PanelValues::instructionsHelp), header_);
        instructions_->setObjectName(QStringLiteral("editorInstructions"));
        connect(instructions_, &QToolButton::clicked, this, [this] {
            // The drawer is copied, changed and set back whole. It must be set before
            // storeSampleEditor(), which takes no argument and so has only the editor state to go
            // by.
            SampleEditorDrawer drawer = env_.editorState.drawer();
            drawer.isHelpExpanded = true;
            env_.editorState.setDrawer(std::move(drawer));
            env_.area<EditorCoordinator>().storeSampleEditor();
        });
        line->addWidget(instructions_);
        line->addWidget(closeButton(header_));
        return header_;
    }

    QWidget* makeEditor() {
        editor_ = new QWidget(this);
        editor_->setObjectName(QStringLiteral("editorBody"));
        auto* column = new QVBoxLayout(editor_);
        column->setContentsMargins(barPadding, 0, barPadding, bodyBottom);
        column->setSpacing(bodySpacing);
        // The rail, waveform and minimap sit in a layout of their own, so they stay 2 points apart
        // while the rest of the body keeps its 8.
        auto* timeline = new QVBoxLayout();
        timeline->setSpacing(waveformRowSpacing);
        timeline->addWidget(TagTimelineRail::make(env_, queue_, editor_).widget());
        waveform_ = WaveformCueView::make(env_, queue_, editor_).widget();
        // Starts at full height, matching shortBy_ at 0; afterwards yieldHeight() alone changes
        // it.
        waveform_->setFixedHeight(waveformHeight);
        timeline->addWidget(waveform_);
        timeline->addWidget(TimelineMinimap::make(env_, queue_, editor_).widget());
        column->addLayout(timeline);
        hint_ = Look::secondaryCaption({}, editor_);
        hint_->setObjectName(QStringLiteral("editorHint"));
        hint_->setWordWrap(true);
        column->addWidget(hint_);

        auto* controls = new QWidget(editor_);
        auto* row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* left = new QVBoxLayout();
        left->setContentsMargins(0, 0, columnGap, 0);
        left->setSpacing(controlSpacing);
        trim_ = new TrimPanel(env_, queue_, controls);
        edit_ = new EditPanel(env_, queue_, controls);
        left->addWidget(trim_);
        left->addWidget(edit_);
        // Takes up the spare height when the other column is taller, so the panels stay at the top
        // and keep their own heights.
        left->addStretch(1);
        auto* separator = new QFrame(controls);
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Plain);
        separator->setLineWidth(1);
        auto* right = new QVBoxLayout();
        right->setContentsMargins(columnGap, 0, 0, 0);
        right->setSpacing(controlSpacing);
        cues_ = new CuePanel(env_, queue_, controls);
        tags_ = new TagPanel(env_, queue_, controls);
        right->addWidget(cues_);
        right->addWidget(tags_);
        right->addStretch(1);
        // Equal stretch shares the width evenly between the columns, and the separator, with none,
        // keeps its own width.
        row->addLayout(left, 1);
        row->addWidget(separator);
        row->addLayout(right, 1);
        column->addWidget(controls);
        return editor_;
    }

    // Runs inside the tracking call in render(), so state the header or body depends on should be
    // read here; a read made elsewhere in render() would not be followed. The name is copied, so
    // facts_ holds no pointer to the record.
    PanelValues::PanelFacts facts() {
        PanelValues::PanelFacts facts;
        const SampleEditorDrawer& drawer = env_.editorState.drawer();
        facts.presentation = drawer.presentation;
        facts.tool = drawer.tool;
        facts.display = drawer.display;
        facts.helpExpanded = drawer.isHelpExpanded;
        if (const SampleRecord* record = env_.area<FocusCoordinator>().selectedRecord()) {
            facts.hasSample = true;
            facts.fieldRecording = record->isFieldRecording();
            facts.name = record->name;
        }
        if (const auto* detail = env_.area<InspectorCoordinator>().multiSelectionDetailShown())
            facts.selectedRecords = detail->records.size();
        const auto& editor = env_.area<EditorCoordinator>();
        facts.canZoomIn = editor.canZoomTimelineIn();
        facts.canZoomOut = editor.canZoomTimelineOut();
        return facts;
    }

    // Everything but the play button, which alone follows the playback.
    void render() {
        PanelValues::PanelFacts read;
        // Each run replaces the observation with a new one whose callback is render() again, so
        // the reads are followed afresh every time.
        observation_ = Observation::track([&] { read = facts(); }, [this] { render(); }, queue_);
        // Kept before anything is shown or hidden, because showToggles() and the height methods
        // answer from facts_.
        facts_ = read;
        const bool closed = read.presentation == SampleEditorDrawer::Presentation::closed;
        const bool open = read.presentation == SampleEditorDrawer::Presentation::open;
        setVisible(!closed);
        BottomPanelParts::fitOpen(this, !closed);
        compact_->setVisible(read.presentation == SampleEditorDrawer::Presentation::compact);
        header_->setVisible(open);
        // One condition picks the body: an open drawer shows either the editor or the placeholder,
        // and the header-only state hides both.
        const bool editing = open && PanelValues::body(read) == PanelValues::Body::editor;
        editor_->setVisible(editing && !headerOnly_);
        placeholder_->setVisible(open && !editing && !headerOnly_);
        // The header's contents are left as they were while it is hidden. Opening the drawer runs
        // render() again and sets them all.
        if (!open) return;

        const PanelValues::Header shown = PanelValues::header(read);
        displays_->setEnabled(shown.displaysEnabled);
        for (std::size_t k = 0; k < toolButtons_.size(); ++k) {
            const WaveformTool tool = PanelValues::toolLooks()[k].tool;
            // All three toggles exist from the start; a tool that does not apply is hidden, which
            // keeps the indexes in step with toolLooks().
            toolButtons_[k]->setVisible(std::find(shown.tools.begin(), shown.tools.end(), tool) != shown.tools.end());
        }
        showToggles();
        zoom_->setEnabled(shown.zoomEnabled);
        for (std::size_t k = 0; k < zoomButtons_.size(); ++k) zoomButtons_[k]->setEnabled(shown.zoom[k].enabled);
        name_->setVisible(shown.name.has_value());
        name_->setText(shown.name ? qs(*shown.name) : QString());
        instructions_->setVisible(shown.instructionsButton);
        const auto hint = PanelValues::toolHint(read);
        hint_->setVisible(hint.has_value());
        hint_->setText(hint ? qs(*hint) : QString());
    }

    // The toggles' on states, read again from the drawer.
    void showToggles() {
        const SampleEditorDrawer& drawer = env_.editorState.drawer();
        // Only the tool and display are fresh; the rest comes from the last render(). The header
        // is worked out again because it, not the drawer, decides which toggle counts as on.
        PanelValues::PanelFacts now = facts_;
        now.tool = drawer.tool;
        now.display = drawer.display;
        const PanelValues::Header shown = PanelValues::header(now);
        for (std::size_t k = 0; k < displayButtons_.size(); ++k)
            displayButtons_[k]->setChecked(PanelValues::displayLooks()[k].display == shown.display);
        for (std::size_t k = 0; k < toolButtons_.size(); ++k)
            toolButtons_[k]->setChecked(PanelValues::toolLooks()[k].tool == shown.toolOn);
    }

    // Tracks playback and the selection apart from render(). The selection is read in both places,
    // since it decides the play button here and the name and tools there.
    void renderPlay() {
        bool playing = false;
        bool hasSample = false;
        playObservation_ = Observation::track(
            [&] {
                playing = env_.area<PlaybackCoordinator>().playback().playing.has_value();
                hasSample = env_.area<FocusCoordinator>().selectedRecord() != nullptr;
            },
            [this] { renderPlay(); }, queue_);
        play_->update(playing, hasSample, std::string(PanelValues::playHelp), std::string(PanelValues::stopHelp),
                      [this] { env_.area<PlaybackCoordinator>().togglePlayback(); });
    }

    // The environment is held by value, while the queue is a reference that has to outlive the
    // panel.
    AppEnvironment env_;
    MainQueue& queue_;
    // Asks the part itself rather than its layout item, because a hidden widget's item reports no
    // size and openHeight() must still count a body hidden by the header-only state.
    static int tallest(const QWidget* part) { return std::max(part->sizeHint().height(), part->minimumSizeHint().height()); }

    Observation observation_;
    Observation playObservation_;
    PanelValues::PanelFacts facts_;
    bool headerOnly_ = false;
    QWidget* compact_ = nullptr;
    QWidget* header_ = nullptr;
    DrawerPlayButton* play_ = nullptr;
    QWidget* displays_ = nullptr;
    // The array sizes bound the loops that index displayLooks(), toolLooks() and the zoom looks. A
    // table needs at least that many entries, and an added entry gets no button until its array
    // grows.
    std::array<QToolButton*, 2> displayButtons_{};
    QWidget* tools_ = nullptr;
    std::array<QToolButton*, 3> toolButtons_{};
    QWidget* zoom_ = nullptr;
    std::array<QToolButton*, 3> zoomButtons_{};
    QLabel* name_ = nullptr;
    QToolButton* instructions_ = nullptr;
    QWidget* editor_ = nullptr;
    QWidget* waveform_ = nullptr;
    int shortBy_ = 0;  // what the waveform gives up of its height
    QLabel* hint_ = nullptr;
    QLabel* placeholder_ = nullptr;
    TrimPanel* trim_ = nullptr;
    EditPanel* edit_ = nullptr;
    CuePanel* cues_ = nullptr;
    TagPanel* tags_ = nullptr;
};

QWidget* makeSampleEditorPanel(ViewKind kind, const AppEnvironment& env, MainQueue& queue, QWidget* parent) {
    return new EditorPanelWidget(kind, env, queue, parent);
}

}  // namespace

// The parent owns the new panel and deletes it; with a null parent that falls to the caller.
SampleEditorPanel& SampleEditorPanel::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return *new EditorPanelWidget(ViewKinds::sampleEditor, environment, queue, parent);
}

// The cast gives null for a null widget and for one of another class, so callers can pass any
// widget.
SampleEditorPanel* SampleEditorPanel::of(QWidget* widget) {
    return dynamic_cast<EditorPanelWidget*>(widget);
}

// SampleEditorDrawerView.cpp names the same kind with a third argument of true; this entry leaves
// that out.
VELK_VIEW_KIND(ViewKinds::sampleEditor, makeSampleEditorPanel);

}  // namespace velk
