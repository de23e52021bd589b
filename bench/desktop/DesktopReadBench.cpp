// The cost of reading a desktop: DesktopReader::sandbox over the 1,000-item desk of BenchDesk.h, as
// the listing and the test-root mode read one, in the desk's temporary HOME.
//
//   build-*/bench/desktop/bench_desktop [--benchmark_repetitions=N]
// Reports items/s and the process's peak resident memory (peak_rss_MiB).

#include "Korvel/desktop/DesktopReader.h"
#include "bench/desktop/BenchDesk.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

void BM_SandboxRead(benchmark::State& state)
{
    static const korvel::bench::Desk desk;
    desk.useAsHome();
    std::size_t read = 0;
    for (auto _ : state) {
        auto entries = korvel::DesktopReader::sandbox(desk.desktop, { 1600, 1000 }, {});
        read = entries.size();
        benchmark::DoNotOptimize(entries.data());
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["items"] = static_cast<double>(read);
    state.counters["items/s"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_SandboxRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
