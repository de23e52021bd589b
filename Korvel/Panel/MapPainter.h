#pragma once
// The live map of a running simulation: the desktop shown whole and centred with its aspect kept,
// the robot's trail, the dock, the items the robot has seen and not yet taken, and the robot with a
// heading line. Read-only: it never changes the simulation.

#include "Korvel/core/Vec.h"

#include <vector>

#include <QImage>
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

// The trail's two strokes kept as pictures between paints, so that each paint adds only the newest
// segments: the trail only grows (until the simulation drops its oldest points, which redraws it),
// and stroking the whole of it 15 times a second would cost more than the rest of the panel. Each
// stroke is drawn opaque into its picture and laid on the map at its opacity, so overlapping
// segments look exactly like one stroked path.
class TrailCache {
public:
    void draw(QPainter& painter, const MapPlacement& placement, QSizeF canvas, const std::vector<Vec2>& trail);

private:
    QImage m_wide;
    QImage m_thin;
    std::size_t m_drawn = 0;
    Vec2 m_first;
    double m_k = 0;
    QPointF m_offset;
    qreal m_dpr = 0;
};

// Draws the map of `sim` into the canvas rectangle (0, 0, canvas); with a cache, the trail comes
// from it.
void paintMap(QPainter& painter, QSizeF canvas, const Sim& sim, TrailCache* cache = nullptr);

} // namespace korvel
