// The headless run's frame, end to end and stage by stage, on the sample desktop twelve seconds into
// its run (the robot cleaning, dust in the air, a track behind it).
//
//     bench_offline [--benchmark_filter=…] [--benchmark_repetitions=N]
//
// EndToEnd is one video frame as Offline::run makes it: two simulation steps, the frame drawn and
// read back, handed to the film writer (which encodes on its own thread while the next frame is
// drawn), 800 samples of sound; its fps is the run's speed. The other benchmarks time each stage
// alone; their shares of a frame are their times over the sum of the four.

#include "bench/offline/BenchGui.h"
#include "Korvel/offline/FilmWriter.h"
#include "Korvel/offline/Headless.h"
#include "Korvel/offline/Offline.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/Synth.h"
#include "Korvel/stage/Wallpaper.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace korvel;

namespace {

struct Scene {
    int W = 0, H = 0;
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Synth> synth = std::make_shared<Synth>();
    std::unique_ptr<Sim> sim;
    std::unique_ptr<gpu::Texture> target;

    Scene(int width, int height) : W(width), H(height)
    {
        benchgui::ensure();
        const Vec2 size { float(width), float(height) };
        renderer = std::make_unique<Renderer>(Headless::device(), size);
        renderer->wall = renderer->texture(Wallpaper::fallback(size));
        sim = Offline::makeSim({}, size, *renderer, synth);
        target = Headless::renderTarget(width, height);
        for (int i = 0; i < 12 * 120; ++i)
            sim->step(1.0f / 120);
    }
    void draw()
    {
        auto cb = renderer->queue->commandBuffer();
        renderer->encode(*sim, *target, *cb, 1.0f / 60);
        cb->commit();
        cb->waitUntilCompleted();
    }
};

std::filesystem::path filmPath() { return std::filesystem::temp_directory_path() / "bench_offline.mp4"; }

std::unique_ptr<FilmWriter> writer(int W, int H)
{
    FilmSettings s;
    s.width = W;
    s.height = H;
    s.bitRate = 11'000'000;
    s.bt709 = true;
    s.sound = true;
    return FilmWriter::create(filmPath(), s);
}

void fps(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Frames per second from `start` to now, the writer's finish included (its queue holds up to 30
// frames when the loop ends).
void fpsWithFinish(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fps"] = double(state.iterations()) / s;
}

void EndToEnd(benchmark::State& state)
{
    Scene scene(int(state.range(0)), int(state.range(1)));
    auto film = writer(scene.W, scene.H);
    std::array<float, 800> left {}, right {};
    std::int64_t frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene.sim->step(1.0f / 120);
        scene.sim->step(1.0f / 120);
        scene.draw();
        film->appendFrame(scene.target->readBGRA(), std::size_t(scene.W) * 4, frame++);
        left.fill(0);
        right.fill(0);
        scene.synth->render(800, left.data(), right.data());
        film->appendSound(left.data(), right.data(), 800);
        while (!film->ready())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    film->finish(); // the frames still queued are part of the work
    fpsWithFinish(state, start);
    std::filesystem::remove(filmPath());
}

void Step(benchmark::State& state)
{
    Scene scene(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        scene.sim->step(1.0f / 120);
        scene.sim->step(1.0f / 120);
    }
    fps(state);
}

void RenderAndReadBack(benchmark::State& state)
{
    Scene scene(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        scene.draw();
        benchmark::DoNotOptimize(scene.target->readBGRA());
    }
    fps(state);
}

void Encode(benchmark::State& state)
{
    Scene scene(int(state.range(0)), int(state.range(1)));
    // Frames of the run as the encoder gets them, drawn beforehand.
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 30; ++i) {
        scene.sim->step(1.0f / 120);
        scene.sim->step(1.0f / 120);
        scene.draw();
        frames.push_back(scene.target->readBGRA());
    }
    FilmSettings s;
    s.width = scene.W;
    s.height = scene.H;
    s.bitRate = 11'000'000;
    s.bt709 = true;
    auto film = FilmWriter::create(filmPath(), s);
    std::int64_t frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        film->appendFrame(frames[std::size_t(frame % 30)], std::size_t(scene.W) * 4, frame);
        ++frame;
        while (!film->ready())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    film->finish(); // the frames still queued are part of the work
    fpsWithFinish(state, start);
    std::filesystem::remove(filmPath());
}

void Sound(benchmark::State& state)
{
    Scene scene(int(state.range(0)), int(state.range(1)));
    FilmSettings s;
    s.sound = true;
    s.container = "ipod";
    auto film = FilmWriter::create(filmPath(), s);
    std::array<float, 800> left {}, right {};
    for (auto _ : state) {
        left.fill(0);
        right.fill(0);
        scene.synth->render(800, left.data(), right.data());
        film->appendSound(left.data(), right.data(), 800);
    }
    film->finish();
    fps(state);
    std::filesystem::remove(filmPath());
}

#define SIZES ArgNames({ "w", "h" })->Args({ 1600, 900 })->Args({ 1920, 1080 })->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(EndToEnd)->SIZES->MinTime(5);
// Ten seconds of the run from where the scene stands (the run itself is short: left to go on, the
// steps would soon be those of a finished run).
BENCHMARK(Step)->SIZES->Iterations(600);
BENCHMARK(RenderAndReadBack)->SIZES->MinTime(3);
BENCHMARK(Encode)->SIZES->MinTime(3);
BENCHMARK(Sound)->SIZES;

} // namespace
