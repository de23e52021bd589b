// Cost of Synth::render per second of audio, with the continuous sounds running and 0, 10 or 40
// one-shot voices playing. The counter "rt" is wall time over audio time: 0.01 means rendering one
// second of sound takes 10 ms of one core.
#include "Korvel/stage/Synth.h"

#include <benchmark/benchmark.h>

#include <vector>

using korvel::Synth;

namespace {

// Voices that outlast the benchmark, of every kind in turn or all of one; a sample voice creeps
// through its recording.
std::vector<Synth::Voice> longVoices(int count, int onlyKind = -1)
{
    std::vector<Synth::Voice> out;
    for (int i = 0; i < count; ++i) {
        const int kind = onlyKind >= 0 ? onlyKind : i % 7;
        Synth::Voice v{.kind = kind, .dur = 1.0e6f, .f0 = 300.0f + 40.0f * static_cast<float>(i), .f1 = 120.0f, .amp = 0.02f};
        if (kind == Synth::Voice::sample) {
            v.f0 = 1.0e-4f;
            v.f1 = static_cast<float>(i % 4);
        }
        out.push_back(v);
    }
    return out;
}

void renderBlocks(benchmark::State& state, int block, int voices, int onlyKind = -1)
{
    Synth synth([](float lo, float hi) { return 0.5f * (lo + hi); });
    synth.setMotorTarget(1.0f);
    synth.setLoadTarget(0.3f);
    synth.setRoarTarget(1.0f);
    synth.setPurrTarget(1.0f);
    const auto add = longVoices(voices, onlyKind);
    synth.enqueue(add);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    // Let every level rise first so the purr and all branches are running.
    for (int i = 0; i < 48000 / block; ++i)
        synth.render(block, left.data(), right.data());
    for (auto _ : state) {
        synth.render(block, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    if (synth.voices().size() != static_cast<std::size_t>(voices))
        state.SkipWithError("voices ended early");
    const double audioSeconds = static_cast<double>(state.iterations()) * block / 48000.0;
    state.counters["rt"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * block);
}

// The live output's block size, and a video frame of the headless tools.
void BM_RenderLiveBlock(benchmark::State& state) { renderBlocks(state, 1024, static_cast<int>(state.range(0))); }
void BM_RenderVideoFrame(benchmark::State& state) { renderBlocks(state, 800, static_cast<int>(state.range(0))); }
// 40 voices all of one kind (0 tone … 6 sample), to see which kind costs what: less the /0 figure
// of BM_RenderLiveBlock, over 40.
void BM_RenderOneKind(benchmark::State& state) { renderBlocks(state, 1024, 40, static_cast<int>(state.range(0))); }

} // namespace

BENCHMARK(BM_RenderLiveBlock)->Arg(0)->Arg(10)->Arg(40);
BENCHMARK(BM_RenderVideoFrame)->Arg(0)->Arg(10)->Arg(40);
BENCHMARK(BM_RenderOneKind)->DenseRange(0, 6);
