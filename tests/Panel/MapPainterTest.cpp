// The live map drawn into an image: placement, which items show as dots, the dock and the robot.
#include "Korvel/Panel/MapPainter.h"
#include "Korvel/simulation/Sim.h"
#include "support/PanelSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace korvel;

namespace {

DesktopEntry entryAt(Vec2 centre, Kind kind)
{
    DesktopEntry e;
    e.name = "item";
    e.center = centre;
    e.kind = kind;
    e.bytes = 1000;
    return e;
}

QImage draw(const Sim& sim, QSize canvas)
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    paintMap(p, QSizeF(canvas), sim);
    return image;
}

QColor at(const QImage& image, QPointF p)
{
    return image.pixelColor(p.toPoint());
}

} // namespace

TEST(MapPainter, PlacementKeepsTheAspectAndCentres)
{
    auto m = mapPlacement(QSizeF(332, 190), Vec2 { 1600, 1000 });
    EXPECT_NEAR(m.k, 0.19, 1e-9);
    EXPECT_NEAR(m.offset.x(), 14, 1e-9);
    EXPECT_NEAR(m.offset.y(), 0, 1e-9);
    EXPECT_NEAR(m.k * 1600, 304, 1e-9);
    auto wide = mapPlacement(QSizeF(332, 190), Vec2 { 4000, 1000 });
    EXPECT_NEAR(wide.k, 0.083, 1e-9);
    EXPECT_NEAR(wide.offset.y(), (190 - 83) / 2.0, 1e-9);
    EXPECT_EQ(mapPlacement(QSizeF(332, 190), Vec2 { 0, 0 }).k, 0);
}

TEST(MapPainter, DotsOnlyForSeenItemsStillOnTheDesktop)
{
    paneltest::ensureApp();
    std::vector<DesktopEntry> entries {
        entryAt({ 300, 300 }, Kind::folder),   // seen: a blue dot
        entryAt({ 500, 300 }, Kind::video),    // not seen yet
        entryAt({ 700, 300 }, Kind::image),    // seen but protected
        entryAt({ 900, 300 }, Kind::audio),    // seen, in the bin
    };
    Sim sim(Vec2 { 1600, 1000 }, Vec2 { 0, 0 }, Vec2 { 1600, 1000 }, entries);
    for (auto& item : sim.items)
        item.seen = true;
    sim.items[1].seen = false;
    sim.items[2].protected_ = true;
    sim.items[3].inBin = true;
    sim.trail.clear();
    sim.pos = Vec2 { 1400, 150 };

    QImage image = draw(sim, QSize(800, 500));
    auto m = mapPlacement(QSizeF(800, 500), sim.size);
    QColor folder = at(image, m.map(sim.items[0].icon.pos));
    EXPECT_GT(folder.blue(), 200);
    EXPECT_LT(folder.red(), 140);
    for (int i : { 1, 2, 3 }) {
        QColor c = at(image, m.map(sim.items[static_cast<std::size_t>(i)].icon.pos));
        EXPECT_LT(c.red(), 40) << i;
        EXPECT_LT(c.blue(), 40) << i;
    }
    // The robot: a white disc of radius 92·k around its position.
    QColor robot = at(image, m.map(sim.pos) + QPointF(0, 20));
    EXPECT_GT(robot.red(), 240);
    // The dock: 20 by 12 points of white 0.75 under the dock's centre, whatever the scale.
    QColor dock = at(image, m.map(sim.dockPos + Vec2 { 0, 110.4f }) + QPointF(8, 0));
    EXPECT_NEAR(dock.red(), 191, 3);
}

TEST(MapPainter, TheTrailPictureMatchesTheStrokedTrailAsItGrowsAndWhenItsOldestPointsGo)
{
    paneltest::ensureApp();
    auto sim = paneltest::sampleSim();
    auto full = sim->trail;
    TrailCache cache;
    auto compare = [&](const char* when) {
        QImage direct(QSize(332, 190) * 2, QImage::Format_ARGB32_Premultiplied);
        direct.setDevicePixelRatio(2);
        direct.fill(Qt::black);
        QImage cached = direct;
        {
            QPainter p(&direct);
            paintMap(p, QSizeF(332, 190), *sim);
        }
        {
            QPainter p(&cached);
            paintMap(p, QSizeF(332, 190), *sim, &cache);
        }
        // Alike but for rounding, and for the soft edge of a few pixels where the rasterizer meets a
        // stroke begun at an earlier paint.
        int worst = 0;
        int apart = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                QColor a = direct.pixelColor(x, y), b = cached.pixelColor(x, y);
                int d = std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
                worst = std::max(worst, d);
                apart += d > 4;
            }
        EXPECT_LE(worst, 32) << when;
        EXPECT_LE(apart, direct.width() * direct.height() / 200) << when;
    };
    sim->trail.assign(full.begin(), full.begin() + 15);
    compare("first part");
    sim->trail = full;
    compare("grown");
    sim->trail.erase(sim->trail.begin(), sim->trail.begin() + 10);
    compare("oldest points dropped");
}
