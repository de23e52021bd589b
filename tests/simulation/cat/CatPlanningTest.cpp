// Where the cat goes: the saboteur's plan over lanes and items, the lane spot, the open spot, and
// the coward's hideouts and checks.

#include "simulation/cat/support/CatSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace korvel;
using namespace korvel::cattest;
using Mood = CatActor::Mood;
using State = CatActor::State;

namespace {

constexpr float dt = 1.0f / 120.0f;

// The base scene: one long horizontal lane at y 400 from x 200 to 1400, the robot far from its start
// (at 1500, 880: 1385 points to go), the cat sitting at (600, 300).
struct PlanScene {
    std::vector<Vec2> items {{400, 430}};
    std::vector<Vec2> path {{200, 400}, {1400, 400}};
    int pathI = 0;
    Vec2 robot {1500, 880};
    Vec2 cat {600, 300};
    bool waiting = false;
    int pushes = 0;
    int targetIndex = -1;
};

struct PlanCase {
    const char* name;
    std::function<void(PlanScene&)> change;
    int item;      // −1: no plan
    Vec2 dir;
    int row;
};

class SabotagePlan : public testing::TestWithParam<PlanCase> {};

TEST_P(SabotagePlan, Cases)
{
    PlanScene scene;
    GetParam().change(scene);
    std::vector<DesktopEntry> entries;
    for (Vec2 p : scene.items)
        entries.push_back(entryAt(p));
    Stage s = makeStage(Mood::saboteur, entries);
    s.sim->path = scene.path;
    s.sim->pathI = scene.pathI;
    s.sim->pos = scene.robot;
    s.cat->pos = scene.cat;
    s.cat->state = scene.waiting ? State(State::waiting) : State(State::sitting);
    s.cat->pushes = scene.pushes;
    if (scene.targetIndex >= 0)
        s.cat->target = &s.sim->items[scene.targetIndex];

    std::optional<CatActor::Plan> plan = s.cat->sabotagePlan(*s.sim);
    if (GetParam().item < 0) {
        EXPECT_FALSE(plan);
        return;
    }
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->item, &s.sim->items[GetParam().item]);
    EXPECT_EQ(plan->dir, GetParam().dir);
    EXPECT_EQ(plan->row, GetParam().row);
    Vec2 q = s.sim->items[GetParam().item].icon.pos;
    EXPECT_EQ(plan->spot, q - GetParam().dir * (80 * 0.85f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SabotagePlan,
    testing::Values(
        PlanCase {"awayFromTheLane", [](PlanScene&) {}, 0, {0, 1}, 0},
        PlanCase {"noLanes", [](PlanScene& s) { s.path.clear(); }, -1, {}, 0},
        PlanCase {"oneWaypoint", [](PlanScene& s) { s.path.resize(1); }, -1, {}, 0},
        PlanCase {"lanesDriven", [](PlanScene& s) { s.pathI = 1; }, -1, {}, 0},
        PlanCase {"afterThreePushes", [](PlanScene& s) { s.pushes = 3; }, -1, {}, 0},
        PlanCase {"twoPushesStillPlan", [](PlanScene& s) { s.pushes = 2; }, 0, {0, 1}, 0},
        PlanCase {"verticalLane", [](PlanScene& s) { s.path = {{400, 150}, {400, 800}}; }, -1, {}, 0},
        PlanCase {"slantedLane", [](PlanScene& s) { s.path = {{200, 300}, {1400, 560}}; }, -1, {}, 0},
        PlanCase {"shortLane", [](PlanScene& s) { s.path = {{300, 400}, {484, 400}}; s.items = {{390, 420}}; }, -1, {}, 0},
        // Two equal waypoints make a lane of length 0: skipped without dividing by it.
        PlanCase {"zeroLengthLaneFirst", [](PlanScene& s) { s.path = {{200, 400}, {200, 400}, {1400, 400}}; }, 0, {0, 1}, 1},
        PlanCase {"nearTheLanesEnd", [](PlanScene& s) { s.items = {{1350, 430}}; }, -1, {}, 0},
        PlanCase {"offTheLane", [](PlanScene& s) { s.items = {{400, 483}}; }, -1, {}, 0},
        PlanCase {"justOnTheLane", [](PlanScene& s) { s.items = {{400, 482}}; }, 0, {0, 1}, 0},
        PlanCase {"aboveTheLanePushesUp", [](PlanScene& s) { s.items = {{400, 370}}; }, 0, {0, -1}, 0},
        PlanCase {"catTooLate", [](PlanScene& s) { s.robot = {250, 380}; }, -1, {}, 0},
        PlanCase {"waitingCatCountsFromTheEdge", [](PlanScene& s) { s.waiting = true; s.robot = {250, 380}; }, -1, {}, 0},
        // Pushing down would land the file in front of the dock: across the lane instead.
        PlanCase {"dockBlocksAwaySoAcross", [](PlanScene& s) { s.items = {{800, 430}}; }, 0, {0, -1}, 0},
        // The first file (by distance along the lane) can go neither way; the next one is taken.
        PlanCase {"neitherWaySoNextItem",
                  [](PlanScene& s) {
                      s.path = {{100, 780}, {1500, 780}};
                      s.items = {{400, 800}, {1200, 770}};
                      s.robot = {100, 100};
                      s.cat = {800, 600};
                  },
                  1, {0, -1}, 0},
        PlanCase {"firstReachedFirst", [](PlanScene& s) { s.items = {{1000, 430}, {500, 430}}; }, 1, {0, 1}, 0},
        PlanCase {"notTheCurrentTarget",
                  [](PlanScene& s) {
                      s.items = {{500, 430}, {1100, 430}};
                      s.targetIndex = 0;
                  },
                  1, {0, 1}, 0},
        PlanCase {"laterLane",
                  [](PlanScene& s) {
                      s.path = {{200, 400}, {1400, 400}, {1400, 520}, {200, 520}};
                      s.items = {{400, 530}};
                  },
                  0, {0, 1}, 2}),
    [](const testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

TEST(SabotagePlan, SkipsItemsTheRobotOrTheUserHasTaken)
{
    std::vector<DesktopEntry> entries {entryAt({500, 430}), entryAt({600, 430}), entryAt({700, 430}),
                                       entryAt({900, 430}), entryAt({1100, 430})};
    Stage s = makeStage(Mood::saboteur, entries);
    s.sim->path = {{200, 400}, {1400, 400}};
    s.sim->pos = {1500, 880};
    s.cat->pos = {600, 300};
    s.cat->state = State::sitting;
    s.sim->items[0].inBin = true;
    s.sim->items[1].protected_ = true;
    s.sim->items[2].grabbed = true;
    s.sim->items[3].icon.ingesting = true;
    std::optional<CatActor::Plan> plan = s.cat->sabotagePlan(*s.sim);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->item, &s.sim->items[4]);
}

// ---- Lane spots and open spots ----

TEST(LaneSpot, SkipsTheFirstLanesShortOnesAndThoseNearTheRobot)
{
    Stage s = makeStage(Mood::loaf);
    // Ten waypoints: without an index the search starts at segment 3 (30 %).
    s.sim->path = {{300, 200}, {1300, 200}, {1300, 300}, {300, 300}, {300, 400}, {1300, 400},
                   {1300, 500}, {300, 500}, {300, 600}, {1300, 600}};
    s.sim->pos = {800, 420};
    // Segment 3 (300,300)→(300,400) is short; 4 (300,400)→(1300,400) passes near the robot at t 0.5;
    // 5 is short; 6 (1300,500)→(300,500) at t 0.5 is (800,500), within 352 of the robot as well;
    // 7 short; 8 (300,600)→(1300,600): (800,600) is 180 away, too near. Nothing is left.
    EXPECT_FALSE(s.cat->laneSpot(*s.sim, std::nullopt));
    s.sim->pos = {800, 100};
    s.random->units = {0.5f};
    std::optional<Vec2> spot = s.cat->laneSpot(*s.sim, std::nullopt);
    ASSERT_TRUE(spot);
    // Segment 3 is too short; segment 4 at t 0.5 is 300 from the robot; segment 6 at (800,500) is 400.
    EXPECT_EQ(*spot, Vec2(800, 500));
    // With an index the search starts there: segment 8's middle lies in front of the dock.
    spot = s.cat->laneSpot(*s.sim, 6);
    ASSERT_TRUE(spot);
    EXPECT_EQ(*spot, Vec2(800, 500));
    EXPECT_FALSE(s.cat->laneSpot(*s.sim, 7));
    EXPECT_FALSE(s.cat->laneSpot(*s.sim, 9));
}

TEST(OpenSpot, PrefersAbout620FromTheRobotAndAvoidsTheDock)
{
    Stage s = makeStage(Mood::supervisor);
    s.sim->pos = {400, 450};
    // Tries: in front of the dock (lost), near (taken only while nothing is), 620 away (best), farther.
    s.random->units = {0.5f, 0.8f, 0.3f, 0.5f, 0.8125f, 0.5f, 0.95f, 0.5f};
    for (int i = 4; i < 12; ++i)
        s.random->units.insert(s.random->units.end(), {0.5f, 0.8f});
    s.random->draws = 0;
    Vec2 spot = s.cat->openSpot(*s.sim);
    EXPECT_EQ(spot, Vec2(1300, 450));
    EXPECT_EQ(s.random->draws, 24);
}

// ---- Hideouts ----

TEST(Hideout, UnderTheNearestEdgeOfAWindow)
{
    Stage s = makeStage(Mood::coward);
    s.sim->pos = {1200, 300};
    s.cat->pos = {250, 400};
    CatActor::windows = [] { return std::vector<CatActor::Rect> {{150, 200, 500, 400}}; };
    CatActor::Hideout h = s.cat->findHideout(*s.sim);
    CatActor::windows = [] { return std::vector<CatActor::Rect> {}; };
    EXPECT_EQ(h.cover, (CatActor::Rect {150, 200, 500, 400}));
    EXPECT_EQ(h.outward, Vec2(-1, 0)); // the left edge is 100 away, the others farther
    EXPECT_EQ(h.peek, Vec2(150 + 42 * 0.85f, 400));
    EXPECT_EQ(h.inside, Vec2(150 + 150 * 0.85f, 400));
}

TEST(Hideout, WindowsTooSmallOnStageAreSkippedForTheNearestStrip)
{
    Stage s = makeStage(Mood::coward);
    s.sim->pos = {800, 450};
    s.cat->pos = {1500, 500};
    // Mostly off the stage: only 200 × 400 of it shows.
    CatActor::windows = [] { return std::vector<CatActor::Rect> {{1400, 300, 800, 400}}; };
    CatActor::Hideout h = s.cat->findHideout(*s.sim);
    CatActor::windows = [] { return std::vector<CatActor::Rect> {}; };
    EXPECT_EQ(h.outward, Vec2(-1, 0));
    EXPECT_EQ(h.cover, (CatActor::Rect {1600, -400, 400, 900 + 800}));
    EXPECT_EQ(h.inside, Vec2(1600 + 170 * 0.85f, 500));
}

TEST(Hideout, AlwaysFindsOneEvenWhenEveryStripIsInFrontOfTheDock)
{
    // A stage so small that every border point lies in the dock's keep-out box.
    std::optional<float> saved = Sim::dockXOverride;
    Sim::dockXOverride = 150;
    Sim sim({300, 400}, {0, 0}, {300, 400}, {});
    Sim::dockXOverride = saved;
    auto random = std::make_shared<ScriptedRandom>();
    CatActor cat(Mood::coward, CatCoat::silver, random);
    cat.pos = {150, 200};
    for (Vec2 border : {Vec2(60, 200), Vec2(240, 200), Vec2(150, 60), Vec2(150, 340)})
        ASSERT_TRUE(sim.insideKeepOut(border)) << border.x << ", " << border.y;
    CatActor::Hideout h = cat.findHideout(sim);
    EXPECT_GT(std::fabs(h.outward.x) + std::fabs(h.outward.y), 0.5f);
}

TEST(Hideout, AGoneWindowStartlesTheCatWithinOneAndAHalfSecondsAtAnyStep)
{
    for (float step : {1.0f / 120.0f, 1.0f / 60.0f}) {
        Stage s = makeStage(Mood::coward);
        s.sim->phase = Phase::cleaning;
        s.sim->pos = {1400, 800};
        std::vector<CatActor::Rect> open {{100, 200, 500, 400}};
        CatActor::windows = [&open] { return open; };
        s.cat->pos = {300, 400};
        s.cat->hideout = s.cat->findHideout(*s.sim);
        s.cat->pos = s.cat->hideout->inside;
        s.cat->state = State::cowering;
        int steps = 0;
        for (; steps < static_cast<int>(3 / step); ++steps)
            s.cat->update(*s.sim, step);
        EXPECT_TRUE(s.cat->state.is(State::cowering)) << CatActor::describe(s.cat->state);
        open.clear();
        float hidden = 0;
        while (s.cat->state.is(State::cowering) && hidden < 3) {
            s.cat->update(*s.sim, step);
            hidden += step;
        }
        CatActor::windows = [] { return std::vector<CatActor::Rect> {}; };
        EXPECT_TRUE(s.cat->state.is(State::startled));
        // The check runs on simulation time, whatever the step.
        EXPECT_LE(hidden, 1.5f + 2 * step) << step;
        EXPECT_EQ(s.audio->calls("hiss").back().values.at(0), 0.45f);
    }
}

TEST(Hideout, BeyondTheEdgeTheCatIsNeverCheckedAgain)
{
    Stage s = makeStage(Mood::coward);
    s.sim->phase = Phase::cleaning;
    s.sim->pos = {400, 400};
    int asked = 0;
    CatActor::windows = [&asked] { ++asked; return std::vector<CatActor::Rect> {}; };
    s.cat->pos = {1500, 400};
    s.cat->hideout = s.cat->findHideout(*s.sim);
    asked = 0;
    s.cat->pos = s.cat->hideout->inside;
    s.cat->state = State::cowering;
    for (int i = 0; i < 120 * 5; ++i)
        EXPECT_TRUE(s.cat->stillHidden(*s.sim, dt));
    CatActor::windows = [] { return std::vector<CatActor::Rect> {}; };
    EXPECT_EQ(asked, 0);
}

} // namespace
