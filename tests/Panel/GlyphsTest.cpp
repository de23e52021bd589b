// Every glyph draws inside its square and nowhere else, at a small and a large size, and the robot
// fills its frame with the body, the plate and the accent eye.
#include "Korvel/Panel/Glyphs.h"
#include "Korvel/Panel/PanelStyle.h"
#include "support/PanelSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace korvel;

namespace {

struct Ink {
    int inside = 0;
    int outside = 0;
};

Ink inkOf(Glyph glyph, int side)
{
    // The square in the middle of an image with a margin of half a side all round.
    QImage image(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QRect square(side / 2, side / 2, side, side);
    {
        QPainter p(&image);
        drawGlyph(p, glyph, QRectF(square), Qt::white);
    }
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 8)
                ++(square.adjusted(-1, -1, 1, 1).contains(x, y) ? ink.inside : ink.outside);
    return ink;
}

} // namespace

TEST(Glyphs, EachDrawsInsideItsSquare)
{
    paneltest::ensureApp();
    for (Glyph g : { Glyph::info, Glyph::speakerSlash, Glyph::speakerWave, Glyph::listRect, Glyph::star, Glyph::warning,
                     Glyph::lockShield, Glyph::play, Glyph::pause, Glyph::xmark, Glyph::chevronRight, Glyph::chevronDown,
                     Glyph::menu }) {
        for (int side : { 13, 64 }) {
            Ink ink = inkOf(g, side);
            EXPECT_GT(ink.inside, side * side / 12) << static_cast<int>(g) << " at " << side;
            EXPECT_EQ(ink.outside, 0) << static_cast<int>(g) << " at " << side;
        }
    }
}

TEST(Glyphs, KnockedOutPartsShowWhatIsBehind)
{
    paneltest::ensureApp();
    // The "!" of the warning and the lock of the shield are holes at the symbol's middle, wherever
    // and however large the symbol is drawn (the path clipper once lost the lock at some places).
    for (auto [glyph, at] : { std::pair { Glyph::warning, QPointF(0.5, 0.5) }, std::pair { Glyph::lockShield, QPointF(0.5, 0.6) },
                              std::pair { Glyph::lockShield, QPointF(0.5, 0.31) } }) {
        for (double origin : { 0.0, 10.0, 430.0, 517.25 }) {
            for (double side : { 30.0, 60.0, 100.0 }) {
                QImage image(700, 120, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                {
                    QPainter p(&image);
                    drawGlyph(p, glyph, QRectF(origin, 10, side, side), Qt::white);
                }
                QPointF hole = QPointF(origin, 10) + at * side;
                EXPECT_LT(qAlpha(image.pixel(hole.toPoint())), 60)
                    << static_cast<int>(glyph) << " at " << origin << " size " << side;
            }
        }
    }
}

TEST(Glyphs, RobotBodyPlateAndEye)
{
    paneltest::ensureApp();
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        paintRobot(p, QRectF(0, 0, 100, 100));
    }
    EXPECT_NEAR(QColor(image.pixel(50, 8)).red(), 230, 3);    // the body's rim, white 0.9
    EXPECT_NEAR(QColor(image.pixel(50, 75)).red(), 31, 3);    // the plate, white 0.12
    QColor eye = image.pixel(50, 36);                          // the eye, in the accent colour
    EXPECT_EQ(eye.rgb(), PanelStyle::accent().rgb());
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::black)); // outside the body's ellipse
}
