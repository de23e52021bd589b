// The cat's decision tables: when each mood enters, how the end of the cleaning sends each state off,
// which states a press grabs, what a drop does by distance, mood and phase (with the exact sounds),
// and the fight's choreography.

#include "Korvel/simulation/cat/CatTuning.h"
#include "simulation/cat/support/CatSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace korvel;
using namespace korvel::cattest;
using Mood = CatActor::Mood;
using State = CatActor::State;
using Next = CatActor::Next;

namespace {

// One update is 1/120 s, so the step counts in the loops below divide by 120 to give seconds.
constexpr float dt = 1.0f / 120.0f;

// Takes exactly three doubles so that one helper serves every format. Callers with fewer
// conversions pad with zeros, which snprintf ignores; each conversion must be a floating-point
// one, and text beyond 95 characters is cut.
std::string fmt(const char* f, double a, double b, double c)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

// Relies on the declaration order of Phase: done and whatever is numbered after it count as the
// cleaning being over.
bool over(Phase p) { return static_cast<int>(p) >= static_cast<int>(Phase::done); }

} // namespace

// ---- Entry cue by mood and phase ----

struct Cue {
    Mood mood;
    Phase phase;   // the phase in which the mood walks in
    float speed;
    Next then;
};

class EntryCue : public testing::TestWithParam<Cue> {};

// Each phase gets a fresh stage and a single update, so the result depends on the waiting cat and
// that phase alone. A phase that isn't the mood's cue either keeps the cat waiting or, once the
// cleaning is over, retires it without an entrance.
TEST_P(EntryCue, EntersOnlyInItsPhase)
{
    const Cue cue = GetParam();
    for (Phase phase : allPhases) {
        Stage s = makeStage(cue.mood);
        s.sim->phase = phase;
        s.cat->update(*s.sim, dt);
        SCOPED_TRACE(std::string(phaseName(phase)));
        if (phase == cue.phase) {
            ASSERT_TRUE(s.cat->state.is(State::walking));
            EXPECT_EQ(s.cat->state.speed, cue.speed);
            EXPECT_EQ(s.cat->state.then, cue.then);
            // It comes in from beyond the nearest edge, facing its spot.
            Vec2 p = s.cat->pos;
            EXPECT_TRUE(p.x < 0 || p.y < 0 || p.x > 1600 || p.y > 900) << p.x << ", " << p.y;
            if (cue.mood == Mood::rider) {
                // The rider has no resting spot of its own; its walk is aimed at where the robot
                // stands at that moment.
                EXPECT_EQ(s.cat->state.to, s.sim->pos);
            }
        } else if (over(phase)) {
            // A cat that never got its cue must not walk in after the work is done, so it skips
            // straight to gone.
            EXPECT_TRUE(s.cat->state.is(State::gone)) << CatActor::describe(s.cat->state);
        } else {
            EXPECT_TRUE(s.cat->state.is(State::waiting)) << CatActor::describe(s.cat->state);
            // Until its cue the cat is parked at this point, well outside the 1600 × 900 stage.
            EXPECT_EQ(s.cat->pos, Vec2(-1000, -1000));
        }
    }
}

// The generator names each case after its mood; test names must be unique within a suite, so a
// second case for the same mood would need a longer name.
INSTANTIATE_TEST_SUITE_P(
    Moods, EntryCue,
    testing::Values(Cue {Mood::supervisor, Phase::scanning, cattuning::sitSpeed, Next::sit},
                    Cue {Mood::coward, Phase::scanning, cattuning::sitSpeed, Next::sit},
                    Cue {Mood::loaf, Phase::cleaning, cattuning::loafSpeed, Next::loaf},
                    Cue {Mood::swatter, Phase::cleaning, cattuning::loafSpeed, Next::crouch},
                    Cue {Mood::rider, Phase::undocking, cattuning::mountSpeed, Next::mount},
                    // Without lanes there is nothing to sabotage: it comes to sit like a supervisor.
                    Cue {Mood::saboteur, Phase::cleaning, cattuning::sitSpeed, Next::sit}),
    [](const testing::TestParamInfo<Cue>& i) { return std::string(CatActor::moodName(i.param.mood)); });

// The item sits 30 below the lane at y = 400, so the plan pushes it down, further from the lane,
// and records row 0, the index of the point where that lane begins.
TEST(EntryCue, SaboteurWithAPlanComesToItsItem)
{
    Stage s = makeStage(Mood::saboteur, {entryAt({400, 430})});
    s.sim->phase = Phase::cleaning;
    // The lane is the segment from path[0] to path[1]; pathI = 0 means the robot hasn't yet passed
    // its start.
    s.sim->path = {{200, 400}, {1400, 400}};
    s.sim->pathI = 0;
    // Far from the lane's start, so that the robot reaches the item well after the cat, which comes
    // from beyond the nearest screen edge.
    s.sim->pos = {1500, 880};
    s.cat->update(*s.sim, dt);
    ASSERT_TRUE(s.cat->state.is(State::walking));
    EXPECT_EQ(s.cat->state.speed, cattuning::schemeSpeed);
    EXPECT_EQ(s.cat->state.then, Next::scheme);
    // target is a pointer into sim.items, so that vector must not reallocate while a plan is held.
    EXPECT_EQ(s.cat->target, &s.sim->items[0]);
    EXPECT_EQ(s.cat->planRow, 0);
    EXPECT_EQ(s.cat->pushDir, Vec2(0, 1));
}

TEST(EntryCue, EntryInFrontOfTheDockMovesAside)
{
    // The rider walks to the robot while it leaves the dock: the nearest edge is the bottom one,
    // straight through the dock, so the entry moves entryBesideDock points sideways (to the left when the dock
    // is not left of the middle).
    Stage s = makeStage(Mood::rider);
    s.sim->phase = Phase::undocking;
    s.cat->update(*s.sim, dt);
    ASSERT_TRUE(s.cat->state.is(State::walking));
    // The vertical part puts a whole body length plus a margin below the bottom edge, so no part
    // of the cat shows at first. The exact match also shows that the update which starts the walk
    // does not yet move the cat.
    EXPECT_EQ(s.cat->pos, Vec2(800 - cattuning::entryBesideDock, 900 + cattuning::bodyLength * cattuning::floorSize + cattuning::entryMargin));
    // The heading is taken from the shifted entry point, not from the spot before the shift, so
    // the cat faces the robot at a slant.
    EXPECT_NEAR(s.cat->heading, std::atan2(s.sim->pos.y - s.cat->pos.y, s.sim->pos.x - s.cat->pos.x), 1e-6);
}

// ---- End of the cleaning, by state ----

struct Forcing {
    const char* name;
    State before;
    // What one update must do to the state: leaves starts a walk that ends in vanishing, unchanged
    // keeps both kind and destination, hops sends the cat off the robot first, and gone drops it
    // with no exit walk.
    enum { leaves, unchanged, hops, gone } outcome;
};

class EndOfCleaning : public testing::TestWithParam<Forcing> {};

// Every phase from done onwards must behave alike, so each state is tried in all six, on a new
// stage each time. This matters because a run may pass through several of them, or be seen first
// in a late one.
TEST_P(EndOfCleaning, SendsEveryStateOff)
{
    const Forcing f = GetParam();
    for (Phase phase : {Phase::done, Phase::tidying, Phase::tidied, Phase::puttingBack, Phase::leaving, Phase::finished}) {
        Stage s = makeStage(Mood::supervisor);
        s.sim->phase = phase;
        s.sim->pos = {800, 500};
        s.cat->pos = {400, 400};
        // The state is written straight into the field, so each case begins in it without playing
        // the scenes that would lead there.
        s.cat->state = f.before;
        s.cat->update(*s.sim, dt);
        const State& st = s.cat->state;
        SCOPED_TRACE(std::string(phaseName(phase)));
        switch (f.outcome) {
        case Forcing::leaves:
            ASSERT_TRUE(st.is(State::walking)) << CatActor::describe(st);
            EXPECT_EQ(st.then, Next::vanish);
            EXPECT_EQ(st.speed, cattuning::strollSpeed);
            EXPECT_EQ(st.to, Vec2(-(cattuning::bodyLength * cattuning::floorSize + cattuning::exitMargin), 400)); // the left edge is nearest
            break;
        case Forcing::unchanged:
            EXPECT_EQ(st.kind, f.before.kind);
            // Comparing the destination as well catches a walk that is restarted: the cat already
            // leaving for (−300, 400) must keep that exit instead of being given a new one.
            EXPECT_EQ(st.to, f.before.to);
            break;
        case Forcing::hops:
            EXPECT_TRUE(st.is(State::hopping)) << CatActor::describe(st);
            break;
        case Forcing::gone:
            EXPECT_TRUE(st.is(State::gone)) << CatActor::describe(st);
            break;
        }
    }
}

// The deciding factor for a walking cat is its next step: walks to sit or mount are turned into
// exits, while one that already ends in vanishing is left alone. Climbing and riding cats hop off
// before they can walk, and a hop in progress is allowed to land. Cowering goes directly to gone,
// but peeking leaves on foot.
INSTANTIATE_TEST_SUITE_P(
    States, EndOfCleaning,
    testing::Values(Forcing {"walkingToSit", State::walkTo({600, 600}, 210, Next::sit), Forcing::leaves},
                    Forcing {"walkingToMount", State::walkTo({600, 600}, 230, Next::mount), Forcing::leaves},
                    Forcing {"walkingAway", State::walkTo({-300, 400}, 170, Next::vanish), Forcing::unchanged},
                    Forcing {"climbing", State::climbFrom({400, 400}, 0), Forcing::hops},
                    Forcing {"hopping", State::hopFrom({400, 400}, {500, 500}), Forcing::unchanged},
                    Forcing {"waiting", State(State::waiting), Forcing::gone},
                    Forcing {"sitting", State(State::sitting), Forcing::leaves},
                    Forcing {"loafing", State(State::loafing), Forcing::leaves},
                    Forcing {"crouching", State(State::crouching), Forcing::leaves},
                    Forcing {"riding", State(State::riding), Forcing::hops},
                    Forcing {"swatting", State(State::swatting), Forcing::leaves},
                    Forcing {"scheming", State(State::scheming), Forcing::leaves},
                    Forcing {"startled", State(State::startled), Forcing::leaves},
                    Forcing {"cowering", State(State::cowering), Forcing::gone},
                    Forcing {"peeking", State(State::peeking), Forcing::leaves},
                    Forcing {"gone", State(State::gone), Forcing::gone}),
    [](const testing::TestParamInfo<Forcing>& i) { return std::string(i.param.name); });

// Being held takes precedence over the end of the cleaning. The state stays frozen while the cat
// is in the hand, and the exit begins with the first update after the drop.
TEST(EndOfCleaning, AHeldCatLeavesOnlyAfterItIsDropped)
{
    Stage s = makeStage(Mood::supervisor);
    s.sim->phase = Phase::done;
    s.sim->pos = {800, 500};
    s.cat->pos = {400, 400};
    s.cat->state = State::sitting;
    s.cat->pick(*s.sim);
    // A full second of updates, to show that the hold isn't just a delay of one step.
    for (int i = 0; i < 120; ++i)
        s.cat->update(*s.sim, dt);
    EXPECT_TRUE(s.cat->state.is(State::sitting));
    s.cat->drop(*s.sim);
    s.cat->update(*s.sim, dt);
    EXPECT_TRUE(s.cat->state.is(State::walking));
    EXPECT_EQ(s.cat->state.then, Next::vanish);
}

// ---- hit over every state ----

struct HitCase {
    const char* name;
    State state;
    // These two flags separate where the press lands: a riding cat is found through the robot's
    // position and not its own.
    bool onCat;    // a press on the cat's own position
    bool onRobot;  // a press on the robot's centre (the cat far from it)
};

class Hit : public testing::TestWithParam<HitCase> {};

// The cat and the robot are about 412 apart, so neither press can count for the other. No update
// runs in between, which leaves a riding cat's own position at (400, 400) and shows that hit looks
// at the robot instead.
TEST_P(Hit, GrabsOnlyWhereTheStateAllows)
{
    Stage s = makeStage(Mood::supervisor);
    s.sim->pos = {800, 500};
    s.cat->pos = {400, 400};
    s.cat->state = GetParam().state;
    EXPECT_EQ(s.cat->hit({400, 400}, *s.sim), GetParam().onCat);
    EXPECT_EQ(s.cat->hit({800, 500}, *s.sim), GetParam().onRobot);
    // The reach is touchReach × size around the cat.
    if (GetParam().onCat) {
        // Half a point inside and half a point outside the limit pin the radius; the reach scales
        // with the cat's size, so the floor size is part of the product.
        EXPECT_TRUE(s.cat->hit({400 + cattuning::touchReach * cattuning::floorSize - 0.5f, 400}, *s.sim));
        EXPECT_FALSE(s.cat->hit({400 + cattuning::touchReach * cattuning::floorSize + 0.5f, 400}, *s.sim));
    }
}

// Walking is grabbable or not depending on what follows: on the way to sit or loaf it can be
// taken, on the way to mount or vanish it can't. Being in mid-air, swatting, startled or cowering
// also refuses the press.
INSTANTIATE_TEST_SUITE_P(
    States, Hit,
    testing::Values(HitCase {"walking", State::walkTo({600, 600}, 210, Next::sit), true, false},
                    HitCase {"walkingToLoaf", State::walkTo({600, 600}, 250, Next::loaf), true, false},
                    HitCase {"walkingToMount", State::walkTo({600, 600}, 230, Next::mount), false, false},
                    HitCase {"walkingAway", State::walkTo({-300, 400}, 190, Next::vanish), false, false},
                    HitCase {"climbing", State::climbFrom({400, 400}, 0), false, false},
                    HitCase {"hopping", State::hopFrom({400, 400}, {500, 500}), false, false},
                    HitCase {"waiting", State(State::waiting), false, false},
                    HitCase {"sitting", State(State::sitting), true, false},
                    HitCase {"loafing", State(State::loafing), true, false},
                    HitCase {"crouching", State(State::crouching), true, false},
                    HitCase {"riding", State(State::riding), false, true},
                    HitCase {"swatting", State(State::swatting), false, false},
                    HitCase {"scheming", State(State::scheming), true, false},
                    HitCase {"startled", State(State::startled), false, false},
                    HitCase {"cowering", State(State::cowering), false, false},
                    HitCase {"peeking", State(State::peeking), true, false},
                    HitCase {"gone", State(State::gone), false, false}),
    [](const testing::TestParamInfo<HitCase>& i) { return std::string(i.param.name); });

// ---- drop by distance band × mood × phase ----

enum class Band { onRobot, beside, away };

struct DropCase {
    Band band;
    Mood mood;
    Phase phase;
    int coin; // the supervisor's choice on the robot: 0 boards, 1 hops off annoyed
};

// The suffix is what keeps the two supervisor cases apart: they share band, mood and phase, and
// identical test names would clash.
std::string dropName(const testing::TestParamInfo<DropCase>& i)
{
    const char* band = i.param.band == Band::onRobot ? "onRobot" : i.param.band == Band::beside ? "beside" : "away";
    return std::string(band) + "_" + CatActor::moodName(i.param.mood) + "_" + std::string(phaseName(i.param.phase))
        + (i.param.coin ? "_annoyed" : "");
}

class Drop : public testing::TestWithParam<DropCase> {};

// The expected result is worked out below as a small decision table: distance first, then whether
// the phase is a busy one, then the mood. The sounds are compared as a whole list, so an extra,
// lacking or reordered one fails.
TEST_P(Drop, ReactsWithTheExactSounds)
{
    const DropCase c = GetParam();
    Stage s = makeStage(c.mood);
    Sim& sim = *s.sim;
    CatActor& cat = *s.cat;
    sim.phase = c.phase;
    sim.pos = {800, 450};
    sim.heading = 0;
    cat.pos = {300, 300};
    cat.state = State::sitting;
    cat.pick(sim);
    ASSERT_TRUE(cat.picked);
    // Picking the cat up makes a sound of its own; clearing the log leaves just those of the drop.
    s.audio->log.clear();
    // Scripts the random choice, so the supervisor's coin toss has a known result.
    s.random->indices = {c.coin};

    // The three points are 40, 120 and 300 from the robot's centre, one inside each distance band.
    Vec2 at = c.band == Band::onRobot ? Vec2(840, 450) : c.band == Band::beside ? Vec2(920, 450) : Vec2(800, 750);
    cat.drag(at, sim);
    cat.drop(sim);
    EXPECT_FALSE(cat.picked);

    const float v = cat.voice;
    const std::string thud = "thud(0.100)";
    const std::string annoyedMeow = fmt("meow(2.000, %.3f, 0.500)", std::round(v * 0.92f * 1000) / 1000, 0, 0);
    std::vector<std::string> sounds;
    State::Kind after = State::hopping;
    CatActor::AfterHop afterHop = CatActor::AfterHop::home;
    // Mood matters on the robot only in these two phases. The generated cases use cleaning for the
    // busy side and returning for the other, where even a rider is turned away.
    bool busy = c.phase == Phase::cleaning || c.phase == Phase::scanning;

    // Far from the robot neither mood nor phase counts: the cat complains and walks back.
    if (c.band == Band::away) {
        sounds = {thud, annoyedMeow};
        after = State::walking; // back to the spot it was picked from
    } else if (c.band == Band::beside || !busy) {
        sounds = {thud, annoyedMeow};
    } else {
        switch (c.mood) {
        case Mood::supervisor:
            if (c.coin == 0) {
                sounds = {thud};
                after = State::riding;
                afterHop = CatActor::AfterHop::watch;
            } else {
                sounds = {thud, annoyedMeow};
            }
            break;
        case Mood::loaf:
            sounds = {thud};
            after = State::riding;
            afterHop = CatActor::AfterHop::loaf;
            break;
        case Mood::rider:
            sounds = {thud, fmt("meow(0.000, %.3f, 0.450)", std::round(v * 1000) / 1000, 0, 0)};
            after = State::riding;
            afterHop = CatActor::AfterHop::watch;
            break;
        // The swatter doesn't board. It hisses and hops off, and the hop's follow-up is the fight,
        // which starts on landing.
        case Mood::swatter:
            sounds = {thud, "hiss(0.500)"};
            afterHop = CatActor::AfterHop::fight;
            break;
        case Mood::saboteur:
        case Mood::coward:
            sounds = {thud, annoyedMeow};
            break;
        }
    }
    EXPECT_EQ(soundLog(*s.audio), sounds);
    EXPECT_EQ(cat.state.kind, after) << CatActor::describe(cat.state);
    if (after == State::walking) {
        // (300, 300) is where pick was called, not where the drag ended, so pick must remember the
        // position before the cat is moved.
        EXPECT_EQ(cat.state.to, Vec2(300, 300));
        EXPECT_EQ(cat.state.speed, cattuning::homeSpeed);
        EXPECT_EQ(cat.state.then, Next::sit);
    }
    // A cat that walks home makes no hop, so its follow-up value carries no meaning and isn't
    // compared.
    if (after != State::walking) {
        EXPECT_EQ(cat.afterHop, afterHop);
    }
    if (after == State::hopping) {
        // Off the robot by dropAside, away from it.
        EXPECT_NEAR(distance(cat.state.to, sim.pos), cattuning::dropAside, 0.5f);
    }
}

// Crosses bands, moods and two phases, and adds one extra case where the coin matters: a
// supervisor put on a cleaning robot. With six moods that makes 3·6·2 + 1 = 37 cases.
std::vector<DropCase> dropCases()
{
    std::vector<DropCase> cases;
    for (Band band : {Band::onRobot, Band::beside, Band::away})
        for (Mood mood : CatActor::allMoods)
            for (Phase phase : {Phase::cleaning, Phase::returning}) {
                cases.push_back({band, mood, phase, 0});
                if (band == Band::onRobot && mood == Mood::supervisor && phase == Phase::cleaning)
                    cases.push_back({band, mood, phase, 1});
            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Bands, Drop, testing::ValuesIn(dropCases()), dropName);

// A loafing cat dropped on a cleaning robot would normally ride; the robot's alpha of 0.4 is the
// one difference here, and it turns the boarding into a hop off.
TEST(Drop, AFadedRobotIsNeverBoarded)
{
    Stage s = makeStage(Mood::loaf);
    s.sim->phase = Phase::cleaning;
    s.sim->pos = {800, 450};
    s.sim->robotAlpha = 0.4f;
    s.cat->state = State::sitting;
    s.cat->pos = {300, 300};
    s.cat->pick(*s.sim);
    s.cat->drag({800, 450}, *s.sim);
    s.cat->drop(*s.sim);
    EXPECT_TRUE(s.cat->state.is(State::hopping));
}

// Size and hop are given riding values first, so the expectations prove that pick restores the
// floor size and clears the height.
TEST(Pick, ARiderIsTakenOffTheRobotWithNoHomeToGoBackTo)
{
    Stage s = makeStage(Mood::rider);
    s.sim->phase = Phase::cleaning;
    s.sim->pos = {800, 450};
    s.cat->state = State::riding;
    s.cat->size = 0.8f;
    s.cat->hop = 0.3f;
    s.cat->pick(*s.sim);
    EXPECT_TRUE(s.cat->state.is(State::sitting));
    EXPECT_EQ(s.cat->size, cattuning::floorSize);
    EXPECT_EQ(s.cat->hop, 0);
    // An empty home is what later lets the drop leave the cat in place; a cat picked off the floor
    // has one and walks back to it.
    EXPECT_FALSE(s.cat->home);
    EXPECT_TRUE(s.cat->disturbed);
    EXPECT_EQ(soundLog(*s.audio).back(), fmt("meow(3.000, %.3f, 0.850)", std::round(s.cat->voice * 1000) / 1000, 0, 0));
    // Dropped anywhere away from the robot it stays where it was dropped.
    s.cat->drag({300, 300}, *s.sim);
    s.cat->drop(*s.sim);
    EXPECT_TRUE(s.cat->state.is(State::sitting));
    EXPECT_EQ(s.cat->pos, Vec2(300, 300));
}

// ---- The fight ----

TEST(Fight, NineSwipesThreeHissesAndFortyFiveDrawsOfTheRunsGenerator)
{
    // Only the cat is updated in this test, never the Sim, so time, the robot's position and the
    // effects on it change only through the cat or by hand.
    Stage s = makeStage(Mood::swatter);
    Sim& sim = *s.sim;
    CatActor& cat = *s.cat;
    sim.phase = Phase::cleaning;
    sim.pos = {800, 450};
    sim.heading = 0;
    cat.pos = {950, 450};
    cat.state = State::crouching;
    cat.rest = CatActor::Rest::crouch;

    // The return value tells the caller whether the robot bumped into the cat. Contact with a
    // crouching swatter starts a fight and so returns false, unlike the loafing cat further down,
    // which returns true.
    EXPECT_FALSE(cat.robotContact(sim)); // a fight start is not a bump
    ASSERT_TRUE(cat.state.is(State::swatting));
    EXPECT_EQ(cat.noteUntil, sim.t + cattuning::noteTime);

    // A copy by value of the generator, replayed at the end to count the draws.
    const SeededRNG before = sim.rng;
    const std::size_t particlesBefore = sim.particles.size();
    EXPECT_FALSE(cat.hasFought);
    int steps = 0;
    int swipesSeen = 0;
    // The fight should last about 366 steps; the limit of 600, five seconds, stops the loop if it
    // never ends.
    while (cat.state.is(State::swatting) && steps < 600) {
        int swats = s.audio->count("swat");
        cat.update(sim, dt);
        // A swipe is recognised by the sound count rising during the update, so its effects on the
        // robot can be checked in the very step that caused them.
        if (s.audio->count("swat") > swats) {
            ++swipesSeen;
            EXPECT_EQ(sim.bumper, 1);
            EXPECT_GE(sim.shake, 0.55f);
        }
        // Nothing else lowers the bumper here, so it is cleared by hand; otherwise the value left
        // by the first swipe would satisfy the check for all later ones.
        sim.bumper = 0;
        ++steps;
    }
    EXPECT_EQ(swipesSeen, 9);
    // Together with the line above this shows that no two swipes share a step: nine steps had a
    // swipe, and nine sounds were played.
    EXPECT_EQ(s.audio->count("swat"), 9);
    std::vector<float> hisses;
    for (const RecordingAudio::Call& c : s.audio->calls("hiss"))
        hisses.push_back(c.values.at(0));
    EXPECT_EQ(hisses, (std::vector<float> {0.32f, 0.8f, 0.75f}));
    EXPECT_EQ(s.audio->count("chirp"), 10); // a blip per swipe and the robot's puzzled beep

    // Five dust specks per swipe, in the coat's colour, each spun by one draw of the run's generator.
    ASSERT_EQ(sim.particles.size() - particlesBefore, 45u);
    for (std::size_t i = particlesBefore; i < sim.particles.size(); ++i)
        EXPECT_EQ(sim.particles[i].color, Vec4(CatCoat::ginger.base, 0.9f));
    // Draws the same 45 numbers from the saved copy and compares the states. One draw more or
    // fewer in the fight would shift every later random value of the run, so other cat effects
    // must not use this generator.
    SeededRNG expected = before;
    for (int i = 0; i < 45; ++i)
        (void)expected.uniform(0.0f, 6.28f);
    EXPECT_EQ(sim.rng.s, expected.s);

    // The end: the robot backs off to the cat's side, the cat meows and flees to sit.
    EXPECT_NEAR(static_cast<float>(steps) * dt, 3.05f, 2 * dt);
    ASSERT_TRUE(sim.maneuver);
    EXPECT_EQ(sim.maneuver->reverse, 0.5f);
    EXPECT_EQ(sim.maneuver->turn, 0.5f);
    // The turn's sign follows the side the cat fought on, so the two values have to change
    // together.
    EXPECT_EQ(sim.maneuver->dir, cat.fightSide > 0 ? 1.0f : -1.0f);
    ASSERT_TRUE(cat.state.is(State::walking));
    EXPECT_EQ(cat.state.speed, cattuning::fleeSpeed);
    EXPECT_EQ(cat.state.then, Next::sit);
    EXPECT_TRUE(cat.hasFought);
    const RecordingAudio::Call last = s.audio->calls("meow").back();
    EXPECT_EQ(last.values.at(0), 3);
    EXPECT_FLOAT_EQ(last.values.at(1), cat.voice * 1.15f);
    EXPECT_FLOAT_EQ(last.values.at(2), 0.7f);
    EXPECT_EQ(cat.puff, 0);
    EXPECT_EQ(cat.reach, 0);
}

// Covers the whole path from hand to fight: the drop, 10 from the robot's centre, starts a hop,
// and the swatting begins only once that hop has landed, with no contact call from the robot.
TEST(Fight, ADroppedSwatterFightsOnLanding)
{
    Stage s = makeStage(Mood::swatter);
    s.sim->phase = Phase::cleaning;
    s.sim->pos = {800, 450};
    s.cat->state = State::sitting;
    s.cat->pos = {300, 300};
    s.cat->pick(*s.sim);
    s.cat->drag({810, 450}, *s.sim);
    s.cat->drop(*s.sim);
    ASSERT_TRUE(s.cat->state.is(State::hopping));
    // Half a second of updates at most; the loop ends as soon as the cat lands.
    for (int i = 0; i < 60 && s.cat->state.is(State::hopping); ++i)
        s.cat->update(*s.sim, dt);
    EXPECT_TRUE(s.cat->state.is(State::swatting));
    EXPECT_EQ(s.cat->rest, CatActor::Rest::crouch);
    EXPECT_EQ(s.cat->hissedStare, 0);
}

// A loafing cat accepts two bumps and then becomes an obstacle. The same counter drives all the
// answers: robotContact stops returning true, covers starts reporting the surroundings as blocked,
// and steer begins to bend the robot's aim.
TEST(Contact, ALoafingCatIsBumpedTwiceThenSteeredAround)
{
    Stage s = makeStage(Mood::loaf);
    Sim& sim = *s.sim;
    sim.phase = Phase::cleaning;
    sim.pos = {800, 450};
    sim.heading = 0;
    s.cat->pos = {940, 450};
    s.cat->state = State::loafing;
    EXPECT_FALSE(s.cat->covers({940, 450}, sim)); // not yet: the robot still bumps it
    EXPECT_TRUE(s.cat->robotContact(sim));
    EXPECT_TRUE(s.cat->robotContact(sim));
    // The third contact is not a bump any more: the counter stays at 2 and the log below shows no
    // third meow.
    EXPECT_FALSE(s.cat->robotContact(sim));
    EXPECT_EQ(s.cat->bumps, 2);
    const std::vector<std::string> want {fmt("meow(2.000, %.3f, 0.600)", std::round(s.cat->voice * 0.9f * 1000) / 1000, 0, 0),
                                         fmt("meow(1.000, %.3f, 0.850)", std::round(s.cat->voice * 1000) / 1000, 0, 0)};
    EXPECT_EQ(soundLog(*s.audio), want);
    // The distance is measured from the cat at x = 940: 1000 is 60 away, while 1120 is 180 away
    // and just outside.
    EXPECT_TRUE(s.cat->covers({1000, 450}, sim));   // within 172
    EXPECT_FALSE(s.cat->covers({1120, 450}, sim));
    Vec2 aim = s.cat->steer({1300, 450}, sim);      // straight at the cat: turned aside
    // The goal was 500 away with the cat right in between. The replacement is a nearer point, 240
    // from the robot and over 100 off the straight line, so it is a detour to steer by and not a
    // new goal.
    EXPECT_NEAR(distance(aim, sim.pos), 240, 0.01f);
    EXPECT_GT(std::fabs(aim.y - 450), 100);
    // Hunting switches the avoidance off even for a cat already bumped twice: the goal comes back
    // unaltered and nothing counts as covered.
    sim.phase = Phase::hunting;
    EXPECT_EQ(s.cat->steer({1300, 450}, sim), Vec2(1300, 450));
    EXPECT_FALSE(s.cat->covers({1000, 450}, sim));
}

// ---- Trace lines ----

TEST(Trace, LinesCarryTheTimeAndTheEvent)
{
    Stage s = makeStage(Mood::loaf);
    Sim& sim = *s.sim;
    sim.phase = Phase::cleaning;
    sim.pos = {800, 450};
    sim.heading = 0;
    // Printed with one decimal in a field of six, 12.34 becomes "  12.3", which is the prefix
    // expected below.
    sim.t = 12.34f;
    s.cat->pos = {940, 450};
    CatActor::trace = true;
    testing::internal::CaptureStdout();
    s.cat->set(State::loafing, sim);
    s.cat->robotContact(sim);
    // The flag is static, so leaving it on would make the cats of later tests print as well. The
    // contact that follows is the second bump, whose absence from the output is checked.
    CatActor::trace = false;
    s.cat->robotContact(sim); // trace off: silent
    std::string out = testing::internal::GetCapturedStdout();
    // "%6.1fs  cat: " and the state's text form (ours, not pinned here), then the bump.
    EXPECT_EQ(out.rfind("  12.3s  cat: ", 0), 0u) << out;
    // The leading newline requires the bump to be on its own line after the one for the state
    // change.
    EXPECT_NE(out.find("\n  12.3s  cat: bumped 1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("bumped 2"), std::string::npos) << out;
}
