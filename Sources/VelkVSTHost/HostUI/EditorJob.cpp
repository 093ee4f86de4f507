// The window host module's entry: one editor job, with a QApplication on
// Qt's xcb platform (XWayland on Wayland desktops), the bridge's main-loop
// hooks served by Qt, and the plug-in's editor in a NativeEditor window.
#include <memory>
#include <stdexcept>

#include <QApplication>

#include <X11/Xlib.h>

#include "HostUI/NativeEditor.hpp"
#include "HostUI/QtMainLoop.hpp"
#include "HostUIEntry.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/VST3EditorSession.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"

namespace {

using velk::VST3Error;

bool displayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

// Uninstalled before the loop's objects go, with the application.
struct InstalledMainLoop {
    explicit InstalledMainLoop(const velkhost::QtMainLoop& loop) {
        velk::PluginBridge::current().mainLoopInstall(&loop.table());
    }
    ~InstalledMainLoop() { velk::PluginBridge::current().mainLoopInstall(nullptr); }
    InstalledMainLoop(const InstalledMainLoop&) = delete;
    InstalledMainLoop& operator=(const InstalledMainLoop&) = delete;
};

velk::VST3HostReply editorJob(const velk::VST3HostRequest& request) {
    if (!request.slot) throw VST3Error::message("Missing effect settings.");
    auto session = std::make_unique<velk::VST3EditorSession>(*request.slot);
    if (!displayReachable()) {
        session->close();
        throw VST3Error::message(velkhost::editorAttachSentence);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "VelkVSTHost";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const velkhost::QtMainLoop loop;
    const InstalledMainLoop installed(loop);
    return velkhost::NativeEditor::run(request, std::move(session), {}, {}, {});
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void velkHostUIEditorJob(const velk::PluginBridge* bridge,
                                                                           const velk::VST3HostRequest* request,
                                                                           velk::VST3HostReply* reply) {
    velk::PluginBridge::install(bridge);
    // The job's boundary: every failure becomes the reply's sentence.
    try {
        *reply = editorJob(*request);
    } catch (const std::exception& error) {
        *reply = velk::VST3HostReply{};
        reply->error = error.what();
    }
}
