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
    const std::string text = "Tessmere diagnostics\n- 0 files, <name> \u00e5";
    ASSERT_TRUE(platform.copyText(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
}

// The chooser shows the message above the files and the checkbox below,
// and answers the file with the checkbox as left; cancelled, nothing.
TEST(QtAppPlatformTest, TheMidiChooserAnswersTheFileAndTheCheckbox) {
    velk::test::offscreenApplication();
    velk::test::TempDir folder("midi-panel");
    const auto song = folder / "song.MID";
    velk::FileBytes::writeAtomically(song, "MThd");
    const velk::MidiFilePanel panel{"Open", "Choose a MIDI file.", "Also set the project tempo", true};
    velk::QtAppPlatform platform;
    for (const bool choose : {true, false}) {
        QTimer::singleShot(0, [&] {
            auto* outer = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(outer, nullptr);
            auto* message = outer->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            auto* tempo = outer->findChild<QCheckBox*>();
            auto* chooser = outer->findChild<QFileDialog*>();
            ASSERT_TRUE(message && tempo && chooser);
            EXPECT_EQ(message->text().toStdString(), panel.message);
            EXPECT_EQ(tempo->text().toStdString(), panel.checkboxTitle);
            EXPECT_TRUE(tempo->isChecked());
            EXPECT_EQ(chooser->labelText(QFileDialog::Accept).toStdString(), "Open");
            EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
            if (const char* picture = std::getenv("TESSMERE_PANEL_PICTURE")) outer->grab().save(picture);
            if (!choose) {
                chooser->reject();
                return;
            }
            tempo->setChecked(false);
            chooser->setDirectory(QString::fromStdString(folder.path().string()));
            chooser->selectFile(QString::fromStdString(song.string()));
            // Protected in the chooser, as a slot it is still reachable.
            QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
        });
        const auto answer = platform.runMidiFilePanel(panel);
        if (choose) {
            ASSERT_TRUE(answer);
            EXPECT_EQ(std::filesystem::canonical(answer->file), std::filesystem::canonical(song));
            EXPECT_FALSE(answer->checked);
        } else {
            EXPECT_EQ(answer, std::nullopt);
        }
    }
}

}  // namespace
