#include <gtest/gtest.h>

#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest/QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../App/StudioAppFixture.hpp"
#include "../../App/OffscreenApp.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/Scanning/FolderScanner.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/Library/LibraryListValues.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

using namespace velk;

namespace {

// The real window on a library of six samples, with settings of its own.
class LibraryTableTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }

    void SetUp() override {
        // Real sounds, synced as the scanner sees them: the start-up rescan and
        // the indexing pass then leave all six listed while a test clicks.
        const auto root = data_ / "Sounds";
        std::filesystem::create_directories(root);
        for (int i = 1; i <= 6; ++i) {
            // Names that look like markup must read as typed.
            const std::string name = "<b>kick " + std::to_string(i);
            ASSERT_TRUE(test::writeSoundFile(root / (name + ".wav"), test::SoundFormat::wav16, 8000, 1,
                                             std::vector<float>(800, 0.1f * static_cast<float>(i))));
        }
        LibraryStore store(data_ / "library.sqlite");
        const auto added = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live());
        store.folderSync().sync(added.id, FolderScanner::scan(root, {}), [] { return false; }, VolumeLocator::live());
    }

    std::unique_ptr<StudioApp> open() {
        test::ModelParts options;
        options.dataFolder = data_.path();
        options.preferences = preferences;
        auto app = test::makeStudioApp(options);
        app->showMainWindow();
        EXPECT_TRUE(
            test::runUntil([&] { return area<LibraryDataCoordinator>(app->model()).visibleRows().size() == 6; }));
        EXPECT_TRUE(test::runUntil([&] { return app->table().lines(10).size() == 6; }));
        // An order or snapshot landing later would move rows under a click.
        EXPECT_TRUE(test::runUntilSettled([&] { return hasRunningJobs(app->model()); }));
        return app;
    }
    static QTreeView* view(StudioApp& app) { return qobject_cast<QTreeView*>(app.table().widget()); }
    static std::int64_t idAt(StudioApp& app, std::int64_t row) { return *app.table().lines(row + 1).back().id; }

    test::TempDir data_{"list"};
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
};

TEST_F(LibraryTableTest, HiddenColumnsWidthsAndOrderComeBack) {
    preferences->set(LibraryListColumns::hiddenColumnsKey, std::vector<std::string>{"name", "bpm"});
    {
        auto app = open();
        const auto shown = app->table().visibleColumnIDs();
        EXPECT_EQ(shown.size(), 18u);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "bpm"), 0);
        for (const auto& item : app->table().headerMenu()) EXPECT_NE(item.id, "name");

        QHeaderView* header = view(*app)->header();
        header->moveSection(header->visualIndex(2), 1);  // BPM right after Name
        header->resizeSection(3, 150);                   // Key wider
        app->table().toggleColumn("bpm");
        app->table().toggleColumn("tags");
    }
    EXPECT_EQ(preferences->strings(LibraryListColumns::hiddenColumnsKey), std::vector<std::string>{"tags"});
    auto app = open();
    QHeaderView* header = view(*app)->header();
    EXPECT_EQ(app->table().visibleColumnIDs()[1], "bpm");
    EXPECT_EQ(header->sectionSize(3), 150);
    EXPECT_TRUE(header->isSectionHidden(12));
}

TEST_F(LibraryTableTest, TheSelectionShowsAgainAfterAReset) {
    auto app = open();
    const std::int64_t second = idAt(*app, 1);
    const std::int64_t fifth = idAt(*app, 4);
    area<SelectionState>(app->model()).setIDs({second, fifth});
    ASSERT_TRUE(test::runUntil([&] { return app->table().selectedRows() == std::vector<std::int64_t>{1, 4}; }));
    // The user's own toggles reload the table whole.
    app->table().list()->refreshRows();
    EXPECT_EQ(app->table().selectedRows(), (std::vector<std::int64_t>{1, 4}));
    // A sample that leaves the list leaves the selection.
    area<SearchCoordinator>(app->model()).setSearchText("kick 5");
    ASSERT_TRUE(test::runUntil(
        [&] { return area<SelectionState>(app->model()).selectedIDs() == std::set<std::int64_t>{fifth}; }));
    EXPECT_EQ(app->table().selectedRows(), std::vector<std::int64_t>{0});
}

TEST_F(LibraryTableTest, ToolTipsReadAsTypedAndNoneBelowTheLastRow) {
    auto app = open();
    QTreeView* tree = view(*app);
    const QPoint onName(tree->header()->sectionViewportPosition(0) + 60, LibraryTable::rowHeight / 2);
    EXPECT_EQ(app->table().toolTipAt(onName.x(), onName.y()), "<b>kick 1");
    EXPECT_EQ(app->table().toolTipAt(60, LibraryTable::rowHeight * 6 + 5), "");

    QHelpEvent help(QEvent::ToolTip, onName, tree->viewport()->mapToGlobal(onName));
    QCoreApplication::sendEvent(tree->viewport(), &help);
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText().toStdString(), "<b>kick 1");
}

TEST_F(LibraryTableTest, ASortChosenElsewhereMovesTheIndicatorWithoutARequest) {
    auto app = open();
    int requests = 0;
    app->table().onSortClicked = [&](LibrarySortChoice::Column) { ++requests; };
    area<LibraryDataCoordinator>(app->model()).setSortOrder({SortDescriptor{"size", false}});
    QHeaderView* header = view(*app)->header();
    ASSERT_TRUE(test::runUntil([&] { return header->sortIndicatorSection() == 17; }));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(requests, 0);
}

// A mouse event on the table's rows, as the window system sends it.
void mouse(QTreeView* tree, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at), button, held, modifiers);
    QCoreApplication::sendEvent(tree->viewport(), &event);
}

QPoint middleOf(StudioApp& app, std::int64_t row) {
    return app.table().rowRect(row).center();
}

TEST_F(LibraryTableTest, AClickSelectsAndARightPressKeepsTheSelection) {
    auto app = open();
    // The indexing pass embeds the six sounds and then maps them; the map
    // adds Find Similar Sounds to a one-sample menu, so the menu is read only
    // once it is there.
    ASSERT_TRUE(test::runUntil([&] { return area<LibraryOpeningCoordinator>(app->model()).snapshot() != nullptr; }));
    ASSERT_TRUE(test::runUntilSettled([&] { return hasRunningJobs(app->model()); }));
    QTreeView* tree = view(*app);
    const QPoint third = middleOf(*app, 2);
    mouse(tree, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, third);
    mouse(tree, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, third);
    EXPECT_EQ(area<SelectionState>(app->model()).selectedIDs(), std::set<std::int64_t>{idAt(*app, 2)});
    EXPECT_EQ(area<SelectionState>(app->model()).selectedID(), idAt(*app, 2));

    mouse(tree, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, middleOf(*app, 4), Qt::ControlModifier);
    mouse(tree, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, middleOf(*app, 4), Qt::ControlModifier);
    ASSERT_EQ(app->table().selectedRows(), (std::vector<std::int64_t>{2, 4}));

    // A right press outside the selection: the menu for that row alone, the
    // selection as it was.
    mouse(tree, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, middleOf(*app, 0));
    EXPECT_EQ(app->table().selectedRows(), (std::vector<std::int64_t>{2, 4}));
    const auto titles = [](const std::optional<std::vector<SampleMenuEntry>>& entries) {
        std::vector<std::string> out;
        for (const auto& entry : entries.value_or(std::vector<SampleMenuEntry>{})) out.push_back(entry.title);
        return out;
    };
    const QPoint first = middleOf(*app, 0);
    const auto alone = titles(app->table().menuAt(first.x(), first.y()));
    ASSERT_GE(alone.size(), 2u);
    EXPECT_EQ(alone[0], "Find Similar Sounds");     // one sample, on the map
    EXPECT_EQ(alone[1], "Build a Kit From This…");  // one sample
    // Inside it: the menu for both.
    const QPoint fifth = middleOf(*app, 4);
    const auto both = titles(app->table().menuAt(fifth.x(), fifth.y()));
    EXPECT_EQ(both.front(), "Add to Drum Machine");
    EXPECT_NE(std::find(both.begin(), both.end(), "Join Samples…"), both.end());
    // Below the last row: no menu.
    EXPECT_FALSE(app->table().menuAt(first.x(), LibraryTable::rowHeight * 6 + 5).has_value());

    // The menu shows "&" from data as itself.
    QMenu* menu = SampleMenuView::make({SampleMenuEntry::action("Drums & Bass", nullptr)}, tree);
    EXPECT_EQ(menu->actions().front()->text().toStdString(), "Drums && Bass");
    delete menu;
}

TEST_F(LibraryTableTest, TypedLettersAndDigitsNeverMoveTheRow) {
    auto app = open();
    QTreeView* tree = view(*app);
    mouse(tree, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, middleOf(*app, 1));
    mouse(tree, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, middleOf(*app, 1));
    ASSERT_EQ(tree->currentIndex().row(), 1);
    // "k" would search "kick 1…" and "6" nothing; both belong to the list.
    for (const char key : {'k', 'x', '6', '0', 'K'}) {
        QTest::keyClick(tree, key);
        EXPECT_EQ(tree->currentIndex().row(), 1) << key;
        EXPECT_EQ(app->table().selectedRows(), std::vector<std::int64_t>{1}) << key;
    }
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentIndex().row(), 2);
}

TEST_F(LibraryTableTest, ADragCarriesTheRowsAsFileURLs) {
    auto app = open();
    QTreeView* tree = view(*app);
    mouse(tree, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, middleOf(*app, 1));
    mouse(tree, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, middleOf(*app, 1));
    mouse(tree, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, middleOf(*app, 3), Qt::ShiftModifier);
    mouse(tree, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, middleOf(*app, 3), Qt::ShiftModifier);
    ASSERT_EQ(app->table().selectedRows(), (std::vector<std::int64_t>{1, 2, 3}));

    // A platform with a real drag runs its own loop: look at it from
    // inside, then call it off. Offscreen the drag ends at once, and its
    // object stays until the loop runs again.
    QStringList formats;
    int urls = 0;
    const auto look = [&] {
        if (QDrag* drag = tree->findChild<QDrag*>(); drag && formats.isEmpty()) {
            formats = drag->mimeData()->formats();
            urls = static_cast<int>(drag->mimeData()->urls().size());
        }
    };
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        look();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(tree, &escape);
    });
    inside.start(50);
    const QPoint from = middleOf(*app, 2);
    mouse(tree, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    mouse(tree, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, from + QPoint(0, 30));
    look();
    inside.stop();
    EXPECT_TRUE(formats.contains(QStringLiteral("text/uri-list")));
    EXPECT_EQ(urls, 3);
    // Each dragged sample counted one grab, whether dropped or not.
    for (std::int64_t row = 1; row <= 3; ++row)
        EXPECT_EQ(area<LibraryDataCoordinator>(app->model()).sampleByID()[idAt(*app, row)]->useCount, 1) << row;
    EXPECT_EQ(area<LibraryDataCoordinator>(app->model()).sampleByID()[idAt(*app, 0)]->useCount, 0);
}

TEST_F(LibraryTableTest, AClickOnTheSortedHeaderFlipsItOnce) {
    auto app = open();
    QTreeView* tree = view(*app);
    QHeaderView* header = tree->header();
    const LibrarySortChoice before = area<LibraryState>(app->model()).sortChoice();
    const int section = header->sortIndicatorSection();
    // Every change of the library's inputs, with the sort it holds then.
    std::vector<LibrarySortChoice> seen;
    std::vector<Signal<>::Connection> connections;
    for (const auto& [name, field] : area<LibraryState>(app->model()).observables()) {
        if (name == "inputs")
            connections.push_back(
                field->changed().connect([&] { seen.push_back(area<LibraryState>(app->model()).sortChoice()); }));
    }
    const LibrarySortChoice flipped{before.column, !before.ascending};
    // The header's own click, as Qt reports it once a press and release land on a section.
    Q_EMIT header->sectionClicked(section);
    EXPECT_EQ(area<LibraryState>(app->model()).sortChoice(), flipped);
    // The new order arrives; nothing asks again.
    ASSERT_TRUE(test::runUntilSettled([&] { return hasRunningJobs(app->model()); }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), flipped), static_cast<long>(seen.size()));
    EXPECT_EQ(area<LibraryState>(app->model()).sortChoice(), flipped);
    EXPECT_EQ(header->sortIndicatorOrder(), before.ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

}  // namespace

