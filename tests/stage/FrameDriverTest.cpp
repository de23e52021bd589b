// The frame driver on real Sims with a clock, a pointer, a target and a log the test controls: the
// capped frame time and the fixed steps, the pointer rules, who a press picks, the throw of a dragged
// icon, the one finish call, and frames that cannot be drawn.

#include "Korvel/stage/FrameDriver.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "simulation/support/Harness.h"
#include "Korvel/simulation/Scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace korvel;

namespace {

class ManualClock final : public FrameDriver::Clock {
public:
    double now() override { return t; }
    double t = 1000.0;
};

class FixedPointer final : public FrameDriver::PointerProbe {
public:
    std::optional<FrameDriver::Pointer> probe() override { return answer; }
    std::optional<FrameDriver::Pointer> answer;
};

class CountingTarget final : public FrameDriver::FrameTarget {
public:
    bool draw(const Sim&, float dt) override
    {
        dts.push_back(dt);
        return drawable;
    }
    bool drawable = true;
    std::vector<float> dts;
};

class CountingLog final : public FrameDriver::FrameLog {
public:
    void frame(float dt, const Sim&) override { dts.push_back(dt); }
    std::vector<float> dts;
};

// The robot sits in its dock at the bottom middle; the test's icons are placed well away from it.
struct Rig {
    explicit Rig(const std::vector<Vec2>& icons = {})
    {
        sim = harness::dockedSim(scenes::at(icons));
        driver.sim = sim;
        driver.probe = &pointer;
        driver.target = &target;
        driver.telemetry = &log;
    }
    ManualClock clock;
    FixedPointer pointer;
    CountingTarget target;
    CountingLog log;
    FrameDriver driver { clock };
    std::shared_ptr<Sim> sim;
};

// ---- Frame time and fixed steps ----

struct StepCase {
    std::string name;
    double gap;      // seconds since the previous frame
    float carried;   // acc before the frame
    int steps;
    float dt;
    float accAfter;
};

class FrameSteps : public testing::TestWithParam<StepCase> {};

TEST_P(FrameSteps, CapsTheFrameAndStepsInFixedSlices)
{
    const StepCase& c = GetParam();
    Rig rig;
    rig.driver.acc = c.carried;
    const float t0 = rig.sim->t;
    rig.clock.t += c.gap;
    FrameDriver::FrameReport r = rig.driver.frame();
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_FLOAT_EQ(r.dt, c.dt);
    EXPECT_NEAR(rig.driver.acc, c.accAfter, 1e-6f);
    EXPECT_NEAR(rig.sim->t - t0, float(c.steps) * FrameDriver::stepLength, 1e-5f);
    // The renderer gets the clamped frame time, not the step length.
    ASSERT_EQ(rig.target.dts.size(), 1u);
    EXPECT_FLOAT_EQ(rig.target.dts[0], c.dt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameSteps,
    testing::Values(
        // A two-second stall with nothing carried over advances 0.05 s: six steps.
        StepCase { "stall", 2.0, 0.0f, 6, 0.05f, 0.0f },
        StepCase { "oneRefresh", 1.0 / 60.0, 0.0f, 2, 1.0f / 60.0f, 0.0f },
        // A short frame keeps its time for the next one.
        StepCase { "shortFrame", 0.005, 0.0f, 0, 0.005f, 0.005f },
        StepCase { "remainderCarries", 0.012, 0.0f, 1, 0.012f, 0.012f - 1.0f / 120.0f },
        // Only a large carried remainder can reach the eighth step, which drops the rest.
        StepCase { "eighthStepDropsTheRest", 2.0, 0.03f, 8, 0.05f, 0.0f }),
    [](const testing::TestParamInfo<StepCase>& i) { return i.param.name; });

TEST(FrameDriver, TheFirstFrameCountsFromConstruction)
{
    Rig rig;
    rig.clock.t += 0.02;
    EXPECT_FLOAT_EQ(rig.driver.frame().dt, 0.02f);
}

// ---- Pointer ----

TEST(FrameDriver, PointerCountsOnlyOverTheStageAndNotWhileTheRobotIsHeld)
{
    Rig rig;
    rig.sim->mouse = Vec2 { 1, 1 };
    rig.pointer.answer.reset(); // no window to ask about: left as it was
    rig.driver.frame();
    ASSERT_TRUE(rig.sim->mouse);
    EXPECT_EQ(*rig.sim->mouse, Vec2(1, 1));

    rig.pointer.answer = FrameDriver::Pointer { { 300, 200 }, true };
    rig.driver.frame();
    ASSERT_TRUE(rig.sim->mouse);
    EXPECT_EQ(*rig.sim->mouse, Vec2(300, 200));

    // Another window (the panel, a browser) lies above the stage under the pointer.
    rig.pointer.answer = FrameDriver::Pointer { { 300, 200 }, false };
    rig.driver.frame();
    EXPECT_FALSE(rig.sim->mouse);

    rig.pointer.answer = FrameDriver::Pointer { { 300, 200 }, true };
    rig.sim->picked = true;
    rig.driver.frame();
    EXPECT_FALSE(rig.sim->mouse);
}

TEST(FrameDriver, LiftEasesTowardsTheHand)
{
    Rig rig;
    rig.sim->picked = true;
    rig.clock.t += 0.05;
    rig.driver.frame();
    EXPECT_NEAR(rig.sim->lift, 0.55f, 1e-6f);
    rig.clock.t += 2.0; // capped at 0.05 again: 0.55 + 0.45 × 0.55
    rig.driver.frame();
    EXPECT_NEAR(rig.sim->lift, 0.7975f, 1e-6f);
    rig.sim->picked = false;
    rig.clock.t += 0.1; // 11 × 0.05 < 1: never overshoots
    rig.driver.frame();
    EXPECT_NEAR(rig.sim->lift, 0.7975f * 0.45f, 1e-6f);
}

// ---- Who a press picks ----

struct PressCase {
    std::string name;
    std::vector<Vec2> icons;
    Vec2 press;
    std::function<void(Sim&)> arrange; // marks items before the press
    int grabbed;                       // item index, −1: none
};

class PressPriority : public testing::TestWithParam<PressCase> {};

TEST_P(PressPriority, TakesTheNearestFreeIconStrictlyWithinFortyPoints)
{
    const PressCase& c = GetParam();
    Rig rig(c.icons);
    if (c.arrange)
        c.arrange(*rig.sim);
    rig.driver.mouseDown(c.press);
    if (c.grabbed < 0) {
        EXPECT_EQ(rig.driver.grabbed, nullptr);
        for (const Item& item : rig.sim->items)
            EXPECT_FALSE(item.grabbed);
        return;
    }
    Item& want = rig.sim->items.at(std::size_t(c.grabbed));
    EXPECT_EQ(rig.driver.grabbed, &want);
    EXPECT_TRUE(want.grabbed);
    EXPECT_EQ(rig.driver.lastDrag, c.press);
    EXPECT_FALSE(rig.sim->picked);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PressPriority,
    testing::Values(
        PressCase { "just_inside", { { 300, 300 } }, { 339.9f, 300 }, {}, 0 },
        PressCase { "exactly_forty", { { 300, 300 } }, { 340, 300 }, {}, -1 },
        PressCase { "nearest_wins", { { 300, 300 }, { 330, 300 } }, { 320, 300 }, {}, 1 },
        PressCase { "tie_goes_to_the_earlier", { { 300, 300 }, { 340, 300 } }, { 320, 300 }, {}, 0 },
        PressCase { "ingesting_nearest_blocks", { { 300, 300 }, { 330, 300 } }, { 325, 300 },
                    [](Sim& s) { s.items[1].icon.ingesting = true; }, -1 },
        PressCase { "protected_is_passed_over", { { 300, 300 }, { 330, 300 } }, { 325, 300 },
                    [](Sim& s) { s.items[1].protected_ = true; }, 0 },
        PressCase { "in_bin_is_passed_over", { { 300, 300 }, { 330, 300 } }, { 325, 300 },
                    [](Sim& s) { s.items[1].inBin = true; }, 0 },
        PressCase { "in_dock_is_passed_over", { { 300, 300 }, { 330, 300 } }, { 325, 300 },
                    [](Sim& s) { s.items[1].inDock = true; }, 0 },
        PressCase { "flying_is_passed_over", { { 300, 300 }, { 330, 300 } }, { 325, 300 },
                    [](Sim& s) { s.items[1].flight = Flight::toHome; }, 0 },
        PressCase { "gone_is_passed_over", { { 300, 300 }, { 330, 300 } }, { 325, 300 },
                    [](Sim& s) { s.items[1].icon.gone = true; }, 0 },
        // The icon's body counts, not its home: an icon pushed away is taken where it lies.
        PressCase { "moved_icon", { { 300, 300 } }, { 500, 500 },
                    [](Sim& s) { s.items[0].icon.pos = { 510, 500 }; }, 0 }),
    [](const testing::TestParamInfo<PressCase>& i) { return i.param.name; });

TEST(FrameDriver, TheRobotComesBeforeTheIconsUnderIt)
{
    Rig withIcon({ { 600, 400 } });
    withIcon.sim->phase = Phase::cleaning;
    withIcon.sim->pos = { 600, 400 };
    withIcon.driver.mouseDown({ 605, 400 });
    EXPECT_TRUE(withIcon.sim->picked);
    EXPECT_EQ(withIcon.driver.grabbed, nullptr);
    EXPECT_EQ(withIcon.sim->status, "¡Bájame!");

    // While it drops into the dock the robot cannot be taken; the icon under it can.
    withIcon.driver.mouseUp();
    withIcon.sim->phase = Phase::dropping;
    withIcon.sim->pos = { 600, 400 };
    withIcon.driver.mouseDown({ 605, 400 });
    EXPECT_FALSE(withIcon.sim->picked);
    EXPECT_EQ(withIcon.driver.grabbed, &withIcon.sim->items[0]);
}

TEST(FrameDriver, TheCatComesBeforeTheRobot)
{
    Rig rig({ { 600, 400 } });
    Sim& sim = *rig.sim;
    sim.phase = Phase::cleaning;
    sim.pos = { 600, 400 };
    sim.cat = CatActor::pick(CatActor::Mood::supervisor, CatRandom::seeded(7));
    sim.cat->state = CatActor::State::sitting;
    sim.cat->pos = { 610, 400 };
    rig.driver.mouseDown({ 600, 400 });
    EXPECT_TRUE(sim.cat->picked);
    EXPECT_FALSE(sim.picked);
    EXPECT_EQ(rig.driver.grabbed, nullptr);

    // A drag moves the held cat, not the robot; the release puts it down.
    rig.driver.mouseDragged({ 400, 300 });
    EXPECT_EQ(sim.cat->pos, Vec2(400, 300));
    EXPECT_EQ(sim.pos, Vec2(600, 400));
    rig.driver.mouseUp();
    EXPECT_FALSE(sim.cat->picked);
}

TEST(FrameDriver, TheHeldRobotFollowsThePointerWithinTheWalkAndIsDroppedOnRelease)
{
    Rig rig;
    Sim& sim = *rig.sim;
    sim.phase = Phase::cleaning;
    sim.pos = { 600, 400 };
    rig.driver.mouseDown({ 600, 400 });
    ASSERT_TRUE(sim.picked);
    rig.driver.mouseDragged({ -500, 300 });
    EXPECT_EQ(sim.pos, sim.clampToWalk({ -500, 300 }));
    EXPECT_GT(sim.pos.x, 0.0f);
    rig.driver.mouseUp();
    EXPECT_FALSE(sim.picked);
    EXPECT_FLOAT_EQ(sim.shake, 0.6f);
}

// ---- Throwing an icon ----

TEST(FrameDriver, ASteadyDragOfTenPointsPerEventThrowsAtNearlySixHundred)
{
    Rig rig({ { 300, 300 } });
    Item& item = rig.sim->items[0];
    Vec2 p { 300, 300 };
    rig.driver.mouseDown(p);
    ASSERT_EQ(rig.driver.grabbed, &item);
    float expected = 0;
    for (int i = 0; i < 30; ++i) {
        p.x += 10;
        rig.driver.mouseDragged(p);
        expected = 240.0f + 0.6f * expected;
        EXPECT_EQ(item.icon.pos, p);
    }
    EXPECT_NEAR(rig.driver.dragVel.x, expected, 1e-3f);
    EXPECT_NEAR(rig.driver.dragVel.x, 600.0f, 1e-3f); // 600 × (1 − 0.6³⁰)
    EXPECT_FLOAT_EQ(rig.driver.dragVel.y, 0.0f);

    rig.driver.mouseUp();
    EXPECT_FALSE(item.grabbed);
    EXPECT_EQ(rig.driver.grabbed, nullptr);
    EXPECT_EQ(item.icon.vel, rig.driver.dragVel);
    EXPECT_FLOAT_EQ(item.icon.angV, 0.006f * rig.driver.dragVel.x);
}

TEST(FrameDriver, TheFirstDragStepCountsOnlyOnce)
{
    Rig rig({ { 300, 300 } });
    rig.driver.mouseDown({ 300, 300 });
    rig.driver.mouseDragged({ 300, 310 });
    EXPECT_EQ(rig.driver.dragVel, Vec2(0, 240));
    rig.driver.mouseUp();
    EXPECT_FLOAT_EQ(rig.sim->items[0].icon.angV, 0.0f);
}

// ---- Finish and frames that cannot be drawn ----

TEST(FrameDriver, FinishedCallsOnFinishedOnceWhileFramesGoOn)
{
    Rig rig;
    int calls = 0;
    rig.driver.onFinished = [&] { ++calls; };
    for (int i = 0; i < 3; ++i) {
        rig.clock.t += 1.0 / 60;
        rig.driver.frame();
    }
    EXPECT_EQ(calls, 0);
    rig.sim->phase = Phase::finished;
    // Not drawn: the finish waits for a frame that shows it.
    rig.target.drawable = false;
    rig.clock.t += 1.0 / 60;
    rig.driver.frame();
    EXPECT_EQ(calls, 0);
    rig.target.drawable = true;
    for (int i = 0; i < 20; ++i) {
        rig.clock.t += 1.0 / 60;
        EXPECT_TRUE(rig.driver.frame().drawn);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(rig.driver.finishedFired);
}

TEST(FrameDriver, AFrameWithoutDrawableStepsTheSimulationAndSkipsTheTelemetry)
{
    Rig rig;
    rig.target.drawable = false;
    const float t0 = rig.sim->t;
    rig.clock.t += 1.0 / 60;
    FrameDriver::FrameReport r = rig.driver.frame();
    EXPECT_FALSE(r.drawn);
    EXPECT_EQ(r.steps, 2);
    EXPECT_GT(rig.sim->t, t0);
    EXPECT_TRUE(rig.log.dts.empty());

    rig.target.drawable = true;
    rig.clock.t += 1.0 / 60;
    rig.driver.frame();
    ASSERT_EQ(rig.log.dts.size(), 1u);
    EXPECT_FLOAT_EQ(rig.log.dts[0], 1.0f / 60);
}

TEST(FrameDriver, WithoutTargetTheSimulationStillRuns)
{
    Rig rig;
    rig.driver.target = nullptr;
    rig.clock.t += 0.05;
    EXPECT_EQ(rig.driver.frame().steps, 6);
    EXPECT_TRUE(rig.log.dts.empty());
}

// ---- Pacing ----

TEST(FramePacer, KeepsTheRefreshRateWhenSwapsDoNotWait)
{
    FramePacer pacer(60);
    // Frames that take 2 ms each: the pacer waits out the rest of every period.
    double t = 0;
    int frames = 0;
    while (t < 1.0) {
        const double start = t;
        t += 0.002;
        const double wait = pacer.delayAfterFrame(start, t);
        EXPECT_NEAR(wait, 1.0 / 60 - 0.002, 1e-9);
        t += wait;
        ++frames;
    }
    EXPECT_EQ(frames, 60);
}

TEST(FramePacer, ALateFrameRestartsTheScheduleWithoutABurst)
{
    FramePacer pacer(60);
    double t = 0;
    t += pacer.delayAfterFrame(0, 0.001);
    const double start = t;
    t += 0.2; // one slow frame
    EXPECT_DOUBLE_EQ(pacer.delayAfterFrame(start, t), 0.0);
    // The next frames are a whole period apart again, not a volley of catch-up frames.
    EXPECT_NEAR(pacer.delayAfterFrame(t, t + 0.001), 1.0 / 60 - 0.001, 1e-9);
}

TEST(FramePacer, AFrameThatWaitedForTheDisplayIsNotDelayedFurther)
{
    FramePacer pacer(60);
    double t = 0;
    for (int i = 0; i < 10; ++i) {
        const double start = t;
        t += 1.0 / 60; // the swap blocked until the next refresh
        EXPECT_LT(pacer.delayAfterFrame(start, t), 1e-9);
    }
}

TEST(FramePacer, AnUnknownRateCountsAsSixty)
{
    EXPECT_DOUBLE_EQ(FramePacer(0).period(), 1.0 / 60);
    EXPECT_DOUBLE_EQ(FramePacer(-1).period(), 1.0 / 60);
    EXPECT_DOUBLE_EQ(FramePacer(144).period(), 1.0 / 144);
}

} // namespace
