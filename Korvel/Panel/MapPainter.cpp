#include "Korvel/Panel/MapPainter.h"

#include "Korvel/Panel/PanelStyle.h"
#include "Korvel/simulation/Sim.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// The robot's radius on the stage, in points; the trail's wide stroke is 1.7 times it.
constexpr double robotRadius = 92;
// The dock drawn on the map sits this far below the dock's centre, in stage points.
constexpr double dockDrop = 110.4;

QColor kindColour(Kind kind)
{
    switch (kind) {
    case Kind::folder: return QColor::fromRgbF(0.4f, 0.7f, 1.0f);
    case Kind::image: return QColor::fromRgbF(1.0f, 0.72f, 0.4f);
    case Kind::video: return QColor::fromRgbF(1.0f, 0.45f, 0.5f);
    case Kind::document: return PanelStyle::white(0.9f);
    case Kind::archive: return QColor::fromRgbF(0.8f, 0.6f, 1.0f);
    case Kind::audio: return QColor::fromRgbF(0.5f, 0.95f, 0.7f);
    case Kind::other: return PanelStyle::white(0.6f);
    }
    return PanelStyle::white(0.6f);
}

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

} // namespace

MapPlacement mapPlacement(QSizeF canvas, Vec2 stage)
{
    MapPlacement m;
    double sx = stage.x;
    double sy = stage.y;
    if (!(sx > 0 && sy > 0))
        return m;
    m.k = std::min(canvas.width() / sx, canvas.height() / sy);
    m.offset = QPointF((canvas.width() - m.k * sx) / 2, (canvas.height() - m.k * sy) / 2);
    return m;
}

void paintMap(QPainter& painter, QSizeF canvas, const Sim& sim)
{
    MapPlacement m = mapPlacement(canvas, sim.size);
    if (m.k <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QRectF desk(m.offset, QSizeF(m.k * double(sim.size.x), m.k * double(sim.size.y)));
    QPainterPath deskPath;
    deskPath.addRoundedRect(desk, 8, 8);
    painter.fillPath(deskPath, PanelStyle::white(1, 0.05f));
    painter.setClipPath(deskPath);

    if (sim.trail.size() > 1) {
        QPainterPath trail(m.map(sim.trail.front()));
        for (std::size_t i = 1; i < sim.trail.size(); ++i)
            trail.lineTo(m.map(sim.trail[i]));
        QPen pen(withOpacity(PanelStyle::accent(), 0.16), 1.7 * robotRadius * m.k, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.strokePath(trail, pen);
        pen.setColor(withOpacity(PanelStyle::accent(), 0.65));
        pen.setWidthF(1);
        painter.strokePath(trail, pen);
    }

    // The dock keeps its size whatever the scale.
    QPointF dock = m.map(sim.dockPos + Vec2 { 0, static_cast<float>(dockDrop) });
    QPainterPath dockPath;
    dockPath.addRoundedRect(QRectF(dock - QPointF(10, 6), QSizeF(20, 12)), 3, 3);
    painter.fillPath(dockPath, PanelStyle::white(1, 0.75f));

    painter.setPen(Qt::NoPen);
    for (const Item& item : sim.items) {
        if (!item.seen || item.inBin || item.inDock || item.flight != Flight::none || item.icon.gone || item.protected_)
            continue;
        painter.setBrush(kindColour(item.entry.kind));
        painter.drawEllipse(m.map(item.icon.pos), 1.6, 1.6);
    }

    double r = std::max(4.0, robotRadius * m.k);
    QPointF centre = m.map(sim.pos);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, r, r);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(centre, centre + QPointF(std::cos(double(sim.heading)), std::sin(double(sim.heading))) * r);

    painter.restore();
}

} // namespace korvel
