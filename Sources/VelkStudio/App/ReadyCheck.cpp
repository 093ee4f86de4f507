#include "VelkStudio/App/ReadyCheck.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace velk::ReadyCheck {

namespace {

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

namespace {

// Checks at every paint of the list, once that paint is done, and at every
// tick of its timer (a platform may report no paint); answers once.
class Watch final : public QObject {
public:
    Watch(StudioApp& app, int count, std::function<void(bool, std::int64_t)> done)
        // Goes with the application's list, so a check that never answered
        // does not outlive the application it reads.
        : QObject(app.table().widget()), app_(app), count_(count), done_(std::move(done)) {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] { check(); });
        if (auto* list = qobject_cast<QAbstractScrollArea*>(app_.table().widget()))
            list->viewport()->installEventFilter(this);
    }
    void start(std::chrono::milliseconds interval) { timer_.start(interval); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !answered_) QTimer::singleShot(0, this, [this] { check(); });
        return false;
    }

private:
    void check() {
        if (answered_) return;
        // The list itself on the screen, not only its rows in the model: a
        // placeholder stands in its place for a moment after the rows arrive.
        QWidget* window = app_.mainWindow();
        QWidget* list = app_.table().widget();
        if (auto* rows = qobject_cast<QAbstractScrollArea*>(list)) list = rows->viewport();
        const bool shown = window && window->isVisible() && list && list->isVisible();
        const std::int64_t listed = shown ? listedSamples(app_, count_) : 0;
        const bool ready = shown && listed >= count_;
        if (!ready && clock_.elapsed() < timeLimitSeconds * 1000) return;
        answered_ = true;
        timer_.stop();
        deleteLater();
        done_(ready, listed);
    }

    StudioApp& app_;
    int count_;
    std::function<void(bool, std::int64_t)> done_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool answered_ = false;
};

}  // namespace

void watch(StudioApp& app, int count, std::function<void(bool listed, std::int64_t samples)> done,
           std::chrono::milliseconds checkInterval) {
    (new Watch(app, count, std::move(done)))->start(checkInterval);
}

void quitWhenListed(StudioApp& app, int count) {
    watch(app, count, [&app, count](bool ready, std::int64_t listed) {
        QWidget* window = app.mainWindow();
        const QByteArray title = window ? window->windowTitle().toUtf8() : QByteArray();
        if (ready)
            std::printf("tessmere: the window \"%s\" lists %lld samples\n", title.constData(),
                        static_cast<long long>(listed));
        else
            std::printf("tessmere: the window \"%s\" listed %lld samples, not the %d asked for, in %d s\n",
                        title.constData(), static_cast<long long>(listed), count, timeLimitSeconds);
        std::fflush(stdout);
        // Gone from the screen first, as a quit by the user leaves it: no
        // frame is drawn after the line.
        if (window) window->hide();
        QApplication::exit(ready ? 0 : 1);
    });
}

}  // namespace velk::ReadyCheck
