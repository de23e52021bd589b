// The lane plan on small hand-built scenes: rows per band of icons, the nearer end first, the clamp
// of the last band, the detour around the dock's box, and spacings that could never end.

#include "simulation/support/Harness.h"
#include "Korvel/simulation/Scenes.h"

#include "Korvel/simulation/Sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace korvel {
namespace {

// Dock at x 800 on a 1600 × 900 screen with a 25-point menu bar: dock centre y 702.64, its box from
// y 518.64 down and x 588.4 to 1011.6; the walk area from (94, 119) to (1506, 806).
std::unique_ptr<Sim> laneSim(std::vector<Vec2> centres, Vec2 robot)
{
    // The robot is moved after the sim is built, so a case's route depends on the start it names
    // and not on where the docked sim put it.
    auto sim = harness::dockedSim(scenes::at(centres));
    sim->pos = robot;
    return sim;
}

void expectPath(const Sim& sim, const std::vector<Vec2>& expected)
{
    // ASSERT leaves only this helper, before the loop could index past a shorter path; the calling
    // test still goes on to its own checks.
    ASSERT_EQ(sim.path.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(sim.path[i].x, expected[i].x, 1e-3f) << "waypoint " << i;
        EXPECT_NEAR(sim.path[i].y, expected[i].y, 1e-3f) << "waypoint " << i;
    }
}

struct LaneCase {
    const char* name;
    std::vector<Vec2> icons;
    Vec2 robot;
    std::vector<Vec2> path;
};

class LanePlan : public testing::TestWithParam<LaneCase> {};

TEST_P(LanePlan, MatchesTheHandWorkedRoute)
{
    const LaneCase& c = GetParam();
    auto sim = laneSim(c.icons, c.robot);
    // Both are set to stale values, so the zeros checked below can only come from planLanes.
    sim->pathI = 3;
    sim->waypointT = 4.0f;
    sim->planLanes();
    expectPath(*sim, c.path);
    EXPECT_EQ(sim->pathI, 0);
    EXPECT_EQ(sim->waypointT, 0.0f);
}

// Rows reach 46 points past their outermost icons: x 400 gives 446 and 354, and the end nearer to
// the robot or to the last waypoint comes first. With icons at y 300 and 500 the second row lies
// at 447.2, 147.2 below the first; with icons at 300 and 380 it stops at 380. An end at x 746 lies
// inside the dock's box and is dropped, while a row crossing the whole box gets corners 4.6 points
// beside it and 18.4 above it.
INSTANTIATE_TEST_SUITE_P(Scenes, LanePlan,
    testing::Values(
        LaneCase { "singleIconFromTheNearerEnd", { { 400.0f, 300.0f } }, { 1000.0f, 300.0f },
            { { 446.0f, 300.0f }, { 354.0f, 300.0f } } },
        LaneCase { "singleIconClampedToTheWalkArea", { { 60.0f, 90.0f } }, { 1000.0f, 300.0f },
            { { 106.0f, 119.0f }, { 94.0f, 119.0f } } },
        LaneCase { "twoIconsTwoHundredApart", { { 400.0f, 300.0f }, { 600.0f, 500.0f } }, { 1000.0f, 200.0f },
            { { 446.0f, 300.0f }, { 354.0f, 300.0f }, { 554.0f, 447.2f }, { 646.0f, 447.2f } } },
        LaneCase { "twoIconsEightyApartBothRowsSpanBoth", { { 400.0f, 300.0f }, { 420.0f, 380.0f } }, { 1000.0f, 200.0f },
            { { 466.0f, 300.0f }, { 354.0f, 300.0f }, { 354.0f, 380.0f }, { 466.0f, 380.0f } } },
        LaneCase { "rowAcrossTheDockDrivesAroundItsFront", { { 300.0f, 620.0f }, { 1300.0f, 620.0f } }, { 1000.0f, 300.0f },
            { { 1346.0f, 620.0f }, { 1016.2f, 620.0f }, { 1016.2f, 500.24f }, { 583.8f, 500.24f }, { 583.8f, 620.0f },
                { 254.0f, 620.0f } } },
        LaneCase { "rowReachingIntoTheBoxLosesThatEnd", { { 300.0f, 620.0f }, { 700.0f, 620.0f } }, { 1000.0f, 300.0f },
            { { 254.0f, 620.0f } } },
        LaneCase { "fromTheDockTheLowestRowFirst", { { 300.0f, 200.0f }, { 300.0f, 600.0f } }, { 800.0f, 702.64f },
            { { 346.0f, 600.0f }, { 254.0f, 600.0f }, { 254.0f, 200.0f }, { 346.0f, 200.0f } } }),
    [](const testing::TestParamInfo<LaneCase>& info) { return std::string(info.param.name); });

// Each of the four icons is ruled out by a different flag. The old waypoint must go, but the clock
// keeps its 4.0, unlike a plan that finds a target, which sets it to zero.
TEST(LanePlan, NothingLeftGivesAnEmptyPathAndKeepsTheWaypointClock)
{
    auto sim = laneSim({ { 300.0f, 300.0f }, { 500.0f, 300.0f }, { 700.0f, 300.0f }, { 900.0f, 300.0f } }, { 1000.0f, 300.0f });
    sim->items[0].protected_ = true;
    sim->items[1].inBin = true;
    sim->items[2].flight = Flight::toHome;
    sim->items[3].icon.gone = true;
    sim->path = { { 1.0f, 2.0f } };
    sim->waypointT = 4.0f;
    sim->planLanes();
    EXPECT_TRUE(sim->path.empty());
    EXPECT_EQ(sim->waypointT, 4.0f);
}

TEST(LanePlan, UnseenIconsAreTargetsToo)
{
    auto sim = laneSim({ { 400.0f, 300.0f } }, { 1000.0f, 300.0f });
    ASSERT_FALSE(sim->items[0].seen);
    sim->planLanes();
    EXPECT_EQ(sim->path.size(), 2u);
}

TEST(LanePlan, ASpacingOfZeroOrLessStillEnds)
{
    // Without a lower limit on the step between rows, zero would never move down and a negative
    // spacing would move up. The size limit of 200 also catches a step that ends but is far too
    // small.
    for (float spacing : { 0.0f, -1.6f }) {
        auto sim = laneSim({ { 400.0f, 200.0f }, { 900.0f, 400.0f } }, { 1000.0f, 200.0f });
        sim->laneSpacing = spacing;
        sim->planLanes();
        ASSERT_FALSE(sim->path.empty());
        EXPECT_LT(sim->path.size(), 200u);
        EXPECT_NEAR(sim->path.front().y, 200.0f, 1e-3f);
        EXPECT_NEAR(sim->path.back().y, 400.0f, 0.62f * 0.05f * 92.0f) << "the last row lies within a band of the lowest icon";
    }
}

TEST(LanePlan, WiderSpacingMeansFewerRows)
{
    // The icons lie on a slope from y 150 to 465, so the number of rows depends on the spacing.
    std::vector<Vec2> icons;
    for (int i = 0; i < 8; ++i)
        icons.push_back({ 300.0f + 100.0f * static_cast<float>(i), 150.0f + 45.0f * static_cast<float>(i) });
    auto dense = laneSim(icons, { 1000.0f, 200.0f });
    auto sparse = laneSim(icons, { 1000.0f, 200.0f });
    sparse->laneSpacing = 2.5f;
    dense->planLanes();
    sparse->planLanes();
    EXPECT_LT(sparse->path.size(), dense->path.size());
}

} // namespace
} // namespace korvel
