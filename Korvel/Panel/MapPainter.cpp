/*
 * Paints a small picture of the simulation back to front: desk, trail, dock, items, robot.
 * mapPlacement first fixes one scale and offset, and the later layers take their positions from
 * it, so they line up. The trail is either stroked whole on each call or taken from a TrailCache,
 * which keeps two pictures between calls and adds only the segments that are new. Both ways use
 * the same widths and opacities.
 */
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

// Replaces the colour's alpha instead of scaling it, so an already translucent colour ends at
// exactly `opacity`.
QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// The trail's two strokes: a wide band as broad as 1.7 robot radii, and a thin line on it.
constexpr double wideOpacity = 0.16;
constexpr double thinOpacity = 0.65;

QPen trailPen(double opacity, double width)
{
    QPen pen(withOpacity(PanelStyle::accent(), opacity), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

// The smaller ratio lets the whole stage fit, and the space left over is split evenly. A 300 by
// 200 canvas with a 1000 by 1000 stage gives k = 0.2 and offset (50, 0).
MapPlacement mapPlacement(QSizeF canvas, Vec2 stage)
{
    MapPlacement m;
    double sx = stage.x;
    double sy = stage.y;
    // The negated test also catches a NaN side. The placement then keeps k = 0, which paintMap
    // takes as nothing to draw.
    if (!(sx > 0 && sy > 0))
        return m;
    m.k = std::min(canvas.width() / sx, canvas.height() / sy);
    m.offset = QPointF((canvas.width() - m.k * sx) / 2, (canvas.height() - m.k * sy) / 2);
    return m;
}

void TrailCache::draw(QPainter& painter, const MapPlacement& m, QSizeF canvas, const std::vector<Vec2>& trail)
{
    qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QSize pixels = (canvas * dpr).toSize();
    // The pictures hold for one pixel size, device ratio, scale and offset. A trail that is
    // shorter than what was drawn, or that starts at another point, is no longer an extension of
    // the old one, so it is drawn afresh too.
    bool stale = m_wide.size() != pixels || m_dpr != dpr || m_k != m.k || m_offset != m.offset || trail.size() < m_drawn ||
                 (m_drawn > 0 && !(trail.front().x == m_first.x && trail.front().y == m_first.y));
    if (stale) {
        m_wide = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_wide.setDevicePixelRatio(dpr);
        m_wide.fill(Qt::transparent);
        // QImage shares the pixels of the two until one is painted on, so the copy still ends up
        // as a separate picture.
        m_thin = m_wide;
        m_drawn = 0;
        m_dpr = dpr;
        m_k = m.k;
        m_offset = m.offset;
    }
    // A single point makes no segment. With 10 points drawn and 13 in the trail, the path starts
    // at index 9 and runs through 10, 11 and 12.
    if (trail.size() > 1 && trail.size() > m_drawn) {
        // From the last point already drawn, so that the new segments join the old ones.
        std::size_t from = m_drawn > 0 ? m_drawn - 1 : 0;
        QPainterPath path(m.map(trail[from]));
        for (std::size_t i = from + 1; i < trail.size(); ++i)
            path.lineTo(m.map(trail[i]));
        for (auto [image, width] : { std::pair { &m_wide, 1.7 * robotRadius * m.k }, std::pair { &m_thin, 1.0 } }) {
            QPainter p(image);
            p.setRenderHint(QPainter::Antialiasing);
            // The larger coverage wins where a new segment meets the old ones, as inside one path;
            // drawing over would thicken the soft edges at every joint.
            p.setCompositionMode(QPainter::CompositionMode_Lighten);
            p.strokePath(path, trailPen(1, width));
        }
        m_drawn = trail.size();
        m_first = trail.front();
    }
    if (m_drawn > 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * wideOpacity);
        painter.drawImage(QPointF(0, 0), m_wide);
        // The painter's opacity already contains wideOpacity here, so that is divided out first:
        // 0.16 / 0.16 * 0.65 = 0.65.
        painter.setOpacity(painter.opacity() / wideOpacity * thinOpacity);
        painter.drawImage(QPointF(0, 0), m_thin);
        painter.restore();
    }
}

void paintMap(QPainter& painter, QSizeF canvas, const Sim& sim, TrailCache* cache)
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
    // The clip stays until restore(), so the trail, dock, dots and robot are all cut at the desk's
    // rounded edge.
    painter.setClipPath(deskPath);

    if (cache)
        cache->draw(painter, m, canvas, sim.trail);
    else if (sim.trail.size() > 1) {
        QPainterPath trail(m.map(sim.trail.front()));
        for (std::size_t i = 1; i < sim.trail.size(); ++i)
            trail.lineTo(m.map(sim.trail[i]));
        QPen pen = trailPen(wideOpacity, 1.7 * robotRadius * m.k);
        painter.strokePath(trail, pen);
        painter.strokePath(trail, trailPen(thinOpacity, 1));
    }

    // The dock keeps its size whatever the scale.
    QPointF dock = m.map(sim.dockPos + Vec2 { 0, static_cast<float>(dockDrop) });
    QPainterPath dockPath;
    dockPath.addRoundedRect(QRectF(dock - QPointF(10, 6), QSizeF(20, 12)), 3, 3);
    painter.fillPath(dockPath, PanelStyle::white(1, 0.75f));

    painter.setPen(Qt::NoPen);
    for (const Item& item : sim.items) {
        // Protected items get no dot, even once seen.
        if (!item.seen || item.inBin || item.inDock || item.flight != Flight::none || item.icon.gone || item.protected_)
            continue;
        painter.setBrush(kindColour(item.entry.kind));
        painter.drawEllipse(m.map(item.icon.pos), 1.6, 1.6);
    }

    // Below k of about 0.043 the true radius would be under 4, so the robot is held at 4 to stay
    // visible.
    double r = std::max(4.0, robotRadius * m.k);
    QPointF centre = m.map(sim.pos);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, r, r);
    // Set after the disc is filled, so the disc has no outline. With y growing downwards, a
    // growing heading turns the line clockwise.
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(centre, centre + QPointF(std::cos(double(sim.heading)), std::sin(double(sim.heading))) * r);

    painter.restore();
}

} // namespace korvel
