#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <csignal>

#include "OffscreenApp.hpp"
#include "VelkStudio/App/QuitSignals.hpp"

using namespace velk;
using namespace std::chrono_literals;

namespace {

// A window that refuses to close, as an open sheet does (its close is its Cancel).
class RefusingWindow : public QWidget {
public:
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeRequests;
        event->ignore();
    }
};

}  // namespace

TEST(QuitSignalsTest, ATerminationEndsTheProgramWithoutAskingItsWindowsToClose) {
    velk::test::offscreenApplication();
    QuitSignals::install();
    RefusingWindow window;
    window.show();
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // A quit the window could refuse would leave the loop running: it ends
    // with another status after a long while instead of hanging the test.
    // The window is its context, so it never fires into a later test, whose
    // event loops would all end at once.
    QTimer::singleShot(10s, &window, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(window.closeRequests, 0);
}
