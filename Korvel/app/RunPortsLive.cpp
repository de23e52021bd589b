// The live ports of a run: the application's screens, the root window's picture and the stage.

#include "Korvel/app/RunPorts.h"

#include "Korvel/platform/ScreensQt.h"
#include "Korvel/stage/Wallpaper.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "Korvel/stage/OverlayWindow.h"
#include "Korvel/stage/StageView.h"
#include "Korvel/stage/Telemetry.h"

namespace korvel {

namespace {

// Owns the view and passes the run's calls on to it. The view is taken over from the factory,
// which has already given it its floor and sprites.
class LiveStage final : public RunStage {
public:
    explicit LiveStage(std::unique_ptr<StageView> view) : m_view(std::move(view)) {}
    // Closes the window even when the run drops the stage without calling close(); a second close
    // is allowed by the interface.
    ~LiveStage() override { close(); }

    void show(std::shared_ptr<Sim> sim, std::shared_ptr<Telemetry> telemetry, std::function<void()> onFinished) override
    {
        m_view->show({ std::move(sim), std::move(telemetry), std::move(onFinished) });
    }
    void setPaused(bool paused) override { m_view->setPaused(paused); }
    void setOpacity(double opacity) override
    {
        // A fade step can arrive after the view has closed, so the window is touched only while
        // the view is open.
        if (!m_view->closed())
            m_view->window().setOpacity(opacity);
    }
    void close() override { m_view->close(); }
    void setOnClosed(std::function<void()> onClosed) override { m_view->onClosed = std::move(onClosed); }
    long framesDrawn() const override { return m_view->framesDrawn(); }

private:
    std::unique_ptr<StageView> m_view;
};

QScreen* qscreenAt(int index)
{
    // An index outside Qt's current list, for example after a screen was unplugged, falls back to
    // the primary screen, which is null if there is none.
    auto screens = QGuiApplication::screens();
    if (index >= 0 && index < screens.size())
        return screens[index];
    return QGuiApplication::primaryScreen();
}

} // namespace

RunPorts RunPorts::live()
{
    RunPorts ports;
    ports.screens = [] {
        std::vector<RunScreen> out;
        const auto list = Screens::ofGuiApplication();
        const auto qscreens = QGuiApplication::screens();
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The two lists are matched by position, so they must share one order; an entry with
            // no Qt counterpart gets a ratio of 1. The same position is stored as the index that
            // qscreenAt() looks up later.
            double ratio = i < std::size_t(qscreens.size()) ? qscreens[int(i)]->devicePixelRatio() : 1.0;
            out.push_back({ list[i], ratio, int(i) });
        }
        return out;
    };
    ports.wallpaper = [](const RunScreen& s) {
        // Root-window pixels: Qt's geometry is in device-independent points.
        const double k = s.pixelsPerPoint;
        // Each value is scaled and rounded by itself: at 1.5 pixels per point, x = 101 gives 151.5
        // and so 152, and a width of 1280 gives 1920.
        Wallpaper::ScreenRect rect { int(std::lround(s.screen.frame.x * k)), int(std::lround(s.screen.frame.y * k)),
                                     int(std::lround(s.screen.frame.width * k)), int(std::lround(s.screen.frame.height * k)) };
        return Wallpaper::capture(rect);
    };
    ports.makeStage = [](const RunScreen& s, const Bitmap& floor,
                         const std::vector<SpriteFactory::Sprite>& sprites) -> Result<std::unique_ptr<RunStage>> {
        // A failure leaves here as the error, before a texture is made or a stage exists.
        auto made = StageView::create(qscreenAt(s.index));
        if (!made)
            return made.error();
        std::unique_ptr<StageView> view = std::move(made).value();
        Renderer& renderer = view->renderer();
        // The uploads need the renderer of the view just created, and they come before show() so
        // that the first frame already has its pictures.
        renderer.wall = renderer.texture(floor);
        renderer.setSprites(sprites);
        return std::unique_ptr<RunStage>(std::make_unique<LiveStage>(std::move(view)));
    };
    return ports;
}

} // namespace korvel
