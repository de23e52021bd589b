#pragma once
// Window-manager hints Qt does not offer: keep a window on every desktop (workspace), above ordinary
// windows and out of the task bar and pager. On X11 these are the EWMH properties _NET_WM_DESKTOP
// (all desktops) and _NET_WM_STATE (sticky, above, skip taskbar, skip pager): set on the window for
// a window manager that reads them at mapping, and asked of the running window manager by client
// messages for one that is already managing the window. Without an X server it does nothing.
//
// Call it once the window has its native window (after it was shown). It talks to the X server of
// DISPLAY over a connection of its own.

#include <cstdint>

namespace korvel::WindowHints {

void keepOnAllDesktopsAbove(std::uintptr_t nativeWindow);

} // namespace korvel::WindowHints
