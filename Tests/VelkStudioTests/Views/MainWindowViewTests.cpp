#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../App/StudioAppFixture.hpp"
#include "../App/OffscreenApp.hpp"
#include "TestSupport/CardVolumes.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Indexing/IndexProgress.hpp"
#include "VelkCore/Features/Library/List/Filtering/EmptyListState.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/EffectsAudition/EffectsAuditionCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Views/Collections/CollectionHeaderView.hpp"
#include "VelkStudio/Views/Devices/DriveBrowser.hpp"
#include "VelkStudio/Views/Drums/DrumPanel.hpp"
#include "VelkStudio/Views/Editor/SampleEditorPanel.hpp"
#include "VelkStudio/Views/Library/FilterBar.hpp"
#include "VelkStudio/Views/Melody/MelodyPanel.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"
#include "VelkStudio/Composition/Window/BottomPanelHeights.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/MainToolbar.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/Views/Places/PlacesPanel.hpp"
#include "VelkStudio/Views/FirstRun/TourCard.hpp"
#include "VelkStudio/Views/Map/MapPanel.hpp"
#include "VelkStudio/Views/Map/MapView.hpp"
#include "VelkStudio/Composition/Map/MapViewCore.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "../Coordination/ModelRoot.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

using namespace velk;

namespace {

class MainWindowViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }

    void addSamples(int count) {
        const auto root = data_ / "Sounds";
        std::vector<ScannedFile> files;
        for (int i = 0; i < count; ++i) {
            const std::string name = "Sample " + std::to_string(i) + ".wav";
            test::writeFile(root / name, "RIFF");
            files.push_back(ScannedFile{name, 4, 1'700'000'000.0 + i, {}});
        }
        LibraryStore store(data_ / "library.sqlite");
        const auto added = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live());
        store.folderSync().sync(added.id, files, [] { return false; }, VolumeLocator::live());
    }

    // The window opened at `width` on the library, once it has opened.
    StudioApp& open(int width) {
        test::ModelParts options;
        options.dataFolder = data_.path();
        options.effects = std::make_shared<RecordingEffectsWorkbench>();
        options.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
        options.volumes = volumes_;
        app_ = test::makeStudioApp(options);
        app_->mainWindow()->resize(width, 800);
        app_->showMainWindow();
        EXPECT_TRUE(
            test::runUntil([&] { return area<LibraryOpeningCoordinator>(app_->model()).isListedAndWritable(); }));
        settle();
        return *app_;
    }

    // Until the model's jobs have landed and the placeholder of a mode
    // switch has made way.
    void settle() {
        EXPECT_TRUE(test::runUntilSettled(
                [&] { return hasRunningJobs(app_->model()) || app_->mainView().showsSkeleton(); }));
        // And the layout passes still queued: a drawer's answer to the room
        // (the editor's waveform growing shorter) asks for one more.
        for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // The first listed sample, marked analysed as a two-second stereo sound
    // (what the editor's trim and the drum machine need of it).
    std::optional<SampleRecord> firstAnalysed(StudioApp& app) {
        auto& data = area<LibraryDataCoordinator>(app.model());
        const std::optional<SampleRecord> first = data.visibleSample(0);
        if (!first) return std::nullopt;
        data.mutate(first->id, [](SampleRecord& record) {
            record.status = SampleStatus::ok;
            record.duration = 2;
            record.sampleRate = 44'100;
            record.channels = 2;
        });
        return first;
    }
    // The drum machine, the melody and the editor open, the editor on `id`.
    void openEveryDrawerOn(StudioApp& app, std::int64_t id) {
        area<DrumsCoordinator>(app.model()).openDrums();
        area<MelodyCoordinator>(app.model()).openMelody();
        area<EditorState>(app.model()).updateDrawer([](SampleEditorDrawer& drawer) { drawer.open(); });
        area<FocusCoordinator>(app.model()).select(id, false, false, false);
        settle();
    }
    // The first `count` listed samples marked analysed the same way.
    void analyseListed(StudioApp& app, int count) {
        auto& data = area<LibraryDataCoordinator>(app.model());
        for (int row = 0; row < count; ++row)
            if (const auto each = data.visibleSample(row))
                data.mutate(each->id, [](SampleRecord& record) {
                    record.status = SampleStatus::ok;
                    record.duration = 2;
                    record.sampleRate = 44'100;
                    record.channels = 2;
                });
    }
    // The pointer leaves the library's column for the window's corner.
    void pointerLeaves() {
        QWidget* detail = app_->mainWindow()->findChild<QWidget*>(QStringLiteral("detail"));
        ASSERT_NE(detail, nullptr);
        QCursor::setPos(app_->mainWindow()->mapToGlobal(QPoint(5, 5)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(detail, &leave);
    }
    // A loaded machine can take longer than `settle` to deliver a width
    // report and its render: wait for the outcome itself.
    static bool becomes(MainWindowView& view, InspectorPlacement::Kind kind) {
        return QTest::qWaitFor([&] { return view.inspector() == kind; }, 5000);
    }

    QPushButton* button(const QString& title) {
        for (auto* candidate : app_->mainWindow()->findChildren<QPushButton*>())
            if (candidate->text() == title && candidate->isVisibleTo(app_->mainWindow())) return candidate;
        return nullptr;
    }

    test::TempDir data_{"window"};
    // The drives the window's model lists; none unless a test plugs one in.
    std::shared_ptr<VolumeSource> volumes_;
    std::unique_ptr<StudioApp> app_;
};

TEST_F(MainWindowViewTest, AnEmptyDataFolderShowsTheEmptyLibraryWhoseDemoButtonFollowsTheDownload) {
    StudioApp& app = open(1400);
    EXPECT_EQ(app.mainView().mainArea(), "emptyLibrary");
    EXPECT_FALSE(app.mainView().view(ViewKinds::filterBar)->isVisibleTo(app.mainWindow()));
    QPushButton* demo = button(QStringLiteral("Add Demo Sounds…"));
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(button(QStringLiteral("Choose Folder…")), nullptr);
    EXPECT_TRUE(demo->isEnabled());

    Onboarding onboarding = area<FirstRunCoordinator>(app.model()).onboarding();
    ASSERT_TRUE(onboarding.beginDemoDownload());
    area<FirstRunCoordinator>(app.model()).setOnboarding(onboarding);
    settle();
    EXPECT_FALSE(demo->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Choose Folder…"))->isEnabled());

    // Back to opening with no folder: nothing shows.
    area<LibraryDataCoordinator>(app.model()).setLibraryPhase(LibraryPhase(LibraryPhase::State::opening));
    settle();
    EXPECT_EQ(app.mainView().mainArea(), "blank");
}

TEST_F(MainWindowViewTest, TheInspectorDocksFloatsOrHidesAsTheWindowIsResized) {
    addSamples(3);
    StudioApp& app = open(1400);
    EXPECT_EQ(app.mainView().mainArea(), "library");
    EXPECT_TRUE(app.mainView().view(ViewKinds::filterBar)->isVisibleTo(app.mainWindow()));
    EXPECT_EQ(area<WindowCoordinator>(app.model()).inspectorLayout().width, 1400);
    EXPECT_EQ(app.mainView().inspector(), InspectorPlacement::Kind::docked);

    app.mainWindow()->resize(1200, 800);
    EXPECT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::hidden));  // not chosen: hidden

    area<WindowCoordinator>(app.model()).toggleInspector();  // Ctrl+I: chosen, so the narrow window floats it
    EXPECT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::floating));
    QWidget* card = app.mainWindow()->findChild<QWidget*>(QStringLiteral("floatingInspector"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisibleTo(app.mainWindow()));
    EXPECT_EQ(card->width(), MainWindowView::floatingCardWidth);
    EXPECT_TRUE(app.mainView().view(ViewKinds::inspector)->isVisibleTo(app.mainWindow()));
    EXPECT_FALSE(app.mainView().floatingCardIsOpaque());
    // A screenshot run that asks for less transparency makes the card opaque.
    app.mainView().setPanelEnvironment([](std::string_view name) -> std::optional<std::string> {
        if (name == "TESSMERE_SNAPSHOT") return "";
        if (name == "TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY") return "1";
        return std::nullopt;
    });
    EXPECT_TRUE(app.mainView().floatingCardIsOpaque());

    app.mainWindow()->resize(1400, 800);
    EXPECT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::docked));
    EXPECT_FALSE(card->isVisibleTo(app.mainWindow()));
    EXPECT_TRUE(app.mainWindow()->findChild<QWidget*>(QStringLiteral("inspectorColumn"))->isVisibleTo(app.mainWindow()));
}

// The columns' minimum widths have to fit the narrowest windows the
// inspector's rules leave it out of: nothing in the detail column may run
// past the window's trailing edge.
TEST_F(MainWindowViewTest, TheDetailColumnFitsInsideNarrowWindows) {
    addSamples(3);
    for (const int width : {990, 1000, 1200}) {
        SCOPED_TRACE(width);
        StudioApp& app = open(width);
        // Enough chips to put the filter bar in two rows.
        DescriptorFilter filter = area<LibraryState>(app.model()).descriptorFilterValue();
        filter.setMoods({"Dark", "Happy", "Epic", "Groovy", "Dreamy", "Calm", "Tense"});
        area<LibraryState>(app.model()).setDescriptorFilter(filter);
        settle();
        QWidget* window = app.mainWindow();
        EXPECT_EQ(window->width(), width);
        EXPECT_NE(app.mainView().inspector(), InspectorPlacement::Kind::docked);
        auto* detail = window->findChild<QWidget*>(QStringLiteral("detail"));
        ASSERT_NE(detail, nullptr);
        for (QWidget* part : {detail, app.mainView().view(ViewKinds::filterBar), app.table().widget()}) {
            ASSERT_TRUE(part->isVisibleTo(window)) << part->objectName().toStdString();
            const int right = part->mapTo(window, QPoint(part->width(), 0)).x();
            EXPECT_LE(right, window->width()) << part->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowViewTest, EveryModeSwitchShowsThePlaceholderFirstAndFreezingDisablesOnlyTheTable) {
    addSamples(3);
    StudioApp& app = open(1400);
    EXPECT_FALSE(app.mainView().showsSkeleton());
    area<LibraryState>(app.model()).setViewMode(ViewMode::map);
    // One turn: the render runs, the placeholder's timer cannot.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(app.mainView().mainArea(), "map");
    EXPECT_TRUE(app.mainView().showsSkeleton());
    settle();
    EXPECT_FALSE(app.mainView().showsSkeleton());
    area<LibraryState>(app.model()).setViewMode(ViewMode::library);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(app.mainView().showsSkeleton());
    settle();

    area<BackupCoordinator>(app.model()).setIsLibraryFrozen(true);
    settle();
    EXPECT_FALSE(app.table().widget()->isEnabled());
    EXPECT_TRUE(app.mainView().view(ViewKinds::filterBar)->isEnabled());
}

// Only the shown mode's page holds the main area to a height: the Places
// page's map and list, hidden behind the library, left the drum machine and
// the editor below less than their own height, drawn over each other.
TEST_F(MainWindowViewTest, OnlyTheShownModeHoldsTheMainAreaToItsHeight) {
    addSamples(3);
    StudioApp& app = open(1400);
    QWidget* mainArea = app.mainWindow()->findChild<QWidget*>(QStringLiteral("mainArea"));
    QWidget* places = app.mainView().view(ViewKinds::places);
    ASSERT_NE(mainArea, nullptr);
    ASSERT_NE(places, nullptr);
    const int placesMinimum = places->layout()->minimumSize().height();
    ASSERT_GT(placesMinimum, 0);
    EXPECT_LT(mainArea->minimumSizeHint().height(), placesMinimum);

    for (const ViewMode mode : {ViewMode::places, ViewMode::map, ViewMode::places, ViewMode::library}) {
        area<LibraryState>(app.model()).setViewMode(mode);
        settle();
        const int shown = mainArea->minimumSizeHint().height();
        if (mode == ViewMode::places) EXPECT_GE(shown, placesMinimum);
        else EXPECT_LT(shown, placesMinimum);
    }
}

// A start on a library, nothing selected, makes what it shows and leaves the
// views it hides unmade: each is made, and shown, the first time the user's
// road reaches it, and MainWindowView::view hands out that same view.
TEST_F(MainWindowViewTest, AViewHiddenAtStartIsMadeWhenTheUsersRoadFirstReachesIt) {
    addSamples(3);
    // A sampler card plugged in, for the drive browser.
    test::CardBuilder card;
    card.folder("ALM022/Pool/Drums/Kicks");
    volumes_ = test::cardVolumes(card, {test::removableCardFacts(card, "SP-CARD", "CARD")});
    const auto named = [](ViewKind kind) {
        return QString::fromUtf8(toString(kind).data(), static_cast<qsizetype>(toString(kind).size()));
    };
    const std::vector<ViewKind> hidden = {ViewKinds::inspector,    ViewKinds::drums,  ViewKinds::melody,
                                          ViewKinds::effects,      ViewKinds::places, ViewKinds::driveBrowser,
                                          ViewKinds::tourCard,     ViewKinds::collectionHeader};
    struct Case {
        ViewKind kind;
        std::function<void(StudioApp&)> reach;
        // The view Tab goes on to from this one's widgets, as when every
        // view was made at start; none: not asked.
        std::optional<ViewKind> tabbedTo = std::nullopt;
    };
    const std::vector<Case> cases = {
        {ViewKinds::places, [](StudioApp& app) { area<LibraryState>(app.model()).setViewMode(ViewMode::places); }},
        {ViewKinds::drums, [](StudioApp& app) { area<DrumsCoordinator>(app.model()).openDrums(); },
         ViewKinds::sampleEditor},
        {ViewKinds::melody, [](StudioApp& app) { area<MelodyCoordinator>(app.model()).openMelody(); },
         ViewKinds::sampleEditor},
        {ViewKinds::effects,
         [](StudioApp& app) {
             const auto first = area<LibraryDataCoordinator>(app.model()).visibleSample(0);
             ASSERT_TRUE(first);
             area<FocusCoordinator>(app.model()).select(first->id, false, false, false);
             area<EffectsAuditionCoordinator>(app.model()).setShowEffects(true);
         }},
        // At this width a selection leaves the inspector hidden; Ctrl+I shows it.
        {ViewKinds::inspector,
         [](StudioApp& app) {
             const auto first = area<LibraryDataCoordinator>(app.model()).visibleSample(0);
             ASSERT_TRUE(first);
             area<FocusCoordinator>(app.model()).select(first->id, false, false, false);
             area<WindowCoordinator>(app.model()).toggleInspector();
         }},
        {ViewKinds::tourCard,
         [](StudioApp& app) {
             auto& firstRun = area<FirstRunCoordinator>(app.model());
             Onboarding onboarding = firstRun.onboarding();
             onboarding.tour = GuidedTour{0};
             firstRun.setOnboarding(onboarding);
             firstRun.showTourScreen(onboarding.tour->currentHint().screen);
         }},
        {ViewKinds::driveBrowser,
         [](StudioApp& app) {
             area<LibraryState>(app.model()).modifyInputs([](LibraryInputs& inputs) {
                 inputs.usb = UsbSelection{"CARD", UsbSelection::PoolFolder{{"Drums", "Kicks"}}};
             });
         }},
        // Last: the collection it makes stays in the library.
        {ViewKinds::collectionHeader,
         [](StudioApp& app) {
             area<CollectionsCoordinator>(app.model()).createCollection("Rain", {}, std::nullopt);
             for (const CollectionRecord& record : area<CollectionsState>(app.model()).records())
                 if (record.name == "Rain")
                     area<SidebarCoordinator>(app.model())
                             .selectSidebar(SidebarSelection{SidebarSelection::Collection{record.id}});
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(toString(each.kind)));
        StudioApp& app = open(StudioApp::defaultWidth);
        ASSERT_EQ(app.mainView().mainArea(), "library");
        for (const ViewKind kind : hidden)
            EXPECT_TRUE(app.mainWindow()->findChildren<QWidget*>(named(kind)).isEmpty())
                    << toString(kind) << " is made at start";
        each.reach(app);
        settle();
        const QList<QWidget*> made = app.mainWindow()->findChildren<QWidget*>(named(each.kind));
        QWidget* view = app.mainView().view(each.kind);
        ASSERT_TRUE(made.contains(view)) << "made when reached";
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->isVisibleTo(app.mainWindow()); }, 5000));
        if (!each.tabbedTo) continue;
        // The Tab order: the first run of the view's own widgets, then the next view's.
        const auto inside = [](const QWidget* root, const QWidget* widget) {
            return widget == root || root->isAncestorOf(widget);
        };
        std::vector<QWidget*> order;
        QWidget* const window = app.mainWindow();
        for (QWidget* widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain())
            if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget);
        const auto first = std::find_if(order.begin(), order.end(), [&](QWidget* w) { return inside(view, w); });
        ASSERT_NE(first, order.end()) << "no widget to tab to";
        const auto after = std::find_if(first, order.end(), [&](QWidget* w) { return !inside(view, w); });
        ASSERT_NE(after, order.end()) << "the view's widgets end the Tab order";
        EXPECT_TRUE(inside(app.mainView().view(*each.tabbedTo), *after))
                << "Tab goes on to " << (*after)->metaObject()->className() << " "
                << (*after)->objectName().toStdString();
    }
}

TEST_F(MainWindowViewTest, TheStatusBarFollowsTheModelAndIndexingThatStopsFinishesTheDemoOnce) {
    addSamples(3);
    StudioApp& app = open(1400);
    EXPECT_EQ(app.mainView().statusText(), "3 samples");
    area<LibraryDataCoordinator>(app.model()).setFailedCount(1);
    settle();
    EXPECT_EQ(app.mainView().statusText(), "3 samples · 1 couldn't be read");
    EXPECT_EQ(app.mainView().demoFinishes(), 0);  // opened while indexing was stopped

    IndexingState& indexing = area<IndexingState>(app.model());
    indexing.modifySchedule([](IndexingSchedule& schedule) { schedule.phase = IndexingSchedule::Phase::indexing; });
    indexing.setProgress(IndexProgress{3, 1, 0, "Sample 1.wav"});
    settle();
    EXPECT_EQ(app.mainView().statusText(), "Listening to samples (1/3) Sample 1.wav");
    indexing.modifySchedule([](IndexingSchedule& schedule) { schedule.phase = IndexingSchedule::Phase::idle; });
    settle();
    EXPECT_EQ(app.mainView().demoFinishes(), 1);
    indexing.setProgress(std::nullopt);
    settle();
    EXPECT_EQ(app.mainView().demoFinishes(), 1);
}

TEST_F(MainWindowViewTest, TryAgainReadsThePlanAtTheClick) {
    addSamples(1);
    StudioApp& app = open(1400);
    area<FirstRunCoordinator>(app.model()).setDemoRetry(DemoPlan{"/nowhere", "First", {}});
    settle();
    QPushButton* retry = button(QStringLiteral("Try Again"));
    ASSERT_NE(retry, nullptr);
    // The plan goes before the click: the click then does nothing.
    area<FirstRunCoordinator>(app.model()).setDemoRetry(std::nullopt);
    retry->click();
    EXPECT_FALSE(area<FirstRunCoordinator>(app.model()).demoProgress());
    area<FirstRunCoordinator>(app.model()).setDemoRetry(DemoPlan{"/nowhere", "Second", {}});
    retry->click();
    EXPECT_TRUE(area<FirstRunCoordinator>(app.model()).demoProgress());
    EXPECT_FALSE(area<FirstRunCoordinator>(app.model()).demoRetry());
    area<FirstRunCoordinator>(app.model()).cancelDemo();
}

TEST(SharedPanelWidgets, PlayButtonCheckboxAndFileNames) {
    test::offscreenApplication();
    DrawerPlayButton play;
    int plays = 0;
    play.update(true, false, "Play the pattern", "Stop the pattern", [&] { ++plays; });
    EXPECT_EQ(play.symbol(), "stop.fill");
    EXPECT_FALSE(play.isEnabled());
    EXPECT_EQ(play.toolTip().toStdString(), "Stop the pattern");
    play.update(false, true, "Play the pattern", "Stop the pattern", [&] { ++plays; });
    play.click();
    EXPECT_EQ(plays, 1);

    MixedStateCheckbox box;
    int toggles = 0;
    box.update("Favorite", Qt::PartiallyChecked, [&] { ++toggles; });
    box.click();
    EXPECT_EQ(toggles, 1);
    box.update("Favorite", Qt::Unchecked, [&] { ++toggles; });  // what the owner then says
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    EXPECT_EQ(toggles, 1);

    FileNameSection names;
    std::string changed;
    names.onChange = [&](const std::string& text) { changed = text; };
    names.setTemplate("{name}");
    names.press("bpm");
    names.press("bpm");
    EXPECT_EQ(names.templateText(), "{name}{bpm}{bpm}");
    EXPECT_EQ(changed, "{name}{bpm}{bpm}");
    names.press("Reset");
    EXPECT_EQ(changed, "{name}");
}

// The symbol drawn from an installed file, visible, and only in the tint.
testing::AssertionResult symbolDrawsInTint(std::string_view name) {
    if (!SymbolIcons::file(name)) return testing::AssertionFailure() << name << " has no file";
    const QPixmap drawn = SymbolIcons::pixmap(name, QColor(Qt::red), 16);
    if (drawn.isNull()) return testing::AssertionFailure() << name << " does not draw";
    const QImage image = drawn.toImage();
    bool shows = false, onlyTint = true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 64) shows = true;
            if (pixel.alpha() > 0 && (pixel.green() > 10 || pixel.blue() > 10)) onlyTint = false;
        }
    }
    if (!shows) return testing::AssertionFailure() << name << " draws nothing";
    if (!onlyTint) return testing::AssertionFailure() << name << " draws outside the tint";
    return testing::AssertionSuccess();
}

TEST(SymbolIcons, EveryNameDrawsFromAnInstalledFile) {
    test::offscreenApplication();
    for (const std::string_view name : SymbolIcons::names()) EXPECT_TRUE(symbolDrawsInTint(name));
    EXPECT_FALSE(SymbolIcons::file("Field Recordings"));
    EXPECT_TRUE(SymbolIcons::pixmap("Field Recordings", QColor(Qt::red), 16).isNull());
}

// The empty-list panel names its symbol in the core; every panel it can
// choose must have one to show.
TEST(SymbolIcons, EveryEmptyListPanelHasItsSymbol) {
    test::offscreenApplication();
    using Scope = EmptyListState::Scope;
    using Place = Scope::Place;
    const auto any = DescriptorFilter::Kind::any;
    std::vector<EmptyListState> panels{EmptyListState::placesHiddenByFilters(),
                                       EmptyListState::make("", false, Scope{}, true, any, {}),
                                       EmptyListState::make("rain", false, Scope{}, false, any, {}),
                                       EmptyListState::make("", true, Scope{}, false, any, {})};
    for (const Place place : {Place::collection, Place::tag, Place::folder, Place::all, Place::favorites,
                              Place::neverUsed, Place::neverPlayed, Place::notPlayedRecently, Place::hidden,
                              Place::usb, Place::used}) {
        panels.push_back(EmptyListState::make("", false, Scope{place, "Rain"}, false, any, {}));
    }
    for (const auto& panel : panels) EXPECT_TRUE(symbolDrawsInTint(panel.systemImage)) << panel.title;
}

}  // namespace

// The toolbar's inspector toggle hides the floating card with the toggle's
// slide, the inspector still in it; reduced motion and Ctrl+I hide it at once.
TEST_F(MainWindowViewTest, TheToolbarToggleSlidesTheFloatingCardOut) {
    addSamples(3);
    StudioApp& app = open(1200);
    QWidget* card = app.mainWindow()->findChild<QWidget*>(QStringLiteral("floatingInspector"));
    QWidget* inspector = app.mainView().view(ViewKinds::inspector);
    MainToolbar* toolbar = MainToolbar::in(app.mainWindow());
    ASSERT_TRUE(card && toolbar);
    const auto floatIt = [&] {
        area<WindowCoordinator>(app.model()).toggleInspector();
        ASSERT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::floating));
        ASSERT_TRUE(QTest::qWaitFor([&] { return toolbar->inspectorToggle()->isVisible(); }, 5000));
    };

    floatIt();
    toolbar->inspectorToggle()->click();
    ASSERT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::hidden));
    EXPECT_TRUE(card->isAncestorOf(inspector));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card->isVisible(); }, 5000));

    floatIt();
    area<WindowCoordinator>(app.model()).toggleInspector();
    ASSERT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::hidden));
    EXPECT_FALSE(card->isVisible());

    floatIt();
    app.mainView().setAccessibility(AccessibilityPreferences{false, false, true});
    toolbar->inspectorToggle()->click();
    ASSERT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::hidden));
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(card->isAncestorOf(inspector));
}

// A screen reader asks a line for its frame again after a scroll (the list
// tells it its shown lines moved): the line answers where it now is, never
// where it was when first asked.
TEST_F(MainWindowViewTest, AListLineAnswersItsFrameAfterTheListScrolls) {
    addSamples(80);
    StudioApp& app = open(1400);
    auto* view = qobject_cast<QTreeView*>(app.table().widget());
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << "the list scrolls";
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->childCount(), 20);
    const QRect before = table->child(20)->rect();
    ASSERT_FALSE(before.isEmpty());

    const int lines = 3;
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + lines);
    const QRect after = table->child(20)->rect();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.top(), before.top() - lines * before.height()) << "the line answers where it is now";
}

// The floating card lay 8 px below the top of the main area, across the
// middle of the list's column titles, which showed half above it; it starts
// under the header now, and on the map, which has none, at the top.
TEST_F(MainWindowViewTest, TheFloatingCardStartsBelowTheListsColumnTitles) {
    addSamples(30);
    StudioApp& app = open(1200);
    area<WindowCoordinator>(app.model()).toggleInspector();
    ASSERT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::floating));
    QWidget* card = app.mainWindow()->findChild<QWidget*>(QStringLiteral("floatingInspector"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible() && card->pos().x() < card->parentWidget()->width() - card->width(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->x() == card->parentWidget()->width() - card->width() - MainWindowView::floatingCardPadding; }, 5000))
        << "the slide ends";
    auto* view = qobject_cast<QTreeView*>(app.table().widget());
    ASSERT_NE(view, nullptr);
    const int headerBottom = view->header()->mapTo(app.mainWindow(), QPoint(0, view->header()->height())).y();
    const int cardTop = card->mapTo(app.mainWindow(), QPoint(0, 0)).y();
    EXPECT_GE(cardTop, headerBottom);
    EXPECT_LE(cardTop, headerBottom + MainWindowView::floatingCardPadding);

    // The map has no header; Places shows the list under its map, and the
    // card keeps to the top there too.
    for (const ViewMode mode : {ViewMode::map, ViewMode::places}) {
        area<LibraryState>(app.model()).setViewMode(mode);
        settle();
        EXPECT_EQ(card->y(), MainWindowView::floatingCardPadding);
        EXPECT_EQ(card->height(), card->parentWidget()->height() - 2 * MainWindowView::floatingCardPadding);
    }
    area<LibraryState>(app.model()).setViewMode(ViewMode::library);
    settle();
    EXPECT_EQ(card->mapTo(app.mainWindow(), QPoint(0, 0)).y(), cardTop);
}

// Places' empty message ("Reads GPS from recordings, or set Recorded at in a
// field recording's inspector.") was centred in the whole main area and ran
// under the floating inspector; it centres in the room beside the card now,
// wrapped to it, and takes the whole area back when the card goes.
TEST_F(MainWindowViewTest, PlacesEmptyStateCentresBesideTheFloatingInspector) {
    addSamples(3);
    StudioApp& app = open(1200);
    area<LibraryState>(app.model()).setViewMode(ViewMode::places);
    settle();
    area<WindowCoordinator>(app.model()).toggleInspector();
    ASSERT_TRUE(becomes(app.mainView(), InspectorPlacement::Kind::floating));
    QWidget* card = app.mainWindow()->findChild<QWidget*>(QStringLiteral("floatingInspector"));
    QWidget* mainArea = app.mainWindow()->findChild<QWidget*>(QStringLiteral("mainArea"));
    auto* message = app.mainWindow()->findChild<QLabel*>(QStringLiteral("placesEmptyMessage"));
    ASSERT_TRUE(card && mainArea && message);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->x() == mainArea->width() - card->width() - MainWindowView::floatingCardPadding; }, 5000))
        << "the slide ends";
    ASSERT_TRUE(message->isVisible());
    const auto inArea = [&](QWidget* widget) { return QRect(widget->mapTo(mainArea, QPoint(0, 0)), widget->size()); };
    const QRect text = inArea(message);
    EXPECT_FALSE(text.intersects(card->geometry())) << "message " << text.left() << ".." << text.right()
                                                    << ", card from " << card->x();
    EXPECT_NEAR(text.center().x(), card->x() / 2, 2) << "centred in the room beside the card";
    EXPECT_GE(text.height(), message->heightForWidth(text.width())) << "every wrapped line shows";

    area<WindowCoordinator>(app.model()).toggleInspector();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isHidden(); }, 5000));
    settle();
    EXPECT_NEAR(inArea(message).center().x(), mainArea->width() / 2, 2) << "the whole area again";
}

// The tour card lay 72 px from the top of the detail column, over the
// list's column titles (Category, Mood): here the toolbar and the filter bar
// sit inside that column. Over the list it starts below the header, at the
// default size and smaller, and follows the header when the window changes.
TEST_F(MainWindowViewTest, TheTourCardKeepsTheListsColumnTitlesClear) {
    addSamples(30);
    StudioApp& app = open(1200);
    auto& firstRun = area<FirstRunCoordinator>(app.model());
    Onboarding onboarding = firstRun.onboarding();
    onboarding.tour = GuidedTour{2};
    firstRun.setOnboarding(onboarding);
    firstRun.showTourScreen(onboarding.tour->currentHint().screen);
    settle();
    QWidget* card = app.mainWindow()->findChild<QWidget*>(QStringLiteral("tourCard"));
    ASSERT_NE(card, nullptr);
    auto* view = qobject_cast<QTreeView*>(app.table().widget());
    ASSERT_NE(view, nullptr);
    const auto inWindow = [&](QWidget* widget) {
        return QRect(widget->mapTo(app.mainWindow(), QPoint(0, 0)), widget->size());
    };
    for (const QSize size : {QSize(1200, 760), QSize(1000, 700)}) {
        app.mainWindow()->resize(size);
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible(); }, 5000));
        const QRect header = inWindow(view->header());
        const QRect shape = inWindow(card);
        EXPECT_FALSE(shape.intersects(header)) << size.width() << ": card " << shape.top() << ", header ends "
                                               << header.bottom();
        EXPECT_LE(shape.top(), header.bottom() + 1 + MainWindowView::tourHeaderGap) << "close under the header";
        EXPECT_LE(shape.right(), app.mainWindow()->width() - MainWindowView::tourInsetTrailing);
    }
    // Away from the list it keeps below the bars over the main area (the
    // listening model's offer among them, whose buttons it covered).
    area<LibraryState>(app.model()).setViewMode(ViewMode::map);
    settle();
    QWidget* mainArea = app.mainWindow()->findChild<QWidget*>(QStringLiteral("mainArea"));
    ASSERT_TRUE(mainArea && mainArea->parentWidget() == card->parentWidget());
    const auto below = [&] { return std::max(MainWindowView::tourInsetTop, mainArea->y() + MainWindowView::tourHeaderGap); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->y() == below(); }, 5000))
        << "card at " << card->y() << ", main area at " << mainArea->y();
}

// The tour's card lies over the map's top trailing corner while the tour
// runs. The fitted map kept its dots clear of the controls and the legend
// but left a group under the card; while the card shows it is one more box
// the fit keeps clear of, at the default size and smaller, and the map takes
// the room back when the tour ends.
TEST_F(MainWindowViewTest, TheFittedMapKeepsItsDotsClearOfTheTourCard) {
    addSamples(36);
    StudioApp& app = open(1200);
    std::vector<std::int64_t> ids;
    for (const auto& record : area<LibraryDataCoordinator>(app.model()).libraryRecords()) ids.push_back(record.id);
    ASSERT_EQ(ids.size(), 36u);
    std::sort(ids.begin(), ids.end());
    // Four loose groups, one in each corner of the map.
    auto analysis = std::make_shared<AnalysisSnapshot>();
    std::vector<float> vectors;
    const float centres[4][2] = {{-2.2f, -1.2f}, {2.0f, -1.6f}, {-1.6f, 1.8f}, {2.2f, 1.5f}};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::size_t group = i % 4;
        const double angle = static_cast<double>(i) * 2.4, radius = 0.35 + 0.12 * static_cast<double>(i % 7);
        analysis->clusters.push_back(static_cast<std::int32_t>(group));
        analysis->xy.push_back(centres[group][0] + static_cast<float>(radius * std::cos(angle)));
        analysis->xy.push_back(centres[group][1] + static_cast<float>(radius * std::sin(angle)));
        vectors.push_back(static_cast<float>(group));
        vectors.push_back(static_cast<float>(i));
    }
    const std::vector<float> xy = analysis->xy;
    analysis->index = VectorIndex(ids, std::move(vectors), 2);
    area<LibraryOpeningCoordinator>(app.model()).setSnapshot(analysis);
    area<LibraryState>(app.model()).setViewMode(ViewMode::map);
    settle();
    MapPanel* panel = MapPanel::of(app.mainView().view(ViewKinds::map));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->map() != nullptr && panel->isVisible(); }, 5000));

    auto& firstRun = area<FirstRunCoordinator>(app.model());
    Onboarding onboarding = firstRun.onboarding();
    onboarding.tour = GuidedTour{0};
    firstRun.setOnboarding(onboarding);
    firstRun.showTourScreen(onboarding.tour->currentHint().screen);
    settle();
    QWidget* card = app.mainWindow()->findChild<QWidget*>(QStringLiteral("tourCard"));
    ASSERT_NE(card, nullptr);
    float touringScale = 0;
    for (const QSize size : {QSize(1200, 760), QSize(1000, 700)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        app.mainWindow()->resize(size);
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible(); }, 5000));
        ASSERT_EQ(area<LibraryState>(app.model()).viewMode(), ViewMode::map);
        const MapViewCore& core = panel->map()->core();
        ASSERT_FLOAT_EQ(core.scale(), core.fitScale());
        const QRect r(panel->mapFrom(app.mainWindow(), card->mapTo(app.mainWindow(), QPoint(0, 0))), card->size());
        ASSERT_TRUE(r.intersects(panel->rect())) << "the card lies over the map";
        const float width = static_cast<float>(panel->width()), height = static_cast<float>(panel->height());
        const float top = height - static_cast<float>(r.top()), bottom = top - static_cast<float>(r.height());
        const MapViewBox fitted = core.fittedBox();
        EXPECT_TRUE(fitted.maxX <= r.left() || fitted.minX >= r.left() + r.width() || fitted.maxY <= bottom ||
                    fitted.minY >= top)
            << "fitted " << fitted.minX << "," << fitted.minY << " to " << fitted.maxX << "," << fitted.maxY;
        int under = 0;
        for (std::size_t i = 0; i < xy.size(); i += 2) {
            const float x = (xy[i] - core.center()[0]) * core.scale() + width / 2;
            const float y = (xy[i + 1] - core.center()[1]) * core.scale() + height / 2;
            if (x > r.left() && x < r.left() + r.width() && y > bottom && y < top) ++under;
        }
        EXPECT_EQ(under, 0) << "dots under the card";
        touringScale = core.fitScale();
    }
    onboarding.tour.reset();
    firstRun.setOnboarding(onboarding);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->isVisible(); }, 5000));
    MapViewCore& core = panel->map()->core();
    EXPECT_FLOAT_EQ(core.scale(), core.fitScale());
    EXPECT_GT(core.fitScale(), touringScale) << "the map takes the card's room back";

    // A map the user has zoomed stays where they put it when the card comes.
    core.zoom(1.5f, {300, 300});
    const float zoomed = core.scale();
    const auto centre = core.center();
    onboarding.tour = GuidedTour{0};
    firstRun.setOnboarding(onboarding);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isVisible(); }, 5000));
    EXPECT_FLOAT_EQ(core.scale(), zoomed);
    EXPECT_EQ(core.center(), centre);
}

// The search field's help names the captions the language model wrote for
// the typed description; with several long ones it ran past the window's
// trailing edge. Shown at the field's trailing end, it stays in the window.
TEST_F(MainWindowViewTest, TheSearchFieldsCaptionHelpStaysInsideTheWindow) {
    addSamples(3);
    StudioApp& app = open(1200);
    auto& library = area<LibraryState>(app.model());
    library.setTextSearchAvailable(true);
    library.setSearchCaptions({"dry snare with a short tail and a little room", "tight hip hop snare crack with a rimshot",
                               "crisp boom bap snare recorded close", "snappy dry rim click from a vintage kit"});
    settle();
    auto* field = app.mainWindow()->findChild<QLineEdit*>(QStringLiteral("toolbarSearchField"));
    ASSERT_NE(field, nullptr);
    for (const QSize size : {QSize(1200, 760), QSize(1000, 700)}) {
        app.mainWindow()->resize(size);
        settle();
        const QPoint at(field->width() - 4, field->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &help);
        QWidget* tip = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
            return tip != nullptr;
        }, 5000));
        const QRect window(app.mainWindow()->mapToGlobal(QPoint(0, 0)), app.mainWindow()->size());
        EXPECT_TRUE(window.contains(tip->geometry()))
            << size.width() << ": tip at " << tip->x() << "," << tip->y() << " " << tip->width() << "x" << tip->height();
        // The offscreen screen is smaller than the window and pulls a tip
        // back onto itself; a window on a larger screen gets no such help,
        // so the tip must fit where Qt puts it first, just after the pointer.
        EXPECT_LE(field->mapToGlobal(at).x() + 2 + tip->width(), window.right())
            << size.width() << ": a tip " << tip->width() << " px wide";
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible(); }, 5000));
    }
}

// The editor alone under the list, on a trimmed sound with a fade and an
// edit, so the trim's buttons and the open "Edit sound" section make it
// tallest: at the default size and at 1000x700 it keeps its body whole
// (it folded to its header at 1000x700, 29 px short of the list's least
// height), and the list keeps its header and two rows above it.
TEST_F(MainWindowViewTest, TheEditorKeepsItsEditSectionInTheWindowAtTheDefaultSizeAndSmaller) {
    addSamples(3);
    StudioApp& app = open(1200);
    const std::optional<SampleRecord> first = firstAnalysed(app);
    ASSERT_TRUE(first);
    SampleEdit faster;
    faster.speedSemitones = 5;
    area<TrimCoordinator>(app.model()).setTrim(SampleTrim(0.2, 1.7, 0.3, faster), first->id, "Trim");
    area<EditorState>(app.model()).updateDrawer([](SampleEditorDrawer& drawer) { drawer.open(); });
    area<FocusCoordinator>(app.model()).select(first->id, false, false, false);
    settle();
    SampleEditorPanel* editorPanel = SampleEditorPanel::of(app.mainView().view(ViewKinds::sampleEditor));
    QWidget* mainArea = app.mainWindow()->findChild<QWidget*>(QStringLiteral("mainArea"));
    QWidget* detail = app.mainWindow()->findChild<QWidget*>(QStringLiteral("detail"));
    ASSERT_TRUE(editorPanel && mainArea && detail);
    auto* view = qobject_cast<QTreeView*>(app.table().widget());
    ASSERT_NE(view, nullptr);
    for (const QSize size : {QSize(1200, 760), QSize(1000, 700)}) {
        const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height());
        app.mainWindow()->resize(size);
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editorPanel->isHeaderOnly(); }, 5000))
            << what << ": the editor shows its header alone";
        ASSERT_TRUE(editorPanel->shown().edit.open) << what << ": the edit section is closed";
        // Whole, its waveform shorter where the room asks for it.
        EXPECT_GE(editorPanel->widget()->height(), editorPanel->openHeight() - editorPanel->yieldable()) << what;
        EXPECT_GE(editorPanel->widget()->height(), editorPanel->widget()->sizeHint().height()) << what;
        EXPECT_LE(editorPanel->widget()->geometry().bottom(), detail->height()) << what;
        // The list above keeps its column titles and two rows.
        EXPECT_GE(mainArea->height(), MainWindowView::mainAreaLeastHeightBesideOneDrawer) << what;
        EXPECT_GE(view->viewport()->height(), 2 * view->sizeHintForRow(0)) << what;
    }
}

// The drawers under the library share the detail column's height: with a
// full drum machine, the melody and the editor open in the default window,
// the editor and then the melody show their headers alone and the drum rows
// keep theirs; a taller window gives every drawer its body back.
TEST_F(MainWindowViewTest, TheDrawersShareTheColumnsHeightLowestPriorityFirst) {
    addSamples(3);
    StudioApp& app = open(1200);
    app.mainWindow()->resize(1200, 760);
    std::vector<DrumTrack> tracks;
    for (int i = 0; i < 8; ++i) {
        DrumTrack track;
        track.id = "T" + std::to_string(i);
        track.label = "Track " + std::to_string(i);
        track.sampleID = 1;
        track.setHits(DrumTrack::Hits(16, i % 2 == 0));
        tracks.push_back(std::move(track));
    }
    auto& drums = area<DrumsCoordinator>(app.model());
    drums.openDrums();
    drums.applyDrumPattern(DrumPattern(std::move(tracks), 0, 1));
    area<MelodyCoordinator>(app.model()).openMelody();
    area<EditorState>(app.model()).updateDrawer([](SampleEditorDrawer& drawer) { drawer.open(); });
    settle();

    MainWindowView& view = app.mainView();
    DrumPanel* drumPanel = DrumPanel::of(view.view(ViewKinds::drums));
    MelodyPanel* melodyPanel = MelodyPanel::of(view.view(ViewKinds::melody));
    SampleEditorPanel* editorPanel = SampleEditorPanel::of(view.view(ViewKinds::sampleEditor));
    ASSERT_TRUE(drumPanel && melodyPanel && editorPanel);
    QWidget* detail = app.mainWindow()->findChild<QWidget*>(QStringLiteral("detail"));
    QWidget* mainArea = app.mainWindow()->findChild<QWidget*>(QStringLiteral("mainArea"));
    ASSERT_TRUE(detail && mainArea);
    // Each drawer lies inside the column, under the one before it, with the
    // rows it shows inside it.
    const auto laidOut = [&](const std::string& what) {
        int top = mainArea->geometry().bottom();
        EXPECT_GE(mainArea->height(), MainWindowView::mainAreaLeastHeight) << what;
        for (HeightSharingPanel* panel : std::vector<HeightSharingPanel*>{melodyPanel, drumPanel, editorPanel}) {
            const QRect frame = panel->widget()->geometry();
            EXPECT_GT(frame.top(), top) << what << ": " << panel->widget()->objectName().toStdString();
            EXPECT_LE(frame.bottom(), detail->height()) << what << ": " << panel->widget()->objectName().toStdString();
            EXPECT_GE(frame.height(), panel->widget()->minimumSizeHint().height())
                << what << ": " << panel->widget()->objectName().toStdString();
            top = frame.bottom();
        }
    };
    // At the default size the melody's roll and the drum rows grow shorter
    // and every drawer keeps its body; at the least size the editor gives way.
    struct Case {
        int height;
        bool editorFolded, melodyFolded, drumsFolded;
    };
    for (const Case c : {Case{760, false, false, false}, Case{680, true, false, false}, Case{1200, false, false, false},
                         Case{680, true, false, false}}) {
        const std::string what = "1200x" + std::to_string(c.height);
        app.mainWindow()->resize(1200, c.height);
        ASSERT_TRUE(QTest::qWaitFor([&] { return drumPanel->shown().headerOnly == c.drumsFolded &&
                                                 melodyPanel->shown().headerOnly == c.melodyFolded &&
                                                 editorPanel->isHeaderOnly() == c.editorFolded; }, 5000))
            << what << ": editor " << editorPanel->isHeaderOnly() << ", melody " << melodyPanel->shown().headerOnly
            << ", drums " << drumPanel->shown().headerOnly;
        settle();
        EXPECT_EQ(drumPanel->shown().rows.size(), 8u) << what;
        laidOut(what);
    }
}

// A drawer that grows while the user works in it keeps its body under the
// pointer: a trim swept when the editor only just fits gives the trim row
// its buttons, the editor's waveform growing shorter for them, so neither
// the editor nor the melody above folds.
TEST_F(MainWindowViewTest, TheDrawerUnderThePointerKeepsItsBodyWhenItGrows) {
    addSamples(3);
    StudioApp& app = open(1200);
    app.mainWindow()->resize(1200, 1200);
    const std::optional<SampleRecord> first = firstAnalysed(app);
    ASSERT_TRUE(first);
    DrumTrack kick;
    kick.id = "K";
    kick.label = "Kick";
    kick.sampleID = first->id;
    kick.setHits(DrumTrack::Hits(16, true));
    openEveryDrawerOn(app, first->id);
    area<DrumsCoordinator>(app.model()).applyDrumPattern(DrumPattern({kick}, 0, 1));
    settle();

    MainWindowView& view = app.mainView();
    MelodyPanel* melodyPanel = MelodyPanel::of(view.view(ViewKinds::melody));
    SampleEditorPanel* editorPanel = SampleEditorPanel::of(view.view(ViewKinds::sampleEditor));
    QWidget* mainArea = app.mainWindow()->findChild<QWidget*>(QStringLiteral("mainArea"));
    ASSERT_TRUE(melodyPanel && editorPanel && mainArea);
    ASSERT_EQ(editorPanel->shown().body, "editor");
    ASSERT_FALSE(editorPanel->isHeaderOnly());
    const int untrimmed = editorPanel->openHeight();
    // The window just tall enough for every drawer whole beside the list's
    // least rows.
    auto* list = qobject_cast<QTreeView*>(app.table().widget());
    ASSERT_NE(list, nullptr);
    const int leastRows = BottomPanelHeights::listLeastRows * LibraryTable::rowHeight;
    const int slack = list->viewport()->height() - leastRows;
    ASSERT_GT(slack, 0);
    app.mainWindow()->resize(1200, 1200 - slack);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->viewport()->height() == leastRows; }, 5000));
    ASSERT_FALSE(editorPanel->isHeaderOnly());
    ASSERT_FALSE(melodyPanel->shown().headerOnly);

    QCursor::setPos(editorPanel->widget()->mapToGlobal(editorPanel->widget()->rect().center()));
    area<TrimCoordinator>(app.model()).setTrimRange(ClosedRange{0.5, 1.5});
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorPanel->openHeight() > untrimmed; }, 5000));
    settle();
    EXPECT_FALSE(editorPanel->isHeaderOnly());
    // The editor's waveform gives the trim its room, so the melody keeps
    // its body too.
    EXPECT_FALSE(melodyPanel->shown().headerOnly);
    EXPECT_GE(editorPanel->widget()->height(), editorPanel->widget()->sizeHint().height());
    EXPECT_LT(editorPanel->widget()->height(), editorPanel->openHeight());
    EXPECT_GE(mainArea->height(), MainWindowView::mainAreaLeastHeight);
    EXPECT_GE(list->viewport()->height(), leastRows);
}


namespace {

// A control's place on the screen.
QRect onScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// Five seconds pass for the window's one-off timers: each one due by then
// fires now, in place of waiting it out.
void fiveSecondsPass() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QTimer* timer : top->findChildren<QTimer*>())
            if (timer->isActive() && timer->isSingleShot() && timer->remainingTime() <= 5000) timer->start(0);
}

}  // namespace

// With the editor folded to its compact row under the drum machine, a click
// on a row opened it about 2.5 s later, once the pointer rested, and pushed
// the drum machine's controls up under the hand on its way to them; Space or
// an arrow key let the held change go at that key. On every road the editor
// opens at once, as the answer to the selection, and then nothing moves: the
// chosen row, the drum machine's Add Selected and the editor stay where they
// were after the action, at once and five seconds later.
TEST_F(MainWindowViewTest, TheFoldedEditorOpensAtOnceOnEveryRoadAndThenNothingMoves) {
    addSamples(40);
    StudioApp& app = open(1400);
    app.mainWindow()->resize(1400, 900);
    analyseListed(app, 40);
    area<DrumsCoordinator>(app.model()).openDrums();
    settle();
    auto* view = qobject_cast<QTreeView*>(app.table().widget());
    SampleEditorPanel* editor = SampleEditorPanel::of(app.mainView().view(ViewKinds::sampleEditor));
    DrumPanel* drums = DrumPanel::of(app.mainView().view(ViewKinds::drums));
    ASSERT_TRUE(view && editor && drums);
    QPushButton* drumAdd = nullptr;
    for (auto* each : drums->widget()->findChildren<QPushButton*>())
        if (each->text() == QStringLiteral("Add Selected")) drumAdd = each;
    ASSERT_NE(drumAdd, nullptr);
    QWidget* rows = view->viewport();
    auto& data = area<LibraryDataCoordinator>(app.model());
    const auto clickRow = [&](int row) {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QCursor::setPos(rows->mapToGlobal(at));
        QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, at);
    };
    const auto key = [&](Qt::Key pressed) {
        view->setFocus();
        QTest::keyClick(view, pressed);
    };
    const auto shiftClickRow = [&](int row) {
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QCursor::setPos(rows->mapToGlobal(at));
        QTest::mouseClick(rows, Qt::LeftButton, Qt::ShiftModifier, at);
    };
    struct Road {
        std::string what;
        int selectedBefore;  // the row selected before the editor folds, or -1
        std::vector<std::function<void()>> steps;
        std::size_t selected = 1;  // the samples selected at the end
    };
    const std::vector<Road> roads{
        {"a click on a row", -1, {[&] { clickRow(2); }}},
        {"the Down arrow", 1, {[&] { key(Qt::Key_Down); }}},
        {"a click on a row, then Space to play", -1, {[&] { clickRow(2); }, [&] { key(Qt::Key_Space); }}},
        {"a click on a row, then the Down arrow", -1, {[&] { clickRow(1); }, [&] { key(Qt::Key_Down); }}},
        {"a click on a row, then a shift-click three rows below", -1,
         {[&] { clickRow(1); }, [&] { shiftClickRow(4); }}, 4},
    };
    for (const Road& road : roads) {
        area<SelectionState>(app.model()).select(std::nullopt);
        if (road.selectedBefore >= 0)
            if (const auto each = data.visibleSample(road.selectedBefore))
                area<FocusCoordinator>(app.model()).select(each->id, false, false, false);
        area<EditorState>(app.model()).updateDrawer(
            [](SampleEditorDrawer& drawer) { drawer.presentation = SampleEditorDrawer::Presentation::compact; });
        if (road.selectedBefore >= 0) view->setCurrentIndex(view->model()->index(road.selectedBefore, 0));
        settle();
        ASSERT_EQ(editor->shown().presentation, "compact") << road.what;
        for (std::size_t step = 0; step < road.steps.size(); ++step) {
            const std::string what = road.what + ", step " + std::to_string(step + 1);
            road.steps[step]();
            settle();
            ASSERT_EQ(editor->shown().presentation, "open") << what << ": the editor does not open";
            // Opened in full, not held at the compact row's height.
            EXPECT_EQ(editor->widget()->height(), editor->widget()->sizeHint().height()) << what;
            const QModelIndex current = view->currentIndex();
            ASSERT_TRUE(current.isValid()) << what;
            const QRect row = view->visualRect(current);
            const QRect add = onScreen(drumAdd), opened = onScreen(editor->widget());
            EXPECT_TRUE(rows->rect().contains(row)) << what << ": the chosen row lies under the editor";
            fiveSecondsPass();
            settle();
            EXPECT_EQ(view->visualRect(view->currentIndex()), row) << what << ": the chosen row moved";
            EXPECT_EQ(onScreen(drumAdd), add) << what << ": the drums' Add Selected moved";
            EXPECT_EQ(onScreen(editor->widget()), opened) << what << ": the editor moved";
        }
        EXPECT_EQ(area<SelectionState>(app.model()).selectedIDs().size(), road.selected) << road.what;
    }
}

// "Add Selected" rose with each track it added, the drum machine growing
// into the list above it; it stays under the pointer while the user clicks
// it, and the drum machine shows every row at once.
TEST_F(MainWindowViewTest, AddSelectedStaysUnderThePointerAsTracksAreAdded) {
    addSamples(6);
    StudioApp& app = open(1400);
    app.mainWindow()->resize(1400, 900);
    analyseListed(app, 4);
    auto& data = area<LibraryDataCoordinator>(app.model());
    const auto choose = [&](int row) {
        if (const auto each = data.visibleSample(row))
            area<FocusCoordinator>(app.model()).select(each->id, false, false, false);
        settle();
    };
    area<DrumsCoordinator>(app.model()).openDrums();
    choose(0);
    DrumPanel* panel = DrumPanel::of(app.mainView().view(ViewKinds::drums));
    QPushButton* add = button(QStringLiteral("Add Selected"));
    ASSERT_TRUE(panel && add);
    ASSERT_TRUE(add->isEnabled());
    const QPoint place = add->mapToGlobal(QPoint(0, 0));
    QCursor::setPos(add->mapToGlobal(add->rect().center()));
    for (std::size_t tracks = 1; tracks <= 3; ++tracks) {
        choose(static_cast<int>(tracks) - 1);
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->shown().rows.size() == tracks; }, 5000));
        settle();
        EXPECT_EQ(add->mapToGlobal(QPoint(0, 0)), place) << "with " << tracks << " tracks";
    }
    EXPECT_GE(panel->widget()->height(), panel->openHeight()) << "every row shows at once";
}

// The drawers changed size 1.5-2.6 s after a click, once the pointer had
// rested, so the next click landed on another control. After each click,
// the same command from the Sample menu with the pointer on the button, or
// Enter on the focused button, the control stays where it was: at once, and
// five seconds later. Space stays the window's play key on a button.
TEST_F(MainWindowViewTest, TheClickedControlStaysWhereItWasAfterTheClickAndTheRest) {
    addSamples(40);
    StudioApp& app = open(1400);
    app.mainWindow()->resize(1400, 900);
    analyseListed(app, 5);
    area<DrumsCoordinator>(app.model()).openDrums();
    area<MelodyCoordinator>(app.model()).openMelody();
    settle();
    DrumPanel* drums = DrumPanel::of(app.mainView().view(ViewKinds::drums));
    MelodyPanel* melody = MelodyPanel::of(app.mainView().view(ViewKinds::melody));
    QWidget* detail = app.mainWindow()->findChild<QWidget*>(QStringLiteral("detail"));
    ASSERT_TRUE(drums && melody && detail);
    QPushButton* drumAdd = nullptr;
    for (auto* each : drums->widget()->findChildren<QPushButton*>())
        if (each->text() == QStringLiteral("Add Selected")) drumAdd = each;
    auto* removeAll = drums->widget()->findChild<QPushButton*>(QStringLiteral("removeAllTracks"));
    ASSERT_TRUE(drumAdd && removeAll);
    // The melody's shown header form holds the Add Selected the user sees.
    const auto melodyAdd = [&] {
        for (auto* each : melody->widget()->findChildren<QPushButton*>(QStringLiteral("melodyAddSelected")))
            if (each->isVisibleTo(app.mainWindow())) return each;
        return static_cast<QPushButton*>(nullptr);
    };

    struct Click {
        std::string what;
        std::function<QPushButton*()> control;
        int selectRow;     // the list row selected first, or -1
        QString menuItem;  // the menu's road to the command; empty: the button
        std::function<bool()> done;
        Qt::Key key = Qt::Key_unknown;  // pressed on the focused button in place of the click
    };
    const auto drumTracks = [&](std::size_t count) {
        return [&, count] { return drums->shown().rows.size() == count; };
    };
    const std::vector<Click> clicks{
        {"the drums' Add Selected to 1 track", [&] { return drumAdd; }, 0, {}, drumTracks(1)},
        {"Add to Drum Machine to 2 tracks", [&] { return drumAdd; }, 1, QStringLiteral("Add to Drum Machine"),
         drumTracks(2)},
        {"the drums' Add Selected to 3 tracks", [&] { return drumAdd; }, 2, {}, drumTracks(3)},
        {"the drums' Add Selected to 4 tracks", [&] { return drumAdd; }, 3, {}, drumTracks(4)},
        {"Remove All Tracks", [&] { return removeAll; }, -1, {}, drumTracks(0)},
        {"the drums' Add Selected after Remove All", [&] { return drumAdd; }, 0, {}, drumTracks(1)},
        {"Enter on the drums' Add Selected to 2 tracks", [&] { return drumAdd; }, 1, {}, drumTracks(2), Qt::Key_Return},
        {"Enter on the drums' Add Selected to 3 tracks", [&] { return drumAdd; }, 2, {}, drumTracks(3), Qt::Key_Enter},
        {"Enter on the drums' Add Selected to 4 tracks", [&] { return drumAdd; }, 3, {}, drumTracks(4), Qt::Key_Return},
        {"Enter on Remove All Tracks", [&] { return removeAll; }, -1, {}, drumTracks(0), Qt::Key_Return},
        {"the drums' Add Selected after Remove All, again", [&] { return drumAdd; }, 0, {}, drumTracks(1)},
        {"the melody's Add Selected for its first chip", melodyAdd, 4, {},
         [&] { return melody->shown().tabs.size() == 1; }},
        {"Add to Melody for its second chip", melodyAdd, 1, QStringLiteral("Add to Melody"),
         [&] { return melody->shown().tabs.size() == 2; }},
        {"the melody's Add Selected for its third chip", melodyAdd, 2, {},
         [&] { return melody->shown().tabs.size() == 3; }},
        {"Enter on the melody's Add Selected for its fourth chip", melodyAdd, 3, {},
         [&] { return melody->shown().tabs.size() == 4; }, Qt::Key_Return},
    };
    const auto menuAction = [&](const QString& title) -> QAction* {
        for (QAction* action : app.mainWindow()->findChildren<QAction*>())
            if (action->text() == title) return action;
        return nullptr;
    };
    for (const Click& click : clicks) {
        auto* list = qobject_cast<QTreeView*>(app.table().widget());
        ASSERT_NE(list, nullptr);
        if (click.selectRow >= 0) {
            // The user's road: a click on the row.
            const QPoint at = list->visualRect(list->model()->index(click.selectRow, 0)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        settle();
        QPushButton* control = click.control();
        ASSERT_NE(control, nullptr) << click.what;
        ASSERT_TRUE(control->isEnabled()) << click.what;
        const QRect before = onScreen(control);
        const int scrolled = list->verticalScrollBar()->value();
        if (click.key != Qt::Key_unknown) {
            // The keyboard's road: the pointer rests away from the panels.
            QCursor::setPos(app.mainWindow()->mapToGlobal(QPoint(5, 5)));
            app.mainWindow()->activateWindow();
            control->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == control; }, 5000)) << click.what;
            QTest::keyClick(control, click.key);
        } else if (click.menuItem.isEmpty()) {
            QCursor::setPos(control->mapToGlobal(control->rect().center()));
            QTest::mouseClick(control, Qt::LeftButton);
        } else {
            QCursor::setPos(control->mapToGlobal(control->rect().center()));
            QAction* action = menuAction(click.menuItem);
            ASSERT_NE(action, nullptr) << click.what;
            ASSERT_TRUE(action->isEnabled()) << click.what;
            action->trigger();
        }
        ASSERT_TRUE(QTest::qWaitFor(click.done, 5000)) << click.what;
        settle();
        EXPECT_EQ(onScreen(control), before) << click.what << ", at once";
        fiveSecondsPass();
        settle();
        EXPECT_EQ(onScreen(control), before) << click.what << ", five seconds later";
        EXPECT_EQ(list->verticalScrollBar()->value(), scrolled) << click.what << ": the list scrolled";
        EXPECT_EQ(click.control(), control) << click.what << ": another form of the header shows";
    }
}

// The status bar cut its texts off: "Looking through lib (" at its least
// width, a three-line message at its foot. Every text of the bar shows on
// one line inside its label, ends in an ellipsis where it is shortened and
// shows whole in its tooltip.
TEST_F(MainWindowViewTest, StatusTextsShortenWithAnEllipsisAndShowWholeInTheirTooltip) {
    addSamples(3);
    StudioApp& app = open(1400);
    const std::string message =
        "Split \xe2\x80\x9c" "A rather long recording of the dawn chorus by the river.wav\xe2\x80\x9d into 12 sounds.\n"
        "They are in the folder Splits beside the original.\nThe original is unchanged.";
    const std::string file = "A rather long recording of the dawn chorus by the river, second take.wav";
    IndexingState& indexing = area<IndexingState>(app.model());
    QWidget* bar = app.mainWindow()->findChild<QWidget*>(QStringLiteral("statusBar"));
    ASSERT_NE(bar, nullptr);
    // The count line with the message, then the listening's progress on a
    // long file name.
    struct State {
        const char* what;
        bool indexing;
    };
    for (const State state : {State{"the message", false}, State{"the progress", true}})
    for (const int width : {1400, 1100, 0}) {
        if (state.indexing) {
            indexing.modifySchedule([](IndexingSchedule& schedule) { schedule.phase = IndexingSchedule::Phase::indexing; });
            indexing.setProgress(IndexProgress{1200, 17, 0, file});
        } else {
            area<MessagesCoordinator>(app.model()).setStatusMessage(message);
        }
        app.mainWindow()->resize(std::max(width, app.mainWindow()->minimumSizeHint().width()), 800);
        settle();
        const std::string what = std::string(state.what) + " at " + std::to_string(app.mainWindow()->width());
        bool messageShown = false;
        for (const QLabel* label : bar->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(bar) || label->text().isEmpty()) continue;
            const QString text = label->text();
            const std::string name = what + ": \"" + text.toStdString() + "\"";
            EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << name;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width()) << name;
            EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height()) << name;
            EXPECT_GE(label->geometry().left(), 0) << name;
            EXPECT_LE(label->geometry().right(), bar->width()) << name;
            // The bar puts a separator before the message.
            const QString whole = label->toolTip();
            const bool isMessage = whole.endsWith(QString::fromStdString(message));
            if (isMessage || whole.endsWith(QString::fromStdString(file))) {
                EXPECT_TRUE(text.endsWith(QChar(0x2026))) << name << " is cut without an ellipsis";
                messageShown = messageShown || isMessage;
            }
        }
        if (!state.indexing) {
            EXPECT_TRUE(messageShown) << what << ": no label shows the message with it whole in its tooltip";
        }
    }
}

namespace {

// The scroll area `control` lies in, below `drawer`; none when it lies in
// none.
const QAbstractScrollArea* scrolledIn(const QWidget* control, const QWidget* drawer) {
    for (const QWidget* each = control->parentWidget(); each && each != drawer; each = each->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(each))
            if (area->viewport()->isAncestorOf(control)) return area;
    return nullptr;
}

// Whether `control`, in `area`, shows in its viewport or scrolls into it:
// whole across, and within the reach of its vertical scroll bar, which
// shows where it has somewhere to go.
testing::AssertionResult scrollsIntoView(const QWidget* control, const QAbstractScrollArea* area) {
    const QWidget* viewport = area->viewport();
    const QRect at(control->mapTo(viewport, QPoint(0, 0)), control->size());
    if (at.left() < 0 || at.right() > viewport->width() - 1)
        return testing::AssertionFailure() << "it lies across the edge of its scroll area";
    const QScrollBar* bar = area->verticalScrollBar();
    // The scroll values that show it whole.
    const int from = bar->value() + at.bottom() + 1 - viewport->height(), to = bar->value() + at.top();
    if (std::max(from, bar->minimum()) > std::min(to, bar->maximum()))
        return testing::AssertionFailure() << "no scroll of its area shows it whole";
    if (bar->maximum() > bar->minimum() && !bar->isVisibleTo(area))
        return testing::AssertionFailure() << "its scroll area shows no scroll bar";
    return testing::AssertionSuccess();
}

// Each open drawer lies under what is above it and above the status bar,
// every control it shows inside it (or inside a scroll area of it, shown
// by scrolling) and none over another.
void expectDrawersLaidOut(const std::string& what, const QTreeView* list, const QWidget* bar,
                          const std::vector<HeightSharingPanel*>& panels) {
    QWidget* detail = bar->parentWidget();
    int top = list->mapTo(detail, QPoint(0, list->height())).y() - 1;
    for (HeightSharingPanel* panel : panels) {
        QWidget* drawer = panel->widget();
        if (!drawer->isVisible() || drawer->height() == 0) continue;
        const std::string name = what + ": " + drawer->objectName().toStdString();
        const QRect frame = drawer->geometry();
        EXPECT_GT(frame.top(), top) << name << " lies over what is above it";
        EXPECT_LE(frame.bottom(), bar->geometry().top()) << name << " runs under the status bar";
        top = frame.bottom();
        std::vector<std::pair<QWidget*, QRect>> controls;
        for (QWidget* control : drawer->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(drawer) || control->focusPolicy() == Qt::NoFocus) continue;
            QRect at(control->mapTo(drawer, QPoint(0, 0)), control->size());
            const std::string said = name + ": " + control->metaObject()->className() + " \"" +
                                     control->objectName().toStdString() + "\" at " + std::to_string(at.y()) + "+" +
                                     std::to_string(at.height());
            if (const QAbstractScrollArea* scrolled = scrolledIn(control, drawer)) {
                EXPECT_TRUE(scrollsIntoView(control, scrolled)) << said;
                // What shows of it is what its scroll area's viewport shows.
                const QWidget* viewport = scrolled->viewport();
                at &= QRect(viewport->mapTo(drawer, QPoint(0, 0)), viewport->size());
                EXPECT_TRUE(at.isEmpty() || drawer->rect().contains(at))
                    << said << ": its scroll area lies outside its drawer of " << drawer->height();
                if (at.isEmpty()) continue;
            } else {
                EXPECT_TRUE(drawer->rect().contains(at)) << said << " lies outside its drawer of " << drawer->height();
            }
            controls.emplace_back(control, at);
        }
        // No control is drawn over another.
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const auto& [a, aAt] = controls[i];
                const auto& [b, bAt] = controls[j];
                if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
                EXPECT_FALSE(aAt.intersects(bAt))
                    << name << ": " << a->metaObject()->className() << " \"" << a->objectName().toStdString()
                    << "\" and " << b->metaObject()->className() << " \"" << b->objectName().toStdString()
                    << "\" overlap";
            }
    }
}

}  // namespace

// The drawers under the list did not all fit: at 1400x900 the editor's
// "Edit sound" lay under the status bar, and with the drum machine and the
// melody open as well the list kept one row and the trim row was drawn over
// the waveform. With every combination of the three open, at the default
// window (the inspector floating) and at 1400x900 (docked and floating),
// every control an open drawer shows lies inside it and above the status
// bar, no drawer lies over another and the list keeps five rows.
TEST_F(MainWindowViewTest, EveryCombinationOfTheDrawersFitsUnderFiveRowsOfTheList) {
    addSamples(8);
    StudioApp& app = open(1200);
    const std::optional<SampleRecord> first = firstAnalysed(app);
    ASSERT_TRUE(first);
    analyseListed(app, 5);
    SampleEdit faster;
    faster.speedSemitones = 5;
    area<TrimCoordinator>(app.model()).setTrim(SampleTrim(0.2, 1.7, 0.3, faster), first->id, "Trim");
    area<FocusCoordinator>(app.model()).select(first->id, false, false, false);
    std::vector<DrumTrack> tracks;
    for (int i = 0; i < 4; ++i) {
        DrumTrack track;
        track.id = "T" + std::to_string(i);
        track.label = "Track " + std::to_string(i);
        track.sampleID = first->id;
        track.setHits(DrumTrack::Hits(16, i % 2 == 0));
        tracks.push_back(std::move(track));
    }
    auto& drums = area<DrumsCoordinator>(app.model());
    drums.openDrums();
    drums.applyDrumPattern(DrumPattern(std::move(tracks), 0, 1));
    auto& melody = area<MelodyCoordinator>(app.model());
    melody.openMelody();
    melody.addToMelody({first->id});
    settle();

    MainWindowView& view = app.mainView();
    auto* drumPanel = DrumPanel::of(view.view(ViewKinds::drums));
    auto* melodyPanel = MelodyPanel::of(view.view(ViewKinds::melody));
    auto* editorPanel = SampleEditorPanel::of(view.view(ViewKinds::sampleEditor));
    QWidget* detail = app.mainWindow()->findChild<QWidget*>(QStringLiteral("detail"));
    QWidget* bar = app.mainWindow()->findChild<QWidget*>(QStringLiteral("statusBar"));
    auto* list = qobject_cast<QTreeView*>(app.table().widget());
    ASSERT_TRUE(drumPanel && melodyPanel && editorPanel && detail && bar && list);
    const std::vector<HeightSharingPanel*> panels{melodyPanel, drumPanel, editorPanel};

    struct Window {
        QSize size;
        bool docked;
    };
    for (const Window window : {Window{{1200, 760}, false}, Window{{1200, 760}, true}, Window{{1400, 900}, true},
                                Window{{1400, 900}, false}}) {
        auto& windows = area<WindowCoordinator>(app.model());
        windows.setInspectorLayout(InspectorPlacement::settingDockedInspector(windows.inspectorLayout(), window.docked));
        app.mainWindow()->resize(window.size);
        settle();
        for (int open = 1; open < 8; ++open) {
            const bool melodyOpen = open & 1, drumsOpen = open & 2, editorOpen = open & 4;
            melody.setMelodyOpen(melodyOpen);
            if (melodyOpen) melody.openMelody();
            if (drumsOpen) drums.openDrums(); else drums.closeDrumPanel();
            area<EditorState>(app.model()).updateDrawer([&](SampleEditorDrawer& drawer) {
                if (editorOpen) drawer.open(); else drawer.close();
            });
            settle();
            const std::string what = std::to_string(window.size.width()) + "x" + std::to_string(window.size.height()) +
                                     (window.docked ? " docked" : " floating") + (melodyOpen ? " +melody" : "") +
                                     (drumsOpen ? " +drums" : "") + (editorOpen ? " +editor" : "");
            // Five whole rows, the editor in its tallest form open alone too
            // (it kept 4.8 at the default size), and a drawer open alone
            // keeps its body.
            const double rows = double(list->viewport()->height()) / list->sizeHintForRow(0);
            EXPECT_GE(rows, BottomPanelHeights::listLeastRows) << what << ": the list's rows";
            if (open == 1 || open == 2 || open == 4)
                for (HeightSharingPanel* panel : panels)
                    if (panel->widget()->isVisible()) {
                        EXPECT_FALSE(panel->isHeaderOnly()) << what << ": the drawer open alone folded";
                    }
            expectDrawersLaidOut(what, list, bar, panels);
        }
    }
}

// At 1400x900 with the melody, the drum machine and the editor open, the
// editor folded to its header (its waveform, trim and Edit sound out of
// reach) while the empty melody and drum machine each kept some 200 px of
// invitation. An empty drawer grows shorter as its rows or its roll would,
// before any drawer folds: the editor keeps its body, in its tallest form
// too, docked and floating.
TEST_F(MainWindowViewTest, EmptyDrawersGiveUpTheirInvitationsRoomBeforeTheEditorFolds) {
    addSamples(8);
    StudioApp& app = open(1400);
    const std::optional<SampleRecord> first = firstAnalysed(app);
    ASSERT_TRUE(first);
    openEveryDrawerOn(app, first->id);

    MainWindowView& view = app.mainView();
    auto* drumPanel = DrumPanel::of(view.view(ViewKinds::drums));
    auto* melodyPanel = MelodyPanel::of(view.view(ViewKinds::melody));
    auto* editorPanel = SampleEditorPanel::of(view.view(ViewKinds::sampleEditor));
    QWidget* bar = app.mainWindow()->findChild<QWidget*>(QStringLiteral("statusBar"));
    auto* list = qobject_cast<QTreeView*>(app.table().widget());
    ASSERT_TRUE(drumPanel && melodyPanel && editorPanel && bar && list);
    auto* drumsEmpty = drumPanel->widget()->findChild<QWidget*>(QStringLiteral("drumEmpty"));
    auto* melodyEmpty = melodyPanel->widget()->findChild<QWidget*>(QStringLiteral("melodyEmpty"));
    ASSERT_TRUE(drumsEmpty && melodyEmpty);
    const std::vector<HeightSharingPanel*> panels{melodyPanel, drumPanel, editorPanel};
    auto& drums = area<DrumsCoordinator>(app.model());
    auto& melody = area<MelodyCoordinator>(app.model());

    auto& windows = area<WindowCoordinator>(app.model());
    for (const bool trimmed : {false, true}) {
        if (trimmed) {
            SampleEdit faster;
            faster.speedSemitones = 5;
            area<TrimCoordinator>(app.model()).setTrim(SampleTrim(0.2, 1.7, 0.3, faster), first->id, "Trim");
        }
        for (const bool docked : {true, false}) {
            windows.setInspectorLayout(InspectorPlacement::settingDockedInspector(windows.inspectorLayout(), docked));
            app.mainWindow()->resize(1400, 900);
            settle();
            const std::string what =
                std::string(trimmed ? "trimmed" : "untrimmed") + (docked ? ", docked" : ", floating");
            EXPECT_FALSE(editorPanel->isHeaderOnly()) << what << ": the editor folded to its header";
            EXPECT_EQ(editorPanel->shown().body, "editor") << what;
            EXPECT_FALSE(drumPanel->shown().headerOnly) << what;
            EXPECT_FALSE(melodyPanel->shown().headerOnly) << what;
            // The invitations still show, as a line each.
            for (QWidget* invitation : {drumsEmpty, melodyEmpty}) {
                EXPECT_TRUE(invitation->isVisibleTo(app.mainWindow())) << what;
                EXPECT_GE(invitation->height(), invitation->fontMetrics().height()) << what;
            }
            const double rows = double(list->viewport()->height()) / list->sizeHintForRow(0);
            EXPECT_GE(rows, BottomPanelHeights::listLeastRows) << what << ": the list's rows";
            expectDrawersLaidOut(what, list, bar, panels);

            // A first drum track and a first melody track take the room
            // their invitations held: no drawer moves, grows or folds.
            std::vector<QRect> before;
            for (HeightSharingPanel* panel : panels) before.push_back(onScreen(panel->widget()));
            drums.addToDrums({first->id}, std::nullopt);
            melody.addToMelody({first->id});
            settle();
            ASSERT_EQ(drumPanel->shown().rows.size(), 1u) << what;
            ASSERT_EQ(melodyPanel->shown().tabs.size(), 1u) << what;
            for (std::size_t i = 0; i < panels.size(); ++i) {
                EXPECT_EQ(onScreen(panels[i]->widget()), before[i])
                    << what << ": " << panels[i]->widget()->objectName().toStdString() << " changed as it filled";
                EXPECT_FALSE(panels[i]->isHeaderOnly()) << what;
            }
            expectDrawersLaidOut(what + ", filled", list, bar, panels);
            drums.removeAllDrumTracks();
            melody.removeMelodyTrack(area<MelodyState>(app.model()).pattern().tracks.front().id);
            settle();
            ASSERT_TRUE(drumsEmpty->isVisibleTo(app.mainWindow()) && melodyEmpty->isVisibleTo(app.mainWindow()))
                << what;
            for (std::size_t i = 0; i < panels.size(); ++i)
                EXPECT_EQ(onScreen(panels[i]->widget()), before[i])
                    << what << ": " << panels[i]->widget()->objectName().toStdString() << " changed as it emptied";
        }
    }
}
