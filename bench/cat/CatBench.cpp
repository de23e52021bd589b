// What the cat costs per simulation step and per frame, and what its rare searches cost.

#include "Korvel/platform/WindowList.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/simulation/Scenes.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace korvel;

namespace {

// Builds a simulation on the wide scene's screen, taking ownership of the entries; an empty list
// gives the benchmarks a desk without items.
std::unique_ptr<Sim> sampleSim(std::vector<DesktopEntry> entries)
{
    scenes::Screen screen = scenes::wide();
    // The override is static, so it is set only around the constructor and cleared afterwards;
    // left in place, it would still be set for simulations built later in the process.
    Sim::dockXOverride = 800;
    auto sim = std::make_unique<Sim>(screen.size, screen.visibleMin, screen.visibleMax, std::move(entries));
    Sim::dockXOverride.reset();
    return sim;
}

// A whole 42-item run with a cat of the given mood, step by step: the cat's share is the difference
// to the run without one (bench_sim's whole run).
void BM_RunWithCat(benchmark::State& state)
{
    // The result is dereferenced unchecked, so each value registered in DenseRange must map to a
    // mood.
    auto mood = *CatActor::moodFromRaw(state.range(0));
    for (auto _ : state) {
        // Building the desktop and the simulation is inside the timed loop, so it counts in each
        // run's time.
        auto sim = sampleSim(scenes::sampleDesktop(1600, 900));
        sim->cat = CatActor::pick(mood, CatRandom::seeded(7));
        sim->skipFinalClick = true;
        int steps = 0;
        // The cap is 120 * 300 = 36,000 steps, or 300 simulated seconds at 1/120 s each, so a run
        // that never finishes still ends.
        while (sim->phase != Phase::finished && steps < 120 * 300) {
            sim->step(1.0f / 120.0f);
            if (sim->phase == Phase::done && sim->discarded && !sim->draining)
                sim->finishAfterAction({});
            ++steps;
        }
        state.counters["steps"] = steps;
        benchmark::DoNotOptimize(sim->t);
    }
}
BENCHMARK(BM_RunWithCat)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_FightStep(benchmark::State& state)
{
    auto sim = sampleSim({});
    sim->phase = Phase::cleaning;
    sim->pos = {800, 450};
    auto cat = CatActor::pick(CatActor::Mood::swatter, CatRandom::seeded(3));
    sim->cat = cat;
    for (auto _ : state) {
        // Once the cat leaves the swatting state, the fight is rewound with the cat 150 units to
        // the right of the sim's position (950 against 800). Clearing the particles keeps them
        // from piling up from one fight to the next.
        if (!cat->state.is(CatActor::State::swatting)) {
            cat->state = CatActor::State::swatting;
            cat->stateT = 0;
            cat->pos = {950, 450};
            sim->particles.clear();
        }
        cat->update(*sim, 1.0f / 120.0f);
    }
}
BENCHMARK(BM_FightStep);

void BM_PoseAndBlock(benchmark::State& state)
{
    auto sim = sampleSim({});
    auto cat = CatActor::pick(CatActor::Mood::supervisor, CatRandom::seeded(3));
    cat->pos = {400, 400};
    cat->state = CatActor::State::sitting;
    cat->walkK = 0.5f;
    cat->pickK = 0.3f;
    float t = 0;
    for (auto _ : state) {
        CatU u = cat->pose(t, *sim).uniforms(cat->coat, t);
        benchmark::DoNotOptimize(u);
        // Time moves one 60 Hz frame per iteration, so successive poses are not computed for the
        // same instant.
        t += 1.0f / 60.0f;
    }
}
BENCHMARK(BM_PoseAndBlock);

void BM_SabotagePlan(benchmark::State& state)
{
    // Only 42 selects the sample desktop; any other argument gets desk2500, whatever its number.
    auto sim = sampleSim(state.range(0) == 42 ? scenes::sampleDesktop(1600, 900) : scenes::desk2500());
    sim->planLanes();
    sim->pos = {1500, 880};
    auto cat = CatActor::pick(CatActor::Mood::saboteur, CatRandom::seeded(3));
    cat->pos = {600, 300};
    cat->state = CatActor::State::sitting;
    for (auto _ : state)
        benchmark::DoNotOptimize(cat->sabotagePlan(*sim));
    state.counters["lanes"] = static_cast<double>(sim->path.size());
}
BENCHMARK(BM_SabotagePlan)->Arg(42)->Arg(2500)->Unit(benchmark::kMicrosecond);

void BM_FindHideout(benchmark::State& state)
{
    auto sim = sampleSim({});
    auto cat = CatActor::pick(CatActor::Mood::coward, CatRandom::seeded(3));
    cat->pos = {700, 400};
    std::vector<CatActor::Rect> rects;
    for (int i = 0; i < 20; ++i)
        rects.push_back({float(40 * i), float(20 * i), 600, 400});
    // The hook is static and captures the local list by reference, so it must be replaced before
    // this function returns, as the last line does.
    CatActor::windows = [&rects] { return rects; };
    for (auto _ : state)
        benchmark::DoNotOptimize(cat->findHideout(*sim));
    CatActor::windows = [] { return std::vector<CatActor::Rect> {}; };
}
BENCHMARK(BM_FindHideout);

// One question to the X server (needs DISPLAY; measures an empty answer without one).
void BM_WindowList(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowList::usableOnScreen(WindowList::ScreenFrame {}));
}
BENCHMARK(BM_WindowList)->Unit(benchmark::kMicrosecond);

} // namespace
