#include "Korvel/Panel/Glyphs.h"

#include "Korvel/Panel/PanelStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel {

namespace {

// The symbol's square: the largest square centred in the rectangle, mapped to 0…1 on both axes.
struct Unit {
    QPointF origin;
    double side;
    QPointF p(double x, double y) const { return origin + QPointF(x * side, y * side); }
    QRectF r(double x, double y, double w, double h) const { return QRectF(p(x, y), QSizeF(w * side, h * side)); }
    double s(double v) const { return v * side; }
};

Unit unitOf(const QRectF& rect)
{
    double side = std::min(rect.width(), rect.height());
    return { rect.center() - QPointF(side / 2, side / 2), side };
}

QPainterPath ring(const Unit& u, double cx, double cy, double outer, double inner)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(u.p(cx, cy), u.s(outer), u.s(outer));
    path.addEllipse(u.p(cx, cy), u.s(inner), u.s(inner));
    return path;
}

QPainterPath roundedBox(const Unit& u, double x, double y, double w, double h, double radius)
{
    QPainterPath path;
    path.addRoundedRect(u.r(x, y, w, h), u.s(radius), u.s(radius));
    return path;
}

QPainterPath polygon(const Unit& u, std::initializer_list<QPointF> points)
{
    QPolygonF poly;
    for (auto pt : points)
        poly << u.p(pt.x(), pt.y());
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}

// A stroke of width w (in units) along the path, with round ends, as a fillable outline.
QPainterPath stroked(const Unit& u, const QPainterPath& line, double w, Qt::PenCapStyle cap = Qt::RoundCap)
{
    QPainterPathStroker stroker;
    stroker.setWidth(u.s(w));
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line);
}

// An open line through the points.
QPainterPath polyline(const Unit& u, std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (auto pt : points) {
        if (first)
            path.moveTo(u.p(pt.x(), pt.y()));
        else
            path.lineTo(u.p(pt.x(), pt.y()));
        first = false;
    }
    return path;
}

QPainterPath speaker(const Unit& u)
{
    return polygon(u, { { 0.08, 0.36 }, { 0.26, 0.36 }, { 0.50, 0.14 }, { 0.50, 0.86 }, { 0.26, 0.64 }, { 0.08, 0.64 } });
}

QPainterPath arc(const Unit& u, double cx, double cy, double radius, double fromDeg, double spanDeg)
{
    QPainterPath path;
    QRectF box(u.p(cx - radius, cy - radius), QSizeF(u.s(2 * radius), u.s(2 * radius)));
    path.arcMoveTo(box, fromDeg);
    path.arcTo(box, fromDeg, spanDeg);
    return path;
}

QPainterPath glyphPath(Glyph glyph, const Unit& u)
{
    switch (glyph) {
    case Glyph::info: {
        QPainterPath path = ring(u, 0.5, 0.5, 0.46, 0.38);
        path.addEllipse(u.p(0.5, 0.30), u.s(0.06), u.s(0.06));
        path.addRoundedRect(u.r(0.445, 0.42, 0.11, 0.33), u.s(0.04), u.s(0.04));
        return path;
    }
    case Glyph::speakerSlash: {
        return speaker(u)
            .united(stroked(u, polyline(u, { { 0.62, 0.34 }, { 0.92, 0.66 } }), 0.09))
            .united(stroked(u, polyline(u, { { 0.92, 0.34 }, { 0.62, 0.66 } }), 0.09));
    }
    case Glyph::speakerWave: {
        QPainterPath path = speaker(u);
        path = path.united(stroked(u, arc(u, 0.50, 0.5, 0.16, -50, 100), 0.08));
        path = path.united(stroked(u, arc(u, 0.50, 0.5, 0.34, -50, 100), 0.08));
        return path;
    }
    case Glyph::listRect: {
        QPainterPath frame;
        frame.setFillRule(Qt::OddEvenFill);
        frame.addRoundedRect(u.r(0.04, 0.14, 0.92, 0.72), u.s(0.14), u.s(0.14));
        frame.addRoundedRect(u.r(0.12, 0.22, 0.76, 0.56), u.s(0.08), u.s(0.08));
        for (double y : { 0.36, 0.50, 0.64 }) {
            frame.addEllipse(u.p(0.27, y), u.s(0.045), u.s(0.045));
            frame.addRoundedRect(u.r(0.37, y - 0.035, 0.40, 0.07), u.s(0.035), u.s(0.035));
        }
        return frame;
    }
    case Glyph::star: {
        QPolygonF poly;
        for (int i = 0; i < 10; ++i) {
            double radius = i % 2 == 0 ? 0.48 : 0.2;
            double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            poly << u.p(0.5 + radius * std::cos(a), 0.54 + radius * std::sin(a));
        }
        QPainterPath path;
        path.addPolygon(poly);
        path.closeSubpath();
        return path;
    }
    case Glyph::warning: {
        // Rounded corners: the triangle widened by a stroke, all of it inside the square.
        QPainterPath tri = polygon(u, { { 0.5, 0.08 }, { 0.95, 0.88 }, { 0.05, 0.88 } });
        tri = stroked(u, tri, 0.08).united(tri);
        QPainterPath mark = roundedBox(u, 0.45, 0.32, 0.10, 0.32, 0.05);
        mark.addEllipse(u.p(0.5, 0.77), u.s(0.06), u.s(0.06));
        return tri.subtracted(mark);
    }
    case Glyph::lockShield: {
        QPainterPath shield;
        shield.moveTo(u.p(0.5, 0.03));
        shield.cubicTo(u.p(0.66, 0.12), u.p(0.80, 0.15), u.p(0.90, 0.16));
        shield.cubicTo(u.p(0.92, 0.60), u.p(0.78, 0.84), u.p(0.5, 0.98));
        shield.cubicTo(u.p(0.22, 0.84), u.p(0.08, 0.60), u.p(0.10, 0.16));
        shield.cubicTo(u.p(0.20, 0.15), u.p(0.34, 0.12), u.p(0.5, 0.03));
        shield.closeSubpath();
        // The lock is cut out part by part (body, shackle, legs), and the parts overlap instead of
        // touching: the path clipper can lose a hole made of parts that share an edge exactly.
        QPainterPath body = roundedBox(u, 0.33, 0.47, 0.34, 0.26, 0.05);
        QPainterPath shackle = stroked(u, arc(u, 0.5, 0.42, 0.11, 0, 180), 0.07, Qt::FlatCap);
        QPainterPath legs;
        legs.addRect(u.r(0.362, 0.41, 0.056, 0.11));
        legs.addRect(u.r(0.582, 0.41, 0.056, 0.11));
        return shield.subtracted(body).subtracted(shackle).subtracted(legs);
    }
    case Glyph::play:
        return stroked(u, polygon(u, { { 0.22, 0.12 }, { 0.86, 0.5 }, { 0.22, 0.88 } }), 0.08)
            .united(polygon(u, { { 0.22, 0.12 }, { 0.86, 0.5 }, { 0.22, 0.88 } }));
    case Glyph::pause: {
        QPainterPath path = roundedBox(u, 0.18, 0.12, 0.22, 0.76, 0.06);
        path.addRoundedRect(u.r(0.60, 0.12, 0.22, 0.76), u.s(0.06), u.s(0.06));
        return path;
    }
    case Glyph::xmark:
        return stroked(u, polyline(u, { { 0.18, 0.18 }, { 0.82, 0.82 } }), 0.14)
            .united(stroked(u, polyline(u, { { 0.82, 0.18 }, { 0.18, 0.82 } }), 0.14));
    case Glyph::chevronRight:
        return stroked(u, polyline(u, { { 0.36, 0.18 }, { 0.68, 0.5 }, { 0.36, 0.82 } }), 0.13);
    case Glyph::menu: {
        QPainterPath path;
        for (double y : { 0.22, 0.5, 0.78 })
            path = path.united(stroked(u, polyline(u, { { 0.14, y }, { 0.86, y } }), 0.11));
        return path;
    }
    case Glyph::chevronDown:
        return stroked(u, polyline(u, { { 0.18, 0.36 }, { 0.5, 0.68 }, { 0.82, 0.36 } }), 0.13);
    }
    return {};
}

} // namespace

void drawGlyph(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(glyphPath(glyph, unitOf(rect)));
    painter.restore();
}

void paintRobot(QPainter& painter, const QRectF& rect)
{
    double w = rect.width();
    double h = rect.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PanelStyle::white(0.9f));
    painter.drawEllipse(rect);
    painter.setBrush(PanelStyle::white(0.12f));
    // The plate's inset takes the width for both axes.
    painter.drawEllipse(rect.adjusted(0.15 * w, 0.15 * w, -0.15 * w, -0.15 * w));
    painter.setBrush(PanelStyle::accent());
    painter.drawEllipse(QRectF(rect.x() + 0.34 * w, rect.y() + 0.2 * h, 0.32 * w, 0.32 * w));
    painter.restore();
}

RobotGlyph::RobotGlyph(QWidget* parent) : QWidget(parent)
{
    setFixedSize(30, 30);
}

void RobotGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRobot(painter, QRectF(rect()));
}

} // namespace korvel
