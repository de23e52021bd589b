#pragma once
// The X11 hints that make a top-level window the stage: one level above the desktop icons and below
// every ordinary window, on all desktops, out of the taskbar and the pager, without decorations or a
// compositor's shadow, opaque and black until the first frame, and mapped without taking the focus
// from the window the user is in. The window stays a managed window (never override-redirect), so it
// keeps taking clicks and keys.
//
// Everything is set as properties on the still unmapped window, as window managers read them when
// they first manage it; the connection is the toolkit's own, passed in, so these requests reach the
// server in order after the ones that made the window. Thread: the caller's.

#include <cstdint>

struct xcb_connection_t;

namespace korvel::WindowProperties {

// Marks the unmapped top-level window `window` (device pixels width × height) as the stage: adds
// _NET_WM_STATE_BELOW, _STICKY, _SKIP_TASKBAR and _SKIP_PAGER to its _NET_WM_STATE (keeping what is
// there), _NET_WM_DESKTOP all desktops, _NET_WM_WINDOW_TYPE_NORMAL, Motif hints without decorations,
// _NET_WM_USER_TIME 0 (do not focus on map), _COMPTON_SHADOW 0, _NET_WM_OPAQUE_REGION the whole
// window, a black background, and clears override-redirect. False when the window does not exist
// or the connection has failed.
bool markAsStage(xcb_connection_t* conn, std::uint32_t window, int width, int height);

} // namespace korvel::WindowProperties
