#include "VelkStudio/App/ReadyCheck.hpp"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace velk::ReadyCheck {

namespace {

constexpr int checkIntervalMs = 100;

std::int64_t listedSamples(StudioApp& app, int count) {
    const auto lines = app.table().lines(count * 4 + 16);
    return std::count_if(lines.begin(), lines.end(), [](const LibraryTable::Line& line) { return line.kind == "sample"; });
}

}  // namespace

std::optional<int> take(std::vector<std::string>& arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), argument);
    if (found == arguments.end()) return std::nullopt;
    if (found + 1 == arguments.end())
        throw std::invalid_argument(std::string(argument) + " needs the number of samples to wait for.");
    const std::string& text = *(found + 1);
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 1)
        throw std::invalid_argument(std::string(argument) + " needs a whole number of at least 1, not \"" + text + "\".");
    arguments.erase(found, found + 2);
    return count;
}

void quitWhenListed(StudioApp& app, int count) {
    auto* timer = new QTimer(qApp);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, qApp, [&app, count, timer, clock] {
        QWidget* window = app.mainWindow();
        const bool shown = window && window->isVisible();
        const std::int64_t listed = shown ? listedSamples(app, count) : 0;
        const bool ready = shown && listed >= count;
        if (!ready && clock->elapsed() < timeLimitSeconds * 1000) return;
        timer->stop();
        const QByteArray title = window ? window->windowTitle().toUtf8() : QByteArray();
        if (ready)
            std::printf("tessmere: the window \"%s\" lists %lld samples\n", title.constData(),
                        static_cast<long long>(listed));
        else
            std::printf("tessmere: the window \"%s\" listed %lld samples, not the %d asked for, in %d s\n",
                        title.constData(), static_cast<long long>(listed), count, timeLimitSeconds);
        std::fflush(stdout);
        delete clock;
        // Gone from the screen first, as a quit by the user leaves it: no
        // frame is drawn after the line.
        if (window) window->hide();
        QApplication::exit(ready ? 0 : 1);
    });
    timer->start(checkIntervalMs);
}

}  // namespace velk::ReadyCheck
