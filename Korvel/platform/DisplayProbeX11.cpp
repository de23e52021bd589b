/*
 * Tries an xcb connection; a failed xcb_connect still returns an object, so the error check
 * decides and both outcomes disconnect.
 */
#include "Korvel/platform/DisplayProbe.h"

#include <xcb/xcb.h>

namespace korvel::DisplayProbe {

bool x11Reachable(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool reachable = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return reachable;
}

} // namespace korvel::DisplayProbe
