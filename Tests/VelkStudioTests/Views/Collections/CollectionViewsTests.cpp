/*
 * Drives the main window on the offscreen platform and checks how the sidebar, the collection
 * header, the rename and delete alerts, the description sheet and drags treat collections. SetUp
 * fills a library through the store, closes it, opens the app on the same folder and makes four
 * collections through the coordinator. Tests then change state through the model or through mouse,
 * key and drag events, and poll for the outcome. The renders helper draws both views before each
 * check, while plain qWaitFor calls watch dialogs and model state. Row positions come from the
 * sidebar's last drawing, so a change must be rendered before rows are looked up again.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../App/StudioAppFixture.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Views/Collections/CollectionHeaderView.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"
#include "VelkStudio/Views/Library/SidebarView.hpp"

using namespace velk;

namespace {

// The window on a library of three sounds, with Rain (Drums and Birds
// inside) and Wind.
class CollectionViewsTest : public testing::Test {
protected:
    // Qt needs its application object before the first widget is built, so this runs once, ahead
    // of every SetUp in the suite.
    static void SetUpTestSuite() { test::offscreenApplication(); }

    // The order is fixed: sounds on disk, their library rows, the app, then the collections. A
    // failed ASSERT here leaves SetUp early, and GoogleTest then skips the test body, so tests may
    // use sidebar_ and header_ without checking them for null.
    void SetUp() override {
        const auto root = data_ / "Sounds";
        std::vector<ScannedFile> files;
        for (const char* name : {"Kick.wav", "Snare.wav", "Rain.wav"}) {
            // The text is four bytes long and the scan record below says 4 as well, so change both
            // together.
            test::writeFile(root / name, "RIFF");
            files.push_back(ScannedFile{name, 4, 1'700'000'000.0, {}});
        }
        {
            // The surrounding block ends this store's life before the app is made on the same
            // folder, so the two don't have the library open at once.
            LibraryStore store(data_ / "library.sqlite");
            const auto rootID = store.rootFolders().addRoot(root.native(), false, VolumeLocator::live()).id;
            store.folderSync().sync(rootID, files, [] { return false; }, VolumeLocator::live());
        }
        test::ModelParts options;
        options.dataFolder = data_.path();
        options.effects = std::make_shared<RecordingEffectsWorkbench>();
        // The factory hands back a null pointer, so the test supplies no indexing work for these
        // four-byte files, which hold no audio.
        options.indexingWork = [](LibraryStore&, LibraryAnalyzer&) { return std::shared_ptr<IndexingWork>(); };
        app_ = test::makeStudioApp(options);
        app_->mainWindow()->resize(1400, 800);
        app_->showMainWindow();
        app_->mainWindow()->activateWindow();
        // Listing must be complete before the ids are read below, and the library must be writable
        // before createCollection is called.
        ASSERT_TRUE(
                test::runUntil([&] { return area<LibraryOpeningCoordinator>(app_->model()).isListedAndWritable(); }));
        sidebar_ = SidebarView::of(app_->mainView().view(ViewKinds::sidebar));
        header_ = CollectionHeaderView::of(app_->mainView().view(ViewKinds::collectionHeader));
        ASSERT_NE(sidebar_, nullptr);
        ASSERT_NE(header_, nullptr);
        for (const auto& record : area<LibraryDataCoordinator>(model()).libraryRecords()) ids_.push_back(record.id);
        // Sorting makes ids_[0] and ids_[1] independent of the order in which the library lists
        // its records.
        std::sort(ids_.begin(), ids_.end());
        // Rain comes first because Drums and Birds take its id as their parent. Birds and Wind
        // start without sounds, and Wind has no sub-collections either; the drop, header and
        // delete tests count on that.
        rain_ = made("Rain", {ids_[0]});
        drums_ = made("Drums", {ids_[1]}, rain_);
        birds_ = made("Birds", {}, rain_);
        wind_ = made("Wind");
        // The rows show the new collections only once drawn, and some tests ask for a row in their
        // first line.
        sidebar_->renderNow();
    }

    AppModel& model() { return app_->model(); }
    CollectionsState& collections() { return area<CollectionsState>(model()); }
    CollectionsCoordinator& actions() { return area<CollectionsCoordinator>(model()); }
    // Creates the collection through the coordinator and then finds its id by name. The first
    // record with that name wins, so names must be unique within a test. Without a match the test
    // is marked as failed but goes on with id 0.
    std::int64_t made(const std::string& name, std::vector<std::int64_t> members = {},
                      std::optional<std::int64_t> parent = std::nullopt) {
        actions().createCollection(name, members, parent);
        for (const auto& record : collections().records())
            if (record.name == name) return record.id;
        ADD_FAILURE() << "no collection " << name;
        return 0;
    }
    // Returns a fresh copy on each call, so the name, count and description are current. A deleted
    // collection gives a default record rather than a failure; to ask whether one still exists,
    // use collections().collection as the delete test does.
    CollectionRecord record(std::int64_t id) { return collections().collection(id).value_or(CollectionRecord{}); }

    // Polls for up to five seconds and draws both views by hand before each check, so the
    // condition sees the present state and not an older drawing. Events are processed between
    // polls, which lets queued work arrive. Conditions should look rows up inside the lambda,
    // since each poll draws again.
    bool renders(const std::function<bool()>& done) {
        return QTest::qWaitFor(
                [&] {
                    sidebar_->renderNow();
                    header_->renderNow();
                    return done();
                },
                5000);
    }
    // Gives the index in the rows as last drawn, or -1 when the collection has no row, which is
    // also the case for a sub-collection under a closed parent.
    int rowOf(std::int64_t id) const {
        const auto& rows = sidebar_->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].collectionID == id) return static_cast<int>(i);
        return -1;
    }
    // The pointer leads into the sidebar's own list, so use it at once and don't keep it across a
    // render. Null means no row, which tests use to tell that a parent is closed.
    const SidebarRow* row(std::int64_t id) const {
        const int index = rowOf(id);
        return index < 0 ? nullptr : &sidebar_->rows()[static_cast<std::size_t>(index)];
    }
    // An item view takes its mouse events on the viewport and not on the view itself, so clicks
    // and row rectangles both use this widget.
    QWidget* viewport() const { return static_cast<QAbstractItemView*>(sidebar_->list())->viewport(); }
    // A point of a row in the window's coordinates.
    QPoint inWindow(std::int64_t id, int x = -1) const {
        // A negative x asks for the middle of the row. The row must be drawn and its parent open,
        // as rowOf otherwise gives -1 and no usable rectangle.
        const QRect rect = sidebar_->rowRect(rowOf(id));
        return viewport()->mapTo(app_->mainWindow(), QPoint(x < 0 ? rect.center().x() : x, rect.center().y()));
    }
    void clickDisclosure(std::int64_t id) {
        // The disclosure is hit twelve pixels in from the row's left edge, the same offset at
        // which the tooltip is checked. The tests click only a top-level row this way; a
        // sub-collection's row has a leading inset of 20.
        const QRect rect = sidebar_->rowRect(rowOf(id));
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 12, rect.center().y()));
    }
    // Triggers the action whose text equals the title, looking at the menu's top level and not
    // inside its submenus. A failed ASSERT leaves only this helper and not the calling test, so
    // callers check the outcome themselves.
    void chooseInMenu(std::int64_t id, const QString& title) {
        QMenu* menu = sidebar_->openCollectionMenu(id);
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title) chosen = action;
        ASSERT_NE(chosen, nullptr) << title.toStdString();
        // Triggering an action from code runs its handlers but leaves the popup open, hence the
        // explicit close. The event pass then delivers what was queued, before the caller looks
        // for an alert.
        chosen->trigger();
        menu->close();
        QCoreApplication::processEvents();
    }
    // Unlike the sounds, the picture is a complete PNG, because the cover tests wait for the edit
    // to end in an image. The check on saving doesn't stop the test, so the path comes back either
    // way.
    std::filesystem::path coverFile() {
        QImage picture(200, 200, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        const auto file = data_ / "cover.png";
        EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
        return file;
    }
    // Null while no sheet is open. Ask again after each opening, because the widgets found in one
    // sheet don't belong to the next.
    QWidget* sheet() const { return RootDialogs::of(app_->mainWindow())->sheetDialog(); }

    // Declared before app_ and therefore destroyed after it, so the folder object outlives the app
    // that works in it.
    test::TempDir data_{"collectionviews"};
    std::unique_ptr<StudioApp> app_;
    SidebarView* sidebar_ = nullptr;
    CollectionHeaderView* header_ = nullptr;
    std::vector<std::int64_t> ids_;
    std::int64_t rain_ = 0, drums_ = 0, birds_ = 0, wind_ = 0;
};

// ---- The sidebar section -------------------------------------------------------------

TEST_F(CollectionViewsTest, TheDisclosureOpensAndSavesAndAChosenSubCollectionOpensItsParent) {
    ASSERT_NE(row(rain_), nullptr);
    EXPECT_EQ(row(drums_), nullptr) << "Rain starts closed";
    clickDisclosure(rain_);
    ASSERT_TRUE(renders([&] { return row(drums_) != nullptr; }));
    EXPECT_EQ(row(drums_)->leadingInset, 20);
    // Birds was made after Drums, so this order can't come from the order of creation.
    EXPECT_LT(rowOf(birds_), rowOf(drums_)) << "children by name";
    // Loads the state from the preferences instead of asking the view, which shows that the click
    // was saved and not merely drawn.
    EXPECT_TRUE(SidebarNestingState::load(area<Preferences>(model())).isCollectionOpen(rain_));
    EXPECT_EQ(sidebar_->toolTipAt(sidebar_->rowRect(rowOf(rain_)).topLeft() + QPoint(12, 10)), "Hide sub-collections");

    clickDisclosure(rain_);
    ASSERT_TRUE(renders([&] { return row(drums_) == nullptr; }));
    // Rain has to be closed again here, or the selection below would find its row already open and
    // prove nothing.
    EXPECT_FALSE(SidebarNestingState::load(area<Preferences>(model())).isCollectionOpen(rain_));
    // Chosen elsewhere (the filter bar, a menu): its parent's row opens.
    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Collection{drums_}});
    EXPECT_TRUE(renders([&] { return row(drums_) != nullptr; }));
}

TEST_F(CollectionViewsTest, NewCollectionProposesAnEmptyTopLevelCollection) {
    // Sets a leftover parent first, so that the click has something to clear. Without it the check
    // for no parent could pass even if the button left the parent alone.
    collections().setNewCollectionParent(rain_);
    int button = -1;
    for (std::size_t i = 0; i < sidebar_->rows().size(); ++i)
        if (sidebar_->rows()[i].kind == SidebarRow::Kind::newCollection) button = static_cast<int>(i);
    ASSERT_GE(button, 0);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, sidebar_->rowRect(button).center());
    EXPECT_EQ(collections().newCollectionParent(), std::nullopt);
    EXPECT_EQ(collections().newCollectionSeed(), std::vector<std::int64_t>{});
}

TEST_F(CollectionViewsTest, ANewCoverReplacesTheSymbolAtOnceAndRemovingItBringsItBack) {
    EXPECT_EQ(row(wind_)->symbol, "rectangle.stack");
    actions().startCoverEdit(record(wind_), coverFile());
    ASSERT_TRUE(renders([&] { return row(wind_)->symbol == "cover"; }));
    // The record is fetched again because the one handed to startCoverEdit was taken before the
    // cover existed.
    actions().removeCover(record(wind_));
    EXPECT_TRUE(renders([&] { return row(wind_)->symbol == "rectangle.stack"; }));
}

TEST_F(CollectionViewsTest, TheRenameAlertRenamesAndClosesAndABlankOrSameNameChangesNothing) {
    struct Case {
        QString typed;
        std::string name;  // afterwards
    };
    const auto steps = [&] { return area<UndoCoordinator>(model()).undoList().undoable().size(); };
    // All three cases rename the same collection, so their order counts: the first two must leave
    // Wind as it is for the next, and the last one ends the name. "  Gale " loses its outer spaces
    // and adds one undo step; the blank and the unchanged name add none.
    for (const Case& c : {Case{"", "Wind"}, Case{"Wind", "Wind"}, Case{"  Gale ", "Gale"}}) {
        const auto before = steps();
        chooseInMenu(wind_, QStringLiteral("Rename…"));
        QDialog* alert = sidebar_->renameAlert();
        ASSERT_NE(alert, nullptr);
        auto* field = alert->findChild<QLineEdit*>(QStringLiteral("collectionName"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdString(), record(wind_).name) << "filled afresh from the name";
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Name"));
        field->setText(c.typed);
        for (auto* button : alert->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Rename")) button->click();
        // The alert must be gone before the next case opens its own, or that case could find this
        // one's field with the old text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sidebar_->renameAlert() == nullptr; }, 5000));
        EXPECT_EQ(record(wind_).name, c.name);
        EXPECT_EQ(steps(), before + (c.name == "Gale" ? 1 : 0)) << c.typed.toStdString();
    }
}

TEST_F(CollectionViewsTest, DeletingAsksFirstWhenSubCollectionsGoTooAndCancelChangesNothing) {
    chooseInMenu(rain_, QStringLiteral("Delete Collection"));
    QMessageBox* alert = sidebar_->deleteConfirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Delete \u201cRain\u201d?"));
    // The two are Drums and Birds. The sound inside Rain isn't counted, since deleting a
    // collection leaves the samples alone.
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Also deletes its 2 sub-collections. Samples stay in your library."));
    for (auto* button : alert->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Cancel")) button->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sidebar_->deleteConfirmation() == nullptr; }, 5000));
    EXPECT_TRUE(collections().collection(rain_));
    EXPECT_TRUE(collections().collection(drums_));

    chooseInMenu(rain_, QStringLiteral("Delete Collection"));
    // The first message box has closed by now, so the pointer must be fetched anew before it is
    // used.
    alert = sidebar_->deleteConfirmation();
    ASSERT_NE(alert, nullptr);
    for (auto* button : alert->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Delete Collection and Sub-collections")) button->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !collections().collection(rain_); }, 5000));
    // Read without waiting: once Rain is seen to be gone, its sub-collections must be gone too.
    EXPECT_FALSE(collections().collection(drums_));
    // Without sub-collections: at once.
    chooseInMenu(wind_, QStringLiteral("Delete Collection"));
    EXPECT_FALSE(collections().collection(wind_));
    EXPECT_EQ(sidebar_->deleteConfirmation(), nullptr);
}

TEST_F(CollectionViewsTest, NamesShowAsThemselves) {
    actions().rename(wind_, "<b>A&B</b>");
    sidebar_->renderNow();
    // A top-level collection without sub-collections offers Move Into the others.
    const std::int64_t solo = made("Solo", {});
    sidebar_->renderNow();
    QMenu* menu = sidebar_->openCollectionMenu(solo);
    ASSERT_NE(menu, nullptr);
    QStringList targets;
    for (QAction* action : menu->actions())
        if (action->menu())
            for (QAction* inner : action->menu()->actions()) targets << inner->text();
    menu->close();
    // In an action's text a single ampersand marks the shortcut letter and isn't drawn, so the
    // name A&B has to reach the menu as A&&B.
    EXPECT_TRUE(targets.contains(QStringLiteral("<b>A&&B</b>"))) << targets.join(",").toStdString();

    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Collection{wind_}});
    ASSERT_TRUE(renders([&] { return header_->look() && header_->look()->title == "<b>A&B</b>"; }));
    auto* title = header_->widget()->findChild<QLabel*>(QStringLiteral("collectionTitle"));
    ASSERT_NE(title, nullptr);
    // With its default format a QLabel would take the b tags for markup and draw a bold A&B in
    // place of the name as typed.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text() == QStringLiteral("<b>A&B</b>"); }, 5000))
            << title->text().toStdString();
}

TEST_F(CollectionViewsTest, DuringADragOnlyTheRowUnderThePointerIsOutlinedAndADropAddsTheLibrarysFiles) {
    // This file lies outside the Sounds folder that was added as a root, so the library has no
    // record of it.
    const auto foreign = data_ / "elsewhere" / "Other.wav";
    test::writeFile(foreign, "RIFF");
    const auto& records = area<LibraryDataCoordinator>(model()).libraryRecords();
    QList<QUrl> urls;
    for (std::size_t i = 0; i < 2; ++i) urls << QUrl::fromLocalFile(QString::fromStdString(records[i].url().string()));
    urls << QUrl::fromLocalFile(QString::fromStdString(foreign.string()));
    QMimeData data;
    data.setUrls(urls);
    QWidget* window = app_->mainWindow();
    auto& drops = area<DropsCoordinator>(model());

    // The events go to the main window and not to the list, so the window has to work out which
    // row lies under the point.
    QDragEnterEvent enter(inWindow(rain_), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // Qt sends moves and drops only to a target that accepted the enter event, so the rest of the
    // test makes sense only after this.
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(drops.dropHover(), (DropZone{DropZone::Collection{rain_}}));
    QDragMoveEvent move(inWindow(wind_), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    EXPECT_EQ(drops.dropHover(), (DropZone{DropZone::Collection{wind_}}));
    // The forced repaint makes the outline follow the new hover before it is read. Comparing with
    // exactly one id also shows that Rain, hovered first, has lost its outline.
    ASSERT_TRUE(renders([&] {
        viewport()->repaint();
        return sidebar_->outlinedCollections() == std::vector<std::int64_t>{wind_};
    })) << "outlined: " << sidebar_->outlinedCollections().size();

    QDropEvent drop(QPointF(inWindow(wind_)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    EXPECT_EQ(drops.dropHover(), std::nullopt);
    std::vector<std::int64_t> expected{records[0].id, records[1].id};
    std::sort(expected.begin(), expected.end());
    // Wind began empty and three files were dropped, two from the library and one foreign, so a
    // count of 2 means the foreign one was left out.
    EXPECT_TRUE(renders([&] { return record(wind_).count == 2; })) << record(wind_).count;
    EXPECT_TRUE(renders([&] {
        viewport()->repaint();
        return sidebar_->outlinedCollections().empty();
    }));
}

// ---- The header ----------------------------------------------------------------------

TEST_F(CollectionViewsTest, TheHeaderFoldsOnAnotherCollectionOrAnEditedDescription) {
    // Four hundred letters without a space overflow one line even in a window 1400 pixels wide, so
    // the header has to fold the text.
    actions().saveDescription(std::string(400, 'w'), record(rain_));
    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Collection{rain_}});
    ASSERT_TRUE(renders([&] { return header_->look() && header_->look()->title == "Rain"; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return header_->widget()->isVisible(); }, 5000));
    EXPECT_EQ(header_->look()->toggle, "More") << "too wide for one line";
    EXPECT_EQ(header_->look()->metadata, "2 sub-collections");
    EXPECT_EQ(header_->widget()->minimumHeight(), 88);
    header_->toggleDescription();
    EXPECT_EQ(header_->look()->toggle, "Less");

    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Collection{wind_}});
    ASSERT_TRUE(renders([&] { return header_->look()->title == "Wind"; }));
    EXPECT_EQ(header_->look()->line, DescriptionLine::add);
    EXPECT_EQ(header_->look()->metadata, std::nullopt);
    // Wind has no description, metadata or cover at this point and gets the lower header, 76
    // against Rain's 88.
    EXPECT_EQ(header_->widget()->minimumHeight(), 76);
    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Collection{rain_}});
    ASSERT_TRUE(renders([&] { return header_->look()->title == "Rain"; }));
    // Rain was left unfolded above. Coming back through Wind must show it folded, so the open
    // state isn't kept from one collection to the next.
    EXPECT_EQ(header_->look()->toggle, "More");

    // A short line fits the label: whole, without a toggle.
    actions().saveDescription("Soft rain", record(rain_));
    ASSERT_TRUE(renders([&] { return header_->look()->description == "Soft rain"; }));
    EXPECT_EQ(header_->look()->line, DescriptionLine::whole);
    EXPECT_EQ(header_->look()->toggle, std::nullopt);
    auto* toggle = header_->widget()->findChild<QPushButton*>(QStringLiteral("descriptionToggle"));
    ASSERT_NE(toggle, nullptr);
    // isVisibleTo asks whether the button itself is hidden within the header, so the answer
    // doesn't depend on whether the window is on screen.
    EXPECT_FALSE(toggle->isVisibleTo(header_->widget()));

    // Toggles before the text changes, so that the edited description must start folded whatever
    // state came before it.
    header_->toggleDescription();
    actions().saveDescription("Short\nlines", record(rain_));
    ASSERT_TRUE(renders([&] { return header_->look()->description == "Short"; }));
    EXPECT_EQ(header_->look()->toggle, "More") << "a line break folds even a short text";
}

TEST_F(CollectionViewsTest, TheHeaderShowsItsOwnCoverEditOnly) {
    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Collection{wind_}});
    ASSERT_TRUE(renders([&] { return header_->look() && header_->look()->title == "Wind"; }));
    EXPECT_EQ(header_->look()->cover, CoverFace::placeholder);
    (void)collections().pickCover(rain_);
    // The condition holds at once, so this only forces one drawing. Without it the next check
    // would read the look from before Rain's pick.
    ASSERT_TRUE(renders([&] { return true; }));
    EXPECT_EQ(header_->look()->cover, CoverFace::placeholder) << "another collection's edit";
    // The token identifies this pick, and coverFailed hands it back so that the failure belongs to
    // the edit that caused it.
    const int token = collections().pickCover(wind_);
    ASSERT_TRUE(renders([&] { return header_->look()->cover == CoverFace::busy; }));
    collections().coverFailed("The image could not be read.", token);
    ASSERT_TRUE(renders([&] { return header_->look()->cover == CoverFace::placeholder; }));
    EXPECT_EQ(header_->look()->failure, "The image could not be read.");
    // Starting and failing an edit of Rain takes the place of Wind's failure, so Wind's header
    // must drop its message and not show Rain's.
    const int other = collections().pickCover(rain_);
    collections().coverFailed("Rain's failure.", other);
    ASSERT_TRUE(renders([&] { return !header_->look()->failure; }));

    actions().startCoverEdit(record(wind_), coverFile());
    EXPECT_TRUE(renders([&] { return header_->look()->cover == CoverFace::image; }));
    // Wind still has no description here, so the image alone accounts for the taller header.
    EXPECT_EQ(header_->widget()->minimumHeight(), 88);
    actions().removeCover(record(wind_));
    EXPECT_TRUE(renders([&] { return header_->look()->cover == CoverFace::placeholder; }));
}

// ---- The description sheet -------------------------------------------------------------

TEST_F(CollectionViewsTest, TheSheetKeepsTheLimitCountsAndSavesOrCancels) {
    collections().setDescriptionTarget(record(wind_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000));
    auto* editor = sheet()->findChild<QPlainTextEdit*>(QStringLiteral("descriptionEditor"));
    auto* counter = sheet()->findChild<QLabel*>(QStringLiteral("descriptionCounter"));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(sheet()->width() >= 520, true);
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    EXPECT_EQ(editor->placeholderText(), QStringLiteral("Recorded at…"));
    EXPECT_EQ(counter->text(), QStringLiteral("0 of 4,000 characters"));
    // Inserts at the cursor, as a paste would, and goes past the limit in one step: of 5,000
    // characters the first 4,000 fit and the rest is cut.
    editor->insertPlainText(QString(5000, QChar('x')));
    EXPECT_EQ(editor->toPlainText().size(), 4000);
    EXPECT_EQ(counter->text(), QStringLiteral("4,000 of 4,000 characters"));

    // Escape closes without saving.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 5000));
    EXPECT_EQ(record(wind_).description, std::nullopt);

    // Only spaces and line breaks: the description goes, the header offers one.
    actions().saveDescription("Gusts", record(wind_));
    area<SidebarCoordinator>(model()).selectSidebar(SidebarSelection{SidebarSelection::Collection{wind_}});
    collections().setDescriptionTarget(record(wind_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000));
    // The earlier editor belonged to the sheet that Escape closed, so it has to be looked up in
    // the new one.
    editor = sheet()->findChild<QPlainTextEdit*>(QStringLiteral("descriptionEditor"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Gusts"));
    editor->setPlainText(QStringLiteral("  \n \n"));
    // Control with Return saves from within the editor; Return alone is kept for line breaks.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 5000));
    // Text of nothing but white space is stored as no description at all and not as an empty
    // string, which is what makes the header offer to add one.
    EXPECT_EQ(record(wind_).description, std::nullopt);
    EXPECT_TRUE(renders([&] { return header_->look() && header_->look()->line == DescriptionLine::add; }));

    // Saved unchanged: no step.
    actions().saveDescription("Gusts", record(wind_));
    // Counted after the direct save, which may add a step of its own, so that only the sheet's
    // Save button is measured.
    const auto steps = area<UndoCoordinator>(model()).undoList().undoable().size();
    collections().setDescriptionTarget(record(wind_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000));
    for (auto* button : sheet()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Save")) button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 5000));
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().size(), steps);
}

TEST_F(CollectionViewsTest, ThePlaceholderHidesWithOneCharacterAndReturnsWhenEmpty) {
    collections().setDescriptionTarget(record(wind_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 5000));
    auto* editor = sheet()->findChild<QPlainTextEdit*>(QStringLiteral("descriptionEditor"));
    ASSERT_NE(editor, nullptr);
    // Qt draws the placeholder exactly while the document is empty.
    EXPECT_TRUE(editor->document()->isEmpty());
    QTest::keyClicks(editor, QStringLiteral("a"));
    EXPECT_FALSE(editor->document()->isEmpty());
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_TRUE(editor->document()->isEmpty());
    // Return types a line break in the editor.
    QTest::keyClick(editor, Qt::Key_Return);
    // Backspace emptied the document, so this one line break is the whole text.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("\n"));
    // Return must not reach a default button of the dialog, which would close the sheet while the
    // user types.
    EXPECT_NE(sheet(), nullptr);
}

}  // namespace
