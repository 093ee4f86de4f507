// The duplicates sheet in its dialog on the offscreen platform, over a small
// library: what it shows, Return hiding the ticked copies as one step,
// Escape hiding nothing, a reopened sheet, and a copy on a drive that is
// away.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemModel>
#include <QPushButton>
#include <QTreeView>
#include <QTest>
#include <QWidget>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkStudio/Views/Duplicates/DuplicatesSheet.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"

namespace velk {
namespace {

// Opens the duplicates dialog over three copies named Kick and one Snare, then checks what it
// displays and what its keys do to the library. The constructor opens the library, sorts the
// copies by id into kick, and attaches the dialogs to a shown window. A test stages a search
// result, raises the sheet through the coordinator's flag, and reads it back as a snapshot.
// Members are destroyed in reverse order, so the window goes before the environment and the
// library it was set up with.
struct SheetFixture : testing::Test {
    // Must stay above window: members are built in declaration order, and Qt needs a QApplication
    // before a QWidget is constructed.
    QApplication& application = test::offscreenApplication();

    SheetFixture() {
        library.addFiles({"a/Kick.wav", "b/Kick.wav", "Kick.wav", "Snare.wav"});
        library.open();
        std::vector<std::int64_t> kicks;
        for (const SampleRecord& record : area<LibraryDataCoordinator>(model()).sampleByID().records())
            if (record.name == "Kick") kicks.push_back(record.id);
        // Sorted so that an index means the same copy in each test: kick[0] lies in folder a and
        // kick[2] at the top of the library.
        std::sort(kicks.begin(), kicks.end());
        kick = kicks;
        // One copy alone gets a use count, so a test can tell both where the "3×" text appears and
        // where it stays out.
        area<LibraryDataCoordinator>(model()).mutate(kick[2], [](SampleRecord& record) { record.useCount = 3; });
        window.resize(900, 700);
        window.show();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
        dialogs = &RootDialogs::attach(*environment, library.queue, &window);
    }

    AppModel& model() { return *library.model; }
    // Stages a finished search by hand, so no files are compared. In {"k", kick} the first id
    // takes the keeper's place and the ids after it are the extra copies.
    void find(std::vector<DuplicateGroup> groups) {
        DuplicateSearch search;
        (void)search.begin();
        (void)search.finish(groups);
        area<DuplicatesCoordinator>(model()).setDuplicateSearch(search);
    }
    // Setting the flag is not enough to have a dialog to read: settle runs the pending work before
    // the sheet is fetched.
    QWidget* open() {
        area<DuplicatesCoordinator>(model()).setShowDuplicates(true);
        library.settle();
        return dialogs->sheetDialog();
    }
    // Read anew on each call; a result kept from before a key press or an untick still describes
    // the earlier state.
    DuplicatesSheetShown shown() { return duplicatesSheetShown(dialogs->sheetDialog()); }
    // Dereferences the lookup, so the id must belong to a record in the library.
    bool isHidden(std::int64_t id) { return area<LibraryDataCoordinator>(model()).sampleByID()[id]->hidden; }

    test::ModelLibrary library;
    std::vector<std::int64_t> kick;
    std::unique_ptr<AppEnvironment> environment;  // the dialogs keep a reference
    QWidget window;
    RootDialogs* dialogs = nullptr;
};

TEST_F(SheetFixture, ShowsTheGroupWithItsKeeperAndTickedCopies) {
    find({{"k", kick}});
    ASSERT_TRUE(open());
    const auto sheet = shown();
    EXPECT_EQ(dialogs->sheetDialog()->size(), QSize(640, 520));
    // Three copies less the one kept make two extra ones.
    EXPECT_EQ(sheet.summary, "1 group, 2 extra copies");
    EXPECT_EQ(sheet.content, "groups");
    // One heading row and three copies. In a copy's row, column 0 holds the action, 2 the folder
    // and 3 the details.
    ASSERT_EQ(sheet.rows.size(), 4U);
    EXPECT_EQ(sheet.rows[0], std::vector<std::string>{"Identical files"});
    EXPECT_EQ(sheet.rows[1][0], "Keep");
    EXPECT_EQ(sheet.rows[1][2], "a");
    EXPECT_EQ(sheet.rows[2][0], "Hide ✓");
    EXPECT_EQ(sheet.rows[3][0], "Hide ✓");
    EXPECT_EQ(sheet.rows[3][2], "/");
    EXPECT_TRUE(sheet.rows[3][3].ends_with(" · 3×")) << sheet.rows[3][3];
    EXPECT_EQ(sheet.rows[2][3].find("×"), std::string::npos);
    EXPECT_EQ(sheet.hideTitle, "Hide 2 Copies");
    EXPECT_TRUE(sheet.hideEnabled);
    EXPECT_TRUE(sheet.searchAgainEnabled);
}

TEST_F(SheetFixture, ReturnHidesTheTickedCopiesOnceAndReopeningShowsWhatIsLeft) {
    find({{"k", kick}});
    QWidget* dialog = open();
    ASSERT_TRUE(dialog);
    // Taken after the sheet is up, so the difference of one below counts the hiding alone: two
    // copies, one undo step.
    const std::size_t stepsBefore = area<UndoCoordinator>(model()).undoList().depth();
    QTest::keyClick(dialog, Qt::Key_Return);
    library.settle();
    EXPECT_TRUE(isHidden(kick[1]));
    EXPECT_TRUE(isHidden(kick[2]));
    EXPECT_FALSE(isHidden(kick[0]));
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().depth(), stepsBefore + 1);
    EXPECT_FALSE(area<DuplicatesCoordinator>(model()).showDuplicates());
    EXPECT_EQ(dialogs->sheetDialog(), nullptr);
    // The stored result lost the hidden copies: nothing is left to show.
    ASSERT_TRUE(open());
    EXPECT_EQ(shown().summary, "No identical files found.");
    EXPECT_EQ(shown().content, "empty");
    EXPECT_EQ(shown().hideTitle, "Hide 0 Copies");
    EXPECT_FALSE(shown().hideEnabled);
}

TEST_F(SheetFixture, UntickedCopiesStayAndEscapeHidesNothing) {
    find({{"k", kick}});
    open();
    QTest::keyClick(dialogs->sheetDialog(), Qt::Key_Escape);
    library.settle();
    EXPECT_FALSE(area<DuplicatesCoordinator>(model()).showDuplicates());
    for (const auto id : kick) EXPECT_FALSE(isHidden(id));

    // Reopened: ticked again. Unticking the last copy leaves "Hide 1 Copy",
    // and Return hides the other one alone.
    open();
    EXPECT_EQ(shown().hideTitle, "Hide 2 Copies");
    auto* list = dialogs->sheetDialog()->findChild<QTreeView*>(QStringLiteral("duplicatesList"));
    ASSERT_TRUE(list);
    QAbstractItemModel* rows = list->model();
    // Row 0 is the section, 1 the keeper, 3 the last copy.
    const QModelIndex box = rows->index(3, 0);
    ASSERT_TRUE(rows->flags(box) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(rows->flags(rows->index(1, 0)) & Qt::ItemIsUserCheckable);
    // Written through the model with the check role, the way an item view stores a click on the
    // box.
    rows->setData(box, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(shown().hideTitle, "Hide 1 Copy");
    QTest::keyClick(dialogs->sheetDialog(), Qt::Key_Return);
    library.settle();
    EXPECT_TRUE(isHidden(kick[1]));
    EXPECT_FALSE(isHidden(kick[2]));
}

TEST_F(SheetFixture, ACopyOnAnAwayDriveIsStillTickable) {
    find({{"k", kick}});
    // Marked away before the sheet opens, so its rows are built with the drive already missing.
    area<LibraryDataCoordinator>(model()).setUnavailableRootIDs({library.rootID});
    open();
    const auto sheet = shown();
    ASSERT_EQ(sheet.rows.size(), 4U);
    EXPECT_EQ(sheet.rows[2][3], "Not found on disk");
    EXPECT_EQ(sheet.rows[2][0], "Hide ✓");
    EXPECT_TRUE(sheet.hideEnabled);
}

// A keeper the library forgot: the first present copy keeps, the last is
// ticked, and Return hides that one only.
TEST_F(SheetFixture, AForgottenKeeperLeavesTheFirstPresentCopyKept) {
    // No record has the id 999'999, yet it holds the keeper's place. Two copies remain, so one
    // keeps and one is extra, which gives three rows with the heading.
    find({{"k", {999'999, kick[1], kick[2]}}});
    open();
    const auto sheet = shown();
    ASSERT_EQ(sheet.rows.size(), 3U);
    EXPECT_EQ(sheet.summary, "1 group, 1 extra copy");
    EXPECT_EQ(sheet.rows[1][0], "Keep");
    EXPECT_EQ(sheet.hideTitle, "Hide 1 Copy");
    QTest::keyClick(dialogs->sheetDialog(), Qt::Key_Return);
    library.settle();
    EXPECT_FALSE(isHidden(kick[1]));
    EXPECT_TRUE(isHidden(kick[2]));
}

TEST_F(SheetFixture, WhileSearchingTheSummarySaysSoAndSearchAgainWaits) {
    // Begun but not finished, which leaves the search under way for the sheet to report.
    DuplicateSearch search;
    (void)search.begin();
    area<DuplicatesCoordinator>(model()).setDuplicateSearch(search);
    open();
    const auto sheet = shown();
    EXPECT_EQ(sheet.summary, "Comparing files…");
    EXPECT_EQ(sheet.content, "searching");
    EXPECT_FALSE(sheet.searchAgainEnabled);
}

}  // namespace
}  // namespace velk
