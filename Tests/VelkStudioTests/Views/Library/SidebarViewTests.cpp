/*
 * Drives the sidebar inside a running main window and checks that its rows, highlight, tooltips,
 * alert and keys agree with the model. The fixture builds a temporary library with one added
 * folder of three files, opens the app on it and waits until the app is listed, writable and idle.
 * Tests then change state through the model's areas or through mouse and key events sent to the
 * widgets. Model changes can arrive on a later turn, so a test that looks up rows draws the
 * sidebar first, with render() or renders(). Folders are addressed throughout by a key made of the
 * root's id, a bar and the path inside the root.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../App/StudioAppFixture.hpp"
#include "../../App/OffscreenApp.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

using namespace velk;

namespace {

// Holds one app per test. SetUp needs the library on disk before the app is made, since the app
// opens the same data folder, and the sidebar pointer can be fetched only from a built main view.
class SidebarViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }

    void SetUp() override {
        const auto root = data_ / "Drum Loops";
        std::vector<ScannedFile> files;
        for (const char* name : {"Kick.wav", "Snare.wav", "Rain.wav"}) {
            test::writeFile(root / name, "RIFF");
            // The 4 is the length of the text "RIFF" written just above, so the record and the
            // file on disk agree on the size.
            files.push_back(ScannedFile{name, 4, 1'700'000'000.0, {}});
        }
        LibraryStore store(data_ / "library.sqlite");
        rootID_ = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live()).id;
        store.folderSync().sync(rootID_, files, [] { return false; }, VolumeLocator::live());

        test::ModelParts options;
        options.dataFolder = data_.path();
        options.effects = std::make_shared<RecordingEffectsWorkbench>();
        // The factory hands back an empty pointer instead of an indexing object, so no indexing
        // job from it can change the samples while a test looks at the rows.
        options.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
        app_ = test::makeStudioApp(options);
        // A fixed size set before the window shows gives the row rectangles the same room in each
        // test; the tests click and hover at computed pixel positions.
        app_->mainWindow()->resize(1400, 800);
        app_->showMainWindow();
        app_->mainWindow()->activateWindow();
        ASSERT_TRUE(
            test::runUntil([&] { return area<LibraryOpeningCoordinator>(app_->model()).isListedAndWritable(); }));
        ASSERT_TRUE(settled());
        sidebar_ = SidebarView::of(app_->mainView().view(ViewKinds::sidebar));
        ASSERT_NE(sidebar_, nullptr);
    }

    AppModel& model() { return app_->model(); }
    // The callback answers whether jobs still run, the opposite sense of the predicate that
    // renders() takes.
    bool settled() {
        return test::runUntilSettled([&] { return hasRunningJobs(app_->model()); });
    }
    // Fits changes that are in the model once its jobs end. For a change published on a later turn
    // use renders(), which draws again until the condition holds.
    void render() {
        EXPECT_TRUE(settled());
        sidebar_->renderNow();
    }
    // The model publishes some changes on a later turn: render until `done`.
    bool renders(const std::function<bool()>& done) {
        // Each poll draws before it asks, so the condition reads fresh rows and not those of an
        // earlier turn. After five seconds without success it returns false, which the caller must
        // check.
        return QTest::qWaitFor(
                [&] {
                    sidebar_->renderNow();
                    return done();
                },
                5000);
    }
    // Title and kind must both match, because a header and an item are looked up by the same kind
    // of text. The first match wins; -1 means no such row is listed, which is also the answer for
    // a row hidden in a collapsed section or closed folder.
    int indexOf(const std::string& title, SidebarRow::Kind kind = SidebarRow::Kind::item) const {
        const auto& rows = sidebar_->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].title == title && rows[i].kind == kind) return static_cast<int>(i);
        return -1;
    }
    // Reads the sections the sidebar has drawn, not the list widget's own selection, so it tells
    // what is highlighted even after the widget's selection was cleared. Empty when no row is
    // marked.
    std::string selectedTitle() const {
        for (const auto& section : sidebar_->shown())
            for (const auto& row : section.rows)
                if (row.selected) return row.title;
        return "";
    }
    // A negative x means the middle of the row; a given x reaches one part of it, such as the
    // chevron. The index must come from the current rows.
    void click(int index, int x = -1) {
        const QRect rect = sidebar_->rowRect(index);
        // Item views take mouse events on their viewport, and the rectangle is used in its
        // coordinates.
        QWidget* viewport = static_cast<QAbstractItemView*>(sidebar_->list())->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(x < 0 ? rect.center().x() : x, rect.center().y()));
    }
    // Builds the event by hand because the auto-repeat flag has to be settable. It goes straight
    // to the target and is handled before the call returns; no release follows.
    void press(QWidget* target, Qt::Key key, const QString& text = {}, bool repeat = false,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, repeat);
        QApplication::sendEvent(target, &event);
    }
    // The added folder with two folders inside, the second with files missing.
    void nestTree() {
        // With root id 7 the keys are "7|", "7|Loops/" and "7|Loops/Fills/". The two numbers after
        // the root id are files and missing files, counted with the folders inside: 3 and 1 on the
        // root give the tip "1 of 3 files not found". Nodes hold their children by value, so the
        // innermost is built first.
        const std::string root = std::to_string(rootID_) + "|";
        FolderNode inner{root + "Loops/Fills/", "Fills", "Loops/Fills/", rootID_, 1, 0, false, std::nullopt};
        FolderNode loops{root + "Loops/", "Loops", "Loops/", rootID_, 2, 1, false, std::vector<FolderNode>{inner}};
        std::vector<FolderNode> tree{FolderNode{root, "Drum Loops", "", rootID_, 3, 1, false,
                                                std::vector<FolderNode>{loops}}};
        area<LibraryDataCoordinator>(model()).setFolderTree(tree);
        area<LibraryDataCoordinator>(model()).setVisibleFolderTree(tree);
        render();
    }
    std::string rootKey() const { return std::to_string(rootID_) + "|"; }

    // Members are destroyed in reverse order, so the app goes before the folder it keeps its data
    // in. The sidebar pointer is borrowed and must not outlive the app.
    test::TempDir data_{"sidebar"};
    std::int64_t rootID_ = 0;
    std::unique_ptr<StudioApp> app_;
    SidebarView* sidebar_ = nullptr;
};

TEST_F(SidebarViewTest, TheHighlightFollowsTheLibraryInputsAndAClearedSelectionIsIgnored) {
    render();
    EXPECT_EQ(selectedTitle(), "All Samples");
    // A category chosen in the filter bar: its row lights up without a click.
    area<LibraryActionsCoordinator>(model()).setCategory(
        std::vector<std::int64_t>{area<LibraryDataCoordinator>(model()).libraryRecords()[0].id}, std::string("Kick"));
    // The filter is copied, changed and set back whole, so its other settings survive the new
    // category.
    DescriptorFilter filter = area<LibraryState>(model()).descriptorFilterValue();
    filter.setCategory("Kick");
    area<LibraryState>(model()).setDescriptorFilter(filter);
    EXPECT_TRUE(renders([&] { return selectedTitle() == SoundCategories::displayName("Kick"); })) << selectedTitle();

    auto* list = static_cast<QAbstractItemView*>(sidebar_->list());
    // This empties the widget's selection alone. The next drawing must bring back the highlight
    // from the model, and the model must not take the cleared list as a choice.
    list->clearSelection();
    render();
    EXPECT_EQ(selectedTitle(), SoundCategories::displayName("Kick"));
    EXPECT_EQ(area<SidebarCoordinator>(model()).sidebarSelection(),
              (SidebarSelection{SidebarSelection::Category{"Kick"}}));

    click(indexOf("Drum Loops"));
    EXPECT_TRUE(renders([&] { return selectedTitle() == "Drum Loops"; }));
    EXPECT_EQ(area<SidebarCoordinator>(model()).sidebarSelection(),
              (SidebarSelection{SidebarSelection::Folder{rootKey()}}));
}

TEST_F(SidebarViewTest, AHeaderClickFlipsItsSectionAndKeepsItCollapsed) {
    render();
    const int header = indexOf("Filters", SidebarRow::Kind::header);
    ASSERT_GE(header, 0);
    click(header);
    render();
    EXPECT_TRUE(app_->environment().sidebar.layout().isCollapsed(SidebarSection::filters));
    EXPECT_EQ(indexOf("All Samples"), -1);
    // Loading the layout anew from the preferences shows that the collapse was stored, not just
    // held by the running sidebar.
    EXPECT_TRUE(SidebarLayout::load(area<Preferences>(model())).isCollapsed(SidebarSection::filters));
    // The row is looked up again because collapsing has changed the list since the first index was
    // taken.
    click(indexOf("Filters", SidebarRow::Kind::header));
    render();
    EXPECT_GE(indexOf("All Samples"), 0);
}

TEST_F(SidebarViewTest, FolderRowsRevealTurnAndExplainThemselves) {
    nestTree();
    // Choosing a deep folder opens every folder above it.
    area<SidebarCoordinator>(model()).selectSidebar(
        SidebarSelection{SidebarSelection::Folder{rootKey() + "Loops/Fills/"}});
    // The row "Fills" is listed only when both the root and "Loops" are open, so finding it proves
    // the whole chain was opened.
    EXPECT_TRUE(renders([&] { return indexOf("Fills") >= 0; }));
    EXPECT_TRUE(sidebar_->nesting().state().isFolderOpen(rootKey() + "Loops/"));

    // Tooltips: the name on the added folder, the path inside it below, the warning's own tip.
    const QRect rootRect = sidebar_->rowRect(indexOf("Drum Loops"));
    // Adds up the widths from the left edge of an unindented row to land just inside its title.
    // The chevron position further down adds one folder indent, since "Loops" sits one level deep,
    // and half a chevron to hit its middle.
    const int titleX = 8 + SidebarMetrics::chevron + SidebarMetrics::folderSpacing + SidebarMetrics::tagInset + 4;
    EXPECT_EQ(sidebar_->toolTipAt(QPoint(titleX, rootRect.center().y())), "Drum Loops");
    std::string warning;
    // Walks right pixel by pixel, so the test need not know where the warning sits. A spot without
    // a tip leaves the string empty and the walk goes on; the first other text ends it.
    for (int x = titleX; x < rootRect.right() && warning.empty(); ++x) {
        const std::string tip = sidebar_->toolTipAt(QPoint(x, rootRect.center().y()));
        if (tip != "Drum Loops") warning = tip;
    }
    EXPECT_EQ(warning, "1 of 3 files not found");
    const QRect loopsRect = sidebar_->rowRect(indexOf("Loops"));
    EXPECT_EQ(sidebar_->toolTipAt(QPoint(loopsRect.center().x(), loopsRect.center().y())), "Loops/");
    const int chevronX = 8 + SidebarMetrics::folderIndent + SidebarMetrics::chevron / 2;
    EXPECT_EQ(sidebar_->toolTipAt(QPoint(chevronX, loopsRect.center().y())), "Hide folders");

    // With reduced motion the chevron turns at once; otherwise it turns over 0.12 s.
    sidebar_->setReduceMotion(true);
    // The folder is open here, so this click closes it: the angle is 0 when closed and 90 when
    // open.
    click(indexOf("Loops"), chevronX);
    render();
    EXPECT_FALSE(sidebar_->nesting().state().isFolderOpen(rootKey() + "Loops/"));
    EXPECT_EQ(sidebar_->chevronAngle(rootKey() + "Loops/"), 0.0);
    sidebar_->setReduceMotion(false);
    click(indexOf("Loops"), chevronX);
    render();
    // Just after the click the chevron is still on its way from 0, hence less than 90; the wait
    // then expects it to stop at exactly 90.
    EXPECT_LT(sidebar_->chevronAngle(rootKey() + "Loops/"), 90.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sidebar_->chevronAngle(rootKey() + "Loops/") == 90.0; }, 2000));
}

// Folder names are the user's: one that looks like markup shows as typed.
TEST_F(SidebarViewTest, ToolTipsShowFolderNamesAsTyped) {
    const std::string root = std::to_string(rootID_) + "|";
    const std::string name = "<b>Loud</b> & <i>soft</i>";
    FolderNode inner{root + name + "/", name, name + "/", rootID_, 1, 0, false, std::nullopt};
    std::vector<FolderNode> tree{
        FolderNode{root, "Drum Loops", "", rootID_, 3, 0, false, std::vector<FolderNode>{inner}}};
    area<LibraryDataCoordinator>(model()).setFolderTree(tree);
    area<LibraryDataCoordinator>(model()).setVisibleFolderTree(tree);
    // Nothing is selected inside the root, so it is opened by hand; otherwise the inner folder
    // would have no row to hover over.
    sidebar_->nesting().updateFolder(root, true);
    ASSERT_TRUE(renders([&] { return indexOf(name) >= 0; }));
    const QRect rect = sidebar_->rowRect(indexOf(name));
    const QString shown = sidebar_->shownToolTipAt(rect.center());
    ASSERT_FALSE(shown.isEmpty());
    // What QToolTip shows: markup read as rich text, anything else as it is.
    QTextDocument reading;
    if (Qt::mightBeRichText(shown))
        reading.setHtml(shown);
    else
        reading.setPlainText(shown);
    // The expected text ends in a slash because a folder inside the root shows its path, not its
    // bare name. Trimming drops blank space around the text, not within it.
    EXPECT_EQ(reading.toPlainText().trimmed().toStdString(), name + "/");
}

TEST_F(SidebarViewTest, TheRemovalAlertClearsItsRequestHoweverItCloses) {
    render();
    // Only the added folder's row has a menu.
    nestTree();
    // Selecting "Loops" opens the root above it, so its row exists when its menu is asked for.
    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Folder{rootKey() + "Loops/"}});
    ASSERT_TRUE(renders([&] { return indexOf("Loops") >= 0; }));
    EXPECT_EQ(sidebar_->openFolderMenu(rootKey() + "Loops/"), nullptr);
    QMenu* menu = sidebar_->openFolderMenu(rootKey());
    ASSERT_NE(menu, nullptr);
    menu->close();

    // Cancel comes first because confirming removes the one root, and the second request needs it
    // still there.
    for (const bool confirm : {false, true}) {
        area<SidebarCoordinator>(model()).requestRootRemoval(rootID_);
        render();
        QMessageBox* alert = sidebar_->removalAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text().toStdString(), "Remove \u201cDrum Loops\u201d from the library?");
        EXPECT_EQ(alert->textFormat(), Qt::PlainText);  // a name like "<b>Loops</b>" reads as typed
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == (confirm ? "Remove from Library" : "Cancel")) button->click();
        }
        // The request must be gone before the next round makes its own, or that round could not
        // tell a new alert from the old one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !area<FoldersCoordinator>(model()).rootRemoval(); }, 2000));
        // After a confirmation the root goes on a later turn, so the empty list is awaited below
        // the loop and only the cancelled round is checked here.
        if (!confirm) {
            EXPECT_EQ(area<LibraryDataCoordinator>(model()).roots().size(), 1u);
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return area<LibraryDataCoordinator>(model()).roots().empty(); }, 5000));
}

TEST_F(SidebarViewTest, ArrowsOpenTheChosenRowOnceAndLeaveTheLibraryTable) {
    nestTree();
    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Folder{rootKey()}});
    render();
    QWidget* list = sidebar_->list();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 1000));
    auto isOpen = [&] { return sidebar_->nesting().state().isFolderOpen(rootKey()); };
    // Starts from a known closed state, whatever selecting the root did to it.
    sidebar_->nesting().updateFolder(rootKey(), false);

    press(list, Qt::Key_Right, {}, true);  // a held key's repeat does nothing
    EXPECT_FALSE(isOpen());
    press(list, Qt::Key_Right);
    EXPECT_TRUE(isOpen());
    press(list, Qt::Key_Left, {}, false, Qt::ShiftModifier);
    EXPECT_TRUE(isOpen());
    press(list, Qt::Key_Left);
    EXPECT_FALSE(isOpen());

    // The folder is closed at this point, so a Right key leaking from the table to the sidebar
    // would show as an opened folder.
    QWidget* table = app_->table().widget();
    table->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table; }, 1000));
    press(table, Qt::Key_Right);
    EXPECT_FALSE(isOpen());
}

TEST_F(SidebarViewTest, WindowKeysStayOutOfFieldsAndDialogs) {
    // A field in the content types its space; the window's keys stand back.
    auto* field = new QLineEdit(app_->mainView().view(ViewKinds::sidebar));
    // A child added to a parent already on screen stays hidden until shown, and a hidden field
    // cannot take the focus. The parent owns it and deletes it.
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 1000));
    QTest::keyClick(field, Qt::Key_Space, Qt::NoModifier);
    QTest::keyClick(field, Qt::Key_F, Qt::NoModifier);
    EXPECT_EQ(field->text(), " f");

    // Escape clears a search once no field is being edited, but not with a dialog open.
    area<SearchCoordinator>(model()).setSearchText("rain");
    QWidget* list = sidebar_->list();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 1000));
    QDialog dialog(app_->mainWindow());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    // The key is sent to the list itself, not through the window system, so the key handling has
    // to notice the open dialog on its own.
    press(list, Qt::Key_Escape);
    auto& libraryState = area<LibraryState>(model());
    EXPECT_EQ(libraryState.searchTextValue(), "rain");
    dialog.hide();
    // The main window must be active again before the second Escape, which is the same key on the
    // same list; only the dialog's absence may explain the different result.
    app_->mainWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == app_->mainWindow(); }, 1000));
    list->setFocus();
    press(list, Qt::Key_Escape);
    EXPECT_EQ(libraryState.searchTextValue(), "");

    // In the search field a first Escape leaves the field with its text, a second clears the search.
    auto* search = app_->mainWindow()->findChild<QLineEdit*>(QStringLiteral("toolbarSearchField"));
    ASSERT_NE(search, nullptr);
    area<SearchCoordinator>(model()).setSearchText("wind");
    // The field receives the model's text on a later turn. Waiting for it before focusing ensures
    // that the first Escape meets a field holding "wind".
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->text() == QStringLiteral("wind"); }, 1000));
    search->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search; }, 1000));
    press(search, Qt::Key_Escape);
    EXPECT_FALSE(search->hasFocus());
    EXPECT_EQ(search->text(), "wind");
    EXPECT_EQ(libraryState.searchTextValue(), "wind");
    // The field has given up the focus, so the second Escape goes to the window, and now the
    // search is cleared.
    press(app_->mainWindow(), Qt::Key_Escape);
    EXPECT_EQ(libraryState.searchTextValue(), "");
    list->setFocus();

    // "f" on the list with a sample chosen reaches the model before the list's type-select.
    const std::int64_t id = area<LibraryDataCoordinator>(model()).libraryRecords()[0].id;
    area<SelectionState>(model()).setIDs({id});
    area<SelectionState>(model()).select(id);
    // The text "f" is passed along with the key because type-select works on the typed character;
    // without it the list would have nothing to compete with.
    press(list, Qt::Key_F, QStringLiteral("f"));
    EXPECT_TRUE(area<LibraryDataCoordinator>(model()).sampleByID()[id]->favorite);
}

}  // namespace
