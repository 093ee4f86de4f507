// The notes view: the formatted lines as text blocks (never HTML), its size
// for the screen, the grey sentence for empty notes, and the update prompt
// in the window's alert with Escape as "Later".

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>
#include <string>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"
#include "VelkStudio/Views/Updates/ReleaseNotesView.hpp"

namespace velk {
namespace {

// Tests the release notes at three levels: the text document filled from the notes, the widget
// built around it, and the whole alert raised by the updates coordinator. The first two call
// ReleaseNotesView directly. The last goes from setUpdatePrompt through the queue and Qt's event
// loop to the dialog, then back again by a key press. The application is created once for the
// suite, before any font, screen or widget is asked for.
class ReleaseNotesViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }
};

TEST_F(ReleaseNotesViewTest, TheDocumentHoldsOneStyledBlockPerLine) {
    QTextDocument document;
    QFont body = QApplication::font();
    // A fixed body size gives the font checks a known base: the large heading must exceed 13
    // points and the small one must equal it.
    body.setPointSizeF(13);
    ReleaseNotesView::fill(document, "## Fixes\n\n- **Bold** move with a <b>tag</b>\n#### Small\n\nPlain [link](https://x.org)",
                           body, Qt::black);
    // Six lines go in and the two blank ones make no block, which leaves four. This is an ASSERT
    // because the rest of the test walks from block to block with next().
    ASSERT_EQ(document.blockCount(), 4);
    const QTextBlock heading = document.begin();
    EXPECT_EQ(heading.text(), "Fixes");
    EXPECT_EQ(heading.blockFormat().topMargin(), 14);
    EXPECT_EQ(heading.blockFormat().bottomMargin(), 4);
    EXPECT_EQ(heading.begin().fragment().charFormat().font().weight(), QFont::Bold);
    EXPECT_GT(heading.begin().fragment().charFormat().font().pointSizeF(), 13);

    const QTextBlock bullet = heading.next();
    // Markup in the notes stays text.
    EXPECT_EQ(bullet.text(), QString::fromUtf8("\u2022 Bold move with a <b>tag</b>"));
    EXPECT_EQ(bullet.blockFormat().leftMargin(), 14);
    // The two values make a hanging indent: the first line starts at 14 - 14 = 0 with the bullet,
    // and wrapped lines start at 14 under the text.
    EXPECT_EQ(bullet.blockFormat().textIndent(), -14);
    EXPECT_EQ(bullet.blockFormat().bottomMargin(), 6);
    EXPECT_EQ(bullet.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));

    const QTextBlock minor = bullet.next();
    // A level-four heading is told apart by weight and a smaller gap (8 against 14), not by size.
    EXPECT_EQ(minor.blockFormat().topMargin(), 8);
    EXPECT_EQ(minor.begin().fragment().charFormat().font().weight(), QFont::DemiBold);
    EXPECT_EQ(minor.begin().fragment().charFormat().font().pointSizeF(), 13);

    const QTextBlock plain = minor.next();
    EXPECT_EQ(plain.text(), "Plain link");
    // A link keeps its label and loses its target, so no fragment of the line may be an anchor.
    for (auto it = plain.begin(); !it.atEnd(); ++it) EXPECT_FALSE(it.fragment().charFormat().isAnchor());
}

TEST_F(ReleaseNotesViewTest, TheBoxIsSizedToTheScreenAndEmptyNotesShowASentence) {
    // The parent owns the three views made below and deletes them when it goes out of scope.
    QWidget parent;
    QScreen* screen = QGuiApplication::primaryScreen();
    // The expected size comes from the same rule the view uses, fed with the available area of the
    // screen, so the test doesn't depend on how large the offscreen screen is.
    const ReleaseNotesLayout expected =
        UpdateReleaseNotes::size(std::pair(double(screen->availableGeometry().width()),
                                           double(screen->availableGeometry().height())));
    QWidget* view = ReleaseNotesView::make("- One", screen, &parent);
    auto* box = view->findChild<QTextBrowser*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size(), QSize(int(expected.width), int(expected.height)));
    EXPECT_EQ(view->height(), int(expected.height) + 28);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_FALSE(box->openLinks());
    EXPECT_EQ(box->accessibleName(), "Release Notes");

    // Without a screen there is nothing to measure, and the box falls back to 560 by 360.
    QWidget* noScreen = ReleaseNotesView::make("- One", nullptr, &parent);
    EXPECT_EQ(noScreen->findChild<QTextBrowser*>()->size(), QSize(560, 360));

    QWidget* empty = ReleaseNotesView::make("", screen, &parent);
    // For empty notes the returned widget is itself the label, so it is cast directly instead of
    // searched for a child.
    auto* sentence = qobject_cast<QLabel*>(empty);
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->text(), "Release notes are not available for this update.");
    EXPECT_EQ(sentence->size(), QSize(380, 36));
}

TEST_F(ReleaseNotesViewTest, ThePromptShowsItsNotesAndEscapeAnswersLater) {
    // Work posted to this queue waits for runPending(), so the test decides when the dialogs hear
    // of a change.
    ManualMainQueue queue;
    test::ModelParts options;
    options.effects = std::make_shared<RecordingEffectsWorkbench>();
    auto model = test::makeModel(queue, options);
    // Declared before the window, so it outlives the window and the dialogs attached to it: locals
    // are destroyed in reverse order.
    AppEnvironment environment = test::environmentOf(*model);
    QWidget window;
    window.resize(900, 600);
    window.show();
    RootDialogs& dialogs = RootDialogs::attach(environment, queue, &window);
    const ReleaseUpdate update{"v1.5.0-build.3", *ReleaseVersion::fromTag("v1.5.0-build.3"), {}, "## New\n- One",
                               ReleaseChannel::beta};
    auto& updates = area<UpdatesCoordinator>(*model);
    updates.setUpdatePrompt(UpdatePrompt{update, UpdateAlertTexts::prompt(update)});
    // The order matters: the queue first delivers the changed prompt, then Qt's events let the
    // alert come up.
    queue.runPending();
    QCoreApplication::processEvents();
    auto* alert = qobject_cast<QMessageBox*>(dialogs.alertDialog());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "A new Tessmere beta is available");
    EXPECT_EQ(alert->informativeText(), "Version 1.5.0 is ready.");
    auto* notes = alert->findChild<QTextBrowser*>();
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->toPlainText(), QString::fromUtf8("New\n\u2022 One"));
    EXPECT_TRUE(notes->isVisibleTo(alert));

    QTest::keyClick(alert, Qt::Key_Escape);
    queue.runPending();
    QCoreApplication::processEvents();
    EXPECT_FALSE(updates.updatePrompt());
    EXPECT_FALSE(dialogs.alertDialog());
    // "Later" must not be stored as a skipped version, so no tag may be left in the preferences.
    EXPECT_EQ(area<Preferences>(*model).string(UpdatesCoordinator::skippedTagKey), std::nullopt);
}

}  // namespace
}  // namespace velk
