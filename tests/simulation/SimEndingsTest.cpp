// Emptying the bin, the scripted flights, and the endings: discard, tidy columns, put back and the
// return of the items that stayed, on small hand-built scenes.

#include "simulation/support/Harness.h"
#include "Korvel/simulation/Scenes.h"

#include "Korvel/simulation/Sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace korvel {
namespace {

// Starts a docked simulation from hand-set state and checks where items, counters and phases end
// up. endSim builds the scene; a test then writes phase, flags and bin contents straight into the
// Sim instead of playing a whole run to reach them. From there it calls a single method, such as
// discard or updateFlight, or keeps stepping until the phase changes. Values written by hand have
// to agree with each other: an item marked as in the bin must also be in binCount, which intoBin
// sees to. A step is 1/120 s, so 60 of them make half a second.
constexpr float dt = harness::kStep;

// Lays n items on a grid, 30 to a row, 37 points apart across and 41 down, so i = 30 opens the
// second row at (200, 191). If kinds is shorter than n, the later entries keep the kind scenes::at
// gave them; surplus kinds are ignored.
std::unique_ptr<Sim> endSim(int n, Vec2 size = { 1600.0f, 900.0f }, std::vector<Kind> kinds = {})
{
    std::vector<Vec2> centres;
    for (int i = 0; i < n; ++i)
        centres.push_back({ 200.0f + 37.0f * static_cast<float>(i % 30), 150.0f + 41.0f * static_cast<float>(i / 30) });
    auto entries = scenes::at(centres);
    for (std::size_t i = 0; i < kinds.size() && i < entries.size(); ++i)
        entries[i].kind = kinds[i];
    return harness::dockedSim(std::move(entries), size);
}

// Gives an item the flags and totals of a finished swallowing without running one, so no time
// passes and no chips fly. It does not look at inBin first: a second call for the same item would
// count it twice.
void intoBin(Sim& sim, Item& item)
{
    item.inBin = true;
    item.icon.gone = true;
    item.labelAttached = false;
    item.label.gone = true;
    sim.binCount += 1;
    sim.binBytes += item.entry.bytes;
}

// Steps until the phase is reached or the time is up, 1,200 steps for 10 seconds, and takes no
// step if the phase already matches. Running out of time is not reported, so the caller has to
// check the phase or its effects afterwards.
void runUntil(Sim& sim, Phase phase, float seconds)
{
    for (int i = 0; i < static_cast<int>(seconds * 120.0f) && sim.phase != phase; ++i)
        sim.step(dt);
}

// items and cap go in; duration, in seconds, and rate, in items a second, are what prepareEmptying
// should work out from them.
struct EmptyingCase {
    int items;
    float cap;
    float duration;
    float rate;
};

class EmptyingLength : public testing::TestWithParam<EmptyingCase> {};

TEST_P(EmptyingLength, FitsTheBinBetweenItsBounds)
{
    const EmptyingCase& c = GetParam();
    auto sim = endSim(c.items);
    sim->emptyCap = c.cap;
    for (Item& item : sim->items)
        intoBin(*sim, item);
    sim->prepareEmptying();
    EXPECT_NEAR(sim->emptyDuration, c.duration, 1e-4f);
    EXPECT_NEAR(sim->emptyRate, c.rate, 1e-2f);
    EXPECT_EQ(sim->emptyQueue.size(), static_cast<std::size_t>(c.items));
    EXPECT_EQ(sim->emptyAcc, 0.0f);
}

// The duration grows with the bin between a floor of 2.2 s and the cap: 30 items get 2.7 s, or
// 0.09 s each, 10 stay on the floor, and 60 would need 5.4 s but stop at 5. A cap below the floor
// wins, as the 1.7 s case shows. The rate sends everything out in 90 % of that time: 30 / (0.9 ·
// 2.7) = 12.35. An empty bin still takes 2.2 s, at rate 0.
INSTANTIATE_TEST_SUITE_P(Bins, EmptyingLength,
    testing::Values(EmptyingCase { 0, 5.0f, 2.2f, 0.0f }, EmptyingCase { 10, 5.0f, 2.2f, 5.05f },
        EmptyingCase { 30, 5.0f, 2.7f, 12.35f }, EmptyingCase { 60, 5.0f, 5.0f, 13.33f },
        EmptyingCase { 60, 1.7f, 1.7f, 39.22f }));

TEST(Emptying, BlowsTheLastSwallowedOutFirstAndCountsDownOnLanding)
{
    auto sim = endSim(10);
    auto audio = std::make_shared<RecordingAudio>();
    sim->audio = audio;
    for (Item& item : sim->items)
        intoBin(*sim, item);
    sim->phase = Phase::emptying;
    sim->pos = sim->dockPos;
    // With this set, the emptying is expected to end in done; the run machine also allows emptying
    // to lead back to undocking.
    sim->finishing = true;
    // Has to follow the intoBin calls, since queue, duration and rate come from what the bin holds
    // at this moment.
    sim->prepareEmptying();
    std::vector<int> order;
    float lastLaunch = 0;
    // Each item's flight as of the previous step. A launch shows as the change from none to toBag,
    // so every item is recorded once, in the step it leaves, and not again while it is in the air.
    std::vector<Flight> before(sim->items.size(), Flight::none);
    while (sim->phase == Phase::emptying) {
        sim->step(dt);
        for (const Item& item : sim->items) {
            if (item.flight == Flight::toBag && before[static_cast<std::size_t>(item.index)] == Flight::none) {
                order.push_back(item.index);
                lastLaunch = sim->phaseT;
            }
            before[static_cast<std::size_t>(item.index)] = item.flight;
        }
        // An item in the air still counts as in the bin. Lowering binCount at launch instead of on
        // landing would fail here in the step of the first launch.
        ASSERT_EQ(sim->binCount, static_cast<int>(std::count_if(sim->items.begin(), sim->items.end(),
            [](const Item& i) { return i.inBin || i.flight == Flight::toBag; })));
    }
    EXPECT_EQ(sim->phase, Phase::done);
    EXPECT_EQ(order, (std::vector<int> { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 }));
    // With ten items the emptying lasts 2.2 s, so the bound is 0.7 + 1.98 = 2.68 s into the phase,
    // plus one step because launches are only seen at step ends.
    EXPECT_LE(lastLaunch, 0.7f + 0.9f * 2.2f + dt) << "all leave within 90 % of the emptying";
    EXPECT_EQ(sim->binCount, 0);
    EXPECT_EQ(sim->binBytes, 0);
    EXPECT_FLOAT_EQ(sim->bagFill, 1.0f);
    for (const Item& item : sim->items) {
        EXPECT_TRUE(item.inDock);
        EXPECT_TRUE(item.icon.gone);
        EXPECT_FALSE(item.inBin);
    }
    EXPECT_EQ(audio->count("tick"), 3) << "every third landing of 0.45 ticks";
}

// The two refused calls come first on purpose: neither a wrong phase nor the tidy mode may use up
// the single discard. The accepted one fills discarded and starts draining, and a later call with
// another mode leaves the first choice in place.
TEST(Discard, OnlyOnceOnlyInDoneAndNeverTidy)
{
    auto sim = endSim(3);
    sim->phase = Phase::cleaning;
    sim->discard(CleanMode::trash);
    EXPECT_FALSE(sim->discarded);
    sim->phase = Phase::done;
    sim->discard(CleanMode::tidy);
    EXPECT_FALSE(sim->discarded);
    EXPECT_FALSE(sim->draining);
    sim->discard(CleanMode::delete_);
    EXPECT_EQ(sim->discarded, CleanMode::delete_);
    EXPECT_TRUE(sim->draining);
    EXPECT_EQ(sim->status, "Archivado (simulación)");
    sim->discard(CleanMode::trash);
    EXPECT_EQ(sim->discarded, CleanMode::delete_);
}

TEST(PutBack, DoesNothingWhileCleaning)
{
    auto sim = endSim(3);
    sim->phase = Phase::cleaning;
    sim->putBack();
    EXPECT_EQ(sim->phase, Phase::cleaning);
    EXPECT_EQ(sim->items[0].flight, Flight::none);
}

// The four items cover the possible starts: one in the dock with its icon gone, one pushed away
// from home, one protected and one untouched. All of them fly, and only the docked one starts at
// the bag.
TEST(PutBack, FliesEveryIconHomeFromWhereverItIs)
{
    auto sim = endSim(4);
    auto audio = std::make_shared<RecordingAudio>();
    sim->audio = audio;
    sim->phase = Phase::done;
    sim->bagFill = 1.0f;
    sim->items[0].inDock = true;
    sim->items[0].icon.gone = true;
    sim->items[1].icon.pos = { 900.0f, 500.0f }; // pushed about but still on the floor
    sim->items[2].protected_ = true;
    sim->putBack();
    EXPECT_EQ(sim->phase, Phase::puttingBack);
    EXPECT_EQ(sim->bagFill, 0.0f);
    EXPECT_FLOAT_EQ(audio->roarTarget(), 0.55f);
    EXPECT_EQ(sim->led, Vec3(0.5f, 0.75f, 1.0f));
    EXPECT_EQ(sim->items[0].flightFrom, sim->bagPoint());
    EXPECT_EQ(sim->items[1].flightFrom, Vec2(900.0f, 500.0f));
    for (const Item& item : sim->items) {
        EXPECT_EQ(item.flight, Flight::toHome);
        EXPECT_EQ(item.flightTo, item.home);
        // Departures are spread over at most the first 72 % of 2.9 s, which is about 2.09 s.
        EXPECT_LE(item.flightDelay, 0.72f * 2.9f);
        EXPECT_TRUE(item.labelAttached);
    }
    runUntil(*sim, Phase::finished, 10.0f);
    EXPECT_EQ(sim->phase, Phase::finished);
    for (const Item& item : sim->items) {
        EXPECT_EQ(item.flight, Flight::none);
        // Exact equality holds only if landing sets the icon on its target instead of leaving it
        // at the last interpolated point. rest has to move along with it, or the item would later
        // spring to some other place.
        EXPECT_EQ(item.icon.pos, item.home);
        EXPECT_EQ(item.rest, item.home);
        EXPECT_FALSE(item.inDock);
        EXPECT_FALSE(item.icon.gone);
    }
    EXPECT_EQ(sim->dockAlpha, 0.0f);
    EXPECT_EQ(sim->robotAlpha, 0.0f);
}

// An empty list skips puttingBack altogether. Draining is cut off and the gauge drops from 0.4 to
// 0 within the call, without waiting for a step.
TEST(FinishAfterAction, WithNothingToReturnGoesStraightToLeaving)
{
    auto sim = endSim(2);
    sim->phase = Phase::done;
    sim->draining = true;
    sim->bagFill = 0.4f;
    sim->finishAfterAction({});
    EXPECT_EQ(sim->phase, Phase::leaving);
    EXPECT_FALSE(sim->draining);
    EXPECT_EQ(sim->bagFill, 0.0f);
    EXPECT_EQ(sim->items[0].flight, Flight::none);
    runUntil(*sim, Phase::finished, 1.0f);
    EXPECT_EQ(sim->phase, Phase::finished);
}

TEST(FinishAfterAction, FliesTheListedItemsHomeFromTheBag)
{
    auto sim = endSim(3);
    for (Item& item : sim->items) {
        item.inDock = true;
        item.icon.gone = true;
    }
    sim->phase = Phase::done;
    sim->finishAfterAction({ &sim->items[2], &sim->items[0] });
    EXPECT_EQ(sim->phase, Phase::puttingBack);
    EXPECT_EQ(sim->items[1].flight, Flight::none);
    EXPECT_EQ(sim->items[2].flightDelay, 0.0f) << "in list order";
    // Delays grow by 0.72 · 1.4 s divided by the number of listed items, so the second of two
    // leaves after 0.504 s. The position in the list counts, not the item's index: item 2 goes
    // first.
    EXPECT_FLOAT_EQ(sim->items[0].flightDelay, 0.72f * 1.4f / 2.0f);
    EXPECT_EQ(sim->items[0].flightFrom, sim->bagPoint());
    runUntil(*sim, Phase::leaving, 5.0f);
    EXPECT_EQ(sim->items[0].icon.pos, sim->items[0].home);
    EXPECT_FALSE(sim->items[0].inDock);
    // An item that was not listed stays in the dock, and the phase still moves on to leaving
    // without it.
    EXPECT_TRUE(sim->items[1].inDock);
}

// Both items share start, target and timing, so the side of the arc is the only difference and the
// two heights must mirror each other about y = 600.
TEST(Flights, OddAndEvenItemsArcToOppositeSides)
{
    auto sim = endSim(2);
    sim->phase = Phase::done;
    const Vec2 from { 400.0f, 600.0f }, to { 1200.0f, 600.0f };
    sim->launch({ { &sim->items[0], to }, { &sim->items[1], to } }, [&](const Item&) { return from; }, Flight::toTidy, 0.0f);
    // Overrides whatever duration launch chose, so that 60 steps are exactly half of the flight.
    // The remaining distance is then 0.5³ = 0.125 of the way, which puts x at 1,100.
    sim->items[0].flightDur = sim->items[1].flightDur = 1.0f;
    for (int i = 0; i < 60; ++i) {
        sim->updateFlight(sim->items[0], dt);
        sim->updateFlight(sim->items[1], dt);
    }
    const float y0 = sim->items[0].icon.pos.y - 600.0f, y1 = sim->items[1].icon.pos.y - 600.0f;
    EXPECT_GT(std::fabs(y0), 50.0f);
    EXPECT_NEAR(y0, -y1, 1e-3f);
    EXPECT_NEAR(sim->items[0].icon.pos.x, 400.0f + 800.0f * (1.0f - 0.125f), 0.5f) << "ease-out at half way";
}

// Half way in time is a quarter of the way in distance, 0.5² · 100 = 25, and the scale has gone
// down to 0.34 · 0.675 = 0.2295. The second half second lands the item.
TEST(Flights, IntoTheBagEasesInAndShrinks)
{
    auto sim = endSim(1);
    Item& item = sim->items[0];
    item.flight = Flight::toBag;
    item.flightFrom = { 0.0f, 0.0f };
    item.flightTo = { 100.0f, 0.0f };
    item.flightDur = 1.0f;
    // Landing lowers the count, so the one item in the air has to be in it beforehand.
    sim->binCount = 1;
    sim->updateFlight(item, 0.5f);
    EXPECT_FLOAT_EQ(item.icon.pos.x, 25.0f);
    EXPECT_FLOAT_EQ(item.flightScale, 0.34f * (1.0f - 0.65f * 0.5f));
    sim->updateFlight(item, 0.5f);
    EXPECT_EQ(item.flight, Flight::none);
    EXPECT_TRUE(item.inDock);
    EXPECT_EQ(sim->binCount, 0);
}

// During its delay the icon already sits at the start of the flight, not where it lay before
// launch. Only half of the 0.1 s wait has passed, so flightT has not begun to run.
TEST(Flights, AWaitingFlightHoldsStill)
{
    auto sim = endSim(1);
    Item& item = sim->items[0];
    sim->launch({ { &item, { 900.0f, 300.0f } } }, [](const Item&) { return Vec2(10.0f, 10.0f); }, Flight::toHome, 1.0f);
    item.flightDelay = 0.1f;
    sim->updateFlight(item, 0.05f);
    EXPECT_EQ(item.icon.pos, Vec2(10.0f, 10.0f));
    EXPECT_EQ(item.flightT, 0.0f);
}

TEST(Tidy, MakesColumnsFromTheRightEdgeInKindOrder)
{
    // 50 rows fit on a visible area of 5,300 points: (5300 − 25 − 60) / 104 = 50.1.
    auto sim = endSim(120, { 1600.0f, 5300.0f });
    sim->phase = Phase::done;
    sim->startTidy();
    EXPECT_EQ(sim->phase, Phase::tidying);
    float leftmost = 1600.0f;
    for (const Item& item : sim->items) {
        ASSERT_EQ(item.flight, Flight::toTidy);
        leftmost = std::min(leftmost, item.flightTo.x);
    }
    EXPECT_FLOAT_EQ(leftmost, 1600.0f - 72.0f - 2.0f * 126.0f) << "three columns";
    EXPECT_EQ(sim->items[0].flightTo, Vec2(1528.0f, 25.0f + 54.0f));
    EXPECT_EQ(sim->items[49].flightTo, Vec2(1528.0f, 25.0f + 54.0f + 49.0f * 104.0f));
    // Item 49 fills the last of the 50 rows; the next one goes back to the top, one column width
    // of 126 further left.
    EXPECT_EQ(sim->items[50].flightTo, Vec2(1528.0f - 126.0f, 79.0f));
}

TEST(Tidy, PutsKindsInTheirOrderAndLeavesProtectedItemsOut)
{
    auto sim = endSim(4, { 1600.0f, 900.0f }, { Kind::document, Kind::folder, Kind::image, Kind::folder });
    // If the protected folder took a slot, the image would move from 183 down to 287.
    sim->items[3].protected_ = true;
    sim->phase = Phase::done;
    sim->startTidy();
    EXPECT_EQ(sim->items[1].flightTo, Vec2(1528.0f, 79.0f)) << "a single folder first, top right";
    EXPECT_EQ(sim->items[2].flightTo, Vec2(1528.0f, 183.0f));
    EXPECT_EQ(sim->items[0].flightTo, Vec2(1528.0f, 287.0f));
    EXPECT_EQ(sim->items[3].flight, Flight::none);
    runUntil(*sim, Phase::tidied, 5.0f);
    EXPECT_EQ(sim->phase, Phase::tidied);
    EXPECT_EQ(sim->items[1].rest, Vec2(1528.0f, 79.0f));
    EXPECT_EQ(sim->items[1].icon.pos, sim->items[1].rest);
}

// (100 − 25 − 60) / 104 is less than one row. With the minimum of one, three items make three
// columns, the last at x = 800 − 72 − 252 = 476.
TEST(Tidy, AVisibleAreaTooShortForARowStillHasOne)
{
    auto sim = endSim(3, { 800.0f, 100.0f });
    sim->phase = Phase::done;
    sim->startTidy();
    EXPECT_EQ(sim->items[2].flightTo.y, 25.0f + 54.0f);
    EXPECT_FLOAT_EQ(sim->items[2].flightTo.x, 800.0f - 72.0f - 2.0f * 126.0f);
}

TEST(Endings, AProtectedItemFlownHomeSpringsBackThereAfterAPush)
{
    auto sim = endSim(1);
    Item& item = sim->items[0];
    item.protected_ = true;
    sim->phase = Phase::done;
    sim->putBack();
    runUntil(*sim, Phase::leaving, 5.0f);
    ASSERT_EQ(item.rest, item.home);
    item.icon.pos += Vec2(40.0f, -30.0f);
    // Calls updateItems instead of step, so five seconds of spring motion pass without the phase
    // moving on from leaving.
    for (int i = 0; i < 600; ++i)
        sim->updateItems(dt);
    EXPECT_LT(length(item.icon.pos - item.home), 1.0f);
}

} // namespace
} // namespace korvel
