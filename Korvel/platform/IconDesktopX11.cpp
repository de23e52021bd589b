/*
 * Finds the program behind the desktop window by asking the X server over XCB. It connects to the
 * display, looks up the atoms it needs, then tests candidate windows in widening circles until one
 * is a visible window of the desktop type. For that window it reads the class strings and the
 * process id, and turns the id into a program name through /proc. A failed request yields an empty
 * result from the small helpers, so the search simply moves on to the next window.
 */
#include "Korvel/platform/IconDesktop.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace korvel::IconDesktops {

namespace {

// XCB hands out replies allocated with malloc, so they must be released with free, not delete.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks only for an atom that already exists; an unknown name gives XCB_ATOM_NONE and is
    // not created on the server.
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_ATOM_NONE;
}

// A property's 32-bit values (atoms, windows, cardinals); empty when absent.
std::vector<std::uint32_t> values(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<std::uint32_t> out;
    if (property == XCB_ATOM_NONE)
        return out;
    // The length limit counts 32-bit units, so at most 4096 values are read and a longer list is
    // cut there.
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
    if (!r || r->format != 32)
        return out;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    // The value length is in bytes: a reply of 12 bytes holds 3 values.
    out.assign(data, data + xcb_get_property_value_length(r.get()) / 4);
    return out;
}

std::string bytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (!r || r->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

bool viewable(xcb_connection_t* c, xcb_window_t w)
{
    Reply<xcb_get_window_attributes_reply_t> r(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so a hidden desktop window
    // does not count.
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t w)
{
    Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!r)
        return {};
    const xcb_window_t* list = xcb_query_tree_children(r.get());
    return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(r.get()));
}

// The executable's file name of a process of this machine; its short name when the link is hidden.
std::string programOf(std::int64_t pid)
{
    const std::filesystem::path proc = std::filesystem::path("/proc") / std::to_string(pid);
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink(proc / "exe", ec);
    // The link of another user's process is often unreadable; comm is readable then, but the
    // kernel cuts it to 15 characters. If both fail, the name is empty.
    if (!ec && !exe.empty())
        return exe.filename().string();
    std::ifstream comm(proc / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

std::optional<DesktopOwner> desktopWindowOwner()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return std::nullopt;
    int screenNumber = 0;
    // xcb_connect returns an object even when connecting fails, so the error has to be asked for
    // separately, and the object still needs xcb_disconnect.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> conn(xcb_connect(display, &screenNumber), xcb_disconnect);
    if (!conn || xcb_connection_has_error(conn.get()))
        return std::nullopt;
    xcb_connection_t* c = conn.get();
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The screen number comes from the display name: ":0.1" gives 1 and takes one step to the
    // second screen.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return std::nullopt;
    const xcb_window_t root = it.data->root;

    const xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    // Atoms are looked up without creating them, so a missing one means no client has named it and
    // no window can carry that type.
    if (type == XCB_ATOM_NONE || desktopType == XCB_ATOM_NONE)
        return std::nullopt;

    auto ownerOf = [&](xcb_window_t w) -> std::optional<DesktopOwner> {
        bool isDesktop = false;
        // A window may list several types in order of preference; the desktop type counts at any
        // place in the list.
        for (std::uint32_t t : values(c, w, type, XCB_ATOM_ATOM))
            isDesktop = isDesktop || t == desktopType;
        if (!isDesktop || !viewable(c, w))
            return std::nullopt;
        DesktopOwner owner;
        const std::string cls = bytes(c, w, XCB_ATOM_WM_CLASS); // "instance\0class\0"
        const std::size_t zero = cls.find('\0');
        // For "caja\0Caja\0" zero is 4: the instance is "caja" and the class starts at 5. Without
        // a null, the whole text becomes the instance and the class stays empty.
        owner.wmInstance = cls.substr(0, zero);
        if (zero != std::string::npos)
            owner.wmClass = std::string(cls.c_str() + zero + 1);
        // A window without a process id is still returned, with an empty program, so the caller
        // can go by its class.
        if (auto pid = values(c, w, pidAtom, XCB_ATOM_CARDINAL); !pid.empty()) {
            owner.pid = pid.front();
            owner.program = programOf(*owner.pid);
        }
        return owner;
    };

    // The managed windows first; then the root's children and, under a reparenting window manager,
    // their children (a desktop program needs no window manager to draw its window).
    for (std::uint32_t w : values(c, root, clientList, XCB_ATOM_WINDOW))
        if (auto owner = ownerOf(w))
            return owner;
    const std::vector<xcb_window_t> tops = children(c, root);
    for (xcb_window_t top : tops)
        if (auto owner = ownerOf(top))
            return owner;
    // The second level is searched only after every top-level window has failed, since it costs
    // one more tree request per window.
    for (xcb_window_t top : tops)
        for (xcb_window_t inner : children(c, top))
            if (auto owner = ownerOf(inner))
                return owner;
    return std::nullopt;
}

} // namespace korvel::IconDesktops
