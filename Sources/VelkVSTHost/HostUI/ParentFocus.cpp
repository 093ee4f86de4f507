/*
 * Finds a process's window through the window manager's properties on the root, then sends the
 * root a request to activate it. Each call opens and closes its own display connection, so it
 * relies on no Qt state.
 */
#include "HostUI/ParentFocus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velkhost {

namespace {

constexpr long sourcePager = 2;
// The most window ids read from the client list; a window listed beyond them is not found.
constexpr long mostClients = 4096;

// The window's _NET_WM_PID, or -1.
long processOfWindow(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Xlib returns format 32 items as C longs, even where a long has 64 bits, hence the cast to
    // long.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

Window windowOfProcess(Display* display, pid_t pid) {
    // True means only look the atom up: None says no client has ever named it, so there is no list
    // to search.
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (clientList == None || pidAtom == None) return None;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, mostClients, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* windows = reinterpret_cast<const Window*>(data);
        // The first match wins when a process has several windows. A window without a pid gives -1
        // and is passed over.
        for (unsigned long i = 0; i < count && found == None; ++i)
            if (processOfWindow(display, windows[i], pidAtom) == pid) found = windows[i];
    }
    if (data) XFree(data);
    return found;
}

}  // namespace

bool activateWindowOfProcess(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window window = windowOfProcess(display, pid);
    if (window != None) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = sourcePager;
        event.xclient.data.l[1] = CurrentTime;
        // The masks direct the event to the window manager, which listens on the root for them. It
        // may still decline, so the result says only that a request went out.
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != None;
}

}  // namespace velkhost
