// The cat's moving and resting states on their own: walking and arriving, stepping aside, the
// coward's fright, the stalk, the push, and getting off the robot when it heads home.

#include "Korvel/simulation/cat/CatTuning.h"
#include "simulation/cat/support/CatSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel;
using namespace korvel::cattest;
using Mood = CatActor::Mood;
using State = CatActor::State;
using Next = CatActor::Next;

namespace {

constexpr float dt = 1.0f / 120.0f;

// Advances the cat alone: sim.t, the phase timer and the robot stay where the test put them. The
// step count is cut to a whole number, so 0.61 s runs 73 steps, or about 0.608 s.
void steps(Stage& s, float seconds)
{
    for (int i = 0; i < static_cast<int>(seconds * 120); ++i)
        s.cat->update(*s.sim, dt);
}

} // namespace

TEST(Walk, ArrivesWithinEightPointsOrFourteenWhenLeaving)
{
    for (Next then : {Next::sit, Next::vanish}) {
        Stage s = makeStage(Mood::supervisor);
        s.sim->phase = Phase::cleaning;
        s.sim->pos = {1400, 200};
        s.cat->pos = {300, 500};
        s.cat->heading = 0;
        s.cat->walkK = 1;
        s.cat->set(State::walkTo({700, 500}, 210, then), *s.sim);
        float closest = 1e9f;
        int n = 0;
        while (s.cat->state.is(State::walking) && n++ < 1200) {
            // Sampled before the update, so the last sample is the distance at which the arrival
            // was noticed. At 210 a step covers at most 1.75, so that sample lies just under the
            // limit, and the lower bound two points below it rejects a cat that walks on too far.
            closest = std::min(closest, distance(s.cat->pos, Vec2(700, 500)));
            s.cat->update(*s.sim, dt);
        }
        EXPECT_TRUE(s.cat->state.is(then == Next::sit ? State::sitting : State::gone));
        EXPECT_LT(closest, then == Next::sit ? 8.0f : 14.0f);
        EXPECT_GE(closest, then == Next::sit ? 6.0f : 12.0f); // it stops as soon as it is close enough
    }
}

TEST(Walk, FastWalksTurnAtEightRadiansASecondSlowOnesAtThreePointSix)
{
    for (float speed : {300.0f, 600.0f}) {
        Stage s = makeStage(Mood::supervisor);
        s.sim->pos = {1400, 200};
        s.cat->pos = {500, 500};
        s.cat->heading = 0;
        // A goal directly behind asks for a half turn, far more than one step allows, so the first
        // update turns by exactly the limit: 8/120 ≈ 0.067 or 3.6/120 = 0.03 radians.
        s.cat->set(State::walkTo({300, 500}, speed, Next::sit), *s.sim); // straight behind it
        s.cat->update(*s.sim, dt);
        // The value 400 just separates the two samples; the test shows only that the switch lies
        // somewhere between 300 and 600.
        float limit = speed > 400 ? 8.0f : 3.6f;
        EXPECT_NEAR(std::fabs(s.cat->heading), limit * dt, 1e-5f) << speed;
    }
}

TEST(Sit, StepsAsideWhenTheRobotComesAtIt)
{
    Stage s = makeStage(Mood::supervisor);
    Sim& sim = *s.sim;
    sim.phase = Phase::cleaning;
    sim.pos = {200, 450};
    sim.heading = 0;
    sim.v = 200;
    // The cat is 250 ahead of the robot and 20 below its line, so it is in the way and has a clear
    // side to step to.
    s.cat->pos = {450, 470};
    s.cat->state = State::sitting;
    s.cat->update(sim, dt);
    ASSERT_TRUE(s.cat->state.is(State::walking));
    EXPECT_EQ(s.cat->state.speed, cattuning::dodgeSpeed);
    EXPECT_EQ(s.cat->state.then, Next::sit);
    // dodgeStep to its own side of the robot's line (below it), kept wallRoom inside the stage.
    EXPECT_NEAR(s.cat->state.to.x, 450, 0.5f);
    EXPECT_NEAR(s.cat->state.to.y, 900 - cattuning::wallRoom, 0.5f);

    // A slow robot, or one driving away, does not move it.
    for (auto change : {+[](Sim& m) { m.v = 30; }, +[](Sim& m) { m.heading = 3.14159f; }}) {
        Stage t = makeStage(Mood::supervisor);
        t.sim->phase = Phase::cleaning;
        t.sim->pos = {200, 450};
        t.sim->heading = 0;
        t.sim->v = 200;
        change(*t.sim);
        t.cat->pos = {450, 470};
        t.cat->state = State::sitting;
        t.cat->update(*t.sim, dt);
        EXPECT_TRUE(t.cat->state.is(State::sitting));
    }
}

TEST(Sit, TheOneMeowComesOnceAfterOnePointSixSeconds)
{
    Stage s = makeStage(Mood::supervisor);
    s.sim->pos = {1400, 200};
    s.cat->pos = {400, 500};
    s.cat->state = State::sitting;
    steps(s, 1.55f);
    EXPECT_EQ(s.audio->count("meow"), 0);
    steps(s, 0.1f);
    EXPECT_EQ(s.audio->count("meow"), 1);
    // Entering the sitting state again restarts the wait but must not bring a second meow: the
    // limit is one per cat, not one per sit.
    s.cat->set(State::sitting, *s.sim);
    steps(s, 3);
    EXPECT_EQ(s.audio->count("meow"), 1);
    EXPECT_EQ(s.audio->calls("meow")[0].values, (std::vector<float> {0, s.cat->voice, 0.5f}));
}

TEST(Coward, StartlesFromAnyDistanceIntoTheSelfEmptying)
{
    Stage s = makeStage(Mood::coward);
    s.sim->phase = Phase::emptying;
    s.sim->pos = s.sim->dockPos;
    s.cat->pos = {200, 200};
    s.cat->state = State::sitting;
    // The Sim isn't running, so its phase timer is set by hand; 0.6 and 0.71 enclose the moment of
    // the fright.
    s.sim->phaseT = 0.6f;
    s.cat->update(*s.sim, dt);
    EXPECT_TRUE(s.cat->state.is(State::sitting));
    s.sim->phaseT = 0.71f;
    s.cat->update(*s.sim, dt);
    EXPECT_TRUE(s.cat->state.is(State::startled));
    EXPECT_EQ(s.audio->calls("hiss").back().values.at(0), 0.45f);
    EXPECT_EQ(s.cat->noteUntil, s.sim->t + 3);
    // After 0.6 s it runs at 600 for the best hideout: with no windows, beyond the top edge (nearest
    // to it and far from the robot), under the menu bar.
    steps(s, 0.61f);
    ASSERT_TRUE(s.cat->state.is(State::walking));
    EXPECT_EQ(s.cat->state.speed, 600);
    EXPECT_EQ(s.cat->state.then, Next::hide);
    ASSERT_TRUE(s.cat->hideout);
    // outward points from the hideout back onto the stage, so for one above the top edge it is
    // down the screen.
    EXPECT_EQ(s.cat->hideout->outward, Vec2(0, 1));
    // The hiding place is 170 body units at size 0.85 above the menu bar's 25: 25 − 144.5 =
    // −119.5.
    EXPECT_EQ(s.cat->state.to, Vec2(200, 25 - 170 * 0.85f));
}

TEST(Coward, PeeksWhenTheRobotIsFarAndDucksBackWhenItComes)
{
    Stage s = makeStage(Mood::coward);
    Sim& sim = *s.sim;
    sim.phase = Phase::cleaning;
    sim.pos = {1300, 500};
    s.cat->pos = {200, 400};
    s.cat->hideout = s.cat->findHideout(sim);
    // The cat is placed in the hideout it has just found, because both the peek and the retreat
    // are measured from there.
    s.cat->pos = s.cat->hideout->inside;
    s.cat->state = State::cowering;
    // The two calls enclose the four-second wait: still hidden after 3.9 s, on its way out by 4.1
    // s.
    steps(s, 3.9f);
    EXPECT_TRUE(s.cat->state.is(State::cowering));
    steps(s, 0.2f);
    ASSERT_TRUE(s.cat->state.is(State::walking));
    EXPECT_EQ(s.cat->state.speed, cattuning::peekSpeed);
    EXPECT_EQ(s.cat->state.then, Next::peek);
    steps(s, 3);
    ASSERT_TRUE(s.cat->state.is(State::peeking));
    sim.pos = {500, 400};
    s.cat->update(sim, dt);
    ASSERT_TRUE(s.cat->state.is(State::walking));
    EXPECT_EQ(s.cat->state.speed, cattuning::rehideSpeed);
    // The retreat reuses the stored hideout instead of searching for another one.
    EXPECT_EQ(s.cat->state.to, s.cat->hideout->inside);
}

TEST(Crouch, GrowlsOnceCreepsWhenFacingAndGivesUpAfterTwentySixSeconds)
{
    Stage s = makeStage(Mood::swatter);
    Sim& sim = *s.sim;
    sim.phase = Phase::cleaning;
    sim.pos = {1100, 450};
    s.cat->pos = {500, 450};
    s.cat->heading = 0;
    s.cat->state = State::crouching;
    steps(s, 2.9f);
    EXPECT_EQ(s.cat->pos, Vec2(500, 450)); // no creeping in the first 3 s
    steps(s, 1);
    EXPECT_GT(s.cat->pos.x, 500);          // then it creeps at 130
    EXPECT_EQ(s.audio->count("growl"), 0);
    // Robot positions are set relative to the cat, because it has crept forward by now. At 300 it
    // growls; coming closer, to 250, must not make it growl again.
    sim.pos = {s.cat->pos.x + 300, 450};
    steps(s, 0.5f);
    EXPECT_EQ(s.audio->count("growl"), 1);
    sim.pos = {s.cat->pos.x + 250, 450};
    steps(s, 1);
    EXPECT_EQ(s.audio->count("growl"), 1);
    // Too close to creep.
    sim.pos = {s.cat->pos.x + 180, 450};
    // At 180 the cat holds its ground, so the position has to be exactly the same half a second
    // later.
    Vec2 before = s.cat->pos;
    steps(s, 0.5f);
    EXPECT_EQ(s.cat->pos, before);
    sim.pos = {1500, 200};
    // stateT has been counting since the crouch began, so the remainder up to 26 s is worked out
    // from it, plus a small margin of 0.05 s.
    steps(s, 26 - s.cat->stateT + 0.05f);
    ASSERT_TRUE(s.cat->state.is(State::walking));
    EXPECT_EQ(s.cat->state.then, Next::vanish);
    EXPECT_EQ(s.cat->state.speed, cattuning::dodgeSpeed);
}

TEST(Scheme, PushesTheFileOffTheLaneJustBeforeTheRobotComes)
{
    Stage s = makeStage(Mood::saboteur, {entryAt({700, 430}), entryAt({1200, 580})});
    Sim& sim = *s.sim;
    sim.phase = Phase::cleaning;
    sim.path = {{200, 400}, {1400, 400}, {1400, 600}, {200, 600}};
    sim.pathI = 1;                 // driving the planned lane (row 0)
    sim.pos = {250, 400};
    sim.heading = 0;
    CatActor& cat = *s.cat;
    cat.target = &sim.items[0];
    cat.pushDir = {0, 1};
    cat.planRow = 0;
    // The cat stands 68 above the file, on the side opposite to the push direction, so that it
    // pushes the file away from itself.
    cat.pos = {700, 362};
    cat.state = State::scheming;
    steps(s, 1);
    // −1 means no push is under way. The robot at x = 250 is 450 short of the file; moving it to
    // 400 leaves 300, and the push starts.
    EXPECT_EQ(cat.pushT, -1);      // the robot is still more than 382 away
    sim.pos = {400, 400};
    steps(s, 0.1f);
    EXPECT_GE(cat.pushT, 0);
    // Taken after the push has begun but before it lands, so the difference isolates the one kick
    // of 1350 along the push direction.
    Vec2 velBefore = sim.items[0].icon.vel;
    steps(s, 0.2f);
    EXPECT_EQ(cat.pushes, 1);
    EXPECT_NEAR(sim.items[0].icon.vel.y - velBefore.y, 1350, 1e-3f);
    EXPECT_GE(sim.items[0].icon.agit, 0.35f);
    EXPECT_GT(cat.noteUntil, sim.t + 2.5f);
    EXPECT_EQ(s.audio->count("tick"), 1);
    EXPECT_EQ(s.audio->calls("thud").back().values.at(0), 0.06f);
    steps(s, 0.5f);
    // After the first push of the run: a meow, then the next plan (the other file, further on).
    ASSERT_EQ(s.audio->count("meow"), 1);
    EXPECT_EQ(s.audio->calls("meow")[0].values, (std::vector<float> {0, cat.voice * 1.1f, 0.4f}));
    ASSERT_TRUE(cat.state.is(State::walking));
    EXPECT_EQ(cat.state.then, Next::scheme);
    EXPECT_EQ(cat.target, &sim.items[1]);
    // Rows count path points, so the second lane, from (1400, 600) to (200, 600), is row 2, and
    // row 1 is the connecting piece. The file lies 20 above that lane and is therefore pushed up.
    EXPECT_EQ(cat.planRow, 2);
    EXPECT_EQ(cat.pushDir, Vec2(0, -1));
}

TEST(Scheme, ReplansAtOnceWhenTheFileIsTaken)
{
    Stage s = makeStage(Mood::saboteur, {entryAt({700, 430})});
    s.sim->phase = Phase::cleaning;
    s.sim->pos = {1500, 880};
    s.cat->target = &s.sim->items[0];
    s.cat->pos = {700, 362};
    s.cat->state = State::scheming;
    // With its only file taken the cat has nothing else to plan for, so it gives up, clears the
    // target and goes to sit; a target left set would point at an item it can no longer push.
    s.sim->items[0].grabbed = true;
    s.cat->update(*s.sim, dt);
    ASSERT_TRUE(s.cat->state.is(State::walking));
    EXPECT_EQ(s.cat->state.then, Next::sit);
    EXPECT_EQ(s.cat->state.speed, cattuning::giveUpSpeed);
    EXPECT_EQ(s.cat->target, nullptr);
}

TEST(Ride, HopsOffToTheRobotsSideWhenItHeadsHome)
{
    Stage s = makeStage(Mood::rider);
    Sim& sim = *s.sim;
    sim.phase = Phase::cleaning;
    sim.pos = {400, 400};
    sim.heading = 0;
    s.cat->state = State::riding;
    s.cat->size = 0.8f;
    s.cat->hop = 0.3f;
    steps(s, 0.5f);
    // The seat is 8 behind the robot's centre along its heading, shifted by seatOffset, and is
    // followed on every update.
    EXPECT_EQ(s.cat->pos, Vec2(392, 400) + s.cat->seatOffset);
    sim.phase = Phase::returning;
    s.cat->update(sim, dt);
    ASSERT_TRUE(s.cat->state.is(State::hopping));
    // With heading 0 and y growing downwards, the robot's right is +y: 400 + 187 = 587.
    EXPECT_EQ(s.cat->state.to, Vec2(400, 587)); // 187 to the robot's right (down the screen)
    steps(s, 0.45f);
    EXPECT_TRUE(s.cat->state.is(State::walking)); // landed: off to an open spot to sit
    EXPECT_EQ(s.cat->state.then, Next::sit);
    // Landing undoes the riding values set at the start, so the cat walks off at floor size and
    // with no height left.
    EXPECT_EQ(s.cat->size, 0.85f);
    EXPECT_EQ(s.cat->hop, 0);
    EXPECT_EQ(s.audio->calls("thud").back().values.at(0), 0.14f);
}
