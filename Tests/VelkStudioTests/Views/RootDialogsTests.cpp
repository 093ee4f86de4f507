/*
 * Drives the window's sheets, alerts and prompts from model state and checks that the keyboard
 * changes that state in return. A test sets a value on a coordinator or state object, turns the
 * queue so the dialogs catch up, then reads the dialog through RootDialogs. Keys sent to the
 * dialog must end in the model, where the value that opened it is cleared or kept. Nothing is
 * drawn until the queue is turned, so a missing turn() leaves a test looking at the previous
 * dialogs.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/DriveFixtures.hpp"
#include "../App/OffscreenApp.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "../Coordination/ModelFixture.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "../Coordination/ModelRoot.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"

namespace velk {
namespace {

// The dialogs over a plain window, on a model whose queue the test turns.
class RootDialogsTest : public testing::Test {
protected:
    // Runs once, before the first fixture is constructed, since its constructor creates a QWidget
    // and that requires an application.
    static void SetUpTestSuite() { test::offscreenApplication(); }

    // The order matters: the environment is made from the model, and the dialogs are attached to a
    // window that already has its size and is shown.
    RootDialogsTest() {
        test::ModelParts options;
        options.effects = std::make_shared<RecordingEffectsWorkbench>();
        model = test::makeModel(queue, options);
        environment = std::make_unique<AppEnvironment>(test::environmentOf(*model));
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        window->show();
        dialogs = &RootDialogs::attach(*environment, queue, window.get());
    }

    // The window goes first, while the model, environment and queue are alive. Work still queued
    // then runs here, before the members it may refer to are destroyed.
    ~RootDialogsTest() override {
        window.reset();
        queue.runPending();
    }

    // Queued work runs before Qt's events, so widgets changed by it get their events in the same
    // turn. Anything those events put on the queue waits for the next turn.
    void turn() {
        queue.runPending();
        QCoreApplication::processEvents();
    }

    // Returns the first visible match, or null if the button is absent or hidden. Visibility is
    // judged relative to the dialog, so a button hidden by the current screen does not count.
    static QPushButton* button(QWidget* dialog, const QString& title) {
        for (auto* candidate : dialog->findChildren<QPushButton*>())
            if (candidate->text() == title && candidate->isVisibleTo(dialog)) return candidate;
        return nullptr;
    }

    // Gives a null string when no visible button is the default, which the tests compare with
    // QString().
    static QString defaultButton(QWidget* dialog) {
        for (auto* candidate : dialog->findChildren<QPushButton*>())
            if (candidate->isDefault() && candidate->isVisibleTo(dialog)) return candidate->text();
        return {};
    }

    bool called(const std::string& call) const {
        const auto& calls = area<PendingAreasCoordinator>(*model).placeholderCalls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    void relocate(const FolderRelocationState& state) {
        area<FoldersCoordinator>(*model).setRelocation(state);
        turn();
    }

    ManualMainQueue queue;
    std::shared_ptr<AppModel> model;
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QWidget> window;
    // A plain pointer to what attach() returned; the fixture does not delete it, and it is not
    // used once the window is reset.
    RootDialogs* dialogs = nullptr;
};

TEST_F(RootDialogsTest, EscapeOnASheetPerformsItsDismissalAndTheDialogFollowsTheValue) {
    area<DrumKitsCoordinator>(*model).setShowKit(true);
    turn();
    // A QPointer turns null when its widget is destroyed, so the last check can watch for the
    // deletion without touching a dead object.
    QPointer<QWidget> sheet = dialogs->sheetDialog();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(RootDialogs::of(window.get()), dialogs);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // No turn() comes before this: Escape changes the model and drops the dialog from RootDialogs
    // during the key press itself.
    EXPECT_FALSE(area<DrumKitsCoordinator>(*model).showKit());
    EXPECT_EQ(dialogs->sheetDialog(), nullptr);
    // The widget may outlive its removal for a while, so events are run until it is really gone.
    EXPECT_TRUE(test::runUntil([&] { return sheet.isNull(); }));
}

TEST_F(RootDialogsTest, TheLocateSheetAnswersReturnAndEscapePerScreen) {
    FolderRelocationState state;
    // The row's name, count and path come back in its button text below: Drums, 2 sounds,
    // /old/Drums.
    state.open(std::nullopt, {{1, "Drums", "/old/Drums", 2}});
    relocate(state);
    QWidget* sheet = dialogs->sheetDialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), 560);
    EXPECT_EQ(defaultButton(sheet), QStringLiteral("Choose Folder\u2026"));
    auto shown = dialogs->presented();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, "sheet");
    EXPECT_EQ(shown->title, "Locate Moved Folder");
    EXPECT_EQ(shown->texts, std::vector<std::string>{"Which folder moved?"});
    // The folder row is itself a button and is listed ahead of Cancel and Choose Folder.
    EXPECT_EQ(shown->buttons,
              (std::vector<std::string>{"\u201CDrums\u201D \u2014 2 sounds \u2014 /old/Drums", "Cancel",
                                        "Choose Folder\u2026"}));

    // choose() hands back an optional token that identified() must be given. The state is copied
    // after this call, so both copies hold the same pending choice and each can be answered with
    // the one token.
    const auto token = *state.choose({std::nullopt, "/new/Drums"});
    FolderRelocationState offering = state;
    offering.identified({{1, "", "/old/Drums", 2, 2}, {2, "", "/old/Kicks", 2, 1}}, token);
    relocate(offering);
    EXPECT_EQ(dialogs->sheetDialog(), sheet);  // the same sheet draws the next screen
    // With two candidates no button is the default, so Return cannot pick one of them by accident.
    // The single candidate given next makes Locate the default.
    EXPECT_EQ(defaultButton(sheet), QString());

    state.identified({{1, "", "/old/Drums", 2, 2}}, token);
    relocate(state);
    EXPECT_EQ(defaultButton(sheet), QStringLiteral("Locate"));

    state.beginApplying();
    relocate(state);
    EXPECT_EQ(button(sheet, QStringLiteral("Cancel")), nullptr);
    // While the move is being applied there is no Cancel button, and Escape must not be a way
    // round that. The turn afterwards gives a wrongly queued dismissal the chance to show itself.
    QTest::keyClick(sheet, Qt::Key_Escape);
    turn();
    EXPECT_EQ(dialogs->sheetDialog(), sheet);
    EXPECT_TRUE(area<FoldersCoordinator>(*model).relocation().isApplying());
}

TEST_F(RootDialogsTest, ReturnOnANormalizeAlertCancels) {
    const DeviceDrive drive = test::deviceDriveWithRoot("KICKS", "Kicks", "Samples");
    area<DevicesState>(*model).setNormalizeRequest(drive);
    turn();
    auto* box = qobject_cast<QMessageBox*>(dialogs->alertDialog());
    ASSERT_NE(box, nullptr);
    // QMessageBox guesses the format by default, so markup in a drive's name could be rendered;
    // plain text shows the name as it is.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const auto shown = dialogs->presented();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, "alert");
    EXPECT_EQ(shown->title, "Normalize all samples on Kicks?");
    EXPECT_EQ(shown->buttons, (std::vector<std::string>{"Normalize", "Cancel"}));
    QTest::keyClick(box, Qt::Key_Return);
    turn();
    EXPECT_FALSE(area<DevicesState>(*model).normalizeRequest());
    // The cleared request shows only that the alert was answered. The absence of a task for KICKS
    // shows that nothing was started.
    EXPECT_FALSE(area<DevicesState>(*model).driveTasks().task("KICKS"));
    EXPECT_EQ(dialogs->alertDialog(), nullptr);
    EXPECT_FALSE(dialogs->presented());
}

TEST_F(RootDialogsTest, AnAlertOverASheetIsParentedToTheSheet) {
    // Both values are set before a single turn, so the sheet and the alert appear together and the
    // alert must still find the sheet as its parent.
    area<DrumKitsCoordinator>(*model).setShowKit(true);
    area<MessagesCoordinator>(*model).setErrorMessage("Saving failed.");
    turn();
    ASSERT_NE(dialogs->alertDialog(), nullptr);
    EXPECT_EQ(dialogs->alertDialog()->parentWidget(), dialogs->sheetDialog());
    // While both are open, presented() describes the alert; once that is dismissed it describes
    // the sheet again.
    EXPECT_EQ(dialogs->presented()->title, "Tessmere");
    QTest::keyClick(dialogs->alertDialog(), Qt::Key_Escape);
    EXPECT_FALSE(area<MessagesCoordinator>(*model).errorMessage());
    EXPECT_TRUE(area<DrumKitsCoordinator>(*model).showKit());
    EXPECT_EQ(dialogs->presented()->kind, "sheet");
}

TEST_F(RootDialogsTest, APromptTakesTheTypedNameAndReturnCreates) {
    test::TempDir folder("dialogs");
    const auto seed = test::giveStandInStore(*model, folder.path(), {"a.wav"});
    // The seed is the value that opens the prompt, and its ids become the members of the new
    // collection. Creating the collection clears it, which closes the prompt.
    area<CollectionsState>(*model).setNewCollectionSeed(seed);
    turn();
    QWidget* prompt = dialogs->promptDialog();
    ASSERT_NE(prompt, nullptr);
    auto* field = prompt->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Name"));
    QTest::keyClicks(field, QStringLiteral("Kicks"));
    QTest::keyClick(field, Qt::Key_Return);
    turn();
    const auto& records = area<CollectionsState>(*model).records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Kicks");
    EXPECT_EQ(area<AppServices>(*model).store->collections().collectionMembers(records[0].id), seed);
    EXPECT_FALSE(area<CollectionsState>(*model).newCollectionSeed());
    EXPECT_EQ(dialogs->promptDialog(), nullptr);
}

// Ctrl+N in the window's first second opened the New Collection prompt at
// the screen's top-left corner: the window was not yet where the window
// manager puts it. A prompt or an alert opened then sits over the middle of
// the window once the window has its place, and follows it there.
TEST_F(RootDialogsTest, APromptOrAlertOpenedBeforeTheWindowIsPlacedCentresOverItOnceItIs) {
    test::TempDir folder("placing");
    const auto seed = test::giveStandInStore(*model, folder.path(), {"a.wav"});
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<QWidget*()> dialog;
    };
    // Each case pairs the state change that opens a dialog with the accessor that finds it. The
    // functions capture the locals by reference, so they are only good within this test.
    const Case cases[] = {
        {"the New Collection prompt", [&] { area<CollectionsState>(*model).setNewCollectionSeed(seed); },
         [&] { return dialogs->promptDialog(); }},
        {"an alert", [&] { area<MessagesCoordinator>(*model).setErrorMessage("Saving failed."); },
         [&] { return dialogs->alertDialog(); }},
    };
    for (const Case& c : cases) {
        window->move(0, 0);  // where the window stands before the window manager has placed it
        turn();
        c.open();
        turn();
        QWidget* dialog = c.dialog();
        ASSERT_NE(dialog, nullptr) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000)) << c.what;
        // The first move stands for the window manager's placement; the second shows that the
        // dialog keeps following instead of being centred once.
        for (const QPoint place : {QPoint(300, 200), QPoint(420, 260)}) {
            window->move(place);
            turn();
            const QPoint middle = window->frameGeometry().center();
            const QPoint dialogMiddle = dialog->frameGeometry().center();
            // QRect::center() rounds to whole pixels: a 900 wide frame at x 300 spans 300 to 1199
            // and gives 749, not 749.5. Odd and even widths can therefore differ by one pixel.
            EXPECT_LE(std::abs(dialogMiddle.x() - middle.x()), 1) << c.what << " at " << place.x();
            EXPECT_LE(std::abs(dialogMiddle.y() - middle.y()), 1) << c.what << " at " << place.x();
        }
        // The prompt is closed by clearing its seed and the alert by Escape. In the alert's case
        // promptDialog() is null, so the comparison fails as intended. Each dialog must be gone
        // before the next case opens its own.
        if (c.dialog() == dialogs->promptDialog()) {
            area<CollectionsState>(*model).setNewCollectionSeed(std::nullopt);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        turn();
        EXPECT_EQ(c.dialog(), nullptr) << c.what;
    }
}

}  // namespace
}  // namespace velk
