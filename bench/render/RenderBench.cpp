// One frame as the offline tools make it: encode the whole frame, then read the target back (which
// waits for the GPU). The scene is a run caught mid-clean, with items swallowed, flying and wobbling.
//
//     bench_render [--benchmark_filter=…] [--benchmark_repetitions=N]

#include "Korvel/simulation/Scenes.h"
#include "stage/support/StageSupport.h"

#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/SpriteFactory.h"

#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

struct Stage {
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Sim> sim;
    std::unique_ptr<gpu::Texture> target;
};

Stage makeStage(int width, int height, int items)
{
    stagetest::ensureGui();
    Stage s;
    const float w = float(width), h = float(height);
    std::vector<DesktopEntry> entries = items == 42 ? DesktopReader::sample(w, h) : scenes::desk(items, w, h);
    s.renderer = stagetest::makeRenderer({ w, h });
    std::vector<SpriteFactory::Sprite> sprites;
    for (const auto& e : entries)
        sprites.push_back(SpriteFactory::make(e, std::nullopt));
    s.renderer->setSprites(sprites);
    s.sim = std::make_unique<Sim>(Vec2(w, h), Vec2(0, 25), Vec2(w, h), entries);
    s.target = s.renderer->device->makeTexture2D(width, height, gpu::PixelFormat::bgra8, "bench");
    // Twelve seconds in: the robot is cleaning, with dust in the air and a track behind it.
    for (int i = 0; i < 12 * 120; ++i) {
        s.sim->step(1.0f / 120);
        if (i % 8 == 0) {
            auto cb = s.renderer->queue->commandBuffer();
            s.renderer->encode(*s.sim, *s.target, *cb, 1.0f / 15);
            cb->commit();
        }
    }
    return s;
}

void EncodeAndReadBack(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1)), items = int(state.range(2));
    Stage s = makeStage(width, height, items);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto cb = s.renderer->queue->commandBuffer();
        s.renderer->encode(*s.sim, *s.target, *cb, 1.0f / 60);
        cb->commit();
        std::vector<std::uint8_t> px = s.target->readBGRA();
        bytes += px.size();
        benchmark::DoNotOptimize(px.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(std::int64_t(bytes));
}

BENCHMARK(EncodeAndReadBack)
    ->ArgNames({ "w", "h", "items" })
    ->Args({ 1600, 900, 42 })
    ->Args({ 1600, 900, 300 })
    ->Args({ 1920, 1080, 42 })
    ->Args({ 1920, 1080, 300 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
