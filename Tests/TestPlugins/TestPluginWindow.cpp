/*
 * Opens a private X connection, puts a child window into the parent given and turns client
 * messages into gain values. The open display marks the window as open: without it the other
 * methods do nothing or give -1.
 */
#include "TestPluginWindow.hpp"

#include <X11/Xlib.h>

namespace velktest {

namespace {
Display* displayOf(void* display) { return static_cast<Display*>(display); }
}  // namespace

bool TestPluginWindow::open(unsigned long parent, int width, int height) {
    close();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    display_ = display;
    // X refuses a window with a zero side, so sizes below 1 become 1.
    window_ = XCreateSimpleWindow(display, parent, 0, 0, static_cast<unsigned>(width > 0 ? width : 1),
                                  static_cast<unsigned>(height > 0 ? height : 1), 0, 0, 0x336699);
    setGain_ = XInternAtom(display, setGainAtom, False);
    XSelectInput(display, window_, StructureNotifyMask);
    XMapWindow(display, window_);
    // Xlib buffers requests; without the flush the window might not appear yet.
    XFlush(display);
    return true;
}

int TestPluginWindow::descriptor() const { return display_ ? ConnectionNumber(displayOf(display_)) : -1; }

void TestPluginWindow::resize(int width, int height) {
    if (!display_ || width <= 0 || height <= 0) return;
    XResizeWindow(displayOf(display_), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(displayOf(display_));
}

std::optional<double> TestPluginWindow::takeEvents() {
    std::optional<double> gain;
    if (!display_) return gain;
    Display* display = displayOf(display_);
    // Drains the queue, so of several gain messages the last wins; 250 gives 0.25.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == setGain_)
            gain = static_cast<double>(event.xclient.data.l[0]) / 1000.0;
    }
    return gain;
}

void TestPluginWindow::close() {
    if (!display_) return;
    XDestroyWindow(displayOf(display_), window_);
    XCloseDisplay(displayOf(display_));
    // Cleared so that a second close(), as from the destructor, does nothing.
    display_ = nullptr;
    window_ = 0;
}

}  // namespace velktest
