// The cost of reading a desktop: DesktopReader::sandbox over a folder of 1,000 items, as the listing
// and the test-root mode read one. The folder is made once in a temporary HOME (so no real list or
// record is touched): 700 files of mixed kinds and sizes, 50 groups of three exact copies, 150
// folders each holding a tree 12 levels deep, every date a year old so that each item goes through
// every rule, the deep date scan included.
//
//   build-*/bench/desktop/bench_desktop [--benchmark_repetitions=N]
// Reports items/s and the process's peak resident memory (peak_rss_MiB).

#include "Korvel/desktop/DesktopReader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& content)
{
    std::ofstream(p, std::ios::binary) << content;
}

void age(const fs::path& p)
{
    struct timespec t[2] = { { ::time(nullptr) - 365 * 86400, 0 }, { ::time(nullptr) - 365 * 86400, 0 } };
    ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

struct Desk {
    fs::path root, home, desktop;
    std::size_t items = 0;

    Desk()
    {
        char pattern[] = "/tmp/plumeta-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        home = root / "home";
        desktop = home / "Escritorio";
        fs::create_directories(desktop);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        const char* exts[] = { ".txt", ".pdf", ".png", ".jpeg", ".mov", ".zip", ".m4a", ".xlsx", ".dmg", ".sh", ".bin" };
        for (int i = 0; i < 700; ++i) {
            std::string content(static_cast<std::size_t>(512 + (i * 7919) % 65536), char('a' + i % 26));
            content += std::to_string(i);
            write(desktop / ("archivo " + std::to_string(i) + exts[i % 11]), content);
        }
        for (int g = 0; g < 50; ++g) {
            std::string content(static_cast<std::size_t>(20000 + g), char('A' + g % 26));
            for (int k = 0; k < 3; ++k)
                write(desktop / ("copia " + std::to_string(g) + "-" + std::to_string(k) + ".pdf"), content);
        }
        for (int f = 0; f < 150; ++f) {
            fs::path top = desktop / ("carpeta " + std::to_string(f));
            fs::path p = top;
            for (int depth = 0; depth < 12; ++depth) {
                p /= "nivel" + std::to_string(depth);
                fs::create_directories(p);
                write(p / "a.txt", "x");
                write(p / "b.txt", "yy");
            }
        }
        for (auto it = fs::recursive_directory_iterator(desktop); it != fs::recursive_directory_iterator(); ++it)
            age(it->path());
        for (const auto& e : fs::directory_iterator(desktop)) {
            (void)e;
            ++items;
        }
    }
    ~Desk()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_SandboxRead(benchmark::State& state)
{
    static Desk desk;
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
