// The run harness's own checks catch what they are there for: a harness whose invariants never fire
// would let every run pass.

#include "simulation/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace korvel {
namespace {

// Damages a healthy simulation in one way at a time and expects the harness to object. Each
// BreakCase pairs a test name with a function that spoils one thing in the Sim, and checkState
// must return nothing before it and something after it. The transition tests do the same for the
// order of phases, first by asking transitionAllowed directly and then by letting a full harness
// run meet a forbidden jump.
struct BreakCase {
    const char* name;
    std::function<void(Sim&)> spoil;
};

class Invariants : public testing::TestWithParam<BreakCase> {};

TEST_P(Invariants, CatchABrokenState)
{
    harness::Scenario s;
    s.entries = scenes::desk(6, 1600.0f, 900.0f);
    auto sim = harness::makeSim(s);
    for (int i = 0; i < 300; ++i)
        sim->step(harness::kStep);
    // Without this, a violation that was there all along would make every case pass, whatever its
    // spoil function did.
    ASSERT_TRUE(harness::checkState(*sim).empty());
    GetParam().spoil(*sim);
    EXPECT_FALSE(harness::checkState(*sim).empty());
}

// The values lie just past their limits: 3.2 is above pi and 1.2 above a full gauge. The names
// become part of the test names, so GoogleTest needs them unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Spoilt, Invariants,
    testing::Values(BreakCase { "notANumber", [](Sim& s) { s.items[2].icon.vel.x = NAN; } },
        BreakCase { "infinity", [](Sim& s) { s.v = INFINITY; } },
        BreakCase { "headingPastPi", [](Sim& s) { s.heading = 3.2f; } },
        BreakCase { "binCountOff", [](Sim& s) { s.binCount += 1; } },
        BreakCase { "protectedSwallowed", [](Sim& s) { s.items[0].protected_ = true; s.items[0].icon.ingesting = true; } },
        BreakCase { "gaugeOver", [](Sim& s) { s.bagFill = 1.2f; } },
        BreakCase { "trailOverItsCap", [](Sim& s) { s.trail.assign(1602, Vec2()); } },
        BreakCase { "particlesOverTheirCap", [](Sim& s) { s.particles.assign(2302, Particle {}); } }),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

TEST(Transitions, OnlyTheRunMachinesChangesAreAllowed)
{
    EXPECT_TRUE(harness::transitionAllowed(Phase::cleaning, Phase::hunting));
    EXPECT_TRUE(harness::transitionAllowed(Phase::emptying, Phase::undocking));
    EXPECT_TRUE(harness::transitionAllowed(Phase::tidied, Phase::leaving));
    EXPECT_FALSE(harness::transitionAllowed(Phase::cleaning, Phase::done));
    EXPECT_FALSE(harness::transitionAllowed(Phase::hunting, Phase::cleaning));
    EXPECT_FALSE(harness::transitionAllowed(Phase::finished, Phase::dropping));
    EXPECT_FALSE(harness::transitionAllowed(Phase::scanning, Phase::returning));
}

TEST(Transitions, ARunThatSkipsAPhaseIsReported)
{
    harness::Scenario s;
    s.entries = scenes::desk(3, 1600.0f, 900.0f);
    s.maxSeconds = 5.0f;
    harness::RunOptions options;
    // Runs after the step and rewrites the phase, so the harness sees undocking followed by
    // hunting with cleaning left out.
    options.afterStep = [](Sim& sim) {
        if (sim.phase == Phase::undocking)
            sim.phase = Phase::hunting;
    };
    harness::RunResult r = harness::run(s, options);
    // Must stop the test when the list is empty, because front() is read next.
    ASSERT_FALSE(r.violations.empty());
    EXPECT_NE(r.violations.front().find("undocking -> hunting"), std::string::npos) << r.violations.front();
}

} // namespace
} // namespace korvel
