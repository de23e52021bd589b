// The same scenario gives the same run, step by step: twice in one process, with and without a sound
// sink, and when stepped by a frame driver's accumulator of uneven frame times.

#include "simulation/support/Harness.h"

#include "Korvel/core/SeededRNG.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using harness::Scenario;

// Items 3 and 17 are both protected and returning, while 20 is returning only, so the run covers
// both combinations.
Scenario sampleRun(CleanMode mode)
{
    Scenario s;
    s.entries = scenes::sampleDesktop(1600.0f, 900.0f);
    s.mode = mode;
    s.protectedItems = { 3, 17 };
    s.returning = { 3, 17, 20 };
    return s;
}

// Sizes are compared first, so the loop cannot index past the shorter run. A failed ASSERT leaves
// only this helper, not the calling test.
void expectSameDigests(const harness::RunResult& a, const harness::RunResult& b)
{
    ASSERT_EQ(a.digests.size(), b.digests.size());
    // Entry i is the state after step i + 1. Stopping at the first difference names the step where
    // the runs part, as later ones would differ anyway.
    for (std::size_t i = 0; i < a.digests.size(); ++i)
        ASSERT_EQ(a.digests[i], b.digests[i]) << "first difference at step " << i + 1;
}

TEST(SimDeterminism, TwoRunsOfOneScenarioAreIdenticalStepByStep)
{
    harness::RunOptions keep;
    keep.keepDigests = true;
    for (CleanMode mode : allCleanModes) {
        Scenario s = sampleRun(mode);
        harness::RunResult a = harness::run(s, keep);
        harness::RunResult b = harness::run(s, keep);
        // Two runs that both stopped early could match without ever covering the end of the
        // scenario.
        ASSERT_TRUE(a.reachedFinished);
        expectSameDigests(a, b);
    }
}

// Guards the other tests: a digest blind to small changes would make every comparison here pass.
TEST(SimDeterminism, TheDigestSeesAChange)
{
    Scenario s = sampleRun(CleanMode::trash);
    auto sim = harness::makeSim(s);
    // Five simulated seconds at 120 steps each, so the run is under way when the icon is nudged.
    for (int i = 0; i < 600; ++i)
        sim->step(harness::kStep);
    std::uint64_t before = harness::digest(*sim);
    sim->items[5].icon.pos.x += 0.001f;
    EXPECT_NE(before, harness::digest(*sim));
}

TEST(SimDeterminism, AbsentSoundSinkEqualsRecordingSink)
{
    harness::RunOptions keep;
    keep.keepDigests = true;
    Scenario heard = sampleRun(CleanMode::delete_);
    Scenario silent = heard;
    silent.withAudio = false;
    harness::RunResult a = harness::run(heard, keep);
    harness::RunResult b = harness::run(silent, keep);
    // Shows that the sink was really in use; with an empty log the comparison would prove nothing.
    ASSERT_GT(a.audio->log.size(), 50u);
    expectSameDigests(a, b);
}

TEST(SimDeterminism, ASinkThatGoesAwayMidRunLeavesTheRunUnchanged)
{
    Scenario s = sampleRun(CleanMode::trash);
    // Has no sink from the start. Both runs advance in step and are compared each time, so a
    // difference caused by losing the sink shows at the step where it arises.
    auto reference = harness::makeSim(s);
    auto sink = std::make_shared<RecordingAudio>();
    auto sim = harness::makeSim(s, sink);
    for (int i = 0; i < 6000; ++i) {
        if (i == 2000)
            sink.reset(); // the synthesizer is gone: the Sim keeps running silently
        reference->step(harness::kStep);
        sim->step(harness::kStep);
        ASSERT_EQ(harness::digest(*reference), harness::digest(*sim)) << "step " << i;
    }
}

TEST(SimDeterminism, AccumulatorOfUnevenFramesEqualsFixedStepping)
{
    harness::RunOptions keep;
    keep.keepDigests = true;
    Scenario s = sampleRun(CleanMode::tidy);
    s.discardAfter.reset();
    s.maxSeconds = 40.0f;
    harness::RunResult fixed = harness::run(s, keep);

    auto sim = harness::makeSim(s);
    harness::FixedStepper stepper;
    SeededRNG frames(42);
    int steps = 0;
    int checked = 0;
    // Frames yield varying numbers of steps, so the last one may run past the recorded digests.
    while (steps < static_cast<int>(fixed.digests.size())) {
        // Frame times from 2 ms to 60 ms; the long ones hit the 0.05 s clamp and the eight-step cap.
        float frame = frames.uniform(0.002f, 0.06f);
        steps += stepper.advance(*sim, frame);
        // Before the first step there is no digest to compare with, and past the end there is none
        // left.
        if (steps == 0 || steps > static_cast<int>(fixed.digests.size()))
            continue;
        // Only the state at the end of a frame can be seen here, so it is held against the fixed
        // run's digest for that same step count.
        ASSERT_EQ(harness::digest(*sim), fixed.digests[static_cast<std::size_t>(steps - 1)]) << "after step " << steps;
        ++checked;
    }
    // Fails if the loop skipped its comparisons instead of making them.
    EXPECT_GT(checked, 100);
}

TEST(SimDeterminism, FrameStepperCapsAFrameAtEightSteps)
{
    Scenario s;
    s.entries = scenes::desk(5, 1600.0f, 900.0f);
    auto sim = harness::makeSim(s);
    harness::FixedStepper stepper;
    // Two seconds are cut to 0.05 s, and 0.05 × 120 gives 6 steps. The time cut off is not made up
    // later, or the next call would step too.
    EXPECT_EQ(stepper.advance(*sim, 2.0f), 6) << "a stall counts as 0.05 s";
    EXPECT_EQ(stepper.advance(*sim, 0.004f), 0);
    // 0.004 + 0.005 = 0.009 s, just over one step of 1/120 s (about 0.0083).
    EXPECT_EQ(stepper.advance(*sim, 0.005f), 1) << "the remainder carries over";
}

} // namespace
} // namespace korvel
