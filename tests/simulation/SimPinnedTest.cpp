// The sample desktop's runs pinned to committed values: the step count and the digest of the final
// state for each clean mode, and for a seeded cat of every mood. Two runs in one process agreeing
// (the determinism tests) cannot catch a change that alters every run alike — a tuning constant off
// by one ulp, a reordered float expression, a compiler flag such as fused multiply-add; these can.
//
// When a change is MEANT to alter the runs (new tuning, a behaviour fix): check the runs another way
// (the behaviour tests, a film of the sample desktop), then paste the values this test prints over
// the old ones, in the same commit as the change.
#include "simulation/support/Harness.h"

#include "Korvel/simulation/cat/CatActor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace korvel {
namespace {

using harness::Scenario;

Scenario sampleRun(CleanMode mode)
{
    Scenario s;
    s.entries = scenes::sampleDesktop(1600.0f, 900.0f);
    s.mode = mode;
    s.dockX = 800.0f;
    s.protectedItems = { 3, 17 };
    s.returning = { 3, 17, 20 };
    return s;
}

struct Pinned {
    std::string name;
    CleanMode mode;
    std::optional<CatActor::Mood> cat;
    int steps;
    std::uint64_t digest;
};

class SimPinned : public testing::TestWithParam<Pinned> {};

TEST_P(SimPinned, EndsAsCommitted)
{
    const Pinned& c = GetParam();
    harness::RunOptions options;
    std::shared_ptr<CatActor> cat;
    if (c.cat) {
        cat = CatActor::pick(*c.cat, CatRandom::seeded(20 + static_cast<std::uint64_t>(*c.cat)));
        options.setUp = [&cat](Sim& sim) { sim.cat = cat; };
    }
    // The final state, and the cat's path step by step (the state's digest leaves the cat out, and
    // a cat that only hides never touches the rest).
    std::uint64_t last = 0;
    std::uint64_t catPath = 0xcbf29ce484222325ull;
    options.afterStep = [&last, &catPath, &cat](Sim& sim) {
        last = harness::digest(sim);
        if (cat)
            for (float v : { cat->pos.x, cat->pos.y, cat->heading })
                catPath = (catPath ^ std::bit_cast<std::uint32_t>(v)) * 0x100000001b3ull;
    };
    const harness::RunResult r = harness::run(sampleRun(c.mode), options);
    ASSERT_TRUE(r.reachedFinished);
    EXPECT_EQ(r.steps, c.steps) << c.name;
    last ^= catPath;
    EXPECT_EQ(last, c.digest) << c.name << ": " << r.steps << ", 0x" << std::hex << last << "ull";
}

using Mood = CatActor::Mood;

INSTANTIATE_TEST_SUITE_P(
    Sample, SimPinned,
    testing::Values(Pinned{"tidy", CleanMode::tidy, std::nullopt, 7867, 0xf7a276c40e7099fcull},
                    Pinned{"trash", CleanMode::trash, std::nullopt, 7632, 0xc8cd298044f2beddull},
                    Pinned{"delete", CleanMode::delete_, std::nullopt, 7632, 0x698bd8fed23a4792ull},
                    Pinned{"supervisor", CleanMode::trash, Mood::supervisor, 10985, 0x86a523259c0a00edull},
                    Pinned{"loaf", CleanMode::trash, Mood::loaf, 8215, 0xb72eb0a6d2eb4849ull},
                    Pinned{"rider", CleanMode::trash, Mood::rider, 7921, 0xbd0d4c62aad5609full},
                    Pinned{"swatter", CleanMode::trash, Mood::swatter, 8229, 0x5bbf58295ac09ed3ull},
                    Pinned{"saboteur", CleanMode::trash, Mood::saboteur, 7911, 0x54ba48e1b6c7002aull},
                    Pinned{"coward", CleanMode::trash, Mood::coward, 7632, 0xc2949ec4f87f57a6ull}),
    [](const testing::TestParamInfo<Pinned>& info) { return info.param.name; });

} // namespace
} // namespace korvel
