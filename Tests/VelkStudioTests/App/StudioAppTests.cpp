#include <gtest/gtest.h>

#include <QTextBrowser>

#include <QAbstractScrollArea>
#include <QWindow>

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QTimer>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "StudioAppFixture.hpp"
#include "OffscreenApp.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/App/ReadyCheck.hpp"
#include "VelkStudio/App/Shell.hpp"
#include "VelkStudio/Views/Support/SearchFieldFinder.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkStudio/Views/Map/MapPanel.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/App/WindowGeometry.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "../Coordination/ModelRoot.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

using namespace velk;

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A library of a few dozen samples made through the store, in a data folder.
class StudioAppTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }

    void SetUp() override {
        const auto root = data_ / "Sounds";
        std::vector<ScannedFile> files;
        for (const char* prefix : {"Flute", "alarm", "echo", "Bell", "crow", "Drum"}) {
            for (int i = 6; i >= 1; --i) {
                const std::string name = std::string(prefix) + " 0" + std::to_string(i);
                test::writeFile(root / (name + ".wav"), "RIFF" + name);
                files.push_back(ScannedFile{name + ".wav", static_cast<std::int64_t>(4 + name.size()), 1'700'000'000.0 + i, {}});
                names_.push_back(name);
            }
        }
        std::sort(names_.begin(), names_.end(), [](const auto& a, const auto& b) { return lower(a) < lower(b); });
        LibraryStore store(data_ / "library.sqlite");
        const auto added = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live());
        store.folderSync().sync(added.id, files, [] { return false; }, VolumeLocator::live());
    }

    std::unique_ptr<StudioApp> makeApp(std::shared_ptr<RecordingEffectsWorkbench> effects = nullptr) {
        effects_ = effects ? effects : std::make_shared<RecordingEffectsWorkbench>();
        test::ModelParts options;
        options.dataFolder = data_.path();
        options.effects = effects_;
        // The files are no sound: indexing would mark every one unreadable
        // and take it off the list, before or after the list's first paint
        // as the decoders' speed falls (fast once a first app warmed them).
        options.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
        return test::makeStudioApp(options);
    }

    static std::vector<std::string> shownNames(StudioApp& app) {
        const auto* model = qobject_cast<QTreeView*>(app.table().widget())->model();
        std::vector<std::string> names;
        for (int row = 0; row < model->rowCount(); ++row) names.push_back(model->index(row, 0).data().toString().toStdString());
        return names;
    }

    test::TempDir data_{"studio"};
    std::vector<std::string> names_;
    std::shared_ptr<RecordingEffectsWorkbench> effects_;
};

// Counts the library opens made by the time of the table's first paint.
class FirstPaint final : public QObject {
public:
    FirstPaint(AppModel& model, QWidget* viewport) : model_(model) { viewport->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && opensAtFirstPaint < 0)
            opensAtFirstPaint = area<LibraryOpeningCoordinator>(model_).libraryOpens();
        return false;
    }
    int opensAtFirstPaint = -1;

private:
    AppModel& model_;
};

// The window comes back at the size and place it was left at; a stored value
// that does not read leaves the default size.
TEST_F(StudioAppTest, TheWindowKeepsItsSizeAndPlaceAcrossStarts) {
    auto preferences = std::make_shared<InMemoryPreferences>();
    const auto start = [&] {
        test::ModelParts options;
        options.dataFolder = data_.path();
        options.effects = std::make_shared<RecordingEffectsWorkbench>();
        options.preferences = preferences;
        return test::makeStudioApp(options);
    };
    QSize defaultSize;
    {
        auto app = start();
        app->showMainWindow();
        defaultSize = app->mainWindow()->size();
        app->mainWindow()->setGeometry(QRect(QPoint(60, 40), defaultSize + QSize(90, 70)));
        ASSERT_TRUE(test::runUntil([&] { return app->mainWindow()->size() == defaultSize + QSize(90, 70); }));
        app->mainWindow()->close();
    }
    {
        auto app = start();
        EXPECT_EQ(app->mainWindow()->size(), defaultSize + QSize(90, 70));
        EXPECT_EQ(app->mainWindow()->geometry().topLeft(), QPoint(60, 40));
    }
    preferences->set(WindowGeometry::key, std::string("not a geometry"));
    auto app = start();
    EXPECT_EQ(app->mainWindow()->size(), defaultSize);
}

TEST_F(StudioAppTest, OpensTheLibraryAfterTheFirstPaintAndListsItByName) {
    auto app = makeApp();
    QWidget* window = app->mainWindow();
    EXPECT_EQ(window->windowTitle().toStdString(), "Tessmere");
    EXPECT_GE(window->minimumWidth(), 990);
    EXPECT_GE(window->minimumHeight(), 680);
    EXPECT_EQ(area<LibraryOpeningCoordinator>(app->model()).libraryOpens(), 0);  // making the application opens nothing

    // The list shows only once the library is open: the window's own paint counts.
    FirstPaint paint(app->model(), app->mainWindow());
    app->showMainWindow();
    EXPECT_EQ(area<LibraryOpeningCoordinator>(app->model()).libraryOpens(), 0);
    ASSERT_TRUE(test::runUntil(
        [&] { return area<LibraryDataCoordinator>(app->model()).visibleRows().size() == names_.size(); }));
    EXPECT_EQ(paint.opensAtFirstPaint, 0);
    EXPECT_EQ(area<LibraryOpeningCoordinator>(app->model()).libraryOpens(), 1);

    EXPECT_EQ(shownNames(*app), names_);
    EXPECT_EQ(app->table().visibleColumnIDs(),
              (std::vector<std::string>{"name", "length", "bpm", "key", "level", "bright", "category", "mood", "cues",
                                        "uses", "plays", "lastPlayed"}));
    // The status bar's texts are the main window's tests' concern: here the
    // passes start at once on files that cannot be read.
    EXPECT_EQ(app->mainView().mainArea(), "library");
    EXPECT_EQ(effects_->reads, std::vector<bool>{true});

    // A header click sorts through the library state.
    app->table().onSortClicked(LibrarySortChoice::Column::name);
    EXPECT_FALSE(area<LibraryState>(app->model()).sortChoice().ascending);
    auto reversed = names_;
    std::reverse(reversed.begin(), reversed.end());
    ASSERT_TRUE(test::runUntil([&] { return shownNames(*app) == reversed; }));

    // Closing and reopening runs start-up again but opens nothing again.
    app->closeMainWindow();
    app->showMainWindow();
    ASSERT_TRUE(test::runUntil([&] { return app->startUps() == 2; }));
    EXPECT_EQ(area<LibraryOpeningCoordinator>(app->model()).libraryOpens(), 1);
    EXPECT_EQ(test::updateCheckStarts(app->model()), 1);
    EXPECT_EQ(test::crashReportStarts(app->model()), 1);
    EXPECT_EQ(effects_->reads, (std::vector<bool>{true, true}));
}

// The work kept for after the start (the sound system's warm-up) waits for
// the library's list to be shown, so it never shares the processor with the
// opening; kept after that, it runs at once.
TEST_F(StudioAppTest, WorkAfterTheStartWaitsForTheListToShow) {
    auto app = makeApp();
    std::optional<std::size_t> rowsWhenRun;
    bool openingWhenRun = true;
    bool listShownWhenRun = false;
    app->afterFirstStartUp([&] {
        rowsWhenRun = area<LibraryDataCoordinator>(app->model()).visibleRows().size();
        openingWhenRun = area<LibraryDataCoordinator>(app->model()).libraryPhase().isOpening();
        // The list itself, not the placeholder that stands in for it a moment.
        listShownWhenRun = app->table().widget()->isVisible();
    });
    app->showMainWindow();
    ASSERT_TRUE(test::runUntil([&] { return rowsWhenRun.has_value(); }));
    EXPECT_EQ(*rowsWhenRun, names_.size());
    EXPECT_FALSE(openingWhenRun);
    EXPECT_TRUE(listShownWhenRun);
    bool later = false;
    app->afterFirstStartUp([&] { later = true; });
    EXPECT_TRUE(later);
}

// A window that starts on the map shows no list: the work kept for after the
// start does not wait for a list's paint that does not come (it waited for the
// fallback, two seconds).
TEST_F(StudioAppTest, WorkAfterTheStartDoesNotWaitForAListTheWindowDoesNotShow) {
    auto app = makeApp();
    area<LibraryState>(app->model()).setViewMode(ViewMode::map);
    bool ran = false;
    app->afterFirstStartUp([&] { ran = true; });
    QWidget* map = app->mainView().view(ViewKinds::map);
    ASSERT_NE(map, nullptr);
    class Paints final : public QObject {
    public:
        using QObject::QObject;
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    map->installEventFilter(&paints);
    app->showMainWindow();
    ASSERT_TRUE(test::runUntil([&] { return paints.count > 0; }));
    ASSERT_TRUE(test::runUntil([&] { return !area<LibraryDataCoordinator>(app->model()).libraryPhase().isOpening(); }));
    QApplication::processEvents();
    EXPECT_EQ(area<LibraryState>(app->model()).viewMode(), ViewMode::map);
    EXPECT_FALSE(app->table().widget()->isVisible());
    EXPECT_TRUE(ran) << "waited for a list the window does not show";
    map->removeEventFilter(&paints);
}

// The map's view opens the graphics driver, and its canvas makes the desktop
// window anew: it is made once the start is over, its page still hidden, not
// at the user's first look at the map.
TEST_F(StudioAppTest, TheMapsViewIsMadeOnceTheStartIsOverThoughItsPageIsHidden) {
    auto app = makeApp();
    bool listed = false;
    app->afterFirstStartUp([&] { listed = true; });
    app->showMainWindow();
    ASSERT_TRUE(test::runUntil([&] { return listed; }));
    auto* panel = MapPanel::of(app->mainView().view(ViewKinds::map));
    ASSERT_NE(panel, nullptr);

    std::vector<std::int64_t> ids;
    std::vector<float> vectors;
    auto analysis = std::make_shared<AnalysisSnapshot>();
    for (const auto& record : area<LibraryDataCoordinator>(app->model()).libraryRecords()) {
        ids.push_back(record.id);
        vectors.push_back(static_cast<float>(ids.size()));
        analysis->clusters.push_back(0);
        analysis->xy.push_back(static_cast<float>(ids.size()));
        analysis->xy.push_back(0);
    }
    std::sort(ids.begin(), ids.end());
    ASSERT_FALSE(ids.empty());
    analysis->index = VectorIndex(ids, std::move(vectors), 1);
    area<LibraryOpeningCoordinator>(app->model()).setSnapshot(analysis);
    ASSERT_TRUE(test::runUntil([&] { return panel->map() != nullptr; }));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(area<LibraryState>(app->model()).viewMode(), ViewMode::library);
}

// Counts the paints of the list made while it lists a number of samples, and
// notes for each whether the check had answered once its turn was over.
class PaintsShowing final : public QObject {
public:
    PaintsShowing(StudioApp& app, std::int64_t count, std::function<bool()> answered)
        : app_(app), count_(count), answered_(std::move(answered)) {
        viewport()->installEventFilter(this);
    }
    QWidget* viewport() const { return qobject_cast<QAbstractScrollArea*>(app_.table().widget())->viewport(); }
    bool listing() const {
        const auto lines = app_.table().lines(count_ * 4 + 16);
        return std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.kind == "sample"; }) >= count_;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && listing()) {
            ++paints;
            // Queued behind the check this paint queues (its filter runs first).
            QTimer::singleShot(0, this, [this] { answeredAfter.push_back(answered_()); });
        }
        return false;
    }
    int paints = 0;
    std::vector<bool> answeredAfter;

private:
    StudioApp& app_;
    std::int64_t count_;
    std::function<bool()> answered_;
};

// The check that lets a script wait for the list answers at the list's first
// paint that shows the samples, not at a later round of checking (here never
// due). When Qt paints is the platform's choice: once the rows are in and
// the list is on the screen, a paint not come yet is asked for. Checked at
// every tick instead, it still answers only once the list itself is on the
// screen, not while a placeholder stands in its place.
TEST_F(StudioAppTest, TheReadyCheckAnswersAtTheListsPaint) {
    auto app = makeApp();
    const auto count = static_cast<std::int64_t>(names_.size());
    std::optional<std::int64_t> listed;
    std::optional<bool> shownAtTick;
    PaintsShowing paints(*app, count, [&] { return listed.has_value(); });
    ReadyCheck::watch(
        *app, static_cast<int>(count),
        [&](bool ready, std::int64_t samples) {
            if (ready) listed = samples;
        },
        std::chrono::hours(1));
    ReadyCheck::watch(
        *app, static_cast<int>(count),
        [&](bool ready, std::int64_t) {
            if (ready) shownAtTick = paints.viewport()->isVisible();
        },
        std::chrono::milliseconds(1));
    app->showMainWindow();
    ASSERT_TRUE(test::runUntil([&] {
        return listed || (paints.listing() && paints.viewport()->isVisible() &&
                          app->mainWindow()->windowHandle()->isExposed());
    }));
    if (!listed && paints.paints == 0) paints.viewport()->repaint();
    ASSERT_TRUE(test::runUntil([&] { return listed && shownAtTick && !paints.answeredAfter.empty(); }));
    EXPECT_EQ(*listed, count);
    EXPECT_TRUE(paints.answeredAfter.front());
    EXPECT_TRUE(*shownAtTick);
}

// Swallows every paint of the widgets it watches, as a window that never
// reports a frame (started minimised) would leave them.
class NoPaint final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

TEST_F(StudioAppTest, StartUpGoesOnWithoutAPaintAfterAWhile) {
    auto app = makeApp();
    NoPaint noPaint;
    auto* view = qobject_cast<QTreeView*>(app->table().widget());
    for (QWidget* widget : {app->mainWindow(), app->table().widget(), view->viewport()}) widget->installEventFilter(&noPaint);
    app->showMainWindow();
    // The wait began at the showing; held long, the window's events run out
    // and nothing has started, then its end is the start's.
    auto* wait = app->mainWindow()->findChild<QTimer*>(QStringLiteral("firstPaintWait"));
    ASSERT_NE(wait, nullptr);
    ASSERT_TRUE(wait->isActive());
    EXPECT_EQ(wait->interval(), StudioApp::firstPaintTimeoutMs);
    wait->start(std::chrono::hours(1));
    for (int round = 0; round < 20; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(app->startUps(), 0);
    EXPECT_EQ(area<LibraryOpeningCoordinator>(app->model()).libraryOpens(), 0);
    wait->start(0);
    ASSERT_TRUE(test::runUntil(
        [&] { return area<LibraryDataCoordinator>(app->model()).visibleRows().size() == names_.size(); }));
    EXPECT_EQ(app->startUps(), 1);
}

TEST_F(StudioAppTest, PerformanceRunsReadNoCatalogue) {
    const test::ScopedEnv perf("TESSMERE_PERF", "");
    auto app = makeApp();
    app->showMainWindow();
    ASSERT_TRUE(test::runUntil(
        [&] { return area<LibraryDataCoordinator>(app->model()).visibleRows().size() == names_.size(); }));
    EXPECT_EQ(app->startUps(), 1);
    EXPECT_TRUE(effects_->reads.empty());
}

TEST_F(StudioAppTest, OtherWindows) {
    auto app = makeApp();
    EXPECT_EQ(app->shortcutsWindow()->windowTitle().toStdString(), "Keyboard Shortcuts");
    EXPECT_EQ(app->acknowledgementsWindow()->windowTitle().toStdString(), "Acknowledgements");
    EXPECT_EQ(app->acknowledgementsWindow()->minimumSize(), QSize(480, 360));
    EXPECT_EQ(app->acknowledgementsWindow()->size(), QSize(620, 680));
    EXPECT_NE(CreditsDocument::text().find("Acknowledgements"), std::string::npos);
}

// About names the product and the build above the credits.
TEST_F(StudioAppTest, TheAboutWindowNamesTheVersion) {
    auto app = makeApp();
    QWidget* about = app->aboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle().toStdString(), "About Tessmere");
    std::vector<std::string> texts;
    for (const QLabel* label : about->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tessmere"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("Version ") + TESSMERE_VERSION), texts.end());
    EXPECT_NE(about->findChild<QTextBrowser*>(), nullptr);  // the credits
}

TEST_F(StudioAppTest, WindowsShareTheModelsEnvironmentAndSettingsKeepTheirTab) {
    auto preferences = std::make_shared<InMemoryPreferences>();
    preferences->set(settingsTabKey, std::string("birds"));
    test::ModelParts options;
    options.dataFolder = data_.path();
    options.preferences = preferences;
    const auto made = test::makeStudioApp(options);
    StudioApp& app = *made;
    const AppEnvironment& environment = app.environment();
    EXPECT_EQ(&environment.model, &app.model());
    EXPECT_EQ(&environment.libraryState, &area<LibraryState>(app.model()));
    EXPECT_EQ(&environment.split, &area<SplitCoordinator>(app.model()).state());

    auto* tabs = app.settingsWindow()->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 7);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()).toStdString(), "Species");
    tabs->setCurrentIndex(6);
    EXPECT_EQ(preferences->string(settingsTabKey), "advanced");
    // Nothing or an unknown name stored: the general tab.
    preferences->set(settingsTabKey, std::string("species"));
    EXPECT_EQ(environment.settingsTab(), SettingsTab::general);
    preferences->remove(settingsTabKey);
    EXPECT_EQ(environment.settingsTab(), SettingsTab::general);
}

TEST_F(StudioAppTest, TextUndoAndTheSearchFieldFollowTheFocus) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* notes = new QPlainTextEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::runUntil([&] { return window.isActiveWindow(); }));

    field->setFocus();
    ASSERT_TRUE(test::runUntil([&] { return QApplication::focusWidget() == field; }));
    EXPECT_FALSE(TextUndo::perform(false));  // nothing to undo
    field->insert("rain");
    EXPECT_TRUE(TextUndo::perform(false));
    EXPECT_EQ(field->text().toStdString(), "");
    EXPECT_TRUE(TextUndo::perform(true));
    EXPECT_EQ(field->text().toStdString(), "rain");
    field->setReadOnly(true);
    EXPECT_FALSE(TextUndo::perform(false));

    // Only the field with the search prompt counts as the search field.
    EXPECT_EQ(SearchFieldFinder::searchField(&window), nullptr);
    EXPECT_FALSE(SearchFieldFinder::isEditingSearchField(&window));
    auto* search = new QLineEdit(&window);
    search->setPlaceholderText(QStringLiteral("Search by name"));
    search->show();
    EXPECT_EQ(SearchFieldFinder::searchField(&window), search);
    EXPECT_EQ(SearchFieldFinder::editingField(&window), field);
    EXPECT_FALSE(SearchFieldFinder::isEditingSearchField(&window));
    search->setFocus();
    ASSERT_TRUE(test::runUntil([&] { return QApplication::focusWidget() == search; }));
    EXPECT_TRUE(SearchFieldFinder::isEditingSearchField(&window));

    notes->setFocus();
    ASSERT_TRUE(test::runUntil([&] { return QApplication::focusWidget() == notes; }));
    notes->insertPlainText("wind");
    notes->setReadOnly(true);
    EXPECT_FALSE(TextUndo::perform(false));
    notes->setReadOnly(false);
    EXPECT_TRUE(TextUndo::perform(false));
}

}  // namespace
