/*
 * Shows one of three pages for the current selection: a placeholder, the column for one sample, or
 * the view for several. build() makes the pages once; after that render() runs apply() under an
 * Observation, which picks the page from the model, refreshes its sections and renders again when
 * something it read changes. Button handlers and the key monitor read the stored choice when they
 * fire, so they act on the sample last drawn. The root widget owns the InspectorView, which owns
 * the Impl, so all of it ends when Qt deletes the root.
 */
#include "VelkStudio/Views/Inspector/InspectorView.hpp"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/Inspector/DeviceSettingsSection.hpp"
#include "VelkStudio/Views/Inspector/InspectorPanels.hpp"
#include "VelkStudio/Views/Inspector/StickSettingsSection.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/Library/LibraryContainer.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/WindowKeys.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

using namespace InspectorWidgets;

namespace {

// The widget that owns its view, so deleting the root, or the parent that holds it, ends the view
// too. It declares no Q_OBJECT, which is why InspectorView::of() looks for it with dynamic_cast.
class InspectorRoot final : public QWidget {
public:
    using QWidget::QWidget;
    std::unique_ptr<InspectorView> view;
    // Drops the view while the child widgets still exist: QWidget's own destructor deletes them
    // only afterwards, and the sections and the Impl hold plain pointers to them.
    ~InspectorRoot() override { view.reset(); }
};

QScrollArea* scroller(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapped labels and flowing chips reflow when
    // the panel is resized. With the horizontal bar off, wider content could not be scrolled to.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Hands the content to the scroll area, which is why build() can create both columns without a
    // parent.
    area->setWidget(content);
    return area;
}

QToolButton* iconButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(16, 16));
    return button;
}

// Taken from the widget's palette at the moment of the call, so a pixmap made with it keeps that
// colour until it is drawn again.
QColor secondary(const QWidget* widget) {
    QColor colour = widget->palette().color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    return colour;
}

// The sample's name, facts, usage, play history and a missing file's note.
struct Header {
    QWidget* root = nullptr;
    QLabel* name = nullptr;
    QWidget* factsRow = nullptr;
    QHBoxLayout* facts = nullptr;
    UsageBadge* badge = nullptr;
    QLabel* usage = nullptr;
    QToolButton* favorite = nullptr;
    QToolButton* reveal = nullptr;
    QLabel* playLine = nullptr;
    QWidget* notFound = nullptr;
    // The facts the labels were last built from; showHeader() compares against them to decide
    // whether to rebuild the row.
    std::vector<std::string> shownFacts;
    // Kept apart from the label so that shown() can tell no play line from an empty text.
    std::optional<std::string> shownPlayLine;
};

// Play or stop, the fit note, "Find Similar" and "Build Kit".
struct Transport {
    QWidget* root = nullptr;
    QToolButton* play = nullptr;
    QLabel* fitNote = nullptr;
    QPushButton* findSimilar = nullptr;
    QPushButton* buildKit = nullptr;
    bool stops = false;
};

}  // namespace

// Holds the widgets as plain pointers, since Qt's parent tree owns them, and the sections as
// unique_ptr, since they are not widgets themselves. The Impl must therefore end before the root's
// children do.
struct InspectorView::Impl {
    AppModel& model;
    MainQueue& queue;
    // Not owned here: the root owns the view, which owns this Impl.
    InspectorRoot* root = nullptr;
    QStackedLayout* pages = nullptr;
    QWidget* placeholder = nullptr;
    QScrollArea* onePage = nullptr;
    QScrollArea* severalPage = nullptr;
    Header header;
    Transport transport;
    InspectorSections noise;
    std::unique_ptr<PropertiesPanel> properties;
    QWidget* devices = nullptr;
    QVBoxLayout* devicesStack = nullptr;
    std::vector<std::unique_ptr<DeviceSettingsSection>> deviceSections;
    // Made the first time a sample needs it and then kept, hidden when it does not apply. Code
    // that reads it has to check both for null and for a hidden widget.
    std::unique_ptr<StickSettingsSection> stick;
    std::unique_ptr<SimilarList> similar;
    std::unique_ptr<SeveralSamplesView> several;
    // What the last apply() settled on. The click handlers are connected once and look here on
    // each click, so they need no reconnecting when the selection changes.
    InspectorChoice choice;
    // Declared last, so it is destroyed first, before the sections that its callbacks would draw
    // into.
    Observation observation;

    Impl(AppModel& model, MainQueue& queue) : model(model), queue(queue) {}

    // Called once, from the InspectorView constructor. The pages, header, transport and sections
    // must all exist before the render() at its end, because apply() uses them without null
    // checks.
    void build(QWidget* parent) {
        root = new InspectorRoot(parent);
        root->setObjectName(QStringLiteral("inspector"));
        pages = new QStackedLayout(root);

        placeholder = new QWidget(root);
        placeholder->setObjectName(QStringLiteral("noSampleSelected"));
        auto* empty = new QVBoxLayout(placeholder);
        empty->addStretch(1);
        auto* symbol = new QLabel(placeholder);
        symbol->setPixmap(SymbolIcons::pixmap("waveform", secondary(placeholder), 40));
        symbol->setAlignment(Qt::AlignCenter);
        empty->addWidget(symbol);
        auto* title = new QLabel(qs(InspectorTexts::noSample), placeholder);
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.2);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
        empty->addWidget(title);
        empty->addStretch(1);
        pages->addWidget(placeholder);

        const InspectorContext context{model, queue};
        auto* column = new QWidget;
        column->setObjectName(QStringLiteral("oneSample"));
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(14, 14, 14, 14);
        stack->setSpacing(14);
        buildHeader(column);
        stack->addWidget(header.root);
        buildTransport(column);
        stack->addWidget(transport.root);
        addFieldNoiseSection(noise, context, column);
        // The sections are added in the order addFieldNoiseSection listed them. Each hides its own
        // widget when it does not apply, so the stack needs no further handling here.
        for (const auto& section : noise) stack->addWidget(section->widget());
        properties = std::make_unique<PropertiesPanel>(context, column);
        stack->addWidget(properties->widget());
        devices = new QWidget(column);
        devicesStack = new QVBoxLayout(devices);
        devicesStack->setContentsMargins(0, 0, 0, 0);
        devicesStack->setSpacing(14);
        // The device sections get a stack of their own, so they can come and go between the
        // properties and the similar list without any index into the outer column.
        stack->addWidget(devices);
        similar = std::make_unique<SimilarList>(context, column);
        stack->addWidget(similar->widget());
        // Takes up the spare height, so a short column stays at the top instead of spreading its
        // sections apart.
        stack->addStretch(1);
        onePage = scroller(column, root);
        pages->addWidget(onePage);

        auto* severalColumn = new QWidget;
        auto* severalStack = new QVBoxLayout(severalColumn);
        severalStack->setContentsMargins(14, 14, 14, 14);
        several = makeSeveralSamplesView(context, severalColumn);
        severalStack->addWidget(several->widget());
        severalPage = scroller(severalColumn, root);
        pages->addWidget(severalPage);

        // Return plays the shown sample unless a text input or a button that
        // answers Enter has the focus: there it submits the field (tempo,
        // tag, search) or presses the button and plays nothing.
        // The monitor sees the key at the focused widget, before it.
        LocalKeyMonitor::attach(onePage, [this](QKeyEvent& event, QObject* receiver) {
            if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
            // Keypad Enter arrives with KeypadModifier set, so that flag is masked out. Any other
            // modifier, such as Shift or Ctrl, lets the key pass on.
            if (event.modifiers() & ~Qt::KeypadModifier) return false;
            QWidget* target = qobject_cast<QWidget*>(receiver);
            if (!target || KeyReading::isTextInput(target)) return false;
            // A focused button that answers Enter (the drawers') is pressed.
            if (auto* button = qobject_cast<QPushButton*>(target); button && button->autoDefault()) return false;
            // Leaves the key alone when it was meant for another window, or while a dialog is open
            // over this one.
            if (target->window() != root->window() || KeyReading::hasOpenDialog(root->window())) return false;
            if (choice.state != InspectorState::one) return false;
            pressPlay();
            return true;
        });
        // The first drawing happens before the root has received its view, so InspectorView::of()
        // still returns null for this root during it.
        render();
    }

    void buildHeader(QWidget* parent) {
        header.root = new QWidget(parent);
        auto* stack = new QVBoxLayout(header.root);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        header.name = plainLabel(header.root);
        header.name->setObjectName(QStringLiteral("sampleName"));
        header.name->setWordWrap(true);
        QFont font = header.name->font();
        font.setBold(true);
        header.name->setFont(font);
        // Limits a wrapped name to two lines and 2 pixels more: with a line spacing of 17 that is
        // 36 pixels. The limit is worked out after the bold font is set, because it depends on
        // that font's metrics.
        header.name->setMaximumHeight(header.name->fontMetrics().lineSpacing() * 2 + 2);
        stack->addWidget(header.name);
        header.factsRow = new QWidget(header.root);
        caption(header.factsRow);
        header.facts = new QHBoxLayout(header.factsRow);
        header.facts->setContentsMargins(0, 0, 0, 0);
        header.facts->setSpacing(10);
        stack->addWidget(header.factsRow);

        auto* usageRow = new QHBoxLayout;
        usageRow->setSpacing(6);
        header.badge = new UsageBadge(0, header.root);
        usageRow->addWidget(header.badge);
        header.usage = secondaryLabel(QString(), header.root);
        caption(header.usage);
        usageRow->addWidget(header.usage);
        usageRow->addStretch(1);
        header.favorite = iconButton(header.root);
        header.favorite->setObjectName(QStringLiteral("favoriteButton"));
        usageRow->addWidget(header.favorite);
        header.reveal = iconButton(header.root);
        header.reveal->setObjectName(QStringLiteral("revealButton"));
        header.reveal->setIcon(SymbolIcons::icon("folder", secondary(header.root), 16));
        header.reveal->setAccessibleName(qs(InspectorTexts::reveal));
        header.reveal->setToolTip(qs(InspectorTexts::reveal));
        usageRow->addWidget(header.reveal);
        stack->addLayout(usageRow);

        header.playLine = secondaryLabel(QString(), header.root);
        caption(header.playLine);
        stack->addWidget(header.playLine);
        header.notFound = new QWidget(header.root);
        auto* notFoundRow = new QHBoxLayout(header.notFound);
        notFoundRow->setContentsMargins(0, 0, 0, 0);
        notFoundRow->setSpacing(4);
        auto* notFoundIcon = new QLabel(header.notFound);
        notFoundIcon->setPixmap(SymbolIcons::pixmap("doc.questionmark", secondary(header.root), 14));
        notFoundRow->addWidget(notFoundIcon, 0, Qt::AlignTop);
        QLabel* notFoundText = secondaryLabel(qs(InspectorTexts::notFound), header.notFound);
        notFoundText->setWordWrap(true);
        caption(notFoundText);
        notFoundRow->addWidget(notFoundText, 1);
        stack->addWidget(header.notFound);

        // The check covers a click that comes while no single sample is chosen. header.root is the
        // connection's context, so the connection ends with that widget.
        QObject::connect(header.favorite, &QToolButton::clicked, header.root, [this] {
            if (choice.sample) area<SidebarCoordinator>(model).toggleFavorite({choice.sample->id});
        });
        QObject::connect(header.reveal, &QToolButton::clicked, header.root, [this] {
            if (choice.sample) area<SampleMenuCoordinator>(model).revealInFileManager({choice.sample->url()});
        });
    }

    void buildTransport(QWidget* parent) {
        transport.root = new QWidget(parent);
        auto* row = new QHBoxLayout(transport.root);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        transport.play = iconButton(transport.root);
        transport.play->setObjectName(QStringLiteral("playButton"));
        transport.play->setFixedWidth(24);
        row->addWidget(transport.play, 0, Qt::AlignVCenter);
        transport.fitNote = new QLabel(transport.root);
        caption(transport.fitNote, 0.8);
        transport.fitNote->setForegroundRole(QPalette::Highlight);
        // Ignored keeps the note's text from setting a minimum width; otherwise a long note would
        // push the buttons out of a narrow panel. showTransport() shortens the text to suit.
        transport.fitNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(transport.fitNote, 1, Qt::AlignVCenter);
        row->addStretch(1);
        row->addSpacing(4);
        transport.findSimilar = smallButton(InspectorTexts::findSimilar, transport.root, 0.9);
        transport.findSimilar->setToolTip(qs(InspectorTexts::findSimilarHelp));
        row->addWidget(transport.findSimilar, 0, Qt::AlignVCenter);
        transport.buildKit = smallButton(InspectorTexts::buildKit, transport.root, 0.9);
        transport.buildKit->setToolTip(qs(InspectorTexts::buildKitHelp));
        row->addWidget(transport.buildKit, 0, Qt::AlignVCenter);

        QObject::connect(transport.play, &QToolButton::clicked, transport.root, [this] { pressPlay(); });
        QObject::connect(transport.findSimilar, &QPushButton::clicked, transport.root, [this] {
            if (choice.sample) area<SearchCoordinator>(model).showSimilar(choice.sample->id);
        });
        QObject::connect(transport.buildKit, &QPushButton::clicked, transport.root, [this] {
            if (choice.sample) area<SampleMenuCoordinator>(model).buildKit(choice.sample->id);
        });
    }

    // Shared by the button, the Return key and the public pressPlay(), so all three decide alike.
    // Does nothing when no single sample is chosen.
    void pressPlay() {
        if (!choice.sample) return;
        const auto& playing = area<PlaybackCoordinator>(model).playback().playing;
        // Asks the playback state again with the same test showTransport() used for the icon,
        // rather than trusting transport.stops, which is only as fresh as the last render.
        if (showsStop(playing ? std::optional(playing->sampleID) : std::nullopt, choice.sample->id)) {
            // Cancels the preview, fades the player out and ends the effects audition.
            area<PlaybackCoordinator>(model).togglePlayback();
        } else {
            area<PlaybackCoordinator>(model).startPreview();
        }
    }

    // One tracked pass: apply() draws and its model reads are recorded, and a change to one of
    // them calls render() again, which replaces the observation with a new one. A value read
    // outside apply(), as in a click handler, does not cause a redraw.
    void render() {
        observation = Observation::track([this] { apply(); }, [this] { render(); }, queue);
    }

    void apply() {
        // The choice is stored before any page is drawn. The lookup is passed as a function, so
        // inspectorChoice decides whether and for which id to ask the library.
        choice = inspectorChoice(
            area<InspectorCoordinator>(model).multiSelectionDetailShown(), area<SelectionState>(model).selectedID(),
            [this](std::int64_t id) { return area<LibraryDataCoordinator>(model).sampleByID()[id]; });
        switch (choice.state) {
        case InspectorState::none: pages->setCurrentWidget(placeholder); break;
        case InspectorState::several:
            pages->setCurrentWidget(severalPage);
            // Reached only in this state, so the detail is expected to be set whenever the state
            // is several, just as the sample must be for one.
            several->show(*choice.several);
            break;
        case InspectorState::one:
            pages->setCurrentWidget(onePage);
            showOne(*choice.sample);
            break;
        }
    }

    // Every section gets every render, even when the sample is the same as before, so each of them
    // has to cope with repeated calls. Their reads of the model happen inside apply() and are
    // observed with it.
    void showOne(const SampleRecord& sample) {
        showHeader(sample);
        showTransport(sample);
        for (const auto& section : noise) section->show(sample);
        properties->show(sample);
        showDevices(sample);
        similar->show(sample);
    }

    void showHeader(const SampleRecord& sample) {
        header.name->setText(qs(sample.name));
        const auto facts = inspectorFacts(sample);
        // Renders are frequent and the facts seldom change, so the labels are rebuilt only on a
        // difference. The stored copy must be updated together with the row, or later changes
        // would be missed.
        if (facts != header.shownFacts) {
            while (QLayoutItem* item = header.facts->takeAt(0)) {
                // The stretch at the end of the row has no widget; deleting the null pointer it
                // gives does nothing. For a label, both the widget and its layout item have to go.
                delete item->widget();
                delete item;
            }
            for (const auto& fact : facts) {
                QLabel* label = secondaryLabel(qs(fact), header.factsRow);
                // QLabel guesses the format by default, so a fact that happened to look like
                // markup would otherwise be drawn as rich text.
                label->setTextFormat(Qt::PlainText);
                header.facts->addWidget(label);
            }
            header.facts->addStretch(1);
            header.shownFacts = facts;
        }
        header.badge->setCount(sample.useCount);
        header.usage->setText(qs(usageText(sample)));
        const FavoriteFace face = favoriteFace(sample.favorite);
        header.favorite->setIcon(SymbolIcons::icon(
                face.symbol, sample.favorite ? QColor(0xf5, 0xc2, 0x11) : secondary(header.root), 16));
        header.favorite->setAccessibleName(qs(face.title));
        header.favorite->setToolTip(qs(face.help));
        // Cleared first so that a sample on a drive shows no line, rather than keeping the one of
        // the sample shown before it.
        header.shownPlayLine.reset();
        if (!area<InspectorCoordinator>(model).isOnDrive(sample.id)) header.shownPlayLine = Format::playLine(sample);
        header.playLine->setVisible(header.shownPlayLine.has_value());
        header.playLine->setText(header.shownPlayLine ? qs(*header.shownPlayLine) : QString());
        // The unavailable roots go into the test with the sample, so the note depends on the state
        // of its root as well as on the record. Reading them here also makes a change of that list
        // redraw the header.
        const auto& unavailable = area<LibraryDataCoordinator>(model).unavailableRootIDs();
        header.notFound->setVisible(SampleAvailability::isNotFound(
                sample, std::unordered_set<std::int64_t>(unavailable.begin(), unavailable.end())));
    }

    // The only place that sets the play icon. pressPlay() leaves it alone and relies on the
    // playback state, read here under observation, to bring a new render.
    void showTransport(const SampleRecord& sample) {
        const auto& playing = area<PlaybackCoordinator>(model).playback().playing;
        transport.stops = showsStop(playing ? std::optional(playing->sampleID) : std::nullopt, sample.id);
        transport.play->setIcon(SymbolIcons::icon(transport.stops ? "stop.fill" : "play.fill",
                                                  transport.root->palette().color(QPalette::WindowText), 16));
        transport.play->setAccessibleName(qs(transport.stops ? InspectorTexts::stop : InspectorTexts::play));
        transport.play->setToolTip(transport.play->accessibleName());
        const auto adjustment = area<TempoAndTagsCoordinator>(model).adjustment(sample);
        const auto note =
            fitNote(adjustment.rate, adjustment.semitones, area<PlaybackCoordinator>(model).project().bpm);
        transport.fitNote->setVisible(note.has_value());
        if (note) {
            const QFontMetrics metrics(transport.fitNote->font());
            // Before the first layout the label's width says little, so at least 120 pixels are
            // assumed: a width of 90 shortens to 120, one of 200 to 200. The full note goes into
            // the tooltip, from which shown() reads it.
            transport.fitNote->setText(metrics.elidedText(qs(*note), Qt::ElideRight, std::max(transport.fitNote->width(), 120)));
            transport.fitNote->setToolTip(qs(*note));
        }
        // Finding similar sounds needs both an open library snapshot and a searcher; with either
        // one absent the button is hidden.
        transport.findSimilar->setVisible(area<LibraryOpeningCoordinator>(model).snapshot() != nullptr &&
                                          area<AppServices>(model).exampleSearcher != nullptr);
    }

    // Decides between a section per device, the single stick card, and nothing. The drive is
    // looked up only for a sample that is on one.
    void showDevices(const SampleRecord& sample) {
        auto& inspector = area<InspectorCoordinator>(model);
        const bool onDrive = inspector.isOnDrive(sample.id);
        std::optional<DeviceProfile> drive;
        if (onDrive) drive = inspector.driveHoldingSample(sample.rootPath);
        // Has three values: empty when there is no drive to ask, otherwise whether the drive
        // supports sample parameters. deviceSettingsPlace can so tell an unknown drive from one
        // without settings.
        std::optional<bool> driveSettings;
        if (drive) driveSettings = drive->supportsSampleParameters();
        std::vector<DeviceProfile> shownDevices;
        const DeviceSettingsPlace place = deviceSettingsPlace(onDrive, driveSettings);
        if (place == DeviceSettingsPlace::perDevice) shownDevices = inspector.settingsDevices();
        // Called for every place. When the place is not perDevice the list is empty, which clears
        // the sections left from the sample shown before.
        showDeviceSections(shownDevices, {sample.id});
        if (place == DeviceSettingsPlace::stick) {
            if (!stick) {
                stick = std::make_unique<StickSettingsSection>(queue, devices);
                devicesStack->addWidget(stick->widget());
            }
            // Uses the drive without a check, so deviceSettingsPlace must answer stick only when
            // driveSettings holds a value.
            stick->show(sample, *drive);
        }
        if (stick) stick->widget()->setVisible(place == DeviceSettingsPlace::stick);
        // Hides the container when it has nothing to show; an empty but visible one would still
        // cost the column an extra 14 pixel gap.
        devices->setVisible(!shownDevices.empty() || place == DeviceSettingsPlace::stick);
    }

    // A section per device, kept (and kept open) while its device stays listed.
    void showDeviceSections(const std::vector<DeviceProfile>& shownDevices, const std::vector<std::int64_t>& ids) {
        // Compares the whole lists, length and order included. Equal lists keep their sections;
        // any difference rebuilds all of them, so going from A, B to A, B, C makes three new
        // sections. Comparing the full profile also replaces a section whose device has changed.
        const bool same = std::equal(shownDevices.begin(), shownDevices.end(), deviceSections.begin(),
                                     deviceSections.end(),
                                     [](const DeviceProfile& device, const auto& section) { return section->device() == device; });
        if (!same) {
            deviceSections.clear();
            for (const auto& device : shownDevices) {
                deviceSections.push_back(std::make_unique<DeviceSettingsSection>(model, device, devices));
                // Inserts by position instead of appending, because the stick card may already be
                // in this stack. With only the card there, two devices go to 0 and 1 and the card
                // moves to 2.
                devicesStack->insertWidget(int(deviceSections.size()) - 1, deviceSections.back()->widget());
            }
        }
        for (const auto& section : deviceSections) section->show(ids);
    }

    // Reports what is on screen by reading the widgets and the sections back, without asking the
    // model again, so it reflects the last render. For the other two pages only the state is
    // filled in.
    InspectorView::Shown shown() const {
        InspectorView::Shown result;
        result.state = choice.state;
        if (choice.state != InspectorState::one || !choice.sample) return result;
        result.name = choice.sample->name;
        result.facts = header.shownFacts;
        result.usage = text(header.usage->text());
        result.playLine = header.shownPlayLine;
        result.transport.push_back(text(transport.play->accessibleName()));
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // whenever the window is not on screen.
        if (!transport.findSimilar->isHidden()) result.transport.push_back(text(transport.findSimilar->text()));
        result.transport.push_back(text(transport.buildKit->text()));
        // The tooltip has the whole note, while the label's text may end in an ellipsis.
        if (!transport.fitNote->isHidden()) result.transport.push_back(text(transport.fitNote->toolTip()));
        result.properties = properties->shown();
        result.tags = properties->tagEditor().tags();
        result.fileInfo = properties->fileInfo().shown();
        result.similarStatus = similar->status();
        result.similar = similar->names();
        for (const auto& section : deviceSections) result.deviceSections.push_back(section->shown());
        // The card outlives the sample that needed it, so its existence alone does not mean that
        // it is shown.
        if (stick && !stick->widget()->isHidden()) {
            const auto card = stick->shown();
            // Flattens the card's groups into one list of rows in the shape the device sections
            // report, so callers read both alike. The last value of a row is true when its setting
            // differs from the default.
            DeviceSectionShown shownCard{card.title, true, {}};
            for (const auto& group : card.groups)
                for (const auto& row : group.rows) shownCard.rows.push_back({row.title, row.text, false, !row.isDefault});
            result.deviceSections.push_back(std::move(shownCard));
        }
        return result;
    }
};

// The result is already owned by its root widget, so the caller must not delete it; deleting
// widget(), or its parent, is what ends it.
InspectorView* InspectorView::make(AppModel& model, MainQueue& queue, QWidget* parent) {
    auto* view = new InspectorView(model, queue, parent);
    return view;
}

InspectorView::InspectorView(AppModel& model, MainQueue& queue, QWidget* parent)
    : impl_(std::make_unique<Impl>(model, queue)) {
    impl_->build(parent);
    // Ownership passes to the root here. From now on deleting the root deletes this object, so an
    // InspectorView has to live on the heap, as make() ensures.
    impl_->root->view.reset(this);
}

// Gives null for a null widget and for one that is not an inspector root.
InspectorView* InspectorView::of(QWidget* widget) {
    auto* root = dynamic_cast<InspectorRoot*>(widget);
    return root ? root->view.get() : nullptr;
}

// Stops the observation before the Impl goes, so that a later change cannot call render() on it.
InspectorView::~InspectorView() { impl_->observation.cancel(); }

QWidget* InspectorView::widget() const { return impl_->root; }

// Draws at once instead of waiting for a change to be noticed. The old observation is cancelled
// first, so it cannot add a second render for the same change.
void InspectorView::renderNow() {
    impl_->observation.cancel();
    impl_->render();
}

InspectorView::Shown InspectorView::shown() const { return impl_->shown(); }

// Reaches the sections that exist now; ones built later start in their own state, and the stick
// card is not affected.
void InspectorView::setDeviceSectionsOpen(bool open) {
    for (const auto& section : impl_->deviceSections) section->setOpen(open);
}

// Lists the noise sections first and then those of the properties panel, the order in which they
// stand in the column. The pointers are borrowed and last no longer than the view.
std::vector<InspectorSection*> InspectorView::fieldSections() const {
    std::vector<InspectorSection*> sections;
    for (const auto& section : impl_->noise) sections.push_back(section.get());
    for (const auto& section : impl_->properties->fieldSections()) sections.push_back(section.get());
    return sections;
}

SeveralSamplesView& InspectorView::severalSamples() const { return *impl_->several; }

void InspectorView::pressPlay() { impl_->pressPlay(); }

// Fills the field and commits it directly, without key events, so the text goes through the
// panel's own reading of the field.
void InspectorView::submitTempo(const std::string& typed) {
    impl_->properties->tempoField()->setText(qs(typed));
    impl_->properties->commit();
}

std::string InspectorView::tempoFieldText() const { return text(impl_->properties->tempoField()->text()); }

// Like submitTempo(): the tag is read from the field by submit(), so the text must be set before
// the call.
void InspectorView::submitTag(const std::string& typed) {
    impl_->properties->tagEditor().field()->setText(qs(typed));
    impl_->properties->tagEditor().submit();
}

std::string InspectorView::tagFieldText() const { return text(impl_->properties->tagEditor().field()->text()); }

void InspectorView::removeChip(const std::string& tag) { impl_->properties->tagEditor().remove(tag); }

std::vector<std::string> InspectorView::categoryMenuTitles() const {
    std::vector<std::string> titles;
    // Qt menus write a literal ampersand as two, so an action text of "A && B" is reported as "A &
    // B". Separators become empty strings, which keeps the positions the same as in the menu. The
    // replacement works on a copy and leaves the action unchanged.
    for (const QAction* action : impl_->properties->categoryMenu()->actions())
        titles.push_back(action->isSeparator() ? std::string()
                                               : text(action->text().replace(QStringLiteral("&&"), QStringLiteral("&"))));
    return titles;
}

namespace {

// Takes the plain title and lets SampleMenuView::title put it into the form used in the menu
// before comparing. Only the first match fires, and a title that is not there does nothing.
void trigger(QMenu* menu, const std::string& title) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->text() != SampleMenuView::title(title)) continue;
        // Goes the same way as a real click, so a disabled action stays without effect.
        action->trigger();
        return;
    }
}

}  // namespace

void InspectorView::chooseCategory(const std::string& title) { trigger(impl_->properties->categoryMenu(), title); }
void InspectorView::toggleMood(const std::string& title) { trigger(impl_->properties->moodMenu(), title); }
void InspectorView::clickSimilar(std::size_t row) { impl_->similar->click(row); }

namespace {
// The view pointer can be dropped here, because the returned widget owns the view.
QWidget* makeInspectorView(ViewKind, const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    return InspectorView::make(environment.model, queue, parent)->widget();
}
}  // namespace

VELK_VIEW_KIND(ViewKinds::inspector, makeInspectorView);

}  // namespace velk
