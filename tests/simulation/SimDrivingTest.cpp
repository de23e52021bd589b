// The robot's driving: slewed commands, the walk area and its bumps, the pointer manoeuvre, waypoint
// passing, the trail's cap, the dock's box, the reverse approach into the dock, and picking the robot
// up and putting it down.

#include "simulation/support/Harness.h"
#include "Korvel/simulation/Scenes.h"

#include "Korvel/simulation/Angle.h"
#include "Korvel/simulation/Sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace korvel {
namespace {

constexpr float dt = harness::kStep;

// A docked Sim with one item at each given centre, or none. The tests then set phase, position and
// speed directly, without playing through the run that would lead there.
std::unique_ptr<Sim> emptySim(std::vector<Vec2> centres = {})
{
    return harness::dockedSim(scenes::at(centres));
}

TEST(Driving, CommandsAreSlewedAtBoundedRates)
{
    auto sim = emptySim();
    // Both commands are far out of reach, so the result shows the limits: in 0.1 s the speed gains
    // 72 (720 per second) and the turn rate 1.2 (12 per second).
    sim->driveRaw(1000.0f, 100.0f, 0.1f);
    EXPECT_FLOAT_EQ(sim->v, 72.0f);
    EXPECT_FLOAT_EQ(sim->w, 1.2f);
    sim->speedScale = 1.45f;
    // The speed command equals the current speed, so only the turn rate moves. Its limit grows
    // with the scale: 12 × 1.45 × 0.1 = 1.74, far short of the -100 asked for.
    sim->driveRaw(72.0f, -100.0f, 0.1f);
    EXPECT_FLOAT_EQ(sim->v, 72.0f);
    EXPECT_FLOAT_EQ(sim->w, 1.2f - 1.74f);
}

TEST(Driving, AHeldRobotNeitherMovesNorTurns)
{
    auto sim = emptySim();
    sim->phase = Phase::cleaning;
    sim->pos = { 600.0f, 400.0f };
    sim->v = 200.0f;
    sim->w = 2.0f;
    sim->picked = true;
    sim->integrateRobot(dt);
    EXPECT_EQ(sim->pos, Vec2(600.0f, 400.0f));
    EXPECT_EQ(sim->v, 0.0f);
    EXPECT_EQ(sim->w, 0.0f);
    // The heading from the docked start, unchanged although a turn rate was set.
    EXPECT_EQ(sim->heading, -kHalfPi);
}

TEST(Driving, AFastRobotBumpsTheEdgeAtMostOncePerGap)
{
    auto sim = emptySim();
    auto audio = std::make_shared<RecordingAudio>();
    sim->audio = audio;
    sim->phase = Phase::cleaning;
    sim->t = 5.0f;
    sim->heading = 0.0f;
    // The walk area ends 94 short of the screen's right edge, at 1506. From half a unit before it,
    // one step at 300 covers 2.5 and crosses the line.
    sim->pos = { 1600.0f - 94.0f - 0.5f, 400.0f };
    sim->v = 300.0f;
    sim->integrateRobot(dt);
    EXPECT_FLOAT_EQ(sim->pos.x, 1506.0f);
    EXPECT_FLOAT_EQ(sim->bumper, 0.8f);
    // The bump keeps 40 % of the speed: 300 × 0.4 = 120.
    EXPECT_FLOAT_EQ(sim->v, 120.0f);
    EXPECT_EQ(sim->lastBump, 5.0f);
    sim->v = 300.0f;
    sim->t = 5.5f;
    sim->integrateRobot(dt);
    EXPECT_EQ(sim->v, 300.0f) << "within 0.9 s of the last bump it only slides";
    EXPECT_EQ(audio->count("thud"), 1);
}

TEST(Driving, ASlowRobotSlidesAlongTheEdge)
{
    auto sim = emptySim();
    sim->phase = Phase::hunting;
    sim->t = 5.0f;
    sim->heading = 0.0f;
    // 80 / 120 is about 0.67, so the step would end near 1506.57 and is held at 1506. At this
    // speed reaching the edge is no bump, and the speed stays.
    sim->pos = { 1505.9f, 400.0f };
    sim->v = 80.0f;
    sim->integrateRobot(dt);
    EXPECT_FLOAT_EQ(sim->pos.x, 1506.0f);
    EXPECT_EQ(sim->v, 80.0f);
    EXPECT_EQ(sim->bumper, 0.0f);
}

struct PointerCase {
    const char* name;
    Vec2 offset;    // from the robot, which heads along +x
    float sinceBump;
    bool manoeuvre;
    // Sign of the turn after backing up; not checked when no manoeuvre is expected.
    float dir;
};

class PointerBump : public testing::TestWithParam<PointerCase> {};

TEST_P(PointerBump, OnlyAPointerAheadStartsAManoeuvre)
{
    const PointerCase& c = GetParam();
    auto sim = emptySim();
    sim->phase = Phase::cleaning;
    sim->pos = { 600.0f, 400.0f };
    sim->heading = 0.0f;
    sim->t = 20.0f;
    // Sets the last bump the given time back: 1.1 s is still too soon for another manoeuvre, 5 s
    // is enough.
    sim->lastBump = 20.0f - c.sinceBump;
    sim->path = { { 1200.0f, 400.0f } };
    sim->mouse = sim->pos + c.offset;
    sim->followPath(dt);
    ASSERT_EQ(sim->maneuver.has_value(), c.manoeuvre);
    if (c.manoeuvre) {
        EXPECT_FLOAT_EQ(sim->maneuver->reverse, 0.32f);
        EXPECT_FLOAT_EQ(sim->maneuver->turn, 0.45f);
        // y grows downwards and positive turns go from +x towards +y, so a pointer below gives -1:
        // the robot turns away from it.
        EXPECT_EQ(sim->maneuver->dir, c.dir);
        EXPECT_EQ(sim->bumper, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Pointer, PointerBump,
    testing::Values(PointerCase { "aheadBelow", { 80.0f, 30.0f }, 5.0f, true, -1.0f },
        PointerCase { "aheadAbove", { 80.0f, -30.0f }, 5.0f, true, 1.0f },
        PointerCase { "behind", { -60.0f, 0.0f }, 5.0f, false, 0.0f },
        PointerCase { "outOfReach", { 112.0f, 0.0f }, 5.0f, false, 0.0f },
        PointerCase { "tooSoon", { 80.0f, 0.0f }, 1.1f, false, 0.0f }),
    [](const testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.name); });

TEST(Driving, AManoeuvreBacksUpThenTurnsThenEnds)
{
    auto sim = emptySim();
    sim->path = { { 1200.0f, 400.0f } };
    // 0.02 s of reversing and 0.02 s of turning, which at 0.01 s a call makes two calls of each.
    sim->maneuver = Sim::Maneuver { 0.02f, 0.02f, 1.0f };
    sim->followPath(0.01f);
    EXPECT_LT(sim->v, 0.0f);
    EXPECT_EQ(sim->w, 0.0f);
    sim->followPath(0.01f);
    sim->followPath(0.01f);
    // The third call is the first one to turn; the second still belonged to the reversing.
    EXPECT_GT(sim->w, 0.0f);
    ASSERT_TRUE(sim->maneuver);
    sim->followPath(0.01f);
    EXPECT_FALSE(sim->maneuver) << "ends once its turning time is used up";
}

TEST(Driving, WaypointToleranceGrowsWithTheSpeedScale)
{
    auto sim = emptySim();
    sim->speedScale = 1.45f;
    sim->pos = { 600.0f, 400.0f };
    sim->path = { { 660.0f, 400.0f }, { 900.0f, 400.0f } };
    sim->followPath(dt);
    EXPECT_EQ(sim->pathI, 1) << "60 is inside 41.4 × 1.45 = 60.03";
    sim->pathI = 0;
    // 60.1 is just over the 60.03 allowed, so the waypoint is not passed yet.
    sim->path = { { 660.1f, 400.0f }, { 900.0f, 400.0f } };
    sim->followPath(dt);
    EXPECT_EQ(sim->pathI, 0);
}

TEST(Driving, AnUnreachableWaypointIsGivenUpAfterFourteenSeconds)
{
    auto sim = emptySim();
    sim->pos = { 600.0f, 400.0f };
    sim->path = { { 1000.0f, 400.0f }, { 1200.0f, 400.0f } };
    // One step of about 0.0083 s takes the timer from 13.995 past 14.
    sim->waypointT = 13.995f;
    sim->followPath(dt);
    EXPECT_EQ(sim->pathI, 1);
    // The timer starts again for the next waypoint, which would otherwise be given up at once.
    EXPECT_EQ(sim->waypointT, 0.0f);
}

TEST(Driving, TheTrailKeepsAtMostItsCap)
{
    auto sim = emptySim();
    sim->phase = Phase::done; // no walk-area clamp
    for (int i = 0; i < 2000; ++i) {
        // Jumps between x = 100 and x = 130 so that the trail keeps growing, long past its cap.
        sim->pos = { static_cast<float>(i % 2) * 30.0f + 100.0f, 400.0f };
        sim->integrateRobot(dt);
        ASSERT_LE(sim->trail.size(), 1600u);
    }
    // Trimming may drop only a part: after 2000 steps most of the 1600 points allowed must still
    // be there.
    EXPECT_GE(sim->trail.size(), 1400u);
}

struct BoxCase {
    Vec2 offset; // from the dock centre
    bool inside;
};

class KeepOut : public testing::TestWithParam<BoxCase> {};

TEST_P(KeepOut, IsTheBoxInFrontOfTheDock)
{
    auto sim = emptySim();
    EXPECT_EQ(sim->insideKeepOut(sim->dockPos + GetParam().offset), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Points, KeepOut,
    testing::Values(BoxCase { { 0.0f, 0.0f }, true }, BoxCase { { 0.0f, -183.9f }, true }, BoxCase { { 0.0f, -184.0f }, false },
        BoxCase { { 211.5f, -10.0f }, true }, BoxCase { { -211.7f, -10.0f }, false }, BoxCase { { 0.0f, 500.0f }, true }));

TEST(Driving, PushOutOfTheDockLeavesThroughTheNearerFace)
{
    auto sim = emptySim();
    // The front face is 34 away and the nearer side 181.6, so the robot leaves through the front
    // and keeps its x.
    sim->pos = sim->dockPos + Vec2(30.0f, -150.0f);
    sim->pushOutOfDock();
    EXPECT_EQ(sim->pos, sim->dockPos + Vec2(30.0f, -184.0f));
    // Here the left side is 11.6 away and the front 164, so only x changes.
    sim->pos = sim->dockPos + Vec2(-200.0f, -20.0f);
    sim->pushOutOfDock();
    EXPECT_NEAR(sim->pos.x, sim->dockPos.x - 211.6f, 1e-3f);
    EXPECT_NEAR(sim->pos.y, sim->dockPos.y - 20.0f, 1e-3f);
    // The front is 244 away and both sides 211.6. The tie goes to the right side.
    sim->pos = sim->dockPos + Vec2(0.0f, 60.0f); // behind the dock, on its centre line
    sim->pushOutOfDock();
    EXPECT_NEAR(sim->pos.x, sim->dockPos.x + 211.6f, 1e-3f) << "the centre line still leaves the box";
}

TEST(Driving, NearestRemainingSkipsWhatIsOutOfReachAndPrefersTheEarlierOnATie)
{
    auto sim = emptySim({ { 500.0f, 400.0f }, { 700.0f, 400.0f }, { 300.0f, 400.0f }, { 550.0f, 400.0f } });
    sim->pos = { 500.0f, 400.0f };
    // Items 0 and 3 are the closest, at 0 and 50, but being protected or grabbed rules them out.
    sim->items[0].protected_ = true;
    sim->items[3].grabbed = true;
    Item* nearest = sim->nearestRemaining();
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->index, 1) << "700 and 300 are equally far; the earlier wins";
    // An item flying home is out of reach, and so is one being taken in, below. With all four
    // ruled out the result is null, which callers must expect.
    sim->items[1].flight = Flight::toHome;
    EXPECT_EQ(sim->nearestRemaining()->index, 2);
    sim->items[2].icon.ingesting = true;
    EXPECT_EQ(sim->nearestRemaining(), nullptr);
}

TEST(Driving, GoDockSendsTheRobotInFrontOfTheDock)
{
    auto sim = emptySim({ { 500.0f, 400.0f } });
    sim->phase = Phase::hunting;
    sim->huntTarget = &sim->items[0];
    // True means a return in the middle of a run, false the final one, which drops the straggler
    // and sets `finishing`.
    sim->goDock(true);
    EXPECT_EQ(sim->phase, Phase::returning);
    EXPECT_FALSE(sim->finishing);
    EXPECT_EQ(sim->huntTarget, &sim->items[0]) << "a mid-run return keeps its straggler";
    sim->goDock(false);
    EXPECT_TRUE(sim->finishing);
    EXPECT_EQ(sim->huntTarget, nullptr);
    // Still one waypoint after two calls: goDock replaces the path instead of adding to it.
    ASSERT_EQ(sim->path.size(), 1u);
    EXPECT_EQ(sim->path[0], sim->dockPos + Vec2(0.0f, -276.0f));
}

// ---- Docking ----

struct DockCase {
    const char* name;
    Vec2 offset;   // start, from the dock centre
    float heading; // start heading
};

class Docking : public testing::TestWithParam<DockCase> {};

TEST_P(Docking, TurnsItsBackToTheDockThenBacksInAndSnaps)
{
    const DockCase& c = GetParam();
    auto sim = emptySim();
    auto audio = std::make_shared<RecordingAudio>();
    sim->audio = audio;
    sim->speedScale = 1.2f;
    sim->phase = Phase::docking;
    sim->pos = sim->dockPos + c.offset;
    sim->heading = c.heading;
    float fastestBack = 0, turnedBeforeMoving = 0;
    int steps = 0;
    // Steps are 1/120 s, so this allows 30 s and keeps a robot that never docks from hanging the
    // test.
    while (sim->phase == Phase::docking && steps < 120 * 30) {
        sim->step(dt);
        ++steps;
        fastestBack = std::max(fastestBack, -sim->v);
        // Docking clears dockAligned again, so the step that ends the phase is left out. Any speed
        // before alignment counts, forwards or backwards.
        if (!sim->dockAligned && sim->phase == Phase::docking)
            turnedBeforeMoving = std::max(turnedBeforeMoving, std::fabs(sim->v));
    }
    ASSERT_EQ(sim->phase, Phase::emptying) << "docked within 30 s";
    EXPECT_EQ(sim->pos, sim->dockPos);
    // -kHalfPi points up the screen, away from the dock: the robot ends with its back to it.
    EXPECT_FLOAT_EQ(sim->heading, -kHalfPi);
    EXPECT_EQ(sim->v, 0.0f);
    EXPECT_FALSE(sim->dockAligned);
    EXPECT_EQ(sim->led, Vec3(0.35f, 1.0f, 0.5f));
    // The limit for backing in, 135, grows with the speed scale to 162.
    EXPECT_LE(fastestBack, 135.0f * 1.2f + 1e-3f);
    EXPECT_EQ(turnedBeforeMoving, 0.0f) << "no driving before the heading is aligned";
    EXPECT_EQ(audio->calls("chirp").back().values,
        (std::vector<float> { 523.0f, 0.09f, 659.0f, 0.09f, 784.0f, 0.09f, 1047.0f, 0.2f }));
    // The snap sets the shake to 0.35, and the same step already lets it decay once, to about
    // 0.327.
    EXPECT_FLOAT_EQ(sim->shake, 0.35f * std::exp(-8.0f * dt));
}

// The start headings run from facing the dock, which needs a half turn, to already facing away.
// The last case starts inside the dock's box, closer than the usual approach point.
INSTANTIATE_TEST_SUITE_P(Approaches, Docking,
    testing::Values(DockCase { "straightInFront", { 0.0f, -276.0f }, kHalfPi },
        DockCase { "facingAway", { 0.0f, -276.0f }, -kHalfPi },
        DockCase { "offToTheSide", { 60.0f, -276.0f }, 0.0f },
        DockCase { "closeAndSideways", { 20.0f, -40.0f }, 0.3f }),
    [](const testing::TestParamInfo<DockCase>& info) { return std::string(info.param.name); });

// ---- Picking up and dropping ----

struct HitCase {
    Phase phase;
    float distance;
    bool hit;
};

class HitRobot : public testing::TestWithParam<HitCase> {};

TEST_P(HitRobot, StrictlyWithinTheRadiusAndOnlyInSomePhases)
{
    auto sim = emptySim();
    sim->phase = GetParam().phase;
    sim->pos = { 600.0f, 400.0f };
    EXPECT_EQ(sim->hitRobot(sim->pos + Vec2(0.0f, GetParam().distance)), GetParam().hit);
}

// 92 itself is a miss. At 10 the press is well within reach, so a miss there comes from the phase
// alone.
INSTANTIATE_TEST_SUITE_P(Presses, HitRobot,
    testing::Values(HitCase { Phase::cleaning, 91.9f, true }, HitCase { Phase::cleaning, 92.0f, false },
        HitCase { Phase::dropping, 10.0f, false }, HitCase { Phase::docking, 10.0f, false },
        HitCase { Phase::emptying, 10.0f, false }, HitCase { Phase::puttingBack, 10.0f, false },
        HitCase { Phase::leaving, 10.0f, false }, HitCase { Phase::undocking, 10.0f, true },
        HitCase { Phase::done, 10.0f, true }, HitCase { Phase::tidying, 10.0f, true },
        HitCase { Phase::tidied, 10.0f, true }, HitCase { Phase::hunting, 10.0f, true }));

TEST(PickUp, HoldingThenDroppingInCleaningReplansFromThere)
{
    auto sim = emptySim({ { 300.0f, 200.0f }, { 1300.0f, 200.0f }, { 300.0f, 600.0f }, { 1300.0f, 600.0f } });
    auto audio = std::make_shared<RecordingAudio>();
    sim->audio = audio;
    sim->phase = Phase::cleaning;
    // Any value but zero will do, so that the reset on dropping can be seen.
    sim->phaseT = 3.0f;
    sim->pickUp();
    EXPECT_TRUE(sim->picked);
    EXPECT_EQ(audio->calls("chirp").back().values,
        (std::vector<float> { 988.0f, 0.1f, 784.0f, 0.1f, 988.0f, 0.1f, 784.0f, 0.16f }));
    // Moves the robot by hand, as holding it does not; the clamp keeps it in the walk area.
    sim->pos = sim->clampToWalk({ 1500.0f, 650.0f });
    sim->dropRobot();
    EXPECT_FALSE(sim->picked);
    EXPECT_EQ(sim->phaseT, 0.0f);
    EXPECT_FLOAT_EQ(sim->shake, 0.6f);
    EXPECT_EQ(audio->calls("thud").back().values.front(), 0.55f);
    ASSERT_FALSE(sim->path.empty());
    // Of the two rows, the one at y = 600 is nearer the drop point, and the robot is at its right,
    // so the path enters 46 beyond the item at 1300.
    EXPECT_EQ(sim->path.front(), Vec2(1346.0f, 600.0f)) << "the lowest row first, from its right end";
}

TEST(PickUp, DroppingInsideTheDockBoxPushesTheRobotOut)
{
    auto sim = emptySim();
    sim->phase = Phase::done;
    sim->pickUp();
    // 84 from the front face and 201.6 from the nearer side, so it goes out through the front. It
    // ends exactly on the face, which counts as outside.
    sim->pos = sim->dockPos + Vec2(10.0f, -100.0f);
    sim->dropRobot();
    EXPECT_FALSE(sim->insideKeepOut(sim->pos));
    EXPECT_EQ(sim->pos, sim->dockPos + Vec2(10.0f, -184.0f));
}

TEST(PickUp, DroppingWhileHuntingKeepsTheTarget)
{
    auto sim = emptySim({ { 300.0f, 200.0f } });
    sim->phase = Phase::hunting;
    sim->huntTarget = &sim->items[0];
    sim->path = { { 300.0f, 200.0f } };
    sim->pickUp();
    sim->dropRobot();
    EXPECT_EQ(sim->huntTarget, &sim->items[0]);
    // Unlike in cleaning, the drop makes no new plan: the old waypoint towards the target stays.
    EXPECT_EQ(sim->path.size(), 1u);
}

} // namespace
} // namespace korvel
