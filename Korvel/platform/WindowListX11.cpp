// The window list on X11: the window manager's stacking list (_NET_CLIENT_LIST_STACKING, bottom to
// top) when there is one, else the root window's children (also bottom to top), reversed to front to
// back. Every property is asked for in one batch of requests before the replies are read, so a list
// of n windows costs a couple of round trips, not n.

#include "Korvel/platform/WindowList.h"
#include "Korvel/platform/XcbEwmh.h"
#include "Korvel/platform/XcbReply.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

namespace korvel::WindowList {

namespace {

template <class T>
using Reply = XcbReply<T>;

// One connection with the EWMH atoms and the opacity atom.
class Connection {
public:
    Connection() : m_opacity(m_x.ok() ? m_x.atom("_NET_WM_WINDOW_OPACITY") : xcb_atom_t(XCB_ATOM_NONE)) {}

    bool ok() const { return m_x.ok(); }
    xcb_connection_t* conn() const { return m_x.conn(); }
    xcb_ewmh_connection_t* ewmh() { return m_x.ewmh(); }
    int screenNumber() const { return m_x.screenNumber(); }
    xcb_window_t root() const { return m_x.root(); }
    xcb_atom_t opacityAtom() const { return m_opacity; }

private:
    XcbEwmh m_x;
    xcb_atom_t m_opacity;
};

// The top-level windows, bottom to top.
std::vector<xcb_window_t> stacking(Connection& c)
{
    std::vector<xcb_window_t> windows;
    xcb_ewmh_get_windows_reply_t list;
    if (xcb_ewmh_get_client_list_stacking_reply(c.ewmh(), xcb_ewmh_get_client_list_stacking(c.ewmh(), c.screenNumber()),
                                                &list, nullptr)) {
        windows.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
        return windows;
    }
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c.conn(), xcb_query_tree(c.conn(), c.root()), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    return windows;
}

bool hasAtom(const xcb_ewmh_get_atoms_reply_t& atoms, xcb_atom_t a)
{
    return std::find(atoms.atoms, atoms.atoms + atoms.atoms_len, a) != atoms.atoms + atoms.atoms_len;
}

// The connection is kept between questions (opening one and interning the EWMH atoms costs more
// than the questions themselves) and opened again when it breaks or DISPLAY changes.
std::mutex connectionLock;
std::unique_ptr<Connection> kept;
std::string keptDisplay;

Connection* connection()
{
    const char* env = std::getenv("DISPLAY");
    std::string display = env ? env : "";
    if (kept && (display != keptDisplay || xcb_connection_has_error(kept->conn())))
        kept.reset();
    if (!kept && !display.empty()) {
        kept = std::make_unique<Connection>();
        keptDisplay = display;
        if (!kept->ok())
            kept.reset();
    }
    return kept.get();
}

} // namespace

std::vector<Record> onScreen()
{
    std::lock_guard<std::mutex> lock(connectionLock);
    Connection* cp = connection();
    if (!cp)
        return {};
    Connection& c = *cp;
    xcb_connection_t* conn = c.conn();
    xcb_ewmh_connection_t* ewmh = c.ewmh();
    const std::vector<xcb_window_t> windows = stacking(c);

    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_property_cookie_t type, state, pid, extents, opacity;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t w : windows) {
        cookies.push_back({
            xcb_get_window_attributes(conn, w),
            xcb_get_geometry(conn, w),
            xcb_translate_coordinates(conn, w, c.root(), 0, 0),
            xcb_ewmh_get_wm_window_type(ewmh, w),
            xcb_ewmh_get_wm_state(ewmh, w),
            xcb_ewmh_get_wm_pid(ewmh, w),
            xcb_ewmh_get_frame_extents(ewmh, w),
            xcb_get_property(conn, 0, w, c.opacityAtom(), XCB_ATOM_CARDINAL, 0, 1),
        });
    }

    std::vector<Record> records;
    records.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Cookies& k = cookies[i];
        Record r;
        r.id = windows[i];

        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(conn, k.attributes, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(conn, k.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(conn, k.origin, nullptr));

        xcb_ewmh_get_atoms_reply_t type;
        bool hasType = xcb_ewmh_get_wm_window_type_reply(ewmh, k.type, &type, nullptr);
        xcb_ewmh_get_atoms_reply_t state;
        bool hasState = xcb_ewmh_get_wm_state_reply(ewmh, k.state, &state, nullptr);
        std::uint32_t pid = 0;
        bool hasPid = xcb_ewmh_get_wm_pid_reply(ewmh, k.pid, &pid, nullptr);
        xcb_ewmh_get_extents_reply_t extents {};
        bool hasExtents = xcb_ewmh_get_frame_extents_reply(ewmh, k.extents, &extents, nullptr);
        Reply<xcb_get_property_reply_t> opacity(xcb_get_property_reply(conn, k.opacity, nullptr));

        if (!attributes || !geometry || !origin) {
            // The window went away between the list and the questions.
            if (hasType)
                xcb_ewmh_get_atoms_reply_wipe(&type);
            if (hasState)
                xcb_ewmh_get_atoms_reply_wipe(&state);
            continue;
        }

        r.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        r.ordinary = !attributes->override_redirect && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        if (hasType) {
            // A window without a type is a normal one; with one, only normal windows and dialogs count.
            if (type.atoms_len > 0 && !hasAtom(type, ewmh->_NET_WM_WINDOW_TYPE_NORMAL)
                && !hasAtom(type, ewmh->_NET_WM_WINDOW_TYPE_DIALOG))
                r.ordinary = false;
            xcb_ewmh_get_atoms_reply_wipe(&type);
        }
        if (hasState) {
            if (hasAtom(state, ewmh->_NET_WM_STATE_HIDDEN))
                r.viewable = false;
            if (hasAtom(state, ewmh->_NET_WM_STATE_ABOVE) || hasAtom(state, ewmh->_NET_WM_STATE_BELOW))
                r.ordinary = false;
            xcb_ewmh_get_atoms_reply_wipe(&state);
        }
        if (hasPid)
            r.pid = pid;
        if (opacity && opacity->type == XCB_ATOM_CARDINAL && opacity->format == 32
            && xcb_get_property_value_length(opacity.get()) >= 4) {
            std::uint32_t v = 0;
            std::memcpy(&v, xcb_get_property_value(opacity.get()), sizeof v);
            r.opacity = static_cast<double>(v) / 4294967295.0;
        }

        // The client's area in root coordinates, grown by the frame the window manager draws round it.
        std::int32_t x = origin->dst_x, y = origin->dst_y;
        std::int32_t w = geometry->width, h = geometry->height;
        if (hasExtents) {
            x -= static_cast<std::int32_t>(extents.left);
            y -= static_cast<std::int32_t>(extents.top);
            w += static_cast<std::int32_t>(extents.left + extents.right);
            h += static_cast<std::int32_t>(extents.top + extents.bottom);
        }
        r.bounds = {x, y, w, h};
        records.push_back(r);
    }
    std::reverse(records.begin(), records.end());
    return records;
}

std::vector<Bounds> usableOnScreen(const ScreenFrame& screen)
{
    return usable(onScreen(), screen, static_cast<std::int64_t>(::getpid()));
}

} // namespace korvel::WindowList
