#pragma once

#include <sys/types.h>

namespace velkhost {

// Asks the window manager to activate the top-level window of process `pid`
// (the application that started the host): a _NET_ACTIVE_WINDOW message to
// the root, from a pager, for the window the root's _NET_CLIENT_LIST names
// with that _NET_WM_PID. X11 lets no process activate another's window
// itself. Nothing happens without an X display or without such a window (a
// Wayland parent has none). True when the message was sent.
bool activateWindowOfProcess(pid_t pid);

}  // namespace velkhost
