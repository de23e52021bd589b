// Whole runs from the dock to finished on desks of several sizes, on a wide and a small screen, in
// each end mode, with every invariant checked at every step.

#include "simulation/support/Harness.h"

#include <gtest/gtest.h>

#include <tuple>

namespace korvel {
namespace {

using harness::Scenario;

struct RunCase {
    int items; // -1: the sample desktop
    bool wide;
};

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

    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_TRUE(r.reachedDone);
    EXPECT_TRUE(r.reachedFinished) << "stuck in " << phaseName(r.phases.back());
    const int n = static_cast<int>(s.entries.size());
    EXPECT_EQ(r.collected, n) << "every unprotected item is collected";
    if (n <= 40)
        EXPECT_EQ(r.midRunEmptyings, 0) << "a small desk never empties mid-run";
}

const RunCase shortCases[] = {
    { -1, true }, { -1, false }, { 0, true }, { 0, false }, { 1, true }, { 1, false }, { 2, true }, { 2, false },
    { 40, true }, { 40, false }, { 41, true }, { 41, false }, { 42, true }, { 42, false },
    { 135, true }, { 135, false }, { 300, true }, { 300, false },
};

INSTANTIATE_TEST_SUITE_P(Desks, WholeRun,
    testing::Combine(testing::ValuesIn(shortCases), testing::ValuesIn(allCleanModes)), caseName);

} // namespace
} // namespace korvel
