/*
 * Prepares panel tests with one Qt application, a model whose defaults file lies in a temporary
 * HOME, and a hand-made simulation. A fixture starts the application, then turns persistence off
 * before building its model. That flag is static and stays off after the fixture is gone.
 */
#include "PanelSupport.h"

#include "Korvel/simulation/Scenes.h"
#include "Korvel/simulation/Sim.h"

#include <QApplication>

namespace korvel::paneltest {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    // Set first, because QApplication picks its platform while it is being constructed.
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
    // Twenty steps up and twenty left end at dockPos + (-900, -1000), one step past the last trail
    // point.
    for (int i = 0; i < 40; ++i) {
        sim->trail.push_back(at);
        at = i < 20 ? at + Vec2 { 0, -50 } : at + Vec2 { -45, 0 };
    }
    sim->pos = at;
    sim->heading = 3.14159265f;
    return sim;
}

} // namespace korvel::paneltest
