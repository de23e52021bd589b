// One frame of a run caught mid-clean, two ways, with the same work before the GPU: two simulation
// steps of 1/120 s and Renderer::encode with dt 1/60 s.
// - Live: into the overlay window's back buffer, then the buffer swap that presents it (the stage's
//   own frame target), with the Qt events of the frame handled.
// - ReadBack: into a texture of the headless EGL context, then reading the picture back (what the
//   films and the tests do).
// The live path runs first: a thread may hold only one API's context at a time, and closing the stage
// releases its GLX context before the headless EGL one is made current.
//
//     DISPLAY=:N bench_stage [--benchmark_filter=…] [--benchmark_repetitions=N]

#include "Korvel/simulation/Scenes.h"
#include "stage/support/StageSupport.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/SpriteFactory.h"
#include "Korvel/stage/StageView.h"
#include "Korvel/stage/Wallpaper.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

using namespace korvel;

namespace {

constexpr float kWidth = 1600, kHeight = 900;

std::vector<DesktopEntry> scene(int items)
{
    return items == 42 ? scenes::sampleDesktop(kWidth, kHeight) : scenes::desk(items, kWidth, kHeight);
}

void prepare(Renderer& r, Sim& sim)
{
    r.wall = r.texture(Wallpaper::fallback({ kWidth, kHeight }));
    std::vector<SpriteFactory::Sprite> sprites;
    for (const Item& item : sim.items)
        sprites.push_back(SpriteFactory::make(item.entry, std::nullopt));
    r.setSprites(sprites);
}

// Twelve seconds in: the robot is cleaning, with dust in the air and a track behind it.
void warmUp(Sim& sim, const std::function<void()>& frame)
{
    for (int i = 0; i < 12 * 120; ++i) {
        sim.step(1.0f / 120);
        if (i % 8 == 0)
            frame();
    }
}

void Live(benchmark::State& state)
{
    stagetest::ensureGui();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() != "xcb" || !screen || screen->geometry().width() != int(kWidth)
        || screen->geometry().height() != int(kHeight)) {
        state.SkipWithError("needs an X server with a 1600 × 900 screen (DISPLAY)");
        return;
    }
    auto made = StageView::create(screen);
    if (!made) {
        state.SkipWithError(made.error().message().c_str());
        return;
    }
    std::unique_ptr<StageView> stage = made.release();
    auto sim = std::make_shared<Sim>(Vec2(kWidth, kHeight), Vec2(0, 25), Vec2(kWidth, kHeight), scene(int(state.range(0))));
    prepare(stage->renderer(), *sim);
    stage->show({ sim, nullptr, nullptr });
    // The frames of the benchmark alone: the paced ones stop, the window stays exposed.
    stage->setPaused(true);
    FrameDriver::FrameTarget& target = *stage->driver().target;
    while (!target.draw(*sim, 1.0f / 60))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    warmUp(*sim, [&] { target.draw(*sim, 1.0f / 15); });
    for (auto _ : state) {
        sim->step(1.0f / 120);
        sim->step(1.0f / 120);
        benchmark::DoNotOptimize(target.draw(*sim, 1.0f / 60));
        QCoreApplication::processEvents();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ReadBack(benchmark::State& state)
{
    auto sim = std::make_shared<Sim>(Vec2(kWidth, kHeight), Vec2(0, 25), Vec2(kWidth, kHeight), scene(int(state.range(0))));
    std::unique_ptr<Renderer> r = stagetest::makeRenderer({ kWidth, kHeight });
    prepare(*r, *sim);
    std::unique_ptr<gpu::Texture> target = r->device->makeTexture2D(int(kWidth), int(kHeight), gpu::PixelFormat::bgra8, "bench");
    auto encode = [&](float dt) {
        auto cb = r->queue->commandBuffer();
        r->encode(*sim, *target, *cb, dt);
        cb->commit();
    };
    warmUp(*sim, [&] { encode(1.0f / 15); });
    for (auto _ : state) {
        sim->step(1.0f / 120);
        sim->step(1.0f / 120);
        encode(1.0f / 60);
        std::vector<std::uint8_t> px = target->readBGRA();
        benchmark::DoNotOptimize(px.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(Live)->ArgName("items")->Arg(42)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadBack)->ArgName("items")->Arg(42)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
