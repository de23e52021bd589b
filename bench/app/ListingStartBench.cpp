// The classification listing as the user starts it: `plumeta --clasificaria` as a fresh child
// process per iteration, on an empty desk and on the 1,000-item desk of BenchDesk.h, each in a
// temporary HOME. Beside it the same listing run by plumeta-app, the application with every mode
// and every library, as plumeta ran it before it handed the other starts over; and, when
// PLUMETA_BENCH_EARLIER names one, a plumeta built from an earlier revision:
//
//   git worktree add /tmp/old 3807b7b && cmake -S /tmp/old -B /tmp/old/build -G Ninja \
//     -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build /tmp/old/build --target plumeta
//   PLUMETA_BENCH_EARLIER=/tmp/old/build/plumeta build/bench/app/bench_listing_start
//
// Each benchmark's "libraries" counter is how many shared libraries the program's start
// initialises (the dynamic loader's own count, LD_DEBUG=libs), the program itself excluded.

#include "Korvel/core/Process.h"
#include "bench/desktop/BenchDesk.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const korvel::bench::Desk& desk(bool filled)
{
    static const korvel::bench::Desk empty(false), full(true);
    return filled ? full : empty;
}

korvel::ProcessOptions optionsFor(const korvel::bench::Desk& d)
{
    korvel::ProcessOptions options;
    options.environment = { { "HOME", d.home.string() },
                            { "XDG_CONFIG_HOME", std::nullopt },
                            { "XDG_DATA_HOME", std::nullopt },
                            { "XDG_DESKTOP_DIR", d.desktop.string() },
                            { "DISPLAY", std::nullopt },
                            { "WAYLAND_DISPLAY", std::nullopt },
                            { "LD_DEBUG", std::nullopt } };
    options.timeout = std::chrono::seconds(60);
    return options;
}

int librariesLoaded(const fs::path& program, korvel::ProcessOptions options)
{
    options.environment.emplace_back("LD_DEBUG", "libs");
    const korvel::ProcessResult r = korvel::runProcess(program, { "--clasificaria" }, options);
    int count = 0;
    for (std::size_t at = r.err.find("calling init:"); at != std::string::npos; at = r.err.find("calling init:", at + 1))
        ++count;
    return count;
}

void listing(benchmark::State& state, const fs::path& program, bool filled)
{
    const korvel::bench::Desk& d = desk(filled);
    const korvel::ProcessOptions options = optionsFor(d);
    std::size_t lines = 0;
    for (auto _ : state) {
        const korvel::ProcessResult r = korvel::runProcess(program, { "--clasificaria" }, options);
        if (!r.succeeded()) {
            state.SkipWithError(("the listing failed: " + r.startError + r.err).c_str());
            return;
        }
        lines = static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["libraries"] = librariesLoaded(program, options);
}

struct Registrar {
    Registrar()
    {
        std::vector<std::pair<std::string, fs::path>> programs = { { "plumeta", fs::path(PLUMETA_BINARY_DIR) / "plumeta" },
                                                                   { "plumeta_app", fs::path(PLUMETA_BINARY_DIR) / "plumeta-app" } };
        if (const char* earlier = std::getenv("PLUMETA_BENCH_EARLIER"); earlier && *earlier)
            programs.emplace_back("earlier", earlier);
        for (const auto& [name, program] : programs)
            for (bool filled : { false, true })
                benchmark::RegisterBenchmark(("BM_Listing/" + name + (filled ? "/desk1000" : "/empty")).c_str(),
                                             [program, filled](benchmark::State& s) { listing(s, program, filled); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(1.0);
    }
} registrar;

} // namespace

BENCHMARK_MAIN();
