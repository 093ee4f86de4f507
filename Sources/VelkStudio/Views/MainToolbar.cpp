/*
 * Builds the main window's toolbar once and from then on brings it up to date through a single
 * render method. Clicks and edits go to the coordinators, and render copies what they and the
 * library hold into locals under observation before writing it to the widgets, so a change in
 * those values leads to another full render. The width and the floating inspector decide whether
 * the secondary controls show as a row of toggles or as one menu. The volume panel is made on
 * first use, and while it is open an application-wide event filter watches for a reason to close
 * it. Work put off to the queue checks a shared token first, because the toolbar may be gone by
 * then.
 */
#include "VelkStudio/Views/MainToolbar.hpp"
#include "VelkStudio/Views/QtText.hpp"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <map>
#include <cmath>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {

namespace {


// The order of the toggles from left to right, and also the list of ids that render reads. Render
// looks up both a toggle and a menu row for each id here, so the menu order has to contain them
// all: a map lookup with a missing key would give a null pointer.
constexpr std::array<SecondaryControlID, 6> toolbarOrder{
    SecondaryControlID::effects,       SecondaryControlID::drumMachine, SecondaryControlID::melody,
    SecondaryControlID::matchLoudness, SecondaryControlID::autoplay,    SecondaryControlID::sampleEditor};

// The colour is taken from the widget's palette at the moment of the call.
QIcon barIcon(const QWidget* widget, std::string_view symbol, int size = 18) {
    return SymbolIcons::icon(symbol, widget->palette().color(QPalette::ButtonText), size);
}

// The title is set as text although the style shows the icon alone; the project button later
// switches its style to show text beside the icon.
QToolButton* iconButton(QWidget* parent, std::string_view symbol, const QString& title, const QString& help) {
    auto* button = new QToolButton(parent);
    button->setIcon(barIcon(parent, symbol));
    button->setIconSize(QSize(18, 18));
    button->setText(title);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setAccessibleName(title);
    button->setToolTip(help);
    return button;
}

}  // namespace

// The widgets are plain pointers owned by their Qt parents. Handlers connected with the owner as
// context are disconnected when the toolbar is destroyed, so they may use this without a further
// check.
struct MainToolbar::Impl {
    MainToolbar& owner;
    AppModel& model;
    LibraryState& library;
    MainQueue& queue;

    std::map<ViewMode, QToolButton*> segments;
    QLineEdit* search = nullptr;
    // Shown while the search waits: for the listening model or for captions.
    QAction* waiting = nullptr;
    QToolButton* project = nullptr;
    AnchoredPopover* editor = nullptr;
    QLineEdit* tempo = nullptr;
    QPushButton* fromSelected = nullptr;
    QComboBox* key = nullptr;
    QCheckBox* matchTempo = nullptr;
    QCheckBox* matchKey = nullptr;
    QToolButton* volume = nullptr;
    // A child of the window and not of the toolbar, so the window may delete it first; the
    // QPointer then turns null.
    QPointer<PanelSurface> panel;
    // Null until the panel is first presented.
    QSlider* slider = nullptr;
    QWidget* grouped = nullptr;
    std::map<SecondaryControlID, QToolButton*> toggles;
    QToolButton* viewOptions = nullptr;
    QMenu* menu = nullptr;
    std::map<SecondaryControlID, QAction*> menuRows;
    QToolButton* inspector = nullptr;

    // Empty until the first resize event; until then width() answers with the layout's unmeasured
    // width.
    std::optional<double> measuredWidth;
    // The result of the last render, which resizeEvent compares with to see whether the kind of
    // layout changes.
    ToolbarLayout layout;
    std::string volumeSymbol;
    std::optional<std::string> summary;
    // The count of focus requests already acted on. Render compares it with the library's count,
    // so one request does not take the focus again at each later render.
    std::int64_t handledFocusRequest = 0;
    // Its sliderShown flag is kept apart from the panel's real visibility; dismissPanel brings the
    // two back together.
    VolumeValues::ButtonState volumeState;
    // Set while render moves the slider, so that valueChanged does not write the rounded position
    // back. A volume of 0.3337 sits at position 334, which would otherwise be stored as 0.334.
    bool movingSlider = false;
    // Connected while the panel is open and cut again in closePanel.
    QMetaObject::Connection deactivation;
    Observation observation;
    // The one lasting strong reference. Queued closures hold a weak one, and once the destructor
    // resets this they return without touching the Impl.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    Impl(MainToolbar& owner, AppModel& model, MainQueue& queue)
        : owner(owner), model(model), library(area<LibraryState>(model)), queue(queue) {}

    void build();
    void buildPicker(QHBoxLayout* row);
    void buildSearch(QHBoxLayout* row);
    void buildProject(QHBoxLayout* row);
    void buildEditor();
    void buildVolume(QHBoxLayout* row);
    void buildToggles(QHBoxLayout* row);
    void scheduleRender();
    void render();
    void focusSearch(bool mayWait);
    void pressVolume();
    void presentPanel();
    void closePanel();
    void dismissPanel();
    bool pointerOutside(const QPoint& global) const;
    double width() const { return measuredWidth.value_or(ToolbarLayout::unmeasuredWidth); }
};

// The order of the calls is the order from left to right. The editor is a popover outside the row
// and can be built last, because the project button's handler looks it up at the time of the
// click.
void MainToolbar::Impl::build() {
    owner.setObjectName(QStringLiteral("mainToolbar"));
    auto* row = new QHBoxLayout(&owner);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    buildPicker(row);
    row->addSpacing(6);
    buildSearch(row);
    row->addStretch(1);
    buildProject(row);
    buildVolume(row);
    row->addSpacing(6);
    buildToggles(row);
    inspector = iconButton(&owner, "sidebar.trailing", QStringLiteral("Inspector"), QString());
    inspector->setObjectName(QStringLiteral("inspectorToggle"));
    QObject::connect(inspector, &QToolButton::clicked, &owner, [this] {
        // The callback runs before the toggle, so it still finds the inspector in its old state.
        if (owner.onInspectorToggle) owner.onInspectorToggle();
        area<WindowCoordinator>(model).toggleInspector();
    });
    row->addWidget(inspector);
    buildEditor();
}

void MainToolbar::Impl::buildPicker(QHBoxLayout* row) {
    auto* picker = new QWidget(&owner);
    picker->setObjectName(QStringLiteral("viewPicker"));
    picker->setAccessibleName(QStringLiteral("View"));
    auto* line = new QHBoxLayout(picker);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // Not exclusive: while a drive area shows, no segment is chosen.
    auto* group = new QButtonGroup(picker);
    group->setExclusive(false);
    for (const ViewMode mode : allViewModes) {
        auto* segment = new QToolButton(picker);
        segment->setText(qs(title(mode)));
        segment->setCheckable(true);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->setMinimumWidth(64);
        group->addButton(segment);
        line->addWidget(segment);
        segments[mode] = segment;
        QObject::connect(segment, &QToolButton::clicked, &owner, [this, mode] {
            area<ToolbarCoordinator>(model).chooseViewMode(mode);
            // A click on the chosen segment unchecks it; put back what is chosen.
            render();
        });
    }
    row->addWidget(picker);
}

void MainToolbar::Impl::buildSearch(QHBoxLayout* row) {
    search = new QLineEdit(&owner);
    search->setObjectName(QStringLiteral("toolbarSearchField"));
    // The system's clear button comes with the first text to clear: the
    // style looks its icon up in the desktop's icon theme, reading the
    // theme's folders, which an empty field at start need not wait for.
    QObject::connect(search, &QLineEdit::textChanged, &owner, [this](const QString& text) {
        if (!text.isEmpty() && !search->isClearButtonEnabled()) search->setClearButtonEnabled(true);
    });
    search->addAction(barIcon(search, "magnifyingglass", 14), QLineEdit::LeadingPosition);
    // Shown while the language model writes captions for the typed sentence.
    waiting = search->addAction(barIcon(search, "clock", 14), QLineEdit::TrailingPosition);
    waiting->setVisible(false);
    search->setFixedWidth(static_cast<int>(ToolbarLayout::searchFieldWidth));
    // Unlike textChanged, textEdited is not sent for setText, so text put in by render does not
    // come back as a search.
    QObject::connect(search, &QLineEdit::textEdited, &owner, [this](const QString& text) {
        const std::string typed = text.toStdString();
        if (typed != library.searchTextValue()) area<SearchCoordinator>(model).searchFieldEdited(typed);
    });
    row->addWidget(search);
}

void MainToolbar::Impl::buildProject(QHBoxLayout* row) {
    project = iconButton(&owner, "metronome", qs(ProjectValues::title), qs(ProjectValues::title));
    project->setObjectName(QStringLiteral("projectButton"));
    QObject::connect(project, &QToolButton::clicked, &owner, [this] {
        if (editor->isVisible()) {
            editor->hide();
        } else {
            // Brings the fields up to date before they are seen.
            render();
            editor->showBelow(project);
        }
    });
    row->addWidget(project);
}

void MainToolbar::Impl::buildEditor() {
    editor = new AnchoredPopover(&owner);
    editor->setObjectName(QStringLiteral("projectEditor"));
    editor->setFixedWidth(290);
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Project"), editor);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);

    auto* tempoRow = new QHBoxLayout;
    tempoRow->addWidget(new QLabel(QStringLiteral("Tempo"), editor));
    tempo = new QLineEdit(editor);
    tempo->setObjectName(QStringLiteral("projectTempo"));
    tempo->setPlaceholderText(QStringLiteral("BPM"));
    tempo->setFixedWidth(70);
    // Sent on Return as well as on loss of focus. After Return the field still has the focus and
    // render leaves it alone, so the handler has to put the text back itself.
    QObject::connect(tempo, &QLineEdit::editingFinished, &owner, [this] {
        area<ToolbarCoordinator>(model).commitProjectTempo(tempo->text().toStdString());
        // Text that changed nothing shows the stored tempo again.
        tempo->setText(qs(ProjectValues::tempoText(area<PlaybackCoordinator>(model).project().bpm)));
    });
    tempoRow->addWidget(tempo);
    tempoRow->addWidget(secondaryLabel(QStringLiteral("BPM"), editor));
    tempoRow->addStretch(1);
    fromSelected = new QPushButton(QStringLiteral("From selected"), editor);
    QObject::connect(fromSelected, &QPushButton::clicked, &owner,
                     [this] { area<ToolbarCoordinator>(model).useSelectedTempoForProject(); });
    tempoRow->addWidget(fromSelected);
    column->addLayout(tempoRow);

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(new QLabel(QStringLiteral("Key"), editor));
    key = new QComboBox(editor);
    key->setObjectName(QStringLiteral("projectKey"));
    key->setAccessibleName(QStringLiteral("Key"));
    key->setFixedWidth(90);
    key->addItem(QStringLiteral("None"));
    for (const std::string& tonic : DescriptorFilter::tonics()) key->addItem(qs(tonic));
    // Sent for a choice by the user and not for render's setCurrentIndex. Entry 0 is "None", so a
    // tonic sits one place further down than in the list: index 3 stands for tonics[2]. Testing
    // for index <= 0 first keeps a negative value out of the unsigned cast.
    QObject::connect(key, &QComboBox::activated, &owner, [this](int index) {
        const auto& tonics = DescriptorFilter::tonics();
        if (index <= 0 || static_cast<std::size_t>(index) > tonics.size()) {
            area<ToolbarCoordinator>(model).setProjectTonic(std::nullopt);
        } else {
            area<ToolbarCoordinator>(model).setProjectTonic(tonics[static_cast<std::size_t>(index) - 1]);
        }
    });
    keyRow->addWidget(key);
    keyRow->addStretch(1);
    column->addLayout(keyRow);

    auto* divider = new QFrame(editor);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    matchTempo = new QCheckBox(QStringLiteral("Match tempo of loops"), editor);
    // Sent for user clicks but not for setChecked, so render can set the box without writing the
    // setting back.
    QObject::connect(matchTempo, &QCheckBox::clicked, &owner,
                     [this](bool on) { area<ToolbarCoordinator>(model).setProjectMatchTempo(on); });
    column->addWidget(matchTempo);
    matchKey = new QCheckBox(QStringLiteral("Match key of tonal sounds"), editor);
    QObject::connect(matchKey, &QCheckBox::clicked, &owner,
                     [this](bool on) { area<ToolbarCoordinator>(model).setProjectMatchKey(on); });
    column->addWidget(matchKey);
    auto* note = secondaryLabel(QStringLiteral("Previews only; dragging into your DAW uses the original."), editor);
    note->setWordWrap(true);
    QFont caption = note->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note->setFont(caption);
    column->addWidget(note);
}

void MainToolbar::Impl::buildVolume(QHBoxLayout* row) {
    // The symbol is a starting value; the constructor's render replaces it with the one for the
    // current volume.
    volume = iconButton(&owner, VolumeValues::symbols()[3], QStringLiteral("Volume"), QString());
    volume->setObjectName(QStringLiteral("volumeButton"));
    QObject::connect(volume, &QToolButton::clicked, &owner, [this] { pressVolume(); });
    row->addWidget(volume);
}

void MainToolbar::Impl::buildToggles(QHBoxLayout* row) {
    grouped = new QWidget(&owner);
    grouped->setObjectName(QStringLiteral("toolbarToggles"));
    auto* line = new QHBoxLayout(grouped);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    for (const SecondaryControlID id : toolbarOrder) {
        const SecondaryControl& control = SecondaryControls::control(id);
        // The three groups: effects, drums and melody; playback; the editor.
        if (id == SecondaryControlID::matchLoudness || id == SecondaryControlID::sampleEditor) line->addSpacing(12);
        auto* button = iconButton(grouped, control.systemImage, qs(control.title), qs(control.help));
        button->setCheckable(true);
        // Qt has already flipped the button when this runs. The render afterwards sets it to what
        // the coordinator reports, also when that differs from the click, and brings the matching
        // menu row along.
        QObject::connect(button, &QToolButton::clicked, &owner, [this, id](bool on) {
            area<ToolbarCoordinator>(model).setSecondaryControl(id, on);
            render();
        });
        line->addWidget(button);
        toggles[id] = button;
    }
    row->addWidget(grouped);

    // The narrow form of the toggles above. Both forms are built and kept up to date, and render
    // shows one of them.
    viewOptions = iconButton(&owner, "ellipsis.circle", QStringLiteral("View Options"),
                             QStringLiteral("View options: the effects, the drum machine, the melody, loudness "
                                            "matching and the sample editor"));
    viewOptions->setObjectName(QStringLiteral("viewOptions"));
    viewOptions->setIconSize(QSize(22, 22));
    // Opens the menu on press, as the button has no action of its own.
    viewOptions->setPopupMode(QToolButton::InstantPopup);
    menu = new QMenu(viewOptions);
    // Within the loop, row is the menu's action and hides the layout parameter of the same name,
    // which is meant again after the loop.
    for (const SecondaryControl& control : SecondaryControls::menuOrder()) {
        // The shortcut after the tab is drawn as text only: the menu bar owns the keys.
        QAction* row = menu->addAction(barIcon(menu, control.systemImage, 16), qs(SecondaryControls::menuText(control)));
        row->setCheckable(true);
        const SecondaryControlID id = control.id;
        QObject::connect(row, &QAction::triggered, &owner, [this, id](bool on) {
            area<ToolbarCoordinator>(model).setSecondaryControl(id, on);
            render();
        });
        menuRows[id] = row;
    }
    viewOptions->setMenu(menu);
    row->addWidget(viewOptions);
}

// Render shows and hides widgets of the row, so a resize posts it to the queue instead of changing
// the layout in the middle of its own event.
void MainToolbar::Impl::scheduleRender() {
    queue.post([this, alive = std::weak_ptr(alive)] {
        if (alive.lock()) render();
    });
}

// Also called directly by handlers, and may run at any time after build: it sets the whole state
// afresh and relies on signals that do not fire for changes made in code, or on movingSlider where
// one does.
void MainToolbar::Impl::render() {
    std::optional<ViewMode> selection;
    std::string searchText;
    bool textSearch = false;
    std::vector<std::string> captions;
    auto captionNote = SearchCoordinator::CaptionNote::none;
    bool modelGettingReady = false;
    std::int64_t focusRequests = 0;
    ProjectSettings settings;
    bool canUseSelected = false;
    float level = 0;
    bool floats = false, inspectorShown = false;
    std::map<SecondaryControlID, std::pair<bool, bool>> controls;  // on, disabled
    auto& toolbar = area<ToolbarCoordinator>(model);
    auto& playing = area<PlaybackCoordinator>(model);
    auto& window = area<WindowCoordinator>(model);
    auto& searching = area<SearchCoordinator>(model);
    // Tracking covers what the closure reads, so a value that affects the toolbar has to be read
    // in here. The reads are unconditional, which keeps all of them watched after each run.
    observation = Observation::track(
            [&] {
                selection = toolbar.viewPickerSelection();
                searchText = library.searchTextValue();
                textSearch = library.textSearchAvailable();
                captions = library.searchCaptions();
                captionNote = searching.captionNote();
                modelGettingReady = searching.listeningModelGettingReady();
                focusRequests = library.searchFocusRequests();
                settings = playing.project();
                canUseSelected = toolbar.canUseSelectedTempoForProject();
                level = playing.volume();
                floats = window.inspectorLayout().isFloating();
                inspectorShown = window.inspectorLayout().isShown();
                for (const SecondaryControlID id : toolbarOrder)
                    controls[id] = {toolbar.secondaryControlIsOn(id), toolbar.secondaryControlIsDisabled(id)};
            },
            [this, alive = std::weak_ptr(alive)] {
                if (alive.lock()) render();
            },
            queue);

    // An empty selection equals no mode, which leaves all segments unchecked.
    for (const auto& [mode, segment] : segments) segment->setChecked(selection == mode);

    const QString prompt = qs(SearchFocus::prompt(textSearch));
    if (search->placeholderText() != prompt) search->setPlaceholderText(prompt);
    // Compared first because setText moves the cursor to the end and drops the selection, which
    // would disturb someone typing in the middle of the text.
    if (search->text().toStdString() != searchText) search->setText(qs(searchText));
    const QString label = qs(SearchFocus::label(captions));
    if (search->accessibleName() != label) search->setAccessibleName(label);
    // Rich text, so a long list of captions wraps instead of running past the window.
    search->setToolTip(QStringLiteral("<p>") +
                       qs(SearchFocus::help(captions, captionNote == SearchCoordinator::CaptionNote::nothingAdded))
                               .toHtmlEscaped() +
                       QStringLiteral("</p>"));
    const bool showWaiting = modelGettingReady || captionNote == SearchCoordinator::CaptionNote::writing;
    // This is the action's own visible flag, so the comparison also holds while the toolbar is not
    // on screen.
    if (waiting->isVisible() != showWaiting) {
        waiting->setVisible(showWaiting);
        // The field lays its icons out again but keeps the text where it
        // was until it paints whole: the typed end stayed under the clock.
        search->update();
    }
    waiting->setToolTip(modelGettingReady ? qs(std::string(SearchFocus::gettingReadyNote))
                                          : QStringLiteral("Writing captions for this description\u2026"));
    // Has to come after the captions' tooltip above, which it replaces while the model gets ready.
    if (modelGettingReady) search->setToolTip(qs(std::string(SearchFocus::gettingReadyNote)));
    if (focusRequests != handledFocusRequest) {
        // Recorded before posting, so a render that comes in between does not post the same
        // request again. Several requests made between two renders end in one focus change.
        handledFocusRequest = focusRequests;
        queue.post([this, alive = std::weak_ptr(alive)] {
            if (alive.lock()) focusSearch(true);
        });
    }

    summary = ProjectValues::summary(settings);
    project->setText(summary ? qs(*summary) : qs(ProjectValues::title));
    project->setToolButtonStyle(summary ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    // Text being typed is left alone until the field gives up the focus.
    if (!tempo->hasFocus()) tempo->setText(qs(ProjectValues::tempoText(settings.bpm)));
    fromSelected->setEnabled(canUseSelected);
    const auto& tonics = DescriptorFilter::tonics();
    // Stays at 0, "None", when no tonic is set or the stored one is not in the list.
    int keyIndex = 0;
    for (std::size_t i = 0; i < tonics.size(); ++i) {
        if (settings.tonic == tonics[i]) keyIndex = static_cast<int>(i) + 1;
    }
    key->setCurrentIndex(keyIndex);
    // Disabled toggles keep showing what is stored.
    matchTempo->setChecked(settings.matchTempo);
    // Matching needs something to match: without a project tempo, or a key for the box below, the
    // box is disabled.
    matchTempo->setEnabled(settings.bpm.has_value());
    matchKey->setChecked(settings.matchKey);
    matchKey->setEnabled(settings.tonic.has_value());

    volumeSymbol = VolumeValues::symbol(level);
    volume->setIcon(barIcon(volume, volumeSymbol));
    volume->setToolTip(qs(VolumeValues::help(level, volumeState.sliderShown)));
    volume->setAccessibleDescription(qs(VolumeValues::accessibilityValue(level)));
    if (slider) {
        const int position = static_cast<int>(std::lround(static_cast<double>(level) * slider->maximum()));
        // While the user holds the handle, its position is theirs and is not pulled to the stored
        // volume. A level of 0.5 otherwise puts it at 500 of 1000.
        if (slider->value() != position && !slider->isSliderDown()) {
            movingSlider = true;
            slider->setValue(position);
            movingSlider = false;
        }
    }

    layout = toolbarLayout(width(), floats);
    const bool isGrouped = layout.kind == ToolbarLayout::Kind::grouped;
    // Exactly one of the two forms is visible after these two lines.
    grouped->setVisible(isGrouped);
    viewOptions->setVisible(!isGrouped);
    for (const auto& [id, state] : controls) {
        toggles[id]->setChecked(state.first);
        toggles[id]->setEnabled(!state.second);
        menuRows[id]->setChecked(state.first);
        menuRows[id]->setEnabled(!state.second);
    }
    inspector->setVisible(floats);
    inspector->setToolTip(qs(InspectorToggleValues::help(inspectorShown)));
    inspector->setAccessibleDescription(qs(InspectorToggleValues::accessibilityValue(inspectorShown)));
}

// Tries at most twice: the first call may put itself off by one turn, and the second passes false
// and gives up if the field is still hidden. The timer has the owner as context, so it does not
// fire into a destroyed toolbar.
void MainToolbar::Impl::focusSearch(bool mayWait) {
    if (!search->isVisible()) {
        // Not in a window yet: the event loop gets one turn to show it, then
        // the request is dropped.
        if (mayWait) QTimer::singleShot(0, &owner, [this] { focusSearch(false); });
        return;
    }
    // The window is activated first, because a field in an inactive window receives no keys.
    // Selecting everything then lets new typing replace the old search.
    search->window()->activateWindow();
    search->setFocus(Qt::ShortcutFocusReason);
    search->selectAll();
}

// The press is worked out from the button's state and the current volume, and a volume is stored
// only if it yields one. The flag is read after the press, which may have changed it, and the
// final render refreshes the tooltip that depends on it.
void MainToolbar::Impl::pressVolume() {
    if (const auto level = VolumeValues::press(volumeState, area<PlaybackCoordinator>(model).volume()))
        area<PlaybackCoordinator>(model).setVolume(*level);
    if (volumeState.sliderShown) presentPanel();
    render();
}

void MainToolbar::Impl::presentPanel() {
    QWidget* window = owner.window();
    // A toolbar that is its own window has no content to lay the panel over.
    if (window == &owner) return;
    // Built once and then reused; later calls just move and show it.
    if (!panel) {
        // A child of the window laid over its content: a desktop that places
        // windows itself (Wayland) would not put a window of its own here.
        panel = new PanelSurface(window, 0);
        panel->setObjectName(QStringLiteral("volumePanel"));
        panel->setFixedSize(VolumeValues::panelWidth, VolumeValues::panelHeight);
        // Without a blur behind it, a see-through capsule lets the toolbar's
        // and the list's text show through the slider.
        panel->setOpaque(true);
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(14, 14, 14, 14);
        slider = new QSlider(Qt::Vertical, panel);
        slider->setRange(0, 1000);
        slider->setFixedSize(20, 132);
        slider->setTracking(true);
        slider->setAccessibleName(QStringLiteral("Volume"));
        slider->setAccessibleDescription(QStringLiteral("Volume of previews, the drum machine and the melody"));
        // Set before the signal is connected, so the starting position is not written back as a
        // volume.
        slider->setValue(
            static_cast<int>(std::lround(static_cast<double>(area<PlaybackCoordinator>(model).volume()) * 1000)));
        QObject::connect(slider, &QSlider::valueChanged, &owner, [this](int value) {
            if (!movingSlider)
                area<PlaybackCoordinator>(model).setVolume(static_cast<float>(value) /
                                                           static_cast<float>(slider->maximum()));
        });
        column->addWidget(slider, 0, Qt::AlignCenter);
    }
    // Keeps the connection below from being made twice: the second would overwrite the stored
    // handle, and closePanel could no longer cut the first.
    if (panel->isVisible()) return;
    // In the window's coordinates, since the panel is its child. A button at 400 that is 30 wide
    // has its middle at 415, and the panel starts half its own width to the left of that.
    const QRect button(volume->mapTo(window, QPoint(0, 0)), volume->size());
    const double middle = button.left() + button.width() / 2.0;
    panel->move(static_cast<int>(std::lround(middle - VolumeValues::panelWidth * 0.5)),
                button.top() + button.height() + VolumeValues::panelGap);
    panel->show();
    panel->raise();
    // Installed on the application, so that a click on another widget is seen too. Leaving for
    // another program is caught by the state change below.
    qApp->installEventFilter(&owner);
    deactivation = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &owner,
                                    [this](Qt::ApplicationState state) {
                                        if (state != Qt::ApplicationActive) dismissPanel();
                                    });
}

// Undoes what presentPanel set up and returns early if nothing is open, so it can be called
// repeatedly. The sliderShown flag is left to dismissPanel.
void MainToolbar::Impl::closePanel() {
    if (!panel || !panel->isVisible()) return;
    panel->hide();
    qApp->removeEventFilter(&owner);
    QObject::disconnect(deactivation);
}

void MainToolbar::Impl::dismissPanel() {
    closePanel();
    if (volumeState.sliderShown) {
        // Cleared before the render, which builds the volume button's tooltip from it.
        volumeState.sliderShown = false;
        render();
    }
}

// Needs an existing panel, which eventFilter has checked before it calls. Both rectangles are
// mapped to global coordinates to match the event's position. The union is their bounding box, so
// the strips beside the narrower one count as inside too.
bool MainToolbar::Impl::pointerOutside(const QPoint& global) const {
    // The union covers the gap, so the pointer can travel from the button
    // down to the panel.
    const QRect button(volume->mapToGlobal(QPoint(0, 0)), volume->size());
    const QRect area(panel->mapToGlobal(QPoint(0, 0)), panel->size());
    return !button.united(area).contains(global);
}

MainToolbar::MainToolbar(const AppEnvironment& environment, MainQueue& queue, QWidget* parent)
    : QWidget(parent), impl_(std::make_unique<Impl>(*this, environment.model, queue)) {
    // Render uses the widgets without null checks, so build has to come first.
    impl_->build();
    impl_->render();
}

MainToolbar::~MainToolbar() {
    // Reset first, so that closures still in the queue find the token gone. Removing the filter
    // needs no check, as Qt ignores one that is not installed.
    impl_->alive.reset();
    impl_->observation.cancel();
    qApp->removeEventFilter(this);
}

// Searches all descendants for the object name that build sets, so the two have to stay the same.
// Returns null if nothing is found or if the widget found is of another type.
MainToolbar* MainToolbar::in(QWidget* window) {
    if (!window) return nullptr;
    return dynamic_cast<MainToolbar*>(window->findChild<QWidget*>(QStringLiteral("mainToolbar")));
}

// A snapshot: the layout, summary and symbol date from the last render, while the placeholder and
// width are read from the field now.
MainToolbar::Shown MainToolbar::shown() const {
    Shown result;
    result.layout = impl_->layout;
    result.searchPlaceholder = impl_->search->placeholderText().toStdString();
    result.searchWidth = impl_->search->width();
    result.project = impl_->summary;
    result.volumeSymbol = impl_->volumeSymbol;
    return result;
}

double MainToolbar::mainWidth() const { return impl_->width(); }

void MainToolbar::renderNow() { impl_->render(); }

// Throws std::out_of_range for a mode without a segment, as toggle below does for an unknown id.
QAbstractButton* MainToolbar::viewSegment(ViewMode mode) const { return impl_->segments.at(mode); }
QLineEdit* MainToolbar::searchField() const { return impl_->search; }
QToolButton* MainToolbar::projectButton() const { return impl_->project; }
QWidget* MainToolbar::projectEditor() const { return impl_->editor; }
QToolButton* MainToolbar::volumeButton() const { return impl_->volume; }
// Null until the panel is first presented, and after the window has deleted it.
QWidget* MainToolbar::volumePanel() const { return impl_->panel; }
QToolButton* MainToolbar::viewOptionsButton() const { return impl_->viewOptions; }
QMenu* MainToolbar::viewOptionsMenu() const { return impl_->menu; }
QToolButton* MainToolbar::toggle(SecondaryControlID id) const { return impl_->toggles.at(id); }
QToolButton* MainToolbar::inspectorToggle() const { return impl_->inspector; }
const VolumeValues::ButtonState& MainToolbar::volumeState() const { return impl_->volumeState; }
void MainToolbar::applicationDeactivated() { impl_->dismissPanel(); }

void MainToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Stored before a render can be scheduled, because render takes its width from here.
    impl_->measuredWidth = width();
    if (toolbarLayout(width(), false).kind != impl_->layout.kind) impl_->scheduleRender();
}

// Returns false in all cases, so events are watched and not swallowed: the click that closes the
// panel still reaches what it was aimed at.
bool MainToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (!impl_->panel || !impl_->panel->isVisible()) return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (impl_->pointerOutside(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())) impl_->dismissPanel();
        break;
    // Widgets inside the window get Leave events too as the pointer moves between them, hence the
    // test for the window itself.
    case QEvent::Leave:
        // The pointer left the window altogether.
        if (watched == window()) impl_->dismissPanel();
        break;
    default: break;
    }
    return false;
}

}  // namespace velk
