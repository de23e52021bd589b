// From begin() to the stage's first drawn frame, on the live stage of the X server in DISPLAY, for
// the sample desktop and for a test folder of 300 files. Each iteration is one whole start (desktop
// read, sprites, renderer, wallpaper, window) reported as manual time; the run is stopped after
// its first frame. Run: DISPLAY=:N LP_NUM_THREADS=1 build/bench/app/bench_run_start

#include "Korvel/app/AppController.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/platform/ScreensQt.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

using namespace korvel;

namespace {

QApplication* app()
{
    static int argc = 1;
    static char name[] = "bench_run_start";
    static char* argv[] = { name, nullptr };
    static QApplication* instance = [] {
        auto* a = new QApplication(argc, argv);
        Screens::useGuiApplication();
        dispatch::setMainWakeup([] { QMetaObject::invokeMethod(qApp, [] { dispatch::drainMain(); }, Qt::QueuedConnection); });
        return a;
    }();
    return instance;
}

std::filesystem::path folderOf(int files)
{
    auto dir = std::filesystem::temp_directory_path() / fmt::format("plumeta-bench-run-{}", files);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i)
        std::ofstream(dir / fmt::format("nota-{:03}.txt", i)) << "nota " << i << "\n";
    return dir;
}

void startToFirstFrame(benchmark::State& state, std::optional<std::filesystem::path> folder)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs DISPLAY");
        return;
    }
    app();
    Model::persists = false;
    AppController controller;
    controller.model().clearWindows = false;
    controller.model().hasCat = false;
    controller.options().testRoot = folder;
    for (auto _ : state) {
        controller.begin();
        while (!controller.startToFirstFrame && controller.model().stage.get() != Model::Stage::ready)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!controller.startToFirstFrame) {
            state.SkipWithError(controller.model().note.get().value_or("no frame").c_str());
            break;
        }
        state.SetIterationTime(*controller.startToFirstFrame);
        controller.stopAndRestore();
        QApplication::processEvents();
    }
}

void BM_SampleDesktop(benchmark::State& state) { startToFirstFrame(state, std::nullopt); }
void BM_Folder300(benchmark::State& state) { startToFirstFrame(state, folderOf(300)); }

BENCHMARK(BM_SampleDesktop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Folder300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
