// Emptying the bin into the dock's bag, the items' scripted flights, and the four ways a run ends:
// discard (the bag drains in the picture), tidy (icons fly into columns), put back (every icon flies
// home), and after the real file work the items that stayed fly home.

#include "Korvel/simulation/Sim.h"

#include "Korvel/simulation/Angle.h"
#include "Korvel/simulation/Tuning.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

using namespace tuning;

// Expects a in 0 to 1; callers clamp first. The slope is zero at both ends.
float smoothstep01(float a)
{
    return a * a * (3.0f - 2.0f * a);
}

} // namespace

// Must run before flyEmptying, which takes items from the back of this queue at the rate set here.
void Sim::prepareEmptying()
{
    emptyQueue.clear();
    for (Item& item : items) {
        if (item.inBin)
            emptyQueue.push_back(&item);
    }
    const float n = static_cast<float>(emptyQueue.size());
    // The lower bound is itself held to emptyCap, because std::clamp requires that it not exceed
    // the upper one.
    emptyDuration = std::clamp(emptyPerItem * n, std::min(emptyCap, emptyMin), emptyCap);
    // All items leave within emptyShare of the duration, and the rest is time for the last ones to
    // land.
    emptyRate = n / (emptyShare * emptyDuration);
    emptyAcc = 0;
}

void Sim::flyEmptying(float dt)
{
    if (emptyQueue.empty())
        return;
    // The fraction carries over between steps, so the rate does not depend on the step length. At
    // 10 items per second and dt = 0.016 each step adds 0.16, and the first item leaves on the
    // seventh step; a long step can release several.
    emptyAcc += emptyRate * dt;
    const Vec2 bag = bagPoint();
    while (emptyAcc >= 1.0f && !emptyQueue.empty()) {
        // The last one swallowed is the first out.
        Item& item = *emptyQueue.back();
        emptyQueue.pop_back();
        emptyAcc -= 1.0f;

        // From here to the landing the item is in neither bin nor dock, and its flight value marks
        // it as busy. binCount and binBytes fall only when updateFlight lands it.
        item.inBin = false;
        item.flight = Flight::toBag;
        float fx = uniform(-18.0f, 18.0f);
        float fy = uniform(-18.0f, 18.0f);
        item.flightFrom = pos + Vec2(fx, fy);
        float tx = uniform(-46.0f, 46.0f);
        float ty = uniform(-14.72f, 14.72f);
        item.flightTo = bag + Vec2(tx, ty);
        item.flightT = 0;
        item.flightDelay = 0;
        item.flightDur = toBagTime;
        item.flightSpin = uniform(-9.0f, 9.0f);
        item.flightScale = 0.34f;
        item.icon.gone = false;
        item.icon.ingesting = false;
        item.icon.pos = item.flightFrom;
        item.icon.agit = 0;
        item.icon.pull = 0;
        item.icon.ang = uniform(-1.0f, 1.0f);
    }
}

// Moves one item along its scripted path. Flights to the bag speed up and shrink; the others slow
// down, bow sideways and grow to full size.
void Sim::updateFlight(Item& item, float dt)
{
    if (item.flightDelay > 0.0f) {
        item.flightDelay -= dt;
        return;
    }
    // flightT is the progress from 0 to 1. The cap makes the last step hit exactly 1, so the icon
    // ends on its target and the landing branch runs.
    const float f = std::min(1.0f, item.flightT + dt / item.flightDur);
    item.flightT = f;
    const Vec2 d = item.flightTo - item.flightFrom;
    Body& icon = item.icon;
    bool landed = false;

    if (item.flight == Flight::toBag) {
        const float e = f * f;
        icon.pos = item.flightFrom + d * e;
        item.flightScale = 0.34f * (1.0f - 0.65f * f);
        icon.ang += item.flightSpin * dt;
        if (f >= 1.0f) {
            item.flight = Flight::none;
            item.inDock = true;
            icon.gone = true;
            binCount -= 1;
            binBytes -= item.entry.bytes;
            // Each item adds an equal share of the whole set: 5 landed out of 20 fill a quarter.
            // The lower limit of 1 avoids a division by zero.
            float share = 1.0f / static_cast<float>(std::max<std::size_t>(items.size(), 1));
            bagFill = std::clamp(bagFill + share, 0.0f, 1.0f);
            tickBudget += bagTick;
            landed = true;
        }
    } else {
        const float g = 1.0f - f;
        // Most of the way is covered early: at half time e is already 0.875.
        const float e = 1.0f - g * g * g;
        // The sine is zero at both ends, so the bow bends the path without moving its start or
        // target. Odd items bow to the other side, which spreads the flock.
        float arc = std::sin(kPi * f) * std::min(arcMax, arcShare * length(d));
        if (item.index % 2 != 0)
            arc = -arc;
        icon.pos = item.flightFrom + d * e + Vec2(-d.y, d.x).unit() * arc;
        // Starts at the 0.18 that launch sets and is full size after 80% of the flight.
        item.flightScale = 0.18f + 0.82f * smoothstep01(std::clamp(f / 0.8f, 0.0f, 1.0f));
        // Here flightSpin is a starting angle that fades to zero, not a rate as on the way to the
        // bag, so icons arrive upright.
        icon.ang = (1.0f - e) * item.flightSpin;
        if (f >= 1.0f) {
            item.flight = Flight::none;
            // launch leaves inDock and inBin as they were; they are cleared only on landing. The
            // item is then a normal body at rest again, with its label back on.
            item.inDock = false;
            item.inBin = false;
            icon.pos = item.flightTo;
            icon.gone = false;
            icon.vel = {};
            icon.ang = 0;
            icon.angV = 0;
            icon.agit = 0;
            item.labelAttached = true;
            item.label.ingesting = false;
            item.label.gone = false;
            item.label.pull = 0;
            item.labelLost = 0;
            item.flightScale = 1;
            item.land = 1;
            // The spring of protected items pulls towards rest, so it has to match the landing
            // place.
            item.rest = item.flightTo;
            tickBudget += landingTick;
            landed = true;
        }
    }

    // The landings of a flock make a patter of ticks.
    if (landed && tickBudget > 1.0f) {
        // Set to zero rather than lowered by one, so a crowd landing together gives one tick and
        // not a backlog.
        tickBudget = 0;
        sound([](SimAudio& a) { a.tick(); });
    }
}

// Overwrites any flight under way, so it can redirect items in mid-air. With no pairs the loop
// does not run and n = 0 is never divided by.
void Sim::launch(const std::vector<std::pair<Item*, Vec2>>& pairs, const StartRule& from, Flight flight, float spread)
{
    const float n = static_cast<float>(pairs.size());
    const float stagger = launchStagger * spread;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        Item& item = *pairs[i].first;
        // The rule has to be asked before the fields below change, since it may read the icon's
        // present position.
        const Vec2 start = from(item);
        item.flightFrom = start;
        item.flight = flight;
        item.flightTo = pairs[i].second;
        item.icon.ingesting = false;
        item.icon.gone = false;
        item.icon.pos = start;
        item.icon.agit = 0;
        item.icon.pull = 0;
        item.flightT = 0;
        // All starts fall within stagger, however many items there are: with a stagger of 1 s and
        // 100 items they leave 0.01 s apart, the last at 0.99 s.
        item.flightDelay = static_cast<float>(i) * stagger / n;
        item.flightDur = uniform(0.75f, 1.0f);
        item.flightSpin = uniform(-2.5f, 2.5f);
        item.flightScale = 0.18f;
        item.labelAttached = true;
        item.label.pull = 0;
        item.label.ingesting = false;
        item.label.gone = false;
    }
}

// Acts once, and only from the done phase. It records the choice and starts the draining but moves
// no item; finishAfterAction ends the draining.
void Sim::discard(CleanMode how)
{
    if (phase != Phase::done || discarded || how == CleanMode::tidy)
        return;
    discarded = how;
    draining = true;
    sound([](SimAudio& a) { a.setRoarTarget(0.7f); });
    status = doneStatus();
}

// Items that stayed fly home from the bag; with none the run goes straight to leaving.
void Sim::finishAfterAction(const std::vector<Item*>& returning)
{
    draining = false;
    bagFill = 0;
    sound([](SimAudio& a) { a.setRoarTarget(0.0f); });
    if (returning.empty()) {
        setPhase(Phase::leaving);
        return;
    }
    std::vector<std::pair<Item*, Vec2>> pairs;
    pairs.reserve(returning.size());
    for (Item* item : returning)
        pairs.emplace_back(item, item->home);
    const Vec2 bag = bagPoint();
    launch(pairs, [bag](const Item&) { return bag; }, Flight::toHome, finishSpread);
    setPhase(Phase::puttingBack);
}

// Also allowed during tidying, when launch replaces the flights still under way. Items in the dock
// start from the bag, the others from where their icon is.
void Sim::putBack()
{
    if (phase != Phase::done && phase != Phase::tidying && phase != Phase::tidied)
        return;
    draining = false;
    setPhase(Phase::puttingBack);
    led = Vec3(0.5f, 0.75f, 1.0f);
    std::vector<std::pair<Item*, Vec2>> pairs;
    pairs.reserve(items.size());
    for (Item& item : items)
        pairs.emplace_back(&item, item.home);
    const Vec2 bag = bagPoint();
    launch(pairs, [bag](const Item& item) { return item.inDock ? bag : item.icon.pos; }, Flight::toHome, putBackSpread);
    sound([](SimAudio& a) { a.setRoarTarget(0.55f); });
    bagFill = 0;
}

void Sim::startTidy()
{
    setPhase(Phase::tidying);

    std::vector<Item*> order;
    order.reserve(items.size());
    // One pass per kind groups the icons by kind and keeps the order of items within each.
    // Protected items are left out and stay where they are.
    for (Kind::Value kind : Kind::allCases) {
        for (Item& item : items) {
            if (!item.protected_ && item.entry.kind == kind)
                order.push_back(&item);
        }
    }

    const int n = static_cast<int>(order.size());
    // At least one row, even on a very low area, since the divisions below need it.
    const int rows = std::max(1, static_cast<int>((wall.max.y - wall.min.y - tidyTopRoom) / tidyRowStep));
    // Rounds up: 23 items in rows of 10 make (23 + 9) / 10 = 3 columns.
    const int columns = (n + rows - 1) / rows;
    // The gap narrows when there are too many columns for the width. The lower limit of 1 covers
    // zero or one column.
    const float gap = std::min(tidyColumnGap, (size.x - tidyEdgeRoom) / static_cast<float>(std::max(columns - 1, 1)));

    std::vector<std::pair<Item*, Vec2>> pairs;
    pairs.reserve(order.size());
    for (int k = 0; k < n; ++k) {
        // Fills each column downwards, starting at the right edge: with 10 rows, k = 23 gives
        // column 2, row 3. The division has to stay in integers, before the cast.
        const float column = static_cast<float>(k / rows);
        const float row = static_cast<float>(k % rows);
        pairs.emplace_back(order[k], Vec2(size.x - tidyRight - column * gap, wall.min.y + tidyTop + row * tidyRowStep));
    }
    const Vec2 bag = bagPoint();
    launch(pairs, [bag](const Item&) { return bag; }, Flight::toTidy, tidySpread);
    sound([](SimAudio& a) { a.setRoarTarget(0.0f); });
}

} // namespace korvel
