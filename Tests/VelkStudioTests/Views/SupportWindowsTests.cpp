// The Acknowledgements and Keyboard Shortcuts windows on the offscreen
// platform: the credits the build wrote, read-only but selectable; the
// missing-credits sentence; the shortcuts' minimum size and scrolling.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>

#include <memory>
#include <optional>

#include "../App/OffscreenApp.hpp"
#include "VelkStudio/App/Shell.hpp"
#include "VelkStudio/Views/Support/AppResources.hpp"
#include "VelkStudio/Views/Support/AcknowledgementsView.hpp"
#include "VelkStudio/Views/Support/KeyboardShortcutsView.hpp"

namespace velk {
namespace {

// Builds two help views through their static make functions and checks them as bare widgets, with
// no main window or model behind them. The fixture takes the application object first, because Qt
// widgets can't be constructed before it exists. Each test then owns its view through a
// unique_ptr, so the widget is gone before the next test starts.
struct SupportWindowsTest : testing::Test {
    QApplication& application = test::offscreenApplication();
};

TEST_F(SupportWindowsTest, CreditsAreTheGeneratedDocumentSelectableNotEditable) {
    // A missing credits file stops the test here, before the text checks below could fail for a
    // less obvious reason.
    const auto file = AppResources::find("Credits.html");
    ASSERT_TRUE(file.has_value());
    const std::unique_ptr<QTextBrowser> view(AcknowledgementsView::make(CreditsDocument::text()));
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(view->openExternalLinks());
    EXPECT_EQ(view->accessibleName(), "Acknowledgements");
    EXPECT_EQ(view->document()->documentMargin(), AcknowledgementsView::documentMargin);
    const QString text = view->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Rubber Band Library"))) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("GNU Lesser General Public License")));

    view->selectAll();
    EXPECT_FALSE(view->textCursor().selectedText().isEmpty());
    // textCursor() returns a copy, so the selection goes away only once the changed cursor is set
    // back on the view.
    QTextCursor cursor = view->textCursor();
    cursor.clearSelection();
    view->setTextCursor(cursor);
    QApplication::sendEvent(view.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    EXPECT_EQ(view->toPlainText(), text);
}

TEST_F(SupportWindowsTest, MissingCreditsSayWhereTheyShouldBe) {
    // Passing nullopt stands for a file that was not found, so the real credits file need not be
    // moved away.
    const std::unique_ptr<QTextBrowser> view(AcknowledgementsView::make(CreditsDocument::text(std::nullopt)));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral(
        "The acknowledgements are missing from this copy of Tessmere (share/tessmere/Credits.html).")));
    view->selectAll();
    EXPECT_FALSE(view->textCursor().selectedText().isEmpty());
}

TEST_F(SupportWindowsTest, ShortcutsKeepTheirMinimumAndScroll) {
    const std::unique_ptr<QScrollArea> view(KeyboardShortcutsView::make());
    EXPECT_EQ(view->minimumSize(), QSize(KeyboardShortcutsView::minimumWidth, KeyboardShortcutsView::minimumHeight));
    // At the smallest allowed size the list must be taller than the viewport. The range of the
    // scroll bar is known only after a layout pass, hence show() and processEvents() first. A
    // maximum of 0 would mean nothing to scroll.
    view->resize(KeyboardShortcutsView::minimumWidth, KeyboardShortcutsView::minimumHeight);
    view->show();
    QApplication::processEvents();
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    // Each row reads as one element: keys, then action.
    bool found = false;
    for (QWidget* child : view->widget()->findChildren<QWidget*>())
        found = found || child->accessibleName() == QStringLiteral("Ctrl+Alt+R, Show in File Manager");
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace velk
