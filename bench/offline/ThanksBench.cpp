// The thank-you film's speed beside the posed clip's, both at 1920 × 1080 and each made whole (its
// scene built, every frame drawn and encoded, the film finished), so the ratio of the two is what a
// user waits for.
//
//     bench_thanks [--benchmark_repetitions=N]
//
// Film: the first 600 frames (10 s) of the thank-you film, captions and sound included, its scene's
// sprites built first. PosedClip: the posed cat clip of 600 frames. The counter fps is frames over
// the wall time of the whole call.

#include "bench/offline/BenchGui.h"
#include "Korvel/offline/CatTest.h"
#include "Korvel/offline/ThanksVideo.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace korvel;

namespace {

constexpr int frames = 600;

std::filesystem::path filmPath() { return std::filesystem::temp_directory_path() / "bench_thanks.mp4"; }

template <class F>
void timed(benchmark::State& state, F&& make)
{
    benchgui::ensure();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        make();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["fps"] = double(frames) * double(state.iterations()) / seconds;
    std::filesystem::remove(filmPath());
}

void Film(benchmark::State& state)
{
    // The film's progress lines go to standard error; they are not part of the figure.
    timed(state, [] { ThanksVideo::render(filmPath().string(), std::nullopt, { 1, frames }); });
}

void PosedClip(benchmark::State& state)
{
    timed(state, [] { CatTest::clip(filmPath().string(), false, frames); });
}

BENCHMARK(Film)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PosedClip)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
