#pragma once
// Which program draws the desktop icons in this session, so that icon positions are read from and
// written to the store that program keeps (IconPositions.h).
//
// Trust, in this order:
// 1. the owner of the window of type _NET_WM_WINDOW_TYPE_DESKTOP: the program behind its
//    _NET_WM_PID (the name of its executable) and its WM_CLASS;
// 2. when that owner is not one we know, XDG_CURRENT_DESKTOP (a colon-separated list).
// No desktop window means no program shows icons: our own layout store keeps the positions. A
// desktop window whose owner nobody recognises is `unsupported`: we cannot move its icons.
//
// PLUMETA_ICON_DESKTOP, when set to one of the names below ("store", "caja", …), chooses the
// desktop without looking: the tests' temporary homes set it to "store", so that no test ever
// writes positions into the session that happens to run the tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

enum class IconDesktop {
    store,        // nobody draws icons: our own layout store
    caja,         // MATE: GIO metadata "caja-icon-position"
    nemo,         // Cinnamon: GIO metadata "nemo-icon-position"
    nautilus,     // GNOME-family desktops that keep "nautilus-icon-position"
    xfce,         // xfdesktop: its per-screen icon layout file
    lxqt,         // pcmanfm-qt: its per-desktop item file
    lxde,         // pcmanfm: its per-desktop item file
    unsupported,  // a desktop draws icons but keeps their positions where we cannot set them
};

// The program behind the desktop window, as the X server and /proc describe it.
struct DesktopOwner {
    std::string program;     // the executable's file name ("caja"), empty when unknown
    std::string wmInstance;  // WM_CLASS instance ("desktop_window")
    std::string wmClass;     // WM_CLASS class ("Caja")
    std::optional<std::int64_t> pid;
};

namespace IconDesktops {

// "store", "caja", "nemo", "nautilus", "xfce", "lxqt", "lxde", "unsupported".
std::string_view name(IconDesktop desktop);
std::optional<IconDesktop> fromName(std::string_view name);

// The table: the desktop window's owner first, then XDG_CURRENT_DESKTOP; no owner gives the store.
IconDesktop choose(const std::optional<DesktopOwner>& owner, std::string_view xdgCurrentDesktop);

// The owner of the first desktop window on the X display of DISPLAY; none without a display or
// without such a window. In the X11 layer (IconDesktopX11.cpp, korvel_platform_x11).
std::optional<DesktopOwner> desktopWindowOwner();

// How detect() finds the desktop window. The plain layers reach no X server themselves, so a
// program that answers for the desktop (the application, the script tool) hands over the X11
// layer's desktopWindowOwner at start-up; until then no desktop window is found.
using WindowOwnerFinder = std::optional<DesktopOwner> (*)();
void useDesktopWindowFinder(WindowOwnerFinder finder);

// This session's desktop: PLUMETA_ICON_DESKTOP when it names one, else choose(the finder's owner,
// XDG_CURRENT_DESKTOP).
IconDesktop detect();

// The detection override's variable.
inline constexpr const char* overrideVariable = "PLUMETA_ICON_DESKTOP";

} // namespace IconDesktops

} // namespace korvel
