// The pointer probe through xcb: query_pointer on the root (which child of the root is under the
// pointer) and on our window (where the pointer is relative to it), sent together.

#include "Korvel/platform/PointerProbe.h"
#include "Korvel/platform/XcbReply.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace korvel {

namespace {

template <class T>
using Reply = XcbReply<T>;

} // namespace

PointerProbe::PointerProbe(xcb_connection_t* conn, std::uint32_t window) : m_conn(conn), m_window(window) {}

std::optional<std::uint32_t> PointerProbe::topLevelOf(std::uint32_t window)
{
    // Up the tree until the parent is the root; a window manager puts one or two frames in between.
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), nullptr));
        if (!tree)
            return std::nullopt;
        m_root = tree->root;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<PointerProbe::Sample> PointerProbe::sample()
{
    if (!m_conn || xcb_connection_has_error(m_conn))
        return std::nullopt;
    if (!m_root && !(m_topLevel = topLevelOf(m_window)))
        return std::nullopt;
    xcb_query_pointer_cookie_t atRoot = xcb_query_pointer(m_conn, m_root);
    xcb_query_pointer_cookie_t atWindow = xcb_query_pointer(m_conn, m_window);
    Reply<xcb_query_pointer_reply_t> root(xcb_query_pointer_reply(m_conn, atRoot, nullptr));
    Reply<xcb_query_pointer_reply_t> own(xcb_query_pointer_reply(m_conn, atWindow, nullptr));
    if (!root || !own || !own->same_screen)
        return std::nullopt;
    Sample s;
    s.x = own->win_x;
    s.y = own->win_y;
    if (root->child != XCB_WINDOW_NONE) {
        if (m_topLevel && root->child != *m_topLevel)
            m_topLevel = topLevelOf(m_window); // reframed since we last looked?
        s.overWindow = m_topLevel && root->child == *m_topLevel;
    }
    return s;
}

} // namespace korvel
