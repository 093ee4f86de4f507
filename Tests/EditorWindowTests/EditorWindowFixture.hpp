#pragma once

// The editor window tests run on a real X server (xvfb-run), with the host's
// bridge and its Qt main loop installed in the test process, and wait for
// what they expect by turning the event loop until it holds.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include <X11/Xlib.h>

#include "BridgePlugins.hpp"
#include "TestPluginWindow.hpp"
#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"

namespace editortest {

// True once `holds` does, turning the event loop meanwhile; false after a
// limit no working editor comes near.
inline bool waitFor(const std::function<bool()>& holds, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline velk::EffectSlot vst3Slot(velktest::TestClass which, const std::string& name) {
    return velk::EffectSlot::make(
            velk::VST3Plugin{bridgetest::bundlePath("VelkTestEffects"), velktest::classID(which), name,
                             velk::PluginKind::effect},
            {});
}

inline velk::EffectSlot clapSlot(const char* id, const std::string& name) {
    return velk::EffectSlot::make(
            velk::VST3Plugin{bridgetest::clapPath("VelkTestEffects"), id, name, velk::PluginKind::effect}, {});
}

// Every log line read so far, kept: a wait looks at all of them.
struct PluginLog {
    std::vector<std::string> calls;
    std::vector<std::string> threads;
    bool clap = false;

    void read() {
        std::vector<std::string> newThreads;
        const auto fresh = clap ? bridgetest::clapCalls("VelkTestEffects", &newThreads)
                                : bridgetest::pluginCalls("VelkTestEffects", &newThreads);
        calls.insert(calls.end(), fresh.begin(), fresh.end());
        threads.insert(threads.end(), newThreads.begin(), newThreads.end());
    }
    int count(const std::string& call) {
        read();
        return bridgetest::countOf(calls, call);
    }
    bool waitFor(const std::string& call) {
        return editortest::waitFor([&] { return count(call) > 0; });
    }
    void clear() {
        read();
        calls.clear();
        threads.clear();
    }
};

// The X window's children.
inline std::vector<Window> childrenOf(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        found.assign(children, children + count);
        XFree(children);
    }
    return found;
}

// The test plug-ins' set-gain message (thousandths) to each window; only a
// plug-in's own window knows it.
inline void sendSetGain(Display* display, const std::vector<Window>& windows, long thousandths) {
    const Atom setGain = XInternAtom(display, velktest::setGainAtom, False);
    for (const Window window : windows) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = setGain;
        event.xclient.format = 32;
        event.xclient.data.l[0] = thousandths;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XFlush(display);
}

}  // namespace editortest
