#pragma once
// The screens of this session, as the desktop reader and the stage need them. Every frame is in
// global coordinates with the origin at the top-left of the virtual desktop and y growing downwards
// (the X11 and Qt convention); nothing here flips y.
//
// The list comes from the GUI layer: a program with a QGuiApplication calls
// Screens::useGuiApplication() (ScreensQt.h) once it has made it. Until then, and in every program
// without a GUI (the listing, the script tool, the engine tests), the list is empty, so the layers
// that ask for it need no toolkit.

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

// The screens, the primary one first; empty when no GUI layer gave its list.
std::vector<Screen> all();

// Where all() takes its list from (null: nowhere, the list is empty).
using Source = std::vector<Screen> (*)();
void setSource(Source source);

// A screen record for a plain size: one screen at the origin, fully visible. Used where a run has a
// size but no screen (the listing modes, tests).
Screen ofSize(double width, double height);

} // namespace Screens

} // namespace korvel
