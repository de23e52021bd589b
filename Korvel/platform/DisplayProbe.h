#pragma once
// Whether an X display can be reached right now. A DISPLAY left over from a session that has gone
// (an X server that died, an ssh forward that closed) would make the toolkit abort at start-up; the
// headless modes ask first and run without a display instead.

#include <string>

namespace korvel::DisplayProbe {

// True when a connection to `display` (as in DISPLAY, e.g. ":0") opens; the connection is closed
// again at once.
bool x11Reachable(const std::string& display);

} // namespace korvel::DisplayProbe
