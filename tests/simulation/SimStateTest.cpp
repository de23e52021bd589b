// Building a Sim and its items: initial values, masses, the bin's capacity, the speed scale, the
// dock's placement, and the one heading wrap.

#include "Korvel/simulation/Scenes.h"

#include "Korvel/simulation/Angle.h"
#include "Korvel/simulation/Sim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvel {
namespace {

// The first and third arguments share one size here, so nothing is cut off the bottom; the
// empty-desktop test passes a third height of 860 under a 900 screen to tell the two apart.
Sim makeSim(std::vector<DesktopEntry> entries, float width = 1600.0f, float height = 900.0f)
{
    return Sim({ width, height }, { 0.0f, 25.0f }, { width, height }, std::move(entries));
}

TEST(SimState, EmptyDesktopHoldsOnlyTheRobotAndItsDock)
{
    Sim sim({ 1600.0f, 900.0f }, { 0.0f, 25.0f }, { 1600.0f, 860.0f }, {});
    EXPECT_TRUE(sim.items.empty());
    EXPECT_EQ(sim.binCapacity, 1);
    EXPECT_EQ(sim.speedScale, 1.0f);
    EXPECT_EQ(sim.totalBytes, 0);
    EXPECT_EQ(sim.phase, Phase::dropping);
    EXPECT_EQ(sim.mode, CleanMode::trash);
    EXPECT_EQ(sim.status, "Calentando motores");
    EXPECT_FLOAT_EQ(sim.heading, -kHalfPi);
    EXPECT_EQ(sim.pos, sim.dockPos);
    // The dock's height follows the third constructor argument, not the first: 860 − 191.36 − 6 =
    // 662.64, where the full 900 would give 702.64.
    EXPECT_FLOAT_EQ(sim.dockPos.y, 860.0f - 191.36f - 6.0f);
    // With y growing downwards, (0, −1) points up the screen, which is the same direction as the
    // starting heading of −π/2.
    EXPECT_EQ(sim.dockOut, Vec2(0.0f, -1.0f));
    // This checks reserved room, not contents. The bound is an inequality because a vector may
    // reserve more than it was asked for.
    EXPECT_GE(sim.particles.capacity(), 2500u);
    // Pins the generator's state right after construction, so a different seed or an extra draw in
    // the constructor fails here.
    EXPECT_EQ(sim.rng.s, 0x538454127b096493ull);
    EXPECT_FALSE(sim.cat);
    EXPECT_TRUE(sim.audio.expired());
}

struct CapacityCase {
    int n;
    int capacity;
};

class BinCapacity : public testing::TestWithParam<CapacityCase> {};

// Up to 40 items the capacity is n + 1, so the bin can hold the whole desk; at 41 it falls to 55 %
// rounded up: 22.55 becomes 23, and 135 gives 74.25, hence 75.
TEST_P(BinCapacity, IsNPlusOneOnSmallDesksElseFiftyFivePercentRoundedUp)
{
    auto [n, capacity] = GetParam();
    Sim sim = makeSim(scenes::desk(n, 1600.0f, 900.0f));
    EXPECT_EQ(sim.binCapacity, capacity);
}

// 60 and 100 are exact multiples, where a floating-point product lands just above and rounds up once
// too often.
INSTANTIATE_TEST_SUITE_P(Sizes, BinCapacity,
    testing::Values(CapacityCase { 0, 1 }, CapacityCase { 1, 2 }, CapacityCase { 40, 41 }, CapacityCase { 41, 23 },
        CapacityCase { 42, 24 }, CapacityCase { 60, 33 }, CapacityCase { 100, 55 }, CapacityCase { 135, 75 },
        CapacityCase { 300, 165 }, CapacityCase { 2500, 1375 }));

// The samples fit 1 + n/300 with a ceiling: 30 items give 1.1, 135 land exactly on 1.45, and 300
// would give 2.0 without the cap.
TEST(SimState, SpeedScaleGrowsWithTheItemsUpToOnePointFortyFive)
{
    EXPECT_FLOAT_EQ(makeSim(scenes::desk(30, 1600.0f, 900.0f)).speedScale, 1.1f);
    EXPECT_FLOAT_EQ(makeSim(scenes::desk(135, 1600.0f, 900.0f)).speedScale, 1.45f);
    EXPECT_FLOAT_EQ(makeSim(scenes::desk(300, 1600.0f, 900.0f)).speedScale, 1.45f);
}

struct MassCase {
    std::int64_t bytes;
    float mass;
};

class ItemMass : public testing::TestWithParam<MassCase> {};

TEST_P(ItemMass, GrowsWithTheLogOfTheSize)
{
    auto [bytes, mass] = GetParam();
    EXPECT_NEAR(Item::massFor(bytes), mass, 2e-3f);
    Item item(0, scenes::at({ { 10.0f, 10.0f } }, bytes).front());
    EXPECT_NEAR(item.ingestTime, (item.mass - 1.0f) * 0.22f + 0.42f, 1e-6f);
}

// Negative and zero sizes must yield the minimum mass instead of reaching the logarithm; the last
// two cases sit at and far beyond the upper limit.
INSTANTIATE_TEST_SUITE_P(Sizes, ItemMass,
    testing::Values(MassCase { -5, 1.0f }, MassCase { 0, 1.0f }, MassCase { 1, 1.0f }, MassCase { 1000000, 1.376f },
        MassCase { 1000000000, 4.75f }, MassCase { 10000000000, 6.0f }, MassCase { 900000000000, 6.0f }));

TEST(SimState, ItemsStartAtHomeWithTheirLabelsBelow)
{
    Sim sim = makeSim(scenes::at({ { 400.0f, 300.0f }, { 700.0f, 200.0f } }, 2000000000));
    ASSERT_EQ(sim.items.size(), 2u);
    // The second item is inspected because its index of 1 can't be mistaken for a default of 0.
    const Item& item = sim.items[1];
    EXPECT_EQ(item.index, 1);
    EXPECT_EQ(item.home, Vec2(700.0f, 200.0f));
    EXPECT_EQ(item.rest, item.home);
    EXPECT_EQ(item.icon.pos, item.home);
    // The label hangs 52 below the icon, at the same x.
    EXPECT_EQ(item.label.pos, Vec2(700.0f, 252.0f));
    EXPECT_FLOAT_EQ(item.icon.seed, 1.618f);
    EXPECT_FLOAT_EQ(item.label.seed, 2.414f);
    EXPECT_NEAR(item.mass, 5.13f, 0.01f);
    EXPECT_NEAR(item.ingestTime, 1.33f, 0.01f);
    EXPECT_EQ(item.color, Vec3(0.6f, 0.6f, 0.6f));
    EXPECT_TRUE(item.labelAttached);
    EXPECT_EQ(item.flight, Flight::none);
    // Two items of 2e9 bytes add up to more than a signed 32-bit integer can hold.
    EXPECT_EQ(sim.totalBytes, 4000000000);
}

// At 600 the centre coincides with 300, the first candidate of the wide search; at 500 it lies
// below that candidate and must still be chosen.
TEST(SimState, DockGoesToTheCentreOfANarrowScreen)
{
    EXPECT_FLOAT_EQ(Sim::bestDockX({}, 600.0f), 300.0f);
    EXPECT_FLOAT_EQ(Sim::bestDockX({}, 500.0f), 250.0f);
}

TEST(SimState, DockAvoidsCrowdsAndPrefersTheCentre)
{
    // Without items the candidate nearest the centre wins (300, 360, … 780 is 20 from 800).
    EXPECT_FLOAT_EQ(Sim::bestDockX({}, 1600.0f), 780.0f);
    // A crowd around the centre pushes the dock aside, to the nearer free candidate on the left.
    Sim crowded = makeSim(scenes::at({ { 700.0f, 500.0f }, { 780.0f, 500.0f }, { 860.0f, 500.0f }, { 940.0f, 500.0f } }));
    // 480 is 300 + 3·60 and leaves 220 to the nearest item, while the next candidate, 540, would
    // leave only 160.
    EXPECT_FLOAT_EQ(crowded.dockPos.x, 480.0f);
    EXPECT_FLOAT_EQ(Sim::bestDockX(crowded.items, 1600.0f), 480.0f);
}

TEST(SimState, DockOverrideReplacesThePlacement)
{
    Sim::dockXOverride = 800.0f;
    Sim sim = makeSim(scenes::desk(10, 1600.0f, 900.0f));
    // The override is static and so shared by every Sim. It is read during construction, so it can
    // be cleared at once, before an expectation runs, and later tests get the normal placement.
    Sim::dockXOverride.reset();
    EXPECT_FLOAT_EQ(sim.dockPos.x, 800.0f);
}

TEST(SimState, CleanModesAndPhasesHaveTheirRawValuesAndNames)
{
    EXPECT_EQ(cleanModeFromRaw(0), CleanMode::tidy);
    EXPECT_EQ(cleanModeFromRaw(2), CleanMode::delete_);
    // Raw values outside the enumeration come back as an empty result, not as a clamped mode.
    EXPECT_FALSE(cleanModeFromRaw(3));
    EXPECT_FALSE(cleanModeFromRaw(-1));
    EXPECT_EQ(cleanModeName(CleanMode::delete_), "delete");
    // Fourteen phases numbered from 0 put finished last; the cat tests compare phases by these
    // numbers, so their order matters.
    EXPECT_EQ(static_cast<int>(Phase::finished), 13);
    EXPECT_EQ(phaseName(Phase::puttingBack), "puttingBack");
    EXPECT_EQ(allPhases.size(), 14u);
}

struct WrapCase {
    float in;
    float out;
};

class WrapPi : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapPi, EndsWithinPlusMinusPi)
{
    auto [in, out] = GetParam();
    float r = wrapPi(in);
    EXPECT_NEAR(r, out, 1e-5f);
    EXPECT_LE(std::fabs(r), kPi);
}

// Several turns must come off in one call: 100 is nearly 16 turns, and taking 16 away leaves about
// −0.531.
INSTANTIATE_TEST_SUITE_P(Angles, WrapPi,
    testing::Values(WrapCase { 0.0f, 0.0f }, WrapCase { 3.1415925f, 3.1415925f }, WrapCase { -3.1415925f, -3.1415925f },
        // π itself, of either sign, bounces once and settles on +π instead of looping for ever.
        WrapCase { 3.1415927f, 3.1415927f }, WrapCase { -3.1415927f, 3.1415927f }, WrapCase { 7.0f, 7.0f - 6.2831855f },
        WrapCase { -7.0f, -7.0f + 6.2831855f }, WrapCase { 100.0f, 100.0f - 16.0f * 6.2831855f }));

// Subtracting a full turn from infinity leaves infinity, so a loop that waits for the value to
// come into range would never end; non-finite input has to come back as it is.
TEST(WrapPi, NeverLoopsForeverOnAnInfinity)
{
    EXPECT_TRUE(std::isinf(wrapPi(INFINITY)));
    EXPECT_TRUE(std::isnan(wrapPi(NAN)));
}

} // namespace
} // namespace korvel
