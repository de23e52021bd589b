// Whole runs with a cat of each mood on the sample desktop (1600 × 900, dock at 800), from a seeded
// source: the mood's characteristic states come in order, the run still reaches finished, and the
// harness's invariants hold at every step. The same seed repeats the run exactly.

#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "simulation/support/Harness.h"
#include "Korvel/simulation/Scenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvel;
using Mood = CatActor::Mood;
using State = CatActor::State;

namespace {

std::string label(const State& s)
{
    std::string name = CatActor::describe(s);
    name = name.substr(0, name.find('('));
    if (s.is(State::walking))
        name += std::string(":") + CatActor::nextName(s.then);
    return name;
}

struct CatRun {
    harness::RunResult result;
    std::vector<std::string> states;  // every state entered, in order
    std::shared_ptr<CatActor> cat;
    int maxPushes = 0;
};

CatRun runWith(Mood mood, std::uint64_t seed, bool keepDigests = false)
{
    harness::Scenario scenario;
    scenario.entries = scenes::sampleDesktop(1600, 900);
    scenario.screen = scenes::wide();
    scenario.dockX = 800;
    CatRun run;
    run.cat = CatActor::pick(mood, CatRandom::seeded(seed));
    harness::RunOptions options;
    options.keepDigests = keepDigests;
    options.afterStep = [&run](Sim& sim) {
        if (!sim.cat) {
            sim.cat = run.cat;
            run.states.push_back(label(run.cat->state));
        }
        if (run.states.back() != label(run.cat->state))
            run.states.push_back(label(run.cat->state));
        run.maxPushes = std::max(run.maxPushes, run.cat->pushes);
    };
    run.result = harness::run(scenario, options);
    return run;
}

// `want` appears in `got` in this order (other states may come between).
bool inOrder(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    std::size_t i = 0;
    for (const std::string& s : got)
        if (i < want.size() && s == want[i])
            ++i;
    return i == want.size();
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += x + " ";
    return s;
}

struct MoodRun {
    Mood mood;
    std::uint64_t seed;
    std::vector<std::string> characteristic;
};

class CatWholeRun : public testing::TestWithParam<MoodRun> {};

TEST_P(CatWholeRun, CharacteristicStatesInOrderAndTheRunFinishes)
{
    const MoodRun m = GetParam();
    CatRun run = runWith(m.mood, m.seed);
    EXPECT_TRUE(run.result.reachedFinished);
    EXPECT_TRUE(run.result.violations.empty()) << joined(run.result.violations);
    EXPECT_TRUE(inOrder(run.states, m.characteristic)) << joined(run.states);
    EXPECT_TRUE(run.cat->state.is(State::gone));
    EXPECT_EQ(run.result.collected, 42);
    if (m.mood == Mood::swatter)
        EXPECT_TRUE(run.cat->hasFought);
    else
        EXPECT_FALSE(run.cat->hasFought);
    EXPECT_LE(run.maxPushes, 3);
    EXPECT_TRUE(run.result.audio->levelsInRange);
}

INSTANTIATE_TEST_SUITE_P(
    Moods, CatWholeRun,
    testing::Values(
        MoodRun {Mood::supervisor, 11, {"waiting", "walking:sit", "sitting", "walking:vanish", "gone"}},
        MoodRun {Mood::loaf, 12, {"waiting", "walking:loaf", "loafing", "walking:vanish", "gone"}},
        MoodRun {Mood::rider, 13,
                 {"waiting", "walking:mount", "climbing", "riding", "hopping", "walking:sit", "sitting", "walking:vanish", "gone"}},
        MoodRun {Mood::swatter, 14,
                 {"waiting", "walking:crouch", "crouching", "swatting", "walking:sit", "sitting", "walking:vanish", "gone"}},
        MoodRun {Mood::saboteur, 15, {"waiting", "walking:scheme", "scheming", "walking:sit", "sitting", "walking:vanish", "gone"}},
        MoodRun {Mood::coward, 16,
                 {"waiting", "walking:sit", "sitting", "startled", "walking:hide", "cowering", "gone"}}),
    [](const testing::TestParamInfo<MoodRun>& i) { return std::string(CatActor::moodName(i.param.mood)); });

TEST(CatWholeRun, TheSameSeedRepeatsTheRunStepByStep)
{
    for (Mood mood : {Mood::swatter, Mood::saboteur}) {
        CatRun a = runWith(mood, 99, true);
        CatRun b = runWith(mood, 99, true);
        ASSERT_EQ(a.result.digests.size(), b.result.digests.size());
        EXPECT_EQ(a.result.digests, b.result.digests);
        EXPECT_EQ(a.states, b.states);
    }
}

TEST(CatWholeRun, ASaboteurPushesThreeFilesWhenTheBinNeverFills)
{
    // On the sample desktop the bin fills before the robot reaches the planned lane, and a saboteur
    // whose plan is cut short by the mid-run emptying sits for the rest of the run. On a desk of 40
    // (the bin holds them all) its three pushes come through.
    harness::Scenario scenario;
    scenario.entries = scenes::desk(40, 1600, 900);
    scenario.dockX = 800;
    auto cat = CatActor::pick(Mood::saboteur, CatRandom::seeded(21));
    std::vector<std::string> states {label(cat->state)};
    harness::RunOptions options;
    options.afterStep = [&](Sim& sim) {
        if (!sim.cat)
            sim.cat = cat;
        if (states.back() != label(cat->state))
            states.push_back(label(cat->state));
    };
    harness::RunResult r = harness::run(scenario, options);
    EXPECT_TRUE(r.reachedFinished);
    EXPECT_TRUE(r.violations.empty()) << joined(r.violations);
    EXPECT_EQ(cat->pushes, 3);
    EXPECT_TRUE(inOrder(states, {"walking:scheme", "scheming", "walking:scheme", "scheming", "walking:scheme", "scheming",
                                 "walking:sit", "sitting", "walking:vanish", "gone"}))
        << joined(states);
    EXPECT_EQ(r.audio->count("meow") >= 1, true);
}

} // namespace
