// Benchmarks of the file operations, in a temporary HOME of their own (HOME and XDG_DATA_HOME are
// pointed into it before anything runs, so the real Trash is never touched).

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Process.h"
#include "Korvel/fileops/FileOps.h"
#include "Korvel/platform/Trash.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace korvel;

namespace {

fs::path g_home;

fs::path desk()
{
    return g_home / "Desktop";
}

void writeX(const fs::path& p)
{
    std::ofstream(p) << 'x';
}

void BM_Gate(benchmark::State& state)
{
    fs::create_directories(desk());
    writeX(desk() / "plain.txt");
    std::vector<FileOps::DiskImage> mounted(static_cast<std::size_t>(state.range(0)),
                                            FileOps::DiskImage {g_home / "elsewhere.dmg", "/dev/loop7", {}, false});
    FileOps::Target t {1, desk() / "plain.txt", std::nullopt, {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(FileOps::refusal(t, desk(), mounted));
}
BENCHMARK(BM_Gate)->Arg(0)->Arg(4);

void BM_EscapeForLog(benchmark::State& state)
{
    const std::string path = "/home/someone/Escritorio/Informe final (versión 2) caf\xC3\xA9 \xF0\x9F\x90\x88 notes\there.txt";
    for (auto _ : state)
        benchmark::DoNotOptimize(FileOps::escapeForLog(path));
}
BENCHMARK(BM_EscapeForLog);

void BM_TrashSlotAndPutBack(benchmark::State& state)
{
    fs::create_directories(desk());
    const fs::path item = desk() / "notes.txt";
    for (auto _ : state) {
        writeX(item);
        auto slot = Trash::moveToTrash(item);
        if (!slot.ok() || !Trash::putBack(slot.value(), item).ok())
            state.SkipWithError("trash round trip failed");
    }
    fs::remove(item);
}
BENCHMARK(BM_TrashSlotAndPutBack);

// 80 items to the Trash through the desktop shell (one script run) and back (two runs: move back,
// positions).
void BM_TrashAndUndoThroughTheShell(benchmark::State& state)
{
    fs::create_directories(desk());
    std::vector<FileOps::Target> targets;
    for (int i = 0; i < 80; ++i)
        targets.push_back({i, desk() / ("item-" + std::to_string(i) + ".txt"), std::nullopt, {}});
    FileOps::historyEnabled = false;
    for (auto _ : state) {
        for (const auto& t : targets)
            writeX(t.url);
        std::optional<FileOps::Outcome> out;
        FileOps::trash(targets, desk(), [&](FileOps::Outcome o) { out = std::move(o); });
        dispatch::runMainUntil([&] { return out.has_value(); });
        std::optional<int> back;
        FileOps::undoTrash(out->trashed, [&](int n) { back = n; });
        dispatch::runMainUntil([&] { return back.has_value(); });
        if (*back != 80)
            state.SkipWithError("not every item came back");
    }
    state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_TrashAndUndoThroughTheShell)->Unit(benchmark::kMillisecond);

// A desktop of n small files, and a Trash that holds nothing yet (so every slot keeps its name, as
// on a desk whose items were never trashed before).
std::vector<FileOps::Target> freshDesk(int n)
{
    std::error_code ec;
    fs::remove_all(Trash::homeTrash(), ec);
    fs::remove_all(desk(), ec);
    fs::create_directories(desk());
    std::vector<FileOps::Target> targets;
    for (int i = 0; i < n; ++i) {
        targets.push_back({i, desk() / ("Captura " + std::to_string(i) + ".png"), std::nullopt,
                           {static_cast<float>(40 + (i % 20) * 90), static_cast<float>(40 + (i / 20) * 100)}});
        writeX(targets.back().url);
    }
    return targets;
}

FileOps::Outcome trashNow(const std::vector<FileOps::Target>& targets)
{
    std::optional<FileOps::Outcome> out;
    FileOps::trash(targets, desk(), [&](FileOps::Outcome o) { out = std::move(o); });
    dispatch::runMainUntil([&] { return out.has_value(); });
    return *out;
}

// The desktop's n items to the Trash, the way a clean sends them (the shell's script tool in batches).
void BM_TrashDesk(benchmark::State& state)
{
    FileOps::historyEnabled = false;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto targets = freshDesk(n);
        state.ResumeTiming();
        FileOps::Outcome out = trashNow(targets);
        if (static_cast<int>(out.trashed.size()) != n)
            state.SkipWithError("not every item reached the Trash");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TrashDesk)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

// The same n items back from the Trash with their positions (the undo of the result card).
void BM_UndoDesk(benchmark::State& state)
{
    FileOps::historyEnabled = false;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        FileOps::Outcome out = trashNow(freshDesk(n));
        state.ResumeTiming();
        std::optional<int> back;
        FileOps::undoTrash(out.trashed, [&](int k) { back = k; });
        dispatch::runMainUntil([&] { return back.has_value(); });
        if (*back != n)
            state.SkipWithError("not every item came back");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UndoDesk)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

// The peer: trash-cli's trash-put with the same n items in one run, into the same kind of Trash.
void BM_TrashPutPeer(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> args;
        for (const auto& t : freshDesk(n))
            args.push_back(t.url.string());
        state.ResumeTiming();
        ProcessResult run = runProcess("trash-put", args);
        if (!run.succeeded())
            state.SkipWithError("trash-put failed (is trash-cli installed?)");
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TrashPutPeer)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "plumeta-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    g_home = pattern;
    ::setenv("HOME", g_home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / ".config").c_str(), 1);
    ::setenv("XDG_DESKTOP_DIR", desk().c_str(), 1);
    if (!std::getenv("PLUMETA_FINDER_TOOL"))
        ::setenv("PLUMETA_FINDER_TOOL", PLUMETA_BINARY_DIR "/plumeta-finder", 1);
    ::setenv("PLUMETA_DISKIMAGE_TOOL", PLUMETA_BINARY_DIR "/plumeta-diskimage-fake", 1);
    ::setenv("PLUMETA_DISKIMAGE_FAKE_STATE", (g_home / "fake.json").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_home, ec);
    return 0;
}
