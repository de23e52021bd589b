// The stage's window hints through xcb. Atoms are interned in one batch; the existing _NET_WM_STATE
// is read back and merged, so a toolkit's own states (it may add _NET_WM_STATE_BELOW itself) are kept.

#include "Korvel/platform/WindowProperties.h"
#include "Korvel/platform/XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace korvel::WindowProperties {

namespace {

template <class T>
using Reply = XcbReply<T>;

// Each value indexes both atomNames and the array that intern fills, so the two lists must keep
// the same order; atomCount stays last because it sizes them.
enum Atom {
    netWmState, stateBelow, stateSticky, stateSkipTaskbar, stateSkipPager, netWmDesktop, netWmWindowType,
    typeNormal, motifWmHints, netWmUserTime, comptonShadow, netWmOpaqueRegion, atomCount
};
constexpr std::array<const char*, atomCount> atomNames {
    "_NET_WM_STATE", "_NET_WM_STATE_BELOW", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_DESKTOP", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "_MOTIF_WM_HINTS", "_NET_WM_USER_TIME", "_COMPTON_SHADOW", "_NET_WM_OPAQUE_REGION",
};

// Sends every request before waiting for the first reply, so the whole table costs about one round
// trip. Returns false if a single atom is unavailable, leaving XCB_ATOM_NONE in its place.
bool intern(xcb_connection_t* conn, std::array<xcb_atom_t, atomCount>& atoms)
{
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies;
    for (std::size_t i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(std::strlen(atomNames[i])), atomNames[i]);
    bool ok = true;
    for (std::size_t i = 0; i < atomCount; ++i) {
        // The loop runs on after a failure so that each cookie's reply is still collected and
        // freed.
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(conn, cookies[i], nullptr));
        atoms[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        ok = ok && r;
    }
    return ok;
}

// The count is in 32-bit values, not bytes, since the property format is 32.
void setCardinals(xcb_connection_t* conn, xcb_window_t w, xcb_atom_t property, const std::uint32_t* values,
                  std::uint32_t count)
{
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_CARDINAL, 32, count, values);
}

} // namespace

bool markAsStage(xcb_connection_t* conn, std::uint32_t window, int width, int height)
{
    if (!conn || xcb_connection_has_error(conn))
        return false;
    std::array<xcb_atom_t, atomCount> atoms {};
    if (!intern(conn, atoms))
        return false;

    // The length is also in 32-bit units: 64 asks for up to 64 atoms, or 256 bytes.
    Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, atoms[netWmState], XCB_ATOM_ATOM, 0, 64), nullptr));
    // This reply doubles as the existence test: a window that is gone gives none, and the function
    // returns before changing any property.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr));
    if (!attributes)
        return false;

    std::vector<xcb_atom_t> states;
    // A property that was never set comes back with type none, so the list starts out empty. The
    // length is in bytes: 12 bytes are 3 atoms.
    if (state && state->type == XCB_ATOM_ATOM && state->format == 32) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
        states.assign(v, v + xcb_get_property_value_length(state.get()) / 4);
    }
    // Only missing states are appended, so a second call adds no duplicates.
    for (Atom a : { stateBelow, stateSticky, stateSkipTaskbar, stateSkipPager })
        if (std::find(states.begin(), states.end(), atoms[a]) == states.end())
            states.push_back(atoms[a]);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atoms[netWmState], XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());

    const std::uint32_t allDesktops = 0xFFFFFFFFu;
    setCardinals(conn, window, atoms[netWmDesktop], &allDesktops, 1);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atoms[netWmWindowType], XCB_ATOM_ATOM, 32, 1,
                        &atoms[typeNormal]);
    // flags = decorations given; decorations = none.
    const std::uint32_t motif[5] = { 2, 0, 0, 0, 0 };
    // The Motif property uses its own atom as its type too, not CARDINAL.
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, atoms[motifWmHints], atoms[motifWmHints], 32, 5, motif);
    // A user time of 0 asks the window manager not to focus the window when it is mapped.
    const std::uint32_t never = 0;
    setCardinals(conn, window, atoms[netWmUserTime], &never, 1);
    setCardinals(conn, window, atoms[comptonShadow], &never, 1);
    // One rectangle as x, y, width, height. Negative sizes are clamped before the cast, which
    // would otherwise turn -1 into 4294967295.
    const std::uint32_t region[4] = { 0, 0, static_cast<std::uint32_t>(std::max(0, width)),
                                      static_cast<std::uint32_t>(std::max(0, height)) };
    setCardinals(conn, window, atoms[netWmOpaqueRegion], region, 4);

    // Black before the first frame is drawn (and wherever the server exposes the window early), and a
    // managed window whatever the toolkit chose.
    const std::uint32_t values[2] = { 0, 0 };
    // xcb reads the values in ascending order of the mask bits: background pixel first, then
    // override-redirect.
    xcb_change_window_attributes(conn, window, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // Requests sit in xcb's buffer until flushed. The result below reports only a broken
    // connection; an error for a single request does not show in it.
    xcb_flush(conn);
    return !xcb_connection_has_error(conn);
}

} // namespace korvel::WindowProperties
