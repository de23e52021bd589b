// Whole runs of the 2,500-item desk (and a crowded small screen) in every end mode, with every
// invariant checked at every step. Seconds each, so kept out of the quick suite.

#include "simulation/support/Harness.h"

#include <gtest/gtest.h>

#include <tuple>

namespace korvel {
namespace {

using harness::Scenario;

class BigDesk : public testing::TestWithParam<std::tuple<bool, CleanMode>> {};

TEST_P(BigDesk, ReachesDoneThenFinished)
{
    auto [wide, mode] = GetParam();
    Scenario s;
    s.screen = wide ? scenes::wide() : scenes::small();
    s.entries = wide ? scenes::desk2500() : scenes::desk(1000, 800.0f, 600.0f);
    for (int i = 0; i < static_cast<int>(s.entries.size()); i += 10)
        s.protectedItems.push_back(i);
    s.mode = mode;
    s.maxSeconds = 1800.0f;
    harness::RunResult r = harness::run(s);
    EXPECT_TRUE(r.violations.empty()) << r.violations.front();
    EXPECT_TRUE(r.reachedDone);
    EXPECT_TRUE(r.reachedFinished) << "stuck in " << phaseName(r.phases.back());
    EXPECT_EQ(r.collected, static_cast<int>(s.entries.size() - s.protectedItems.size()));
}

INSTANTIATE_TEST_SUITE_P(Desks, BigDesk, testing::Combine(testing::Bool(), testing::ValuesIn(allCleanModes)),
    [](const testing::TestParamInfo<std::tuple<bool, CleanMode>>& info) {
        return std::string(std::get<0>(info.param) ? "desk2500_1600x900_" : "desk1000_800x600_")
            + std::string(cleanModeName(std::get<1>(info.param)));
    });

} // namespace
} // namespace korvel
