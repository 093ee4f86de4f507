#include "VelkStudio/App/QuitSignals.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velk::QuitSignals {

namespace {

int pipeEnds[2] = {-1, -1};
// Turned off once a signal has ended the loop, so a second signal in the
// same quit does nothing; install() turns it on again.
QPointer<QSocketNotifier> listener;

// Only a write is safe inside a signal handler; the event loop reads it.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(pipeEnds[0], &byte, 1);
}

}  // namespace

void install() {
    if (pipeEnds[0] >= 0) {
        if (listener) listener->setEnabled(true);
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) return;
    auto* notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, QCoreApplication::instance());
    listener = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(pipeEnds[1], &byte, 1);
        notifier->setEnabled(false);
        // Not quit(): that first asks every window to close, and a sheet
        // refuses (and takes the close for its Cancel: an unanswered crash
        // report was deleted and the program stayed). What runs at quit runs
        // all the same once the loop has ended.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace velk::QuitSignals
