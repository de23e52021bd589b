#pragma once
// Hiding the other programs for a run: their normal windows, grouped by the process that owns them,
// are iconified through the window manager (ICCCM WM_CHANGE_STATE), and at the end only the windows
// hidden here are brought back (mapped again, which a window manager takes as de-iconifying).
// Windows that were already iconified, this process's own windows and the windows of a session
// without a window manager are never touched; without an X server everything is a no-op.
//
// One short-lived connection per call; any thread.

#include <cstdint>
#include <vector>

namespace korvel::AppHiding {

// One program's windows that were hidden.
using Group = std::vector<std::uint32_t>;

// Iconifies the shown normal windows of every other process; returns them by process.
std::vector<Group> hideOthers(std::int64_t ownPid);

// Iconifies again the windows of `groups` that still exist and are shown now.
void hideAgain(const std::vector<Group>& groups);

// De-iconifies the windows of `groups` that still exist and are still iconified.
void restore(const std::vector<Group>& groups);

// Whether the window is iconified (WM_STATE Iconic or _NET_WM_STATE_HIDDEN); false when it is gone.
bool isIconified(std::uint32_t window);

} // namespace korvel::AppHiding
