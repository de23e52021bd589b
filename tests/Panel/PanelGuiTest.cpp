// The panel in a real window on the test's X server while a run ticks 15 times a second: the live
// map is drawn on screen, the height stays put, and a search field typed into through the X
// server keeps its text and focus through the ticks.
#include "Korvel/Panel/PanelView.h"
#include "Korvel/Panel/RunningView.h"
#include "Korvel/Panel/SettingsView.h"
#include "Korvel/Panel/Buscador.h"
#include "Korvel/simulation/Sim.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace korvel;

namespace {

QApplication& xApp()
{
    static int argc = 1;
    static char name[] = "panel-gui-tests";
    static char* argv[] = { name, nullptr };
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void runFor(int ms, const std::function<void()>& tick = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (tick)
            tick();
        QApplication::processEvents(QEventLoop::AllEvents, 66);
        QTest::qWait(66);
    }
}

} // namespace

TEST(PanelGui, RunningPanelOnScreen)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "gui tests need the X server of scripts/test";
    xApp();
    TempHome home;
    Model::persists = false;
    Model model(UserDefaults(home.configHome() / "Plumeta" / "defaults.json"));
    auto sim = std::make_shared<Sim>(Vec2 { 1600, 900 }, Vec2 { 0, 0 }, Vec2 { 1600, 900 }, std::vector<DesktopEntry> {});
    model.stage = Model::Stage::running;
    model.sim = sim;
    model.total = 42;
    model.phase = Phase::cleaning;

    PanelView view(model);
    view.resize(view.sizeHint());
    view.move(40, 40);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    int height = view.sizeHint().height();
    int tick = 0;
    runFor(1000, [&] {
        ++tick;
        sim->pos = Vec2 { 200.0f + 20.0f * static_cast<float>(tick), 450 };
        sim->trail.push_back(sim->pos);
        model.status = tick % 10 < 5 ? "Limpiando" : "Recogiendo";
        model.battery = 1.0f - 0.01f * static_cast<float>(tick);
        model.runTime = static_cast<float>(tick) / 15.0f;
        model.mapTick = tick;
    });
    EXPECT_EQ(view.sizeHint().height(), height);
    // The robot's disc on the map, as the screen shows it.
    QImage shot = view.screen()->grabWindow(view.winId()).toImage();
    auto* map = view.running()->map();
    QPoint inMap = map->mapTo(&view, QPoint(0, 0));
    auto m = mapPlacement(QSizeF(map->size()), sim->size);
    QPointF robot = m.map(sim->pos) + QPointF(inMap) + QPointF(0, 2);
    QColor c = shot.pixelColor((robot * shot.devicePixelRatio()).toPoint());
    EXPECT_GT(c.red(), 230);
    EXPECT_GT(c.blue(), 230);
    if (const char* out = std::getenv("PLUMETA_PANEL_SHOT"))
        shot.save(out);

    // Back between runs, with the search typed through the X server while ticks go on.
    model.stage = Model::Stage::ready;
    runFor(200);
    view.activateWindow();
    QLineEdit* field = view.settings()->buscador()->field();
    field->setFocus();
    runFor(200);
    QTest::keyClicks(field, "recibo");
    runFor(500, [&] { model.mapTick = ++tick; });
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("recibo"));
    EXPECT_EQ(model.busqueda.get(), "recibo");
}
