#include "PanelSupport.h"

#include "Korvel/simulation/Scenes.h"
#include "Korvel/simulation/Sim.h"

#include <QApplication>

#include <fmt/format.h>

namespace korvel::paneltest {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "panel-tests";
    static char* argv[] = { name, nullptr };
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

Fixture::Fixture()
{
    ensureApp();
    Model::persists = false;
    model = std::make_unique<Model>(UserDefaults(home.configHome() / "Plumeta" / "defaults.json"));
}

Fixture::~Fixture() = default;

std::shared_ptr<Sim> sampleSim()
{
    auto entries = scenes::sampleDesktop(2560, 1440);
    auto sim = std::make_shared<Sim>(Vec2 { 2560, 1440 }, Vec2 { 0, 38 }, Vec2 { 2560, 1376 }, std::move(entries));
    for (std::size_t i = 0; i < sim->items.size() && i < 30; ++i)
        sim->items[i].seen = true;
    // A lane and a half of trail from the dock, so the picture shows both of its strokes.
    Vec2 at = sim->dockPos;
    for (int i = 0; i < 40; ++i) {
        sim->trail.push_back(at);
        at = i < 20 ? at + Vec2 { 0, -50 } : at + Vec2 { -45, 0 };
    }
    sim->pos = at;
    sim->heading = 3.14159265f;
    return sim;
}

void fillRunning(Model& m, const std::shared_ptr<Sim>& sim)
{
    m.stage = Model::Stage::running;
    m.sim = sim;
    m.status = "Limpiando";
    m.phase = Phase::cleaning;
    m.total = 42;
    m.collected = 17;
    m.collectedBytes = 4'300'000'000;
    m.bin = 0.7f;
    m.battery = 0.92f;
    m.runTime = 74;
}

void fillDecisionReal(Model& m, const std::shared_ptr<Sim>& sim)
{
    m.stage = Model::Stage::running;
    m.sim = sim;
    m.status = "Todo limpio";
    m.phase = Phase::done;
    m.total = 281;
    m.collected = 281;
    m.fileBytes = 2'600'000'000;
    m.folderCount = 3;
    m.leftAlone = 4;
    m.realRun = true;
    m.usesICloud = true;
    m.mode = CleanMode::delete_;
    m.skipFinalClick = false;
    m.battery = 0.9f;
    m.runTime = 196;
    m.reviewOpen = true;
    std::map<int, Destino> destinos;
    const Destino cycle[] = { Destino::archivar, Destino::basura, Destino::guardar };
    m.reviewRows.clear();
    for (int j = 0; j < 12; ++j) {
        m.reviewRows.push_back({ j, fmt::format("Captura de pantalla 2026-10-{} a las 9.14.22.png", j + 10),
                                 "Capturas · Hace más de un mes que no lo tocas", false });
        destinos.insert_or_assign(j, cycle[j % 3]);
    }
    m.destinos = destinos;
}

void fillResult(Model& m)
{
    m.result = RunResult { "277 elementos archivados", "4 respetados (protegidos, recientes o pendientes).", true, false };
    m.source = Source::real;
}

} // namespace korvel::paneltest
