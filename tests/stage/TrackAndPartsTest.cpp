// The draws that are not sprites, as recorded: stamping and fading the track, the dock's drop-in,
// the robot's records, the particle limit.

#include "support/StageSupport.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel;
using namespace korvel::stagetest;

namespace {

// The screen size given to the renderer and the sim, in points; the expected numbers below, such
// as the lidar's radius, are worked out from it.
constexpr Vec2 kSize { 1600, 900 };

// Each test sets fields of the sim by hand, encodes a frame and reads the recorded draws, so no
// pixels are compared. passes[0] holds the track's stamps and fades, passes[1] the dock, robot,
// shadows, particles and lidar. The renderer lives through the whole test, so a second frame sees
// the last stamp and the fade clock left by the first.
class Parts : public testing::Test {
protected:
    void SetUp() override
    {
        renderer = makeRenderer(kSize);
        target = device()->makeTexture2D(160, 90, gpu::PixelFormat::bgra8, "target");
        sim = std::make_unique<Sim>(kSize, Vec2(0, 25), kSize, gridEntries(3, kSize));
        // The dock has landed, so its drop-in does not scale or fade the records; the test of the
        // drop sets this back to 0.
        sim->dockDrop = 1;
    }
    RecordingCommandBuffer frame(float dt = 1.0f / 60)
    {
        RecordingCommandBuffer cb;
        renderer->encode(*sim, *target, cb, dt);
        return cb;
    }
    // Each comparison adds 0 or 1, so the result is the number of stamp draws in the track's pass.
    static int stamps(const RecordingCommandBuffer& cb)
    {
        int n = 0;
        for (const Draw& d : cb.passes[0].draws)
            n += d.pipeline == "pStamp";
        return n;
    }
    // The nth draw of a pipeline, counted from 0, or null. nth goes down on matching draws only,
    // because && stops at a different name. The pointer leads into the pass, so the command buffer
    // must outlive it.
    static const Draw* find(const Pass& p, const std::string& pipeline, int nth = 0)
    {
        for (const Draw& d : p.draws)
            if (d.pipeline == pipeline && nth-- == 0)
                return &d;
        return nullptr;
    }
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<gpu::Texture> target;
    std::unique_ptr<Sim> sim;
};

// One state of the robot and whether it must leave a track in it. v is signed: -120 stamps like
// 120, while 8 is too slow.
struct StampCase {
    const char* name;
    Phase phase;
    bool finishing;
    bool itemsLeft;
    float v;
    bool picked;
    bool stamps;
};

class Stamping : public Parts, public testing::WithParamInterface<StampCase> {};

// The first frame only sets where the last stamp was; the second, 10 points further on, may lay a
// band. lastStamp must follow the robot even when nothing is stamped, or the next band would start
// at an old place.
TEST_P(Stamping, WhenTheRobotLeavesATrack)
{
    const StampCase& c = GetParam();
    sim->phase = c.phase;
    sim->finishing = c.finishing;
    // With every item in the bin, a returning robot has nothing left to fetch, which counts like
    // finishing.
    if (!c.itemsLeft)
        for (Item& it : sim->items)
            it.inBin = true;
    sim->v = c.v;
    sim->picked = c.picked;
    sim->pos = { 400, 300 };
    frame();
    sim->pos = { 410, 300 };
    RecordingCommandBuffer cb = frame();
    EXPECT_EQ(stamps(cb), c.stamps ? 1 : 0);
    EXPECT_EQ(renderer->lastStamp, sim->pos);
}

// Most rows differ from a stamping row in one field, so a failure points at one condition.
// Returning stamps only while the run is not finishing and items are left.
const StampCase stampCases[] = {
    { "Cleaning", Phase::cleaning, false, true, 120, false, true },
    { "Hunting", Phase::hunting, false, true, -120, false, true },
    { "ReturningMidRun", Phase::returning, false, true, 120, false, true },
    { "ReturningToFinish", Phase::returning, true, true, 120, false, false },
    { "ReturningWithNothingLeft", Phase::returning, false, false, 120, false, false },
    { "SlowAt8", Phase::cleaning, false, true, 8, false, false },
    { "Held", Phase::cleaning, false, true, 120, true, false },
    { "Scanning", Phase::scanning, false, true, 120, false, false },
};
INSTANTIATE_TEST_SUITE_P(Cases, Stamping, testing::ValuesIn(stampCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The band covers the way since the last frame, here 20 points from 500 to 520, and lies a little
// behind the robot.
TEST_F(Parts, StampBandRecord)
{
    sim->phase = Phase::cleaning;
    sim->v = 100;
    sim->heading = 0;
    sim->pos = { 500, 400 };
    frame();
    sim->pos = { 520, 400 };
    RecordingCommandBuffer cb = frame();
    const Draw* d = find(cb.passes[0], "pStamp");
    ASSERT_TRUE(d);
    StampGPU s = d->vertexRecord<StampGPU>(0);
    // The middle of the way is 510, moved back by 0.2 of the robot's radius of 92, which is 18.4.
    // Half the length is 20 / 2 + 8 = 18, and half the width 0.86 * 92 = 79.12.
    EXPECT_FLOAT_EQ(s.center.x, 510 - 18.4f);
    EXPECT_FLOAT_EQ(s.center.y, 400);
    EXPECT_FLOAT_EQ(s.halfSize.x, 18);
    EXPECT_FLOAT_EQ(s.halfSize.y, 79.12f);
    EXPECT_EQ(s.shade, 1.0f);
    // Down the screen: 0.75; up: 0.25; left: 0.
    for (auto [heading, shade] : { std::pair { 1.5707964f, 0.75f }, { -1.5707964f, 0.25f }, { 3.1415925f, 0.0f } }) {
        // The position stays at 520 in this loop: the speed alone is enough for a stamp, and only
        // the heading changes the shade.
        sim->heading = heading;
        cb = frame();
        ASSERT_TRUE(find(cb.passes[0], "pStamp"));
        EXPECT_FLOAT_EQ(find(cb.passes[0], "pStamp")->vertexRecord<StampGPU>(0).shade, shade);
    }
}

// The jump from 300 to 600 happens at speed 0, so it must only move the start of the next band.
TEST_F(Parts, StandingStillMovesTheLastStampAlong)
{
    sim->phase = Phase::cleaning;
    sim->v = 0;
    sim->pos = { 300, 300 };
    frame();
    sim->pos = { 600, 300 }; // carried or stopped: no band bridging the gap
    frame();
    sim->v = 100;
    sim->pos = { 610, 300 };
    RecordingCommandBuffer cb = frame();
    StampGPU s = find(cb.passes[0], "pStamp")->vertexRecord<StampGPU>(0);
    // Only the last 10 points count: 10 / 2 + 8 = 13. Had the last stamp stayed at 300, the half
    // length would be 310 / 2 + 8 = 163.
    EXPECT_FLOAT_EQ(s.halfSize.x, 5 + 8);
}

// A fade falls due after 0.28 s, which is 16.8 frames at this rate and so happens on the 17th.
// Seven rounds of 17 frames end at frame 119, just inside the 120. No frame may fade twice.
TEST_F(Parts, TrackFadesOnceEvery028Seconds)
{
    int fades = 0;
    for (int i = 0; i < 120; ++i) {
        RecordingCommandBuffer cb = frame(1.0f / 60);
        int n = 0;
        for (const Draw& d : cb.passes[0].draws)
            if (d.pipeline == "pFade") {
                ++n;
                // One step of an 8-bit channel for each fade.
                EXPECT_FLOAT_EQ(d.fragmentRecord<float>(0), 1.0f / 255);
            }
        EXPECT_LE(n, 1);
        fades += n;
    }
    EXPECT_EQ(fades, 7); // 2 s at 60 frames per second: the 17th, 34th, … frames
}

// At the start of the drop the dock and the robot are both invisible and 1.55 times their size, so
// they come down together: 92 * 1.55 = 142.6. The dock's quad reaches 1.36 times further than that
// radius.
TEST_F(Parts, DockAndRobotAtTheStartOfTheDrop)
{
    sim->dockDrop = 0;
    RecordingCommandBuffer cb = frame();
    const Pass& p = cb.passes[1];
    DockGPU dock = find(p, "pDock")->fragmentRecord<DockGPU>(0);
    EXPECT_EQ(dock.alpha, 0);
    EXPECT_FLOAT_EQ(dock.size, 92 * 1.55f);
    DockQuadGPU quad = find(p, "pDock")->vertexRecord<DockQuadGPU>(0);
    EXPECT_FLOAT_EQ(quad.halfSize.x, 1.36f * 92 * 1.55f);
    EXPECT_EQ(find(p, "pDock")->fragmentTextures[0], renderer->logoTex.get());
    EXPECT_EQ(find(p, "pDock")->fragmentTextures[1], renderer->logoApiladoTex.get());
    RobotGPU robot = find(p, "pRobot")->vertexRecord<RobotGPU>(0);
    EXPECT_EQ(robot.alpha, 0);
    EXPECT_FLOAT_EQ(robot.radius, 92 * 1.55f);

    // Both are fully opaque by 0.35 of the drop, well before it ends at 1.
    sim->dockDrop = 0.35f;
    cb = frame();
    EXPECT_FLOAT_EQ(find(cb.passes[1], "pDock")->fragmentRecord<DockGPU>(0).alpha, 1);
    EXPECT_FLOAT_EQ(find(cb.passes[1], "pRobot")->vertexRecord<RobotGPU>(0).alpha, 1);
}

// A lift of 0.5 gives a scale of 1.065, so R is 97.98, and H is 0.45. The contact shadow then has
// alpha 0.4 * 0.775 = 0.31 and offset 13.7, and the wide one a blur of 41.3: a raised robot has a
// fainter, further and softer shadow.
TEST_F(Parts, RobotRecordsAndShadows)
{
    sim->pos = { 700, 400 };
    sim->heading = 0.3f;
    sim->binCount = 3;
    sim->binCapacity = 0; // divisor 1
    sim->lift = 0.5f;
    sim->t = 1.25f;
    RecordingCommandBuffer cb = frame();
    const Pass& p = cb.passes[1];
    RobotGPU r = find(p, "pRobot")->fragmentRecord<RobotGPU>(0);
    const float scale = 1 + 0.13f * 0.5f, R = 92 * scale, H = 0.9f * 0.5f;
    EXPECT_EQ(r.pos, sim->pos); // no wobble in the position: it has its own field
    EXPECT_FLOAT_EQ(r.radius, R);
    // 3 / 1: the fill is not cut off at 1.
    EXPECT_EQ(r.binFill, 3);
    EXPECT_EQ(r.lift, 0.5f);
    EXPECT_EQ(r.led, Vec4(sim->led, 1));
    // The robot's shadows are the second and third pShadow draws of the pass, so the order of
    // drawing matters to these lookups.
    ShadowGPU contact = find(p, "pShadow", 1)->fragmentRecord<ShadowGPU>(0);
    EXPECT_FLOAT_EQ(contact.radius, 0.985f * R);
    EXPECT_FLOAT_EQ(contact.alpha, 0.4f * (1 - 0.5f * H));
    EXPECT_FLOAT_EQ(contact.offset.x, 2 + 26 * H);
    EXPECT_EQ(contact.box, 0);
    ShadowGPU wide = find(p, "pShadow", 2)->fragmentRecord<ShadowGPU>(0);
    EXPECT_FLOAT_EQ(wide.blur, 26 + 34 * H);
    auto [c1, c2] = sim->brushCenters();
    BrushGPU b1 = find(p, "pBrush", 0)->fragmentRecord<BrushGPU>(0);
    BrushGPU b2 = find(p, "pBrush", 1)->fragmentRecord<BrushGPU>(0);
    EXPECT_EQ(b1.spin, 1);
    EXPECT_EQ(b2.spin, -1);
    Vec2 wobble(r.wobble[0], r.wobble[1]);
    // The brushes grow away from the robot's middle with the lift, then shift with its wobble;
    // without both steps they would come loose from the body.
    EXPECT_NEAR(b1.center.x, (sim->pos + (c1 - sim->pos) * scale + wobble).x, 1e-3f);
    EXPECT_NEAR(b2.center.y, (sim->pos + (c2 - sim->pos) * scale + wobble).y, 1e-3f);
    EXPECT_FLOAT_EQ(b1.radius, 0.56f * R);
}

// Odd particles are chips and even ones dust, which fade by different curves. With maxLife 1, life
// is also the fraction left.
TEST_F(Parts, OnlyTheFirst2600ParticlesAreDrawnWithTheirFade)
{
    for (int i = 0; i < 3000; ++i) {
        Particle p;
        p.pos = { float(i), 10 };
        p.maxLife = 1;
        p.life = 0.15f; // a chip at half of its last 30 %, dust near its end
        p.chip = i % 2 ? 1.0f : 0.0f;
        p.color = { 1, 1, 1, 0.8f };
        sim->particles.push_back(p);
    }
    RecordingCommandBuffer cb = frame();
    const Draw* d = find(cb.passes[1], "pPart");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->instanceCount, 2600);
    ASSERT_EQ(d->particles.size(), 2600u);
    // pos.x holds the index, so this shows that the first 2600 are kept, in their order.
    EXPECT_EQ(d->particles[2599].pos.x, 2599);
    // A chip fades in its last 0.3: 0.15 / 0.3 = 0.5, smoothstep gives 0.5, and the alpha is 0.8 *
    // 0.5 = 0.4. Dust follows a sine over its life, about 0.8 * 0.454 = 0.363.
    EXPECT_FLOAT_EQ(d->particles[1].color.w, 0.8f * 0.5f * 0.5f * (3 - 1.0f)); // smoothstep(0.5)
    EXPECT_NEAR(d->particles[0].color.w, 0.8f * std::sin(3.14159265f * 0.15f), 1e-6f);
}

// A scan strength of 0.01 is too weak to be drawn. At 0.5 the radius is 0.85 * 1600 = 1360, and
// the angle is the sweep less a quarter turn.
TEST_F(Parts, LidarOnlyWhileScanning)
{
    sim->scanActive = 0.01f;
    EXPECT_FALSE(find(frame().passes[1], "pLidar"));
    sim->scanActive = 0.5f;
    sim->scanSweep = 1;
    RecordingCommandBuffer cb = frame();
    LidarGPU l = find(cb.passes[1], "pLidar")->fragmentRecord<LidarGPU>(0);
    EXPECT_FLOAT_EQ(l.radius, 0.85f * 1600);
    EXPECT_FLOAT_EQ(l.angle, 1 - 3.14159265f / 2);
    EXPECT_EQ(l.strength, 0.5f);
}

} // namespace
