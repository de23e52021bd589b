// Frames of the sample desktop at a few moments of a run, written as PNG files for looking at:
//     <build>/stage-frames/sample-<seconds>s.png
// The checks are coarse (the pictures change over the run, the robot is where the Sim says); the
// files are the point: open them to see the floor, the sprites, the dock and the robot.

#include "support/StageSupport.h"

#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/SpriteFactory.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel;
using namespace korvel::stagetest;

namespace {

TEST(StageFrames, SampleDesktopAtMomentsOfARun)
{
    ensureGui();
    const Vec2 size { 1600, 900 };
    std::vector<DesktopEntry> entries = DesktopReader::sample(size.x, size.y);
    ASSERT_EQ(entries.size(), 42u);
    auto r = makeRenderer(size);
    std::vector<SpriteFactory::Sprite> sprites;
    for (const auto& e : entries)
        sprites.push_back(SpriteFactory::make(e, std::nullopt));
    r->setSprites(sprites);
    Sim sim(size, { 0, 25 }, { size.x, size.y - 70 }, entries);
    for (std::size_t i = 0; i < sim.items.size(); ++i)
        sim.items[i].color = sprites[i].average;

    auto small = r->device->makeTexture2D(320, 180, gpu::PixelFormat::bgra8, "small");
    std::filesystem::path dir = std::filesystem::path(PLUMETA_BINARY_DIR) / "stage-frames";
    std::vector<Bitmap> shots;
    int step = 0;
    for (int seconds : { 1, 6, 12, 20 }) {
        // Frames at 30 per second in between, so the track builds up as it would on screen.
        while (step < seconds * 120) {
            sim.step(1.0f / 120);
            if (++step % 4 == 0) {
                auto cb = r->queue->commandBuffer();
                r->encode(sim, *small, *cb, 1.0f / 30);
                cb->commit();
            }
        }
        Bitmap frame = renderFrame(*r, sim, 1600, 900, 1.0f / 30);
        ASSERT_TRUE(savePng(frame, dir / ("sample-" + std::to_string(seconds) + "s.png")));
        // Once the dock has dropped in, the robot's lid is drawn where the Sim puts it.
        if (sim.dockDrop >= 0.35f) {
            // Beside the turret, across the heading: plain shell.
            Vec2 side = sim.pos + Vec2(-std::sin(sim.heading), std::cos(sim.heading)) * 30.0f;
            BGRA lid = frame.pixel(int(side.x), int(side.y));
            EXPECT_GT(int(lid.r) + lid.g + lid.b, 3 * 150) << "at " << seconds << " s";
        }
        shots.push_back(frame);
    }
    for (std::size_t i = 1; i < shots.size(); ++i)
        EXPECT_FALSE(shots[i] == shots[i - 1]);
}

} // namespace
