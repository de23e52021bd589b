#pragma once
// Where the pointer is, asked of the X server outside the event stream, and whether the window the
// user sees under it is ours: the topmost top-level window at the pointer (the root's child that
// contains it, which is the window manager's frame where there is one) compared with the top-level
// ancestor of our window. A panel, a menu or any other program's window above the stage answers
// "not over".
//
// Meant for every frame: one round trip when nothing changed (two requests sent together); the
// ancestor is looked up again only when the answer does not match it, so a window manager that
// starts, stops or reframes the window is followed. Uses the connection it is given (the toolkit's
// own), without owning it. Main thread.

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace korvel {

class PointerProbe final {
public:
    struct Sample {
        std::int32_t x = 0, y = 0; // the pointer relative to our window's top-left corner, device pixels
        bool overWindow = false;   // our window is the topmost top-level window under the pointer
    };

    PointerProbe(xcb_connection_t* conn, std::uint32_t window);

    // None when the window is gone, the pointer is on another screen, or the connection failed.
    std::optional<Sample> sample();

private:
    std::optional<std::uint32_t> topLevelOf(std::uint32_t window);

    xcb_connection_t* m_conn;
    std::uint32_t m_window;
    std::uint32_t m_root = 0;
    std::optional<std::uint32_t> m_topLevel;
};

} // namespace korvel
