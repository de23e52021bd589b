#pragma once
// The screens of this session, as the desktop reader and the stage need them. Every frame is in
// global coordinates with the origin at the top-left of the virtual desktop and y growing downwards
// (the X11 and Qt convention); nothing here flips y.
//
// Needs a QGuiApplication; without one the list is empty.

#include <vector>

namespace korvel {

struct ScreenRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct Screen {
    ScreenRect frame;         // this screen, in points
    ScreenRect primaryFrame;  // the primary screen (the first of the list)
    ScreenRect visible;       // the part of this screen not covered by panels and docks
    bool operator==(const Screen&) const = default;
};

namespace Screens {

// The screens, the primary one first; empty without a QGuiApplication.
std::vector<Screen> all();

// A screen record for a plain size: one screen at the origin, fully visible. Used where a run has a
// size but no screen (the listing modes, tests).
Screen ofSize(double width, double height);

} // namespace Screens

} // namespace korvel
