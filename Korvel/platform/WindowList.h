#pragma once
// The other programs' windows on screen, front to back: where the cat can hide (a window really
// covers the stage, which lies below ordinary windows), and what the wallpaper capture and the
// hiding of other applications need to know.
//
// Two halves. onScreen() asks the X server (EWMH stacking list, or the root's children when no
// window manager keeps one) and returns plain records in root-window device pixels; usable() is a
// pure filter that keeps the ordinary, visible, mostly opaque windows of other processes that are
// large enough, converted to points relative to the run's screen. Without an X server onScreen() is
// empty and so is everything built on it.
//
// One connection is kept for all calls (and opened again when it breaks or DISPLAY changes), guarded
// by a lock, so any thread may ask; it is meant for rare questions (the cat asks when startled and
// every 1.5 s while hidden), not per frame.

#include <cstdint>
#include <optional>
#include <vector>

namespace korvel::WindowList {

// A rectangle in root-window coordinates, device pixels, y down.
struct PixelRect {
    std::int32_t x = 0, y = 0;
    std::int32_t width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// One top-level window as the window server describes it.
struct Record {
    std::uint32_t id = 0;
    PixelRect bounds;                  // the window with its frame, if the window manager reports one
    bool viewable = true;              // mapped and not minimised
    bool ordinary = true;              // an application's normal or dialog window, in the normal layer
    std::optional<std::int64_t> pid;   // _NET_WM_PID, when the window says
    std::optional<double> opacity;     // _NET_WM_WINDOW_OPACITY as 0…1, when set
    bool operator==(const Record&) const = default;
};

// The run's screen: its top-left corner in root-window device pixels and how many device pixels make
// one point.
struct ScreenFrame {
    double x = 0, y = 0;
    double pixelsPerPoint = 1;
};

// A window rectangle in points relative to the run's screen's top-left corner, y down.
struct Bounds {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};

// The smallest window worth hiding under, in points.
inline constexpr double minWidth = 260;
inline constexpr double minHeight = 180;

// Every top-level window, front to back; empty without an X server (or on any protocol failure).
std::vector<Record> onScreen();

// The windows of `frontToBack` that are viewable, ordinary, not owned by `ownPid` (when their owner
// is known), more than half opaque (when their opacity is set) and at least minWidth × minHeight
// points, in order, converted to `screen`'s points.
std::vector<Bounds> usable(const std::vector<Record>& frontToBack, const ScreenFrame& screen, std::int64_t ownPid);

// usable(onScreen(), screen, this process).
std::vector<Bounds> usableOnScreen(const ScreenFrame& screen);

} // namespace korvel::WindowList
