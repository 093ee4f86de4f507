/*
 * Exercises the clipboard and the file panels of the Qt platform without a display. A run… call
 * blocks in an event loop of its own, so the test queues a zero-delay timer first, which finds the
 * open dialog, checks it and answers it. A choose… call answers through a callback, so there the
 * test looks up the visible dialog itself and handles pending events before it reads the result.
 * The two tests about starting folders change HOME and the working directory of the whole process
 * and put them back at their end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <optional>

#include "OffscreenApp.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkStudio/App/QtAppPlatform.hpp"

namespace {

TEST(QtAppPlatformTest, CopiedTextReplacesTheClipboard) {
    velk::test::offscreenApplication();
    QGuiApplication::clipboard()->setText(QStringLiteral("older"));
    velk::QtAppPlatform platform;
    // The line break, the angle brackets and the letter outside ASCII would come back changed if
    // the text were taken for markup or read in another encoding.
    const std::string text = "Tessmere diagnostics\n- 0 files, <name> \u00e5";
    ASSERT_TRUE(platform.copyText(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
}

// The chooser shows the message above the files and the checkbox below,
// and answers the file with the checkbox as left; cancelled, nothing.
TEST(QtAppPlatformTest, TheMidiChooserAnswersTheFileAndTheCheckbox) {
    velk::test::offscreenApplication();
    velk::test::TempDir folder("midi-panel");
    // The extension is in capitals, so the test also shows that a file named this way can be
    // chosen.
    const auto song = folder / "song.MID";
    velk::FileBytes::writeAtomically(song, "MThd");
    const velk::MidiFilePanel panel{"Open", "Choose a MIDI file.", "Also set the project tempo", true};
    velk::QtAppPlatform platform;
    for (const bool choose : {true, false}) {
        // Queued before the blocking call below, it fires in the panel's own event loop, when the
        // dialog is already the active modal widget. The captured references hold because the call
        // returns only after the panel is answered.
        QTimer::singleShot(0, [&] {
            auto* outer = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(outer, nullptr);
            // The file chooser inside the panel has labels of its own; looking at direct children
            // alone finds the message and not one of those.
            auto* message = outer->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            auto* tempo = outer->findChild<QCheckBox*>();
            auto* chooser = outer->findChild<QFileDialog*>();
            ASSERT_TRUE(message && tempo && chooser);
            EXPECT_EQ(message->text().toStdString(), panel.message);
            EXPECT_EQ(tempo->text().toStdString(), panel.checkboxTitle);
            EXPECT_TRUE(tempo->isChecked());
            EXPECT_EQ(chooser->labelText(QFileDialog::Accept).toStdString(), "Open");
            EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
            // With this variable set, the panel is saved as a picture at the path it holds. The
            // loop passes here twice, so the second picture replaces the first.
            if (const char* picture = std::getenv("TESSMERE_PANEL_PICTURE")) outer->grab().save(picture);
            if (!choose) {
                chooser->reject();
                return;
            }
            // The box starts ticked, so unticking it proves that the answer carries its state at
            // the end and not the one the caller passed in.
            tempo->setChecked(false);
            chooser->setDirectory(QString::fromStdString(folder.path().string()));
            chooser->selectFile(QString::fromStdString(song.string()));
            // Protected in the chooser, as a slot it is still reachable.
            QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
        });
        const auto answer = platform.runMidiFilePanel(panel);
        if (choose) {
            ASSERT_TRUE(answer);
            // Canonical paths still match when the temporary folder is reached through a symbolic
            // link.
            EXPECT_EQ(std::filesystem::canonical(answer->file), std::filesystem::canonical(song));
            EXPECT_FALSE(answer->checked);
        } else {
            EXPECT_EQ(answer, std::nullopt);
        }
    }
}

// Window managers cut a long title to its first words: the panels keep a
// short title and show their whole message inside.
TEST(QtAppPlatformTest, FolderAndSavePanelsShowTheirMessageInsideUnderAShortTitle) {
    velk::test::offscreenApplication();
    velk::QtAppPlatform platform;
    const std::string message =
            "Choose a folder of audio samples. Files stay where they are and are only read, never moved or changed.";
    // One kind of panel: run opens it and blocks until it is answered, title is what its window
    // has to show, and name only labels a failure.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string title;
    };
    // The folder case expects the platform's fixed folderPanelTitle, the other two the title
    // handed over with the panel.
    const std::vector<Case> cases = {
        {"folder", [&] { (void)platform.runFolderPanel(velk::FolderPanel{"Add", message, std::nullopt, false}); },
         std::string(velk::QtAppPlatform::folderPanelTitle)},
        {"save", [&] { (void)platform.runSavePanel(velk::SavePanel{"Back Up Library", message, "Back Up", "Backup", true}); },
         "Back Up Library"},
        {"open", [&] { (void)platform.runOpenPanel(velk::OpenPanel{"Restore Library", message, "Restore"}); },
         "Restore Library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Proves that the checks in the timer ran; a call that returned without opening a dialog
        // would otherwise pass unnoticed.
        bool looked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            looked = true;
            EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
            auto* line = dialog->findChild<QLabel*>(QStringLiteral("panelMessage"));
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->text().toStdString(), message);
            // A label counts as visible only while its dialog is shown, so this has to come before
            // reject(). Wrapping keeps a message this long from stretching the panel.
            EXPECT_TRUE(line->isVisible());
            EXPECT_TRUE(line->wordWrap());
            dialog->reject();
        });
        c.run();
        EXPECT_TRUE(looked);
    }
}

// Started from a menu, the program's working directory is wherever the
// launcher was: a panel whose caller names no folder opens in the home
// folder, and after one was confirmed, where that one was; a cancelled panel
// and a named folder that is gone change nothing.
TEST(QtAppPlatformTest, PanelsOpenAtHomeThenWhereTheLastOneWasConfirmed) {
    velk::test::offscreenApplication();
    velk::test::TempDir dir("panels");
    std::filesystem::create_directories(dir / "home" / "Samples" / "Drums");
    std::filesystem::create_directories(dir / "elsewhere");
    const char* home = std::getenv("HOME");
    // getenv points into the environment itself, so the value is copied before setenv replaces it.
    const std::string savedHome = home ? home : "";
    const auto savedWorking = std::filesystem::current_path();
    setenv("HOME", (dir / "home").c_str(), 1);
    // Standing in a folder other than home lets the test tell a panel that opens at home from one
    // that opens in the working directory.
    std::filesystem::current_path(dir / "elsewhere");
    const QString samples = QString::fromStdString((dir / "home" / "Samples").string());

    velk::QtAppPlatform platform;
    const velk::FolderPanel panel{"Index Folder", "Choose a folder of audio samples.", std::nullopt, false};
    QString openedIn;
    // Looks where the next modal panel opened, then picks `pick` in `at` or cancels.
    const auto answerNext = [&](std::optional<QString> at, QString pick) {
        QTimer::singleShot(0, [&openedIn, at, pick] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            openedIn = dialog->directory().absolutePath();
            if (!at) return dialog->reject();
            dialog->setDirectory(*at);
            dialog->selectFile(pick);
            // QFileDialog declares accept protected and QDialog public: the cast makes the call
            // possible, and virtual dispatch still reaches the version of QFileDialog.
            static_cast<QDialog*>(dialog)->accept();  // the panel's own accept, checking the choice
        });
    };
    answerNext(samples, QStringLiteral("Drums"));
    EXPECT_EQ(platform.runFolderPanel(panel), (dir / "home" / "Samples" / "Drums").string());
    EXPECT_EQ(openedIn.toStdString(), (dir / "home").string());

    answerNext(std::nullopt, {});
    EXPECT_FALSE(platform.runFolderPanel(panel));
    // The first panel answered home/Samples/Drums, yet the folder remembered is Samples: the one
    // the dialog was in, not the one picked inside it.
    EXPECT_EQ(openedIn, samples);

    // The welcome's "Choose Folder…", window-modal and answered later.
    std::optional<std::filesystem::path> answered;
    bool done = false;
    velk::FolderPanel gone = panel;
    // This folder was never made, so the panel has to pass over it and open in the remembered one.
    gone.directory = (dir / "removed").string();
    platform.chooseFolder(gone, [&](std::optional<std::filesystem::path> chosen) {
        answered = std::move(chosen);
        done = true;
    });
    QApplication::processEvents();
    auto* dialog = QApplication::activeModalWidget() ? qobject_cast<QFileDialog*>(QApplication::activeModalWidget())
                                                     : nullptr;
    // When no file dialog is reported as the active modal widget, the visible one among the
    // top-level windows is taken.
    if (!dialog)
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), samples);
    dialog->reject();
    QApplication::processEvents();
    // A cancelled panel answers with an empty value, and `answered` is empty from the start, so
    // only `done` tells a cancel from a callback that never came.
    EXPECT_TRUE(done);
    EXPECT_FALSE(answered);

    // The process leaves the temporary folder before `dir` goes out of scope, and later tests run
    // where they expect to.
    std::filesystem::current_path(savedWorking);
    setenv("HOME", savedHome.c_str(), 1);
}

// The loop's save panel opened in the program's working folder on its first
// use: it opens in the folder its caller names, else where the last panel
// was confirmed, else at home.
TEST(QtAppPlatformTest, TheSavePanelOpensInItsFolderElseTheLastConfirmedElseHome) {
    velk::test::offscreenApplication();
    velk::test::TempDir dir("savepanel");
    for (const char* each : {"home", "elsewhere", "Loops", "Chosen"}) std::filesystem::create_directories(dir / each);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    const auto savedWorking = std::filesystem::current_path();
    setenv("HOME", (dir / "home").c_str(), 1);
    std::filesystem::current_path(dir / "elsewhere");

    velk::QtAppPlatform platform;
    // Opens the panel, reads where it opened, then saves `pick` or cancels.
    const auto openedFor = [&](std::optional<std::string> folder, std::optional<QString> pick) {
        bool answered = false;
        platform.chooseSaveFile(velk::FileSavePanel{"Drum and Melody Loop 120 BPM.wav", std::move(folder), true},
                                [&](std::optional<std::filesystem::path>) { answered = true; });
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
        if (!dialog) {
            // An ASSERT cannot be used in a lambda that returns a string, so the failure is added
            // by hand and the empty path matches none of the cases.
            ADD_FAILURE() << "no save panel";
            return std::string();
        }
        const std::string opened = dialog->directory().absolutePath().toStdString();
        if (pick) {
            dialog->selectFile(*pick);
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        QApplication::processEvents();
        EXPECT_TRUE(answered);
        return opened;
    };
    struct Case {
        const char* what;
        std::optional<std::string> folder;  // the caller's, by its name under `dir`
        std::optional<const char*> saveIn;  // confirmed in this folder, else cancelled
        std::string opens;
    };
    // The order matters. The first panel is cancelled and leaves nothing to remember. The second
    // opens in Loops but saves Chosen/Loop.wav, so the third opens in Chosen, not in Loops. The
    // fourth names a folder that does not exist and falls back to Chosen too.
    const Case cases[] = {
        {"the first use", std::nullopt, std::nullopt, "home"},
        {"a remembered folder", "Loops", "Chosen", "Loops"},
        {"after one was confirmed", std::nullopt, std::nullopt, "Chosen"},
        {"a remembered folder that is gone", "Removed", std::nullopt, "Chosen"},
    };
    for (const Case& c : cases) {
        const auto folder = c.folder ? std::optional((dir / *c.folder).string()) : std::nullopt;
        const auto pick = c.saveIn ? std::optional(QString::fromStdString((dir / *c.saveIn / "Loop.wav").string()))
                                   : std::nullopt;
        EXPECT_EQ(openedFor(folder, pick), (dir / c.opens).string()) << c.what;
    }

    std::filesystem::current_path(savedWorking);
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
