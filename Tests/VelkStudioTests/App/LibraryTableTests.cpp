/*
 * Runs the real library window offscreen and checks that its table keeps columns, selection,
 * tooltips and sort indicator in step with the preferences and the model. SetUp fills a library in
 * a temporary folder before a window exists; open() then starts the app on that folder and turns
 * the event loop until the model and the table both hold six rows. The preferences object outlives
 * the app, so a test can close one window and open a second that reads what the first one stored.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OffscreenApp.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/LibraryListValues.hpp"
#include "VelkStudio/Coordination/LibraryListCoordinator.hpp"
#include "VelkStudio/Views/LibraryTable.hpp"

using namespace velk;

namespace {

// The real window on a library of six samples, with settings of its own.
class LibraryTableTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }

    void SetUp() override {
        const auto root = data_ / "Sounds";
        std::vector<ScannedFile> files;
        for (int i = 1; i <= 6; ++i) {
            // Names that look like markup must read as typed.
            const std::string name = "<b>kick " + std::to_string(i);
            test::writeFile(root / (name + ".wav"), "RIFF" + name);
            // The size is that of the file just written: "RIFF" is 4 bytes and "<b>kick 1" is 9,
            // so the entry says 13.
            files.push_back(ScannedFile{name + ".wav", static_cast<std::int64_t>(4 + name.size()), 1'700'000'000.0, {}});
        }
        LibraryStore store(data_ / "library.sqlite");
        const auto added = store.addRoot(root.native(), false, VolumeLocator::live());
        store.sync(added.id, files, [] { return false; }, VolumeLocator::live());
    }

    std::unique_ptr<StudioApp> open() {
        AppModel::Options options;
        options.dataFolder = data_.path();
        options.preferences = preferences;
        auto app = std::make_unique<StudioApp>(std::move(options));
        app->showMainWindow();
        // The table may follow the model a turn of the event loop later, so both are waited for.
        // These are EXPECTs because an ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(test::runUntil([&] { return app->model().visibleRows().size() == 6; }));
        EXPECT_TRUE(test::runUntil([&] { return app->table().lines(10).size() == 6; }));
        return app;
    }
    static QTreeView* view(StudioApp& app) { return qobject_cast<QTreeView*>(app.table().widget()); }
    // Rows count from 0: row 4 asks for five lines and takes the last. The row must exist, or
    // back() gives another row's id.
    static std::int64_t idAt(StudioApp& app, std::int64_t row) { return *app.table().lines(row + 1).back().id; }

    test::TempDir data_{"list"};
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
};

TEST_F(LibraryTableTest, HiddenColumnsWidthsAndOrderComeBack) {
    // "name" is stored as hidden although the header menu does not offer it; by the end only
    // "tags" is stored, so that entry has to be dropped.
    preferences->set(LibraryListColumns::hiddenColumnsKey, std::vector<std::string>{"name", "bpm"});
    {
        auto app = open();
        const auto shown = app->table().visibleColumnIDs();
        EXPECT_EQ(shown.size(), 18u);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "bpm"), 0);
        for (const auto& item : app->table().headerMenu()) EXPECT_NE(item.id, "name");

        QHeaderView* header = view(*app)->header();
        // moveSection takes visual positions, resizeSection and isSectionHidden logical ones, so
        // visualIndex translates section 2 first. The column is still hidden while it moves and
        // must keep its new place once shown.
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
    app->model().selectionState().setIDs({second, fifth});
    ASSERT_TRUE(test::runUntil([&] { return app->table().selectedRows() == std::vector<std::int64_t>{1, 4}; }));
    // The user's own toggles reload the table whole.
    app->table().list()->refreshRows();
    // There is no wait here: the selection has to be back when refreshRows returns.
    EXPECT_EQ(app->table().selectedRows(), (std::vector<std::int64_t>{1, 4}));
    // A sample that leaves the list leaves the selection.
    app->model().setSearchText("kick 5");
    ASSERT_TRUE(test::runUntil([&] { return app->model().selectionState().selectedIDs() == std::set<std::int64_t>{fifth}; }));
    // Only "<b>kick 5" matches the search, so the remaining sample moves from row 4 to row 0.
    EXPECT_EQ(app->table().selectedRows(), std::vector<std::int64_t>{0});
}

TEST_F(LibraryTableTest, ToolTipsReadAsTypedAndNoneBelowTheLastRow) {
    auto app = open();
    QTreeView* tree = view(*app);
    const QPoint onName(tree->header()->sectionViewportPosition(0) + 60, LibraryTable::rowHeight / 2);
    EXPECT_EQ(app->table().toolTipAt(onName.x(), onName.y()), "<b>kick 1");
    // Six rows end at rowHeight * 6, so 5 pixels further down is empty space.
    EXPECT_EQ(app->table().toolTipAt(60, LibraryTable::rowHeight * 6 + 5), "");

    QHelpEvent help(QEvent::ToolTip, onName, tree->viewport()->mapToGlobal(onName));
    QCoreApplication::sendEvent(tree->viewport(), &help);
    QTextDocument shown;
    // A tooltip text that looks like markup is shown as rich text. Reading it back as HTML gives
    // what the user sees: an unescaped "<b>" would vanish as a tag and leave "kick 1".
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText().toStdString(), "<b>kick 1");
}

TEST_F(LibraryTableTest, ASortChosenElsewhereMovesTheIndicatorWithoutARequest) {
    auto app = open();
    int requests = 0;
    app->table().onSortClicked = [&](LibrarySortChoice::Column) { ++requests; };
    app->model().setSortOrder({SortDescriptor{"size", false}});
    QHeaderView* header = view(*app)->header();
    ASSERT_TRUE(test::runUntil([&] { return header->sortIndicatorSection() == 17; }));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Moving the indicator makes the header signal a change just as a click does; that signal must
    // not come back as a request to sort.
    EXPECT_EQ(requests, 0);
}

}  // namespace
