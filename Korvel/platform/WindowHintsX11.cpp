/*
 * Puts a window on all desktops, above others and out of the task bar and pager, over a
 * short-lived X connection. keepOnAllDesktopsAbove looks up the atoms first, merges the wanted
 * states into the window's own list, writes both properties, and then sends the same wishes as
 * client messages through the root window. It ends by waiting for one reply before it disconnects.
 */
#include "Korvel/platform/WindowHints.h"
#include "Korvel/platform/XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace korvel::WindowHints {

namespace {

// Creates the name on the server if it is new there. Each call waits for its reply, so the six
// look-ups below cost six round trips.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void clientMessage(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                   std::array<std::uint32_t, 5> data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data.data(), sizeof event.data.data32);
    // The event goes to the root, where a window manager listens by selecting substructure
    // redirection; the window it concerns is named inside the event.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void keepOnAllDesktopsAbove(std::uintptr_t nativeWindow)
{
    if (nativeWindow == 0)
        return;
    // A connection of its own: properties and client messages about a window may come from any
    // client, and this is asked once per window.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect returns an object even when connecting fails, and that object must still be
        // released.
        xcb_disconnect(c);
        return;
    }
    auto window = static_cast<xcb_window_t>(nativeWindow);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP"), state = atom(c, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 4> states { atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_ABOVE"),
                                             atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER") };
    const std::uint32_t allDesktops = 0xFFFFFFFF;

    // The properties, keeping the states Qt or the window manager already set.
    std::vector<xcb_atom_t> current;
    if (XcbReply<xcb_get_property_reply_t> reply {
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr) }) {
        auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes, so 12 bytes are 3 atoms. A window without the property gives
        // length 0 and an empty list.
        current.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    for (auto s : states)
        if (std::find(current.begin(), current.end(), s) == current.end())
            current.push_back(s);
    // Replacing overwrites the whole list, so the old states had to be read first. A window that
    // had only the above state ends with four atoms, not five.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(current.size()), current.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // The running window manager's own record of the window.
    const std::uint32_t add = 1, sourceApplication = 1;
    clientMessage(c, root, window, desktop, { allDesktops, sourceApplication, 0, 0, 0 });
    // One state message has room for two states, so the four are sent as two pairs.
    clientMessage(c, root, window, state, { add, states[0], states[1], sourceApplication, 0 });
    clientMessage(c, root, window, state, { add, states[2], states[3], sourceApplication, 0 });
    xcb_flush(c);
    // The round trip makes sure the server has everything before the connection closes.
    XcbReply<xcb_get_input_focus_reply_t> synced(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

} // namespace korvel::WindowHints
