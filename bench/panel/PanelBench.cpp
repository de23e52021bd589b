// bench_panel [--benchmark_filter=…] [--benchmark_repetitions=N]
//
// Runs on Qt's offscreen platform with a model kept out of the user defaults (its settings file in
// a scratch folder); the catalogue search is not exercised, so nothing of the user's is read.

#include "Korvel/Panel/MapPainter.h"
#include "Korvel/Panel/PanelView.h"
#include "Korvel/simulation/Scenes.h"
#include "Korvel/simulation/Sim.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <fmt/format.h>

#include <filesystem>
#include <memory>

namespace {

using namespace korvel;

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_panel";
    static char* argv[] = { name, nullptr };
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *a;
}

std::unique_ptr<Model> model()
{
    Model::persists = false;
    auto dir = std::filesystem::temp_directory_path() / "plumeta-bench-panel";
    return std::make_unique<Model>(UserDefaults(dir / "defaults.json"));
}

std::shared_ptr<Sim> sim()
{
    auto s = std::make_shared<Sim>(Vec2 { 2560, 1440 }, Vec2 { 0, 38 }, Vec2 { 2560, 1376 }, scenes::sampleDesktop(2560, 1440));
    for (auto& item : s->items)
        item.seen = true;
    for (int i = 0; i < 200; ++i)
        s->trail.push_back(Vec2 { 200.0f + 10.0f * static_cast<float>(i), 300.0f + static_cast<float>(i % 40) * 20.0f });
    return s;
}

// One tick: the values the shell copies from the simulation, then what the event loop does with
// them (the queued refresh, the layout) and one paint of the panel.
void BM_RunningTick(benchmark::State& state)
{
    app();
    auto m = model();
    auto s = sim();
    m->stage = Model::Stage::running;
    m->sim = s;
    m->total = 42;
    PanelView view(*m);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QImage image(view.sizeHint() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        m->status = tick % 30 < 15 ? "Limpiando" : "Recogiendo";
        m->phase = Phase::cleaning;
        m->paused = false;
        m->battery = 1.0f - static_cast<float>(tick % 100) / 200.0f;
        m->bin = static_cast<float>(tick % 50) / 50.0f;
        m->collected = tick % 42;
        m->collectedBytes = 1'000'000LL * (tick % 42);
        m->runTime = static_cast<float>(tick) / 15.0f;
        m->outcome = std::nullopt;
        m->mapTick = tick;
        QCoreApplication::processEvents();
        if (state.range(0))
            view.render(&image);
    }
}
// 0: the model's side and the layout only; 1: with one paint of the whole panel at 2 pixels a point.
BENCHMARK(BM_RunningTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The live map alone, 332 by 190 points at 2 pixels a point, over a trail of N points.
void BM_MapPaint(benchmark::State& state)
{
    app();
    auto s = sim();
    s->trail.clear();
    for (int i = 0; i < state.range(0); ++i)
        s->trail.push_back(Vec2 { 200.0f + static_cast<float>((i * 26) % 2200), 100.0f + static_cast<float>((i * 26) / 2200) * 160.0f });
    QImage image(QSize(332, 190) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    TrailCache cache;
    bool cached = state.range(1) != 0;
    int tick = 0;
    for (auto _ : state) {
        // The trail grows by a point now and then, as it does while the robot drives.
        if (++tick % 8 == 0)
            s->trail.push_back(s->trail.back() + Vec2 { 0, 1 });
        QPainter p(&image);
        paintMap(p, QSizeF(332, 190), *s, cached ? &cache : nullptr);
    }
}
// Trail of 200 or 1600 points (the simulation's limit), stroked whole (0) or through the cache (1).
BENCHMARK(BM_MapPaint)->Args({ 200, 0 })->Args({ 200, 1 })->Args({ 1600, 0 })->Args({ 1600, 1 })->Unit(benchmark::kMillisecond);

// Unfolding the review list of a real run of N items, delete mode (1: pickers) or trash mode (0:
// check boxes): the rows are built then.
void BM_ReviewListOpen(benchmark::State& state)
{
    app();
    auto m = model();
    auto s = sim();
    int n = static_cast<int>(state.range(0));
    m->stage = Model::Stage::running;
    m->sim = s;
    m->phase = Phase::done;
    m->realRun = true;
    m->mode = state.range(1) ? CleanMode::delete_ : CleanMode::trash;
    m->skipFinalClick = false;
    m->total = n;
    std::map<int, Destino> destinos;
    for (int i = 0; i < n; ++i) {
        m->reviewRows.push_back({ i, fmt::format("Captura de pantalla {}.png", i), "Capturas", i % 97 == 3 });
        destinos.insert_or_assign(i, Destino(Destino::allCases[static_cast<std::size_t>(i % 4)]));
    }
    m->destinos = destinos;
    PanelView view(*m);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    for (auto _ : state) {
        // A new run's rows each time, so the list is built anew.
        m->reviewRows.front().name += "·";
        m->reviewOpen = true;
        view.refresh();
        QCoreApplication::processEvents();
        state.PauseTiming();
        m->reviewOpen = false;
        view.refresh();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReviewListOpen)->Args({ 281, 1 })->Args({ 2500, 1 })->Args({ 281, 0 })->Args({ 2500, 0 })->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
