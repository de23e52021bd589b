#pragma once
// One connection to the X server with the EWMH atoms, closed when it goes out of scope: what the
// X11 layers that read or change other programs' windows share.

#include "Korvel/platform/XcbReply.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstring>

namespace korvel {

class XcbEwmh {
public:
    // The display of $DISPLAY; not ok() without a server or when the atoms cannot be had.
    XcbEwmh()
    {
        m_conn = xcb_connect(nullptr, &m_screenNumber);
        if (!m_conn || xcb_connection_has_error(m_conn))
            return;
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(m_conn, &m_ewmh);
        m_ready = xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr) != 0;
    }
    ~XcbEwmh()
    {
        if (m_ready)
            xcb_ewmh_connection_wipe(&m_ewmh);
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    XcbEwmh(const XcbEwmh&) = delete;
    XcbEwmh& operator=(const XcbEwmh&) = delete;

    bool ok() const { return m_ready; }
    xcb_connection_t* conn() const { return m_conn; }
    xcb_ewmh_connection_t* ewmh() { return &m_ewmh; }
    int screenNumber() const { return m_screenNumber; }
    xcb_window_t root() const { return m_ewmh.screens[m_screenNumber]->root; }

    // The atom of that name (made when missing), or none when the server does not answer.
    xcb_atom_t atom(const char* name) const
    {
        XcbReply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

private:
    xcb_connection_t* m_conn = nullptr;
    int m_screenNumber = 0;
    xcb_ewmh_connection_t m_ewmh {};
    bool m_ready = false;
};

} // namespace korvel
