#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace velk::test {

// The one QApplication of a test program, on the offscreen platform (tests
// have no display), with Qt's runtime folder inside the test's own.
inline QApplication& offscreenApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (const char* root = std::getenv("TESSMERE_TEST_TMPDIR"); root && !std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = std::string(root) + "/runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "VelkStudioTests_App";
    static char* argv[] = {name, nullptr};
    auto* application = new QApplication(argc, argv);
    // A test closes windows one after the other; quitting at the last one
    // would end every event loop the test starts afterwards at once.
    QApplication::setQuitOnLastWindowClosed(false);
    return *application;
}

// Runs the event loop until `done` holds; gives up after a long while so a
// broken wait fails the test instead of hanging it.
inline bool runUntil(const std::function<bool()>& done) {
    using namespace std::chrono_literals;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Runs the event loop until nothing is `busy` (background jobs have returned)
// and the events posted meanwhile (their outcomes, the renders they ask for)
// have been handled without making anything busy again.
inline bool runUntilSettled(const std::function<bool()>& busy) {
    bool settled = false;
    runUntil([&] {
        // Events posted while posted events run wait for the next round.
        for (int round = 0; round < 3 && !settled; ++round) {
            if (busy()) return false;
            QCoreApplication::sendPostedEvents();
        }
        settled = settled || !busy();
        return settled;
    });
    return settled;
}

}  // namespace velk::test
