// The window host module's live job: a whole effects preview in one host
// process. QApplication on xcb when an X display is reachable (editors need
// it), else QCoreApplication; the session runs in Qt's event loop until it
// ends and its reply is the job's.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

#include <X11/Xlib.h>

#include "HostUI/LiveHost.hpp"
#include "HostUI/QtMainLoop.hpp"
#include "HostUIEntry.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkStudio/App/QtMainQueue.hpp"

namespace {

bool liveDisplayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

// The null output when asked for (velkdev --null, machines without sound).
bool nullOutputAsked() {
    const char* chosen = std::getenv(velkhost::liveOutputVariable);
    return chosen && std::string_view(chosen) == "null";
}

// What the session played on, for the developer tool that asked; a report
// that cannot be written leaves the session's reply as it is.
void writeLiveReport(velk::AudioOutput& output) {
    const char* file = std::getenv(velkhost::liveReportVariable);
    if (!file || !*file) return;
    const std::string text = R"({"output":")" + output.kind() + R"(","underruns":)" +
                             std::to_string(output.underruns()) + "}";
    try {
        velk::FileBytes::writeAtomically(file, text);
    } catch (const velk::Error&) {
    }
}

velk::VST3HostReply liveJob(const velk::VST3HostRequest& request) {
    int argc = 1;
    char name[] = "VelkVSTHost";
    char* argv[] = {name, nullptr};
    const bool windows = liveDisplayReachable();
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<velkhost::QtMainLoop> loop;
    if (windows) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        application = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        loop = std::make_unique<velkhost::QtMainLoop>();
        velk::PluginBridge::current().mainLoopInstall(&loop->table());
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    std::optional<velk::VST3HostReply> reply;
    {
        velk::QtMainQueue queue;
        velkhost::LiveHost::Parts parts;
        parts.queue = &queue;
        parts.output = velk::makeDefaultOutput(nullOutputAsked());
        parts.windows = windows;
        QEventLoop events;
        // Construction's failures go out as the job's error.
        const auto host = velkhost::LiveHost::make(request, std::move(parts));
        host->connect([&](velk::VST3HostReply given) {
            reply = std::move(given);
            events.quit();
        });
        if (!reply) events.exec();
        writeLiveReport(host->engine().output());
    }
    if (loop) velk::PluginBridge::current().mainLoopInstall(nullptr);
    return *reply;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void velkHostUILiveJob(const velk::PluginBridge* bridge,
                                                                         const velk::VST3HostRequest* request,
                                                                         velk::VST3HostReply* reply) {
    velk::PluginBridge::install(bridge);
    // The job's boundary: every failure becomes the reply's sentence.
    try {
        *reply = liveJob(*request);
    } catch (const std::exception& error) {
        *reply = velk::VST3HostReply{};
        reply->error = error.what();
    }
}
