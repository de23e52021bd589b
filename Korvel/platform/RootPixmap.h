#pragma once
// The X11 desktop background: the pixmap that desktop setters publish on the root window under
// _XROOTPMAP_ID (or ESETROOT_PMAP_ID). Only the root's own property is read, never a desktop-type
// window, whose picture would include the desktop's icons. Empty results without an X server.

#include "Korvel/core/Bitmap.h"

#include <optional>

namespace korvel::RootPixmap {

// The part of the root background under the rectangle (root-window pixels, top-left origin),
// opaque BGRA; none without an X server, without the property, or when the rectangle does not lie
// within the pixmap.
std::optional<Bitmap> capture(int x, int y, int width, int height);

} // namespace korvel::RootPixmap
