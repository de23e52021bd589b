// The cost of the simulation: one 1/120 s step in the middle of the cleaning with 42, 300 and 2,500
// items, and a whole run of the 42-item sample desktop from the dock to finished.
//
//   bench_sim --benchmark_filter=Step --benchmark_repetitions=5

#include "simulation/support/Harness.h"
#include "Korvel/simulation/Scenes.h"

#include "Korvel/simulation/Sim.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace korvel {
namespace {

constexpr float dt = harness::kStep;

std::vector<DesktopEntry> sceneOf(int n)
{
    if (n == 42)
        return scenes::sampleDesktop(1600.0f, 900.0f);
    if (n == 300)
        return scenes::desk300();
    if (n == 2500)
        return scenes::desk2500();
    return scenes::desk(n, 1600.0f, 900.0f);
}

// A Sim two seconds into its cleaning: lanes planned, suction on, icons and dust moving.
std::unique_ptr<Sim> cleaningSim(const std::vector<DesktopEntry>& entries)
{
    auto sim = std::make_unique<Sim>(Vec2(1600.0f, 900.0f), Vec2(0.0f, 25.0f), Vec2(1600.0f, 900.0f), entries);
    while (sim->phase != Phase::cleaning)
        sim->step(dt);
    for (int i = 0; i < 240; ++i)
        sim->step(dt);
    return sim;
}

void BM_Step(benchmark::State& state)
{
    const auto entries = sceneOf(static_cast<int>(state.range(0)));
    auto sim = cleaningSim(entries);
    for (auto _ : state) {
        sim->step(dt);
        if (!sim->sucking()) {
            // Keep measuring the busy part of the run.
            state.PauseTiming();
            sim = cleaningSim(entries);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(sim->pos);
    }
    state.counters["items"] = static_cast<double>(entries.size());
    state.counters["particles"] = static_cast<double>(sim->particles.size());
}
BENCHMARK(BM_Step)->Arg(42)->Arg(300)->Arg(2500)->Unit(benchmark::kMicrosecond);

void BM_WholeSampleRun(benchmark::State& state)
{
    const auto entries = scenes::sampleDesktop(1600.0f, 900.0f);
    long steps = 0;
    for (auto _ : state) {
        Sim sim(Vec2(1600.0f, 900.0f), Vec2(0.0f, 25.0f), Vec2(1600.0f, 900.0f), entries);
        sim.mode = CleanMode::trash;
        sim.skipFinalClick = true;
        while (sim.phase != Phase::finished) {
            sim.step(dt);
            ++steps;
            if (sim.phase == Phase::done && sim.discarded && !sim.draining)
                sim.finishAfterAction({});
        }
        benchmark::DoNotOptimize(sim.collected);
    }
    state.counters["steps/run"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeSampleRun)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvel
