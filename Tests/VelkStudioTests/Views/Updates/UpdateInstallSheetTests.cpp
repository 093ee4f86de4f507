// The update install sheet in its dialog on the offscreen platform, over a
// model whose download and installation are scripted and held open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "../../Coordination/UpdateInstall/UpdateInstallDoubles.hpp"
#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace velk {
namespace {

// Drives one update from download to restart and checks what the sheet shows at each stop. The
// fixture joins a model library, scripted doubles for the downloader and installer, and the
// dialogs attached to a shown window. A test holds a step of a double, starts the installation,
// pumps the queue and Qt's events until the sheet has caught up, then releases the step to move
// on. Widgets are looked up by object name on whatever sheet is up at that moment.
const std::string downloading = "Downloading Tessmere 1.5.0\u2026";
const std::string verifying = "Verifying and installing the update\u2026";

struct UpdateInstallSheetFixture : testing::Test {
    QApplication& application = test::offscreenApplication();

    UpdateInstallSheetFixture() {
        // The doubles go in before open(), and the model is first used after it, when the
        // environment is made.
        library.updateDownloader = downloader;
        library.updateInstaller = installer;
        // A library with a folder: no welcome sheet in the way.
        library.addFiles({"Kick.wav"});
        library.open();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(*library.model));
        window.resize(900, 700);
        window.show();
        dialogs = &RootDialogs::attach(*environment, library.queue, &window);
    }
    // Releases the three steps a test may have left held, for instance after a failed ASSERT, so
    // that nothing stays waiting on them. The body of the destructor runs before the members,
    // including the library, are destroyed.
    ~UpdateInstallSheetFixture() override {
        downloader->step.release();
        installer->packsStep.release();
        installer->installStep.release();
    }

    UpdateInstallCoordinator& install() { return area<UpdateInstallCoordinator>(*library.model); }
    // Progress needs both loops: the library's queue carries the model's changes and Qt's events
    // carry the widgets'. The condition is read after Qt's events have run, so it sees their
    // effect in the same round.
    bool pump(const std::function<bool()>& done) {
        return test::pumpUntil(library.queue, [&] {
            QApplication::processEvents();
            return done();
        });
    }
    // Null while no sheet is up. It is asked for afresh on each use, because a sheet seen before a
    // pump may be gone after it.
    QWidget* sheet() { return dialogs->sheetDialog(); }
    template <class Widget>
    Widget* part(const char* name) {
        // Gives null both without a sheet and without a child of that name, so a condition polled
        // before the sheet appears can test the pointer.
        return sheet() ? sheet()->findChild<Widget*>(QString::fromLatin1(name)) : nullptr;
    }
    QProgressBar* bar() { return part<QProgressBar>("updateInstallProgress"); }
    QLabel* message() { return part<QLabel>("updateInstallMessage"); }
    // Needs a sheet to be up. Buttons that are present but hidden are left out, so the list is
    // what the user can press in the current state, in child order.
    std::vector<std::string> buttons() {
        std::vector<std::string> titles;
        for (auto* button : sheet()->findChildren<QPushButton*>())
            if (button->isVisibleTo(sheet())) titles.push_back(button->text().toStdString());
        return titles;
    }
    void press(int key) {
        // sendEvent delivers at once and doesn't take ownership, so the event can live on the
        // stack.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(sheet(), &event);
    }
    // Installs to the ready state with the sheet up.
    void installToReady() {
        install().installUpdate(test::offeredUpdate());
        // The end of the run alone is not enough: the sheet may not have switched to its final
        // buttons yet, so the wait also asks for a visible "Later".
        ASSERT_TRUE(pump([&] { return !install().isRunning() && sheet() && part<QWidget>("updateInstallLater") &&
                                      part<QWidget>("updateInstallLater")->isVisibleTo(sheet()); }));
    }

    // Shared with the library, so a test can go on scripting a double after handing it over.
    // Default member initialisers run before the constructor's body, which already uses both.
    std::shared_ptr<test::ScriptedUpdateDownloader> downloader = std::make_shared<test::ScriptedUpdateDownloader>();
    std::shared_ptr<test::ScriptedUpdateInstaller> installer = std::make_shared<test::ScriptedUpdateInstaller>();
    test::ModelLibrary library;
    std::unique_ptr<AppEnvironment> environment;  // the dialogs keep a reference
    // Declared after the environment and the library, so the window is destroyed before them.
    QWidget window;
    RootDialogs* dialogs = nullptr;
};

TEST_F(UpdateInstallSheetFixture, TheSheetFollowsTheDownloadTheInstallerAndTheReadyState) {
    // Both steps are held so that each state stays still while it is checked; otherwise the run
    // could pass through one between two pumps.
    downloader->step.hold();
    installer->packsStep.hold();
    install().installUpdate(test::offeredUpdate());
    ASSERT_TRUE(pump([&] { return sheet() != nullptr && downloader->offered().has_value(); }));
    // The bar counts in thousandths: a fraction of 0.4 becomes 400 of 1000.
    downloader->report(0.4);
    ASSERT_TRUE(pump([&] { return bar() && bar()->value() == 400; }));
    EXPECT_EQ(dialogs->presented()->title, "Updating Tessmere");
    EXPECT_EQ(bar()->maximum(), 1000);
    EXPECT_EQ(bar()->accessibleName().toStdString(), downloading);
    EXPECT_EQ(message()->text().toStdString(), downloading);
    EXPECT_EQ(message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(buttons(), std::vector<std::string>{"Cancel"});
    // Run from the build tree, not from an installed app folder.
    EXPECT_EQ(part<QLabel>("updateInstallIcon")->property("symbol").toString().toStdString(), "waveform.circle");

    downloader->step.release();
    ASSERT_TRUE(pump([&] { return message()->text().toStdString() == verifying; }));
    // A QProgressBar with minimum and maximum both 0 shows a busy indicator instead of a share.
    EXPECT_EQ(bar()->minimum(), 0);
    EXPECT_EQ(bar()->maximum(), 0) << "indeterminate while verifying";
    EXPECT_TRUE(bar()->isVisibleTo(sheet()));
    EXPECT_EQ(buttons(), std::vector<std::string>{"Cancel"});

    installer->packsStep.release();
    // The bar disappearing marks the ready state, so the title, buttons and message are read after
    // it.
    ASSERT_TRUE(pump([&] { return !bar()->isVisibleTo(sheet()); }));
    EXPECT_EQ(dialogs->presented()->title, "Tessmere is ready to restart");
    EXPECT_EQ(buttons(), (std::vector<std::string>{"Later", "Restart"}));
    EXPECT_EQ(message()->text().toStdString(), "Tessmere 1.5.0 is installed. Restart to use it.");
}

TEST_F(UpdateInstallSheetFixture, CancelDuringTheDownloadClosesTheSheetQuietly) {
    downloader->step.hold();
    install().installUpdate(test::offeredUpdate());
    ASSERT_TRUE(pump([&] { return sheet() != nullptr && downloader->offered().has_value(); }));
    // The click comes while the download is still held. The release after it lets the held step
    // return, so the run can end as cancelled.
    part<QPushButton>("updateInstallCancel")->click();
    downloader->step.release();
    ASSERT_TRUE(pump([&] { return !install().isRunning() && sheet() == nullptr; }));
    EXPECT_FALSE(install().activity().isBusy());
    EXPECT_FALSE(dialogs->presented().has_value()) << "no alert for a cancel";
}

TEST_F(UpdateInstallSheetFixture, CancelWhileTheInstallerRunsStillEndsReady) {
    installer->installStep.hold();
    install().installUpdate(test::offeredUpdate());
    // Waits until the installer has really reached its step. A cancel sent earlier would be the
    // ordinary one, which closes the sheet; from here on the installation completes and the sheet
    // offers the restart.
    ASSERT_TRUE(pump([&] { return sheet() != nullptr && installer->installStep.isWaiting(); }));
    part<QPushButton>("updateInstallCancel")->click();
    installer->installStep.release();
    ASSERT_TRUE(pump([&] { return !install().isRunning(); }));
    ASSERT_TRUE(pump([&] { return sheet() && part<QWidget>("updateInstallRestart")->isVisibleTo(sheet()); }));
    EXPECT_TRUE(install().activity().isReady());
}

TEST_F(UpdateInstallSheetFixture, EscapeIsLaterAndReturnIsRestart) {
    struct Case {
        int key;
        std::size_t relaunches;
    };
    // Both cases share one platform, whose list of relaunches grows. Escape must come first: it
    // leaves 0 entries, then Return adds the one. In the other order Escape would find 1.
    for (const Case c : {Case{Qt::Key_Escape, 0}, Case{Qt::Key_Return, 1}}) {
        SCOPED_TRACE(c.key);
        installToReady();
        press(c.key);
        ASSERT_TRUE(pump([&] { return sheet() == nullptr; }));
        EXPECT_FALSE(install().activity().isBusy());
        EXPECT_EQ(library.platform->relaunches.size(), c.relaunches);
    }
    EXPECT_EQ(library.platform->relaunches.back(), installer->outcome.app / "bin" / "tessmere");
}

TEST_F(UpdateInstallSheetFixture, AThreeParagraphMessageShowsWholeAndTheSheetGrowsDownward) {
    installToReady();
    // Measured with the one-paragraph message, as the base for the comparison at the end.
    const QSize oneParagraph = sheet()->size();
    // Closes the ready sheet, so the second installation starts afresh with the changed outcome.
    install().cancelUpdateInstall();
    ASSERT_TRUE(pump([&] { return sheet() == nullptr; }));

    installer->outcome.oldAppRemains = true;
    // Two packs that could not be kept add the third paragraph. "clap" appears there as "Listening
    // model", while "foo" appears under its own identifier.
    installer->packs = BundledPacksResult{{}, {"clap", "foo"}};
    installToReady();
    const std::string expected =
            "Tessmere 1.5.0 is installed. Restart to use it.\n\nThe new app is installed. The old copy in "
            "~/Applications could not be removed; delete it by hand.\n\nSome models could not be kept for the new "
            "version: Listening model and foo. Download them again in Settings > Models.";
    EXPECT_EQ(message()->text().toStdString(), expected);
    EXPECT_TRUE(message()->wordWrap());
    // heightForWidth() is the height the wrapped text needs at the label's present width; anything
    // less would cut off lines.
    EXPECT_GE(message()->height(), message()->heightForWidth(message()->width()));
    EXPECT_EQ(sheet()->width(), oneParagraph.width());
    EXPECT_GT(sheet()->height(), oneParagraph.height());
    EXPECT_EQ(part<QWidget>("updateInstallSheet")->width(), 460);
}

}  // namespace
}  // namespace velk
