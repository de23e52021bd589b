#pragma once
// The live map of a running simulation: the desktop shown whole and centred with its aspect kept,
// the robot's trail, the dock, the items the robot has seen and not yet taken, and the robot with a
// heading line. Read-only: it never changes the simulation.

#include "Korvel/core/Vec.h"

#include <QPointF>
#include <QSizeF>

class QPainter;

namespace korvel {

class Sim;

// Where a stage of size `stage` (points) lands in a canvas: point p is drawn at offset + k·p.
struct MapPlacement {
    double k = 0;
    QPointF offset;
    QPointF map(Vec2 p) const { return offset + QPointF(k * double(p.x), k * double(p.y)); }
};
MapPlacement mapPlacement(QSizeF canvas, Vec2 stage);

// Draws the map of `sim` into the canvas rectangle (0, 0, canvas).
void paintMap(QPainter& painter, QSizeF canvas, const Sim& sim);

} // namespace korvel
