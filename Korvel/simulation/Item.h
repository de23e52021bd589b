#pragma once
// One desktop item inside the simulation: its entry, where it lives on the desktop, an icon body and a
// label body that can be swallowed separately, and its scripted flight. Items live inside their Sim's
// `items` vector, which never grows or shrinks after the Sim is built, so a pointer to an item stays
// valid for the Sim's whole life (the Sim's own hunt target and emptying queue rely on it).

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/Vec.h"
#include "Korvel/simulation/SimRecords.h"

#include <cstdint>

namespace korvel {

class Item final {
public:
    Item(int index, DesktopEntry entry);

    // 1 to 6 from the file size: 1 up to a few bytes, about 1.38 at 10⁶ bytes, 6 from about 10¹⁰.
    static float massFor(std::int64_t bytes);

    Body& body(BodyKey key) { return key == BodyKey::icon ? icon : label; }
    const Body& body(BodyKey key) const { return key == BodyKey::icon ? icon : label; }

    const int index;              // position of the entry in the run's entry list
    const DesktopEntry entry;
    const Vec2 home;              // where the icon sits on the desktop
    const float mass;             // 1 to 6
    const float ingestTime;       // seconds a body takes to be swallowed
    Vec3 color { 0.6f, 0.6f, 0.6f }; // the icon's average colour (the shell sets it); tints chips
    Body icon;
    Body label;
    bool labelAttached = true;    // the label rides under the icon
    float labelLost = 0;          // seconds the label has been left behind by its swallowed icon
    float ping = 0;               // highlight when the mapping sweep finds the item, 1 fading to 0
    bool seen = false;            // the mapping sweep has found the item
    bool inBin = false;           // swallowed, in the robot's bin
    bool inDock = false;          // emptied into the dock's bag
    bool grabbed = false;         // held by the mouse (written by the frame driver)
    Flight flight = Flight::none;
    Vec2 flightFrom;
    Vec2 flightTo;
    float flightT = 0;            // progress, 0 to 1
    float flightDelay = 0;        // seconds still to wait before the flight starts
    float flightDur = 1;          // seconds
    float flightScale = 1;        // icon scale at the current point of the flight
    float flightSpin = 0;         // extra turns of the icon during the flight
    float land = 0;               // landing bounce, 1 fading to 0
    Vec2 rest;                    // where the icon settles: its home, or its column slot after tidying
    bool protected_ = false;      // the robot leaves this item alone (the shell sets it)
};

} // namespace korvel
