#pragma once
// The fixture of the live stage's tests: a stage launched as the shell launches it, on a real X
// server, without a window manager or under openbox.
//
// The cases run on an X server of their own (one per test process; ctest runs every case in a process
// of its own), because the cases without a window manager need a server that has none, whatever the
// shared one runs; the cases with one start openbox there and stop it afterwards. Not a *GuiTest:
// they neither need the shared server nor wait for its lock, so they run beside the other tests.

#include "Korvel/stage/StageView.h"

#include "Korvel/core/Process.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/stage/OverlayWindow.h"
#include "Korvel/stage/SpriteFactory.h"
#include "Korvel/stage/Telemetry.h"
#include "Korvel/stage/Wallpaper.h"
#include "fixtures/DesktopSession.h"
#include "fixtures/TempHome.h"
#include "fixtures/x11/XSession.h"
#include "Korvel/simulation/Scenes.h"
#include "stage/support/StageSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>


namespace korvel::livestage {

enum class Wm { none, openbox };

inline void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

inline bool has(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Never destroyed: the application object keeps its connection until the process ends, and the
// server ends with the process.
inline DesktopSession& ownServer()
{
    static DesktopSession* session = new DesktopSession(DesktopSession::Parts::x);
    return *session;
}
// Up before any fixture connects to DISPLAY.
inline const bool serverStarted = ownServer().ok();

class LiveStage : public testing::TestWithParam<Wm> {
protected:
    void SetUp() override
    {
        if (!serverStarted)
            GTEST_SKIP() << "no X server of our own (Xvfb)";
        if (std::getenv("DISPLAY") != ownServer().display())
            GTEST_SKIP() << "the application object is on another display";
        stagetest::ensureGui();
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "not on X11";
        if (GetParam() == Wm::openbox) {
            wm.emplace();
            if (!wm->running())
                GTEST_SKIP() << wm->problem();
        } else if (Openbox::present()) {
            GTEST_SKIP() << "a window manager is running";
        }
        ASSERT_TRUE(x.ok());
        size = { float(QGuiApplication::primaryScreen()->geometry().width()),
                 float(QGuiApplication::primaryScreen()->geometry().height()) };
    }

    void TearDown() override
    {
        stage.reset();
        for (int i = 0; i < 20; ++i)
            pump();
        wm.reset();
    }

    std::shared_ptr<Sim> sampleSim()
    {
        entries = scenes::sampleDesktop(size.x, size.y);
        auto sim = std::make_shared<Sim>(size, Vec2(0, 0), size, entries);
        sim->mode = CleanMode::trash;
        return sim;
    }

    // The shell's part of a launch: the stage, its floor and sprites, shown with the run.
    void launch(std::shared_ptr<Sim> sim, std::shared_ptr<Telemetry> telemetry = nullptr)
    {
        auto made = StageView::create(nullptr);
        ASSERT_TRUE(made.ok()) << made.error().message();
        stage = made.release();
        Renderer& r = stage->renderer();
        r.wall = r.texture(Wallpaper::fallback(size));
        std::vector<SpriteFactory::Sprite> sprites;
        for (const Item& item : sim->items)
            sprites.push_back(SpriteFactory::make(item.entry, std::nullopt));
        r.setSprites(sprites);
        this->sim = sim;
        stage->show({ sim, std::move(telemetry), [this] { ++finishedCalls; } });
        id = static_cast<xcb_window_t>(stage->window().winId());
        ASSERT_TRUE(waitFor(10, [&] { return stage->framesDrawn() >= 5; }, pump)) << "no frames drawn";
    }

    // A left-button drag through XTest from the icon's place, ten moves of 12 points towards the
    // middle of the screen; the pointer's last position. Fails the test when the icon is not taken
    // or does not follow.
    Vec2 dragIcon(Item& icon)
    {
        Vec2 p { std::round(icon.icon.pos.x), std::round(icon.icon.pos.y) };
        x.moveTo(int(p.x), int(p.y));
        waitFor(0.1, [] { return false; }, pump);
        x.press();
        EXPECT_TRUE(waitFor(5, [&] { return icon.grabbed; }, pump)) << "the press did not take the icon";
        const Vec2 step = (sim->size * 0.5f - p).unit() * 12.0f;
        for (int i = 0; i < 10; ++i) {
            p = { std::round(p.x + step.x), std::round(p.y + step.y) };
            x.moveTo(int(p.x), int(p.y));
            waitFor(0.02, [] { return false; }, pump);
        }
        EXPECT_TRUE(waitFor(5, [&] { return icon.icon.pos == p; }, pump)) << "the icon did not follow the pointer";
        return p;
    }

    bool managed()
    {
        return has(x.atoms(id, "_NET_WM_STATE"), "_NET_WM_STATE_BELOW") && x.attributes(id)
            && x.attributes(id)->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::optional<Openbox> wm;
    XClient x;
    Vec2 size;
    std::vector<DesktopEntry> entries;
    std::shared_ptr<Sim> sim;
    std::unique_ptr<StageView> stage;
    xcb_window_t id = 0;
    int finishedCalls = 0;
};

inline std::string wmName(const testing::TestParamInfo<Wm>& i) { return i.param == Wm::none ? "bare" : "openbox"; }

} // namespace korvel::livestage
