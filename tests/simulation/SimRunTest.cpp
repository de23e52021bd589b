// Whole runs from the dock to finished on desks of several sizes, on a wide and a small screen, in
// each end mode, with every invariant checked at every step.

#include "simulation/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

namespace korvel {
namespace {

using harness::Scenario;

// Runs go through harness::run, which takes a Scenario and returns the phases visited, the counts,
// the rule violations and the recorded sounds. One table crosses desk sizes and screens with the
// end modes; another starts from the sample desktop, lets a setup change the Scenario, and may
// interfere after each step. Both expect an empty list of violations and a run that reaches
// finished. The helpers that interfere keep their progress in thread-local variables, which they
// reset when they see finished.
struct RunCase {
    int items; // -1: the sample desktop
    bool wide;
};

// Gives names such as 40items_1600x900_ followed by the mode. The sample needs its own word,
// because a minus sign is not allowed in a test name.
std::string caseName(const testing::TestParamInfo<std::tuple<RunCase, CleanMode>>& info)
{
    auto [c, mode] = info.param;
    std::string n = c.items < 0 ? "sample" : std::to_string(c.items) + "items";
    return n + (c.wide ? "_1600x900_" : "_800x600_") + std::string(cleanModeName(mode));
}

class WholeRun : public testing::TestWithParam<std::tuple<RunCase, CleanMode>> {};

TEST_P(WholeRun, ReachesDoneThenFinishedWithEveryInvariantHolding)
{
    auto [c, mode] = GetParam();
    Scenario s;
    s.screen = c.wide ? scenes::wide() : scenes::small();
    s.entries = c.items < 0 ? scenes::sampleDesktop(s.screen.size.x, s.screen.size.y)
                            : scenes::desk(c.items, s.screen.size.x, s.screen.size.y);
    s.mode = mode;
    harness::RunResult r = harness::run(s);

    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list. The same holds for the other messages streamed into checks here.
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_TRUE(r.reachedDone);
    EXPECT_TRUE(r.reachedFinished) << "stuck in " << phaseName(r.phases.back());
    const int n = static_cast<int>(s.entries.size());
    EXPECT_EQ(r.collected, n) << "every unprotected item is collected";
    // The limit is tested on the real item count, so it also holds for the sample if that is small
    // enough. Larger desks may empty on the way, and nothing is claimed about how often.
    if (n <= 40) {
        EXPECT_EQ(r.midRunEmptyings, 0) << "a small desk never empties mid-run";
    }
}

// Empty, single and double desks cover the smallest inputs, and 40, 41 and 42 lie around the size
// up to which no mid-run emptying is allowed. Each size runs on both screens.
const RunCase shortCases[] = {
    { -1, true }, { -1, false }, { 0, true }, { 0, false }, { 1, true }, { 1, false }, { 2, true }, { 2, false },
    { 40, true }, { 40, false }, { 41, true }, { 41, false }, { 42, true }, { 42, false },
    { 135, true }, { 135, false }, { 300, true }, { 300, false },
};

INSTANTIATE_TEST_SUITE_P(Desks, WholeRun,
    testing::Combine(testing::ValuesIn(shortCases), testing::ValuesIn(allCleanModes)), caseName);

TEST(RunSounds, MelodiesMarkTheRunsMoments)
{
    Scenario s;
    s.entries = scenes::sampleDesktop(1600.0f, 900.0f);
    s.mode = CleanMode::trash;
    s.returning = { 4 };
    harness::RunResult r = harness::run(s);
    ASSERT_TRUE(r.reachedFinished);
    // The expected list holds arrived and docked twice with backToWork between them, which is
    // right only for exactly one mid-run emptying.
    ASSERT_EQ(r.midRunEmptyings, 1);
    using Notes = std::vector<float>;
    // The values must equal the recorded ones exactly, as the vectors are compared without a
    // tolerance. The item in returning is what brings the putBack melody at the end.
    const Notes dropped { 659, 0.09f, 880, 0.09f, 1175, 0.16f }, mapped { 880, 0.08f, 1319, 0.14f },
        arrived { 740, 0.08f, 587, 0.12f }, docked { 523, 0.09f, 659, 0.09f, 784, 0.09f, 1047, 0.2f },
        backToWork { 659, 0.09f, 880, 0.14f }, final { 784, 0.1f, 988, 0.1f, 1175, 0.1f, 1568, 0.3f },
        trashed { 659, 0.08f, 523, 0.16f }, putBack { 1047, 0.08f, 784, 0.08f, 523, 0.14f };
    std::vector<Notes> melodies;
    for (const RecordingAudio::Call& c : r.audio->calls("chirp")) {
        if (c.values.size() > 2 && c.values.front() != 494.0f) // not a landing ring nor a bump
            melodies.push_back(c.values);
    }
    EXPECT_EQ(melodies, (std::vector<Notes> { dropped, mapped, arrived, docked, backToWork, arrived, docked, final,
                            trashed, putBack }));
}

// ---- The shell's other reactions, the user's hand, and stragglers ----

struct ScriptCase {
    // A case without a hand passes nullptr and runs undisturbed; check may be left out altogether.
    const char* name;
    std::function<void(Scenario&)> setup;
    std::function<void(Sim&)> hand; // after every step
    std::vector<Phase> mustVisit;
    std::function<void(const harness::RunResult&)> check = nullptr;
};

bool heard(const harness::RunResult& r, const std::string& hook, float first)
{
    // Looks at the first value of each call alone and compares it exactly, which is enough to tell
    // one sound of a hook from another.
    for (const RecordingAudio::Call& c : r.audio->calls(hook)) {
        if (!c.values.empty() && c.values.front() == first)
            return true;
    }
    return false;
}

class ScriptedRun : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptedRun, ReachesFinishedWithEveryInvariantHolding)
{
    const ScriptCase& c = GetParam();
    Scenario s;
    s.entries = scenes::sampleDesktop(1600.0f, 900.0f);
    // Runs after the sample desktop is filled in, so a case can replace the entries or the screen.
    // The expected count below uses the changed Scenario.
    c.setup(s);
    harness::RunOptions options;
    options.afterStep = c.hand;
    harness::RunResult r = harness::run(s, options);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_TRUE(r.reachedFinished) << "stuck in " << phaseName(r.phases.back());
    for (Phase p : c.mustVisit)
        EXPECT_NE(std::find(r.phases.begin(), r.phases.end(), p), r.phases.end()) << "never in " << phaseName(p);
    EXPECT_EQ(r.collected, static_cast<int>(s.entries.size() - s.protectedItems.size()));
    if (c.check)
        c.check(r);
}

// Holds the robot for two seconds early in the cleaning and puts it down at the far side.
void carryOnce(Sim& sim)
{
    // -1 means not yet carried; from 0 it counts the steps held. At 240, two seconds, the robot is
    // put down at its mirrored x, kept inside the walk area. The count then stays at 240, so it is
    // not picked up again.
    static thread_local int held = -1;
    if (sim.phase == Phase::cleaning && held < 0 && sim.phaseT > 3.0f && sim.hitRobot(sim.pos)) {
        sim.pickUp();
        held = 0;
    } else if (held >= 0 && sim.picked) {
        if (++held == 240) {
            sim.pos = sim.clampToWalk(Vec2(sim.size.x - sim.pos.x, sim.pos.y));
            sim.dropRobot();
        }
    }
    // The variable outlives the run, so without this a later run on the same thread would never be
    // carried.
    if (sim.phase == Phase::finished)
        held = -1;
}

// Pauses the run for two seconds once it is cleaning.
void pauseOnce(Sim& sim)
{
    static thread_local float pausedAt = -1;
    if (sim.phase == Phase::cleaning && pausedAt < 0 && sim.phaseT > 2.0f) {
        sim.paused = true;
        // The pause is timed with t, which goes on while paused; phaseT stands still and would
        // never end it. The stored time stays set after the resume and so prevents a second pause.
        pausedAt = sim.t;
    } else if (sim.paused && sim.t - pausedAt > 2.0f) {
        sim.paused = false;
    }
    if (sim.phase == Phase::finished)
        pausedAt = -1;
}

// Keeps the pointer just ahead of the robot for a while: it bumps and turns away.
void pointerInTheWay(Sim& sim)
{
    // The pointer is placed anew after each step, 100 points along the current heading, so turning
    // away does not shake it off until the window closes.
    if (sim.phase == Phase::cleaning && sim.phaseT > 2.0f && sim.phaseT < 6.0f)
        sim.mouse = sim.pos + Vec2(std::cos(sim.heading), std::sin(sim.heading)) * 100.0f;
    else
        sim.mouse.reset();
}

// The skipFinalClick case clears discardAfter, so the discard cannot come from the scripted click.
INSTANTIATE_TEST_SUITE_P(Shell, ScriptedRun,
    testing::Values(
        ScriptCase { "protectedItemsStayAndFailedOnesReturn", [](Scenario& s) { s.protectedItems = { 0, 11, 30 }; s.returning = { 5, 6 }; },
            nullptr, { Phase::puttingBack } },
        ScriptCase { "skipFinalClickDiscardsOnItsOwn", [](Scenario& s) { s.skipFinalClick = true; s.discardAfter.reset(); s.mode = CleanMode::delete_; },
            nullptr, { Phase::done, Phase::leaving } },
        ScriptCase { "putBackAfterDone", [](Scenario& s) { s.putBackAfter = 1.0f; }, nullptr, { Phase::puttingBack } },
        ScriptCase { "putBackAfterTidied", [](Scenario& s) { s.mode = CleanMode::tidy; s.putBackAfter = 0.5f; }, nullptr,
            { Phase::tidying, Phase::tidied, Phase::puttingBack } },
        ScriptCase { "tidyReturnsTheFailedOnes", [](Scenario& s) { s.mode = CleanMode::tidy; s.returning = { 1, 2 }; }, nullptr,
            { Phase::tidied, Phase::puttingBack } },
        ScriptCase { "realRun", [](Scenario& s) { s.realRun = true; }, nullptr, { Phase::done } },
        ScriptCase { "robotCarriedAcrossTheDesk", [](Scenario&) {}, carryOnce, { Phase::cleaning },
            [](const harness::RunResult& r) {
                EXPECT_TRUE(heard(r, "chirp", 988.0f)) << "picked up";
                // 0.55 tells the put-down from the other thuds, 1.0 for the landing and 0.7 for a
                // delete.
                EXPECT_TRUE(heard(r, "thud", 0.55f)) << "put down";
            } },
        ScriptCase { "pausedForTwoSeconds", [](Scenario&) {}, pauseOnce, { Phase::cleaning } },
        ScriptCase { "pointerInTheWay", [](Scenario&) {}, pointerInTheWay, { Phase::cleaning },
            [](const harness::RunResult& r) { EXPECT_TRUE(heard(r, "chirp", 494.0f)) << "bumped into the pointer"; } },
        ScriptCase { "stragglersInTheCornersAreHunted",
            [](Scenario& s) {
                // Six icons sit close to the screen's edges or low beside the dock, where the
                // lanes may leave some behind; the case requires a visit to hunting and still
                // expects all seven to be collected.
                s.entries = scenes::at({ { 30.0f, 40.0f }, { 1580.0f, 60.0f }, { 30.0f, 880.0f }, { 1580.0f, 890.0f },
                    { 800.0f, 880.0f }, { 800.0f, 500.0f }, { 400.0f, 300.0f } }, 5000000000);
            },
            nullptr, { Phase::hunting } },
        ScriptCase { "dockAtTheLeftEdge", [](Scenario& s) { s.dockX = 120.0f; }, nullptr, { Phase::done } },
        ScriptCase { "tinyScreen",
            [](Scenario& s) { s.screen = scenes::screenOf(320.0f, 240.0f); s.entries = scenes::desk(12, 320.0f, 240.0f); },
            nullptr, { Phase::done } }),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel
