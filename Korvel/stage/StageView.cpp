/*
 * Runs a simulation in an overlay window through OpenGL, one timed frame after another. create()
 * builds the context, window, renderer, frame target and pointer probe, and passes the window's
 * mouse events to the frame driver. show() gives the driver a run and starts a single-shot timer;
 * each tick lets the driver make a frame, which WindowTarget encodes and presents, and then arms
 * the timer again with the pacer's delay. release() takes down everything that depends on the
 * context, in a fixed order and for good, while close() also destroys the window. The closed flag
 * turns later frames, ticks and runs into no-ops.
 */
#include "Korvel/stage/StageView.h"

#include "Korvel/platform/PointerProbe.h"
#include "Korvel/platform/WindowList.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/stage/OverlayWindow.h"
#include "Korvel/stage/Telemetry.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <string>

namespace korvel {

namespace {

Error stageError(std::string text) { return Error::withMessage("stage", std::move(text)); }

} // namespace

// The GL layer's view of the stage's context: current on the window while it exists, on the spare
// offscreen surface otherwise; after close() every use fails instead of touching a dead context.
class StageView::GlSurfaceContext final : public gpu::GlContext {
public:
    // Holds plain pointers and owns neither object, so detach() must be called before the context
    // is destroyed.
    GlSurfaceContext(QOpenGLContext& context, QSurface& surface) : m_context(&context), m_surface(&surface) {}

    void makeCurrent() override
    {
        if (!m_context)
            throw gpu::GpuError("el escenario ya está cerrado");
        // Skips the switch when this context is already current on this surface; either one
        // differing calls for a new makeCurrent.
        if (QOpenGLContext::currentContext() == m_context && m_context->surface() == m_surface)
            return;
        if (!m_context->makeCurrent(m_surface))
            throw gpu::GpuError("el contexto OpenGL del escenario no se puede activar");
    }
    std::string describe() const override { return m_describe; }

    void setDescription(std::string d) { m_describe = std::move(d); }
    // The GPU device shares this object and may keep it longer than the context lives. With the
    // pointer cleared, a late use throws instead of reaching freed memory.
    void detach() { m_context = nullptr; }

private:
    QOpenGLContext* m_context;
    QSurface* m_surface;
    std::string m_describe;
};

// The renderer drawing into the window's back buffer, presented by a buffer swap.
class StageView::WindowTarget final : public FrameDriver::FrameTarget {
public:
    // Keeps references only, so it must be destroyed before the renderer, the window and the
    // context; release() resets it first.
    WindowTarget(QOpenGLContext& context, OverlayWindow& window, Renderer& renderer)
        : m_context(context), m_window(window), m_renderer(renderer)
    {
    }

    bool draw(const Sim& sim, float dt) override
    {
        // False means that nothing was presented, and frameNow() then leaves the frame out of its
        // count.
        if (!m_window.isExposed() || !m_context.makeCurrent(&m_window))
            return false;
        try {
            std::unique_ptr<gpu::CommandBuffer> cb = m_renderer.queue->commandBuffer();
            if (!cb)
                return false;
            // The framebuffer is measured in pixels, the window in points: 1280 points at a ratio
            // of 1.5 are 1920 pixels. Size and framebuffer are read again for each frame, so a
            // resize or a change of scale takes effect on the next one.
            const qreal dpr = m_window.devicePixelRatio();
            const int w = static_cast<int>(std::lround(m_window.width() * dpr));
            const int h = static_cast<int>(std::lround(m_window.height() * dpr));
            std::unique_ptr<gpu::Texture> drawable =
                m_renderer.device->wrapWindowFramebuffer(m_context.defaultFramebufferObject(), w, h, "stage");
            m_renderer.encode(sim, *drawable, *cb, dt);
            cb->commit();
        } catch (const gpu::GpuError&) {
            // A GPU error costs this one frame; it must not travel up into Qt's event loop, which
            // does not support exceptions passing through it.
            return false;
        }
        m_context.swapBuffers(&m_window);
        return true;
    }

private:
    QOpenGLContext& m_context;
    OverlayWindow& m_window;
    Renderer& m_renderer;
};

// The X11 pointer probe in stage points; no answer off X11 or while the window is not shown.
class StageView::Pointer final : public FrameDriver::PointerProbe {
public:
    explicit Pointer(OverlayWindow& window) : m_window(window)
    {
        // The native interface is null on any other platform; m_probe then stays empty and probe()
        // gives no answer.
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            m_probe = std::make_unique<korvel::PointerProbe>(x11->connection(), static_cast<std::uint32_t>(window.winId()));
    }

    std::optional<FrameDriver::Pointer> probe() override
    {
        if (!m_probe || !m_window.isVisible())
            return std::nullopt;
        std::optional<korvel::PointerProbe::Sample> s = m_probe->sample();
        if (!s)
            return std::nullopt;
        // The probe samples in pixels and the simulation works in points: x 300 at a ratio of 2
        // becomes 150.
        const float dpr = static_cast<float>(m_window.devicePixelRatio());
        return FrameDriver::Pointer { { static_cast<float>(s->x) / dpr, static_cast<float>(s->y) / dpr }, s->overWindow };
    }

private:
    OverlayWindow& m_window;
    std::unique_ptr<korvel::PointerProbe> m_probe;
};

class StageView::TelemetryLog final : public FrameDriver::FrameLog {
public:
    // Shares ownership of the telemetry, so it stays alive while the driver holds a plain pointer
    // to this log.
    explicit TelemetryLog(std::shared_ptr<Telemetry> t) : m_telemetry(std::move(t)) {}
    void frame(float dt, const Sim& sim) override { m_telemetry->frame(dt, sim); }

private:
    std::shared_ptr<Telemetry> m_telemetry;
};

StageView::StageView() = default;

// Each step needs the ones before it. An early return destroys the half-built stage, whose
// destructor runs close(), so release() and close() check for members that do not exist yet.
Result<std::unique_ptr<StageView>> StageView::create(QScreen* screen, const Renderer::Setup& setup)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return stageError("no hay aplicación gráfica para el escenario");
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return stageError("no hay ninguna pantalla para el escenario");

    std::unique_ptr<StageView> stage(new StageView);
    stage->m_context = std::make_unique<QOpenGLContext>();
    stage->m_context->setFormat(OverlayWindow::surfaceFormat());
    stage->m_context->setScreen(screen);
    // The context first: a session without GL stops here, before any window exists.
    if (!stage->m_context->create())
        return stageError("no hay OpenGL utilizable en esta pantalla");
    // The driver may give less than was asked for, so the format actually obtained is tested.
    // Pairs compare major first: 3.2 is refused and 4.1 accepted. OpenGL ES is refused at any
    // version.
    const QSurfaceFormat got = stage->m_context->format();
    if (stage->m_context->isOpenGLES() || got.version() < qMakePair(3, 3))
        return stageError("hace falta OpenGL 3.3 y esta pantalla da OpenGL " + std::to_string(got.majorVersion()) + "." +
                          std::to_string(got.minorVersion()));

    stage->m_window = std::make_unique<OverlayWindow>(screen);
    if (!stage->m_window->handle())
        return stageError("no se ha podido crear la ventana del escenario");
    // Gives release() a surface to make the context current on when the window is already gone. It
    // uses the obtained format so that it matches the context.
    stage->m_spare = std::make_unique<QOffscreenSurface>(screen);
    stage->m_spare->setFormat(got);
    stage->m_spare->create();
    // The version strings and the renderer below need a current context.
    if (!stage->m_context->makeCurrent(stage->m_window.get()))
        return stageError("el contexto OpenGL no se puede activar en la ventana del escenario");

    auto glContext = std::make_shared<GlSurfaceContext>(*stage->m_context, *stage->m_window);
    {
        QOpenGLFunctions* f = stage->m_context->functions();
        // glGetString may return null, hence the "?" fallbacks.
        const auto* version = reinterpret_cast<const char*>(f->glGetString(GL_VERSION));
        const auto* renderer = reinterpret_cast<const char*>(f->glGetString(GL_RENDERER));
        glContext->setDescription(std::string("OpenGL ") + (version ? version : "?") + " on " + (renderer ? renderer : "?"));
    }
    stage->m_glContext = glContext;
    const QRect frame = screen->geometry();
    try {
        auto device = std::make_shared<gpu::Device>(glContext);
        stage->m_renderer = std::make_unique<Renderer>(
            device, Vec2(static_cast<float>(frame.width()), static_cast<float>(frame.height())), setup);
    } catch (const gpu::GpuError& e) {
        stage->release();
        // The user reads the first words; the renderer's own text stays for a report of the fault.
        return stageError(std::string("no se ha podido preparar el dibujo del escenario (") + e.what() + ")");
    }

    stage->m_target = std::make_unique<WindowTarget>(*stage->m_context, *stage->m_window, *stage->m_renderer);
    stage->m_pointer = std::make_unique<Pointer>(*stage->m_window);
    stage->m_pacer = FramePacer(screen->refreshRate());
    stage->m_timer = std::make_unique<QTimer>();
    // Single shot, because tick() arms it again after its frame: a slow frame delays the next one
    // instead of letting timeouts pile up.
    stage->m_timer->setSingleShot(true);
    stage->m_timer->setTimerType(Qt::PreciseTimer);
    // The callbacks hold a bare pointer to the stage. That is sound because the stage owns the
    // timer, and close() clears the window's callbacks.
    StageView* self = stage.get();
    QObject::connect(stage->m_timer.get(), &QTimer::timeout, stage->m_timer.get(), [self] { self->tick(); });

    OverlayWindow& w = *stage->m_window;
    w.onPress = [self](Vec2 p) { self->m_driver.mouseDown(p); };
    w.onDrag = [self](Vec2 p) { self->m_driver.mouseDragged(p); };
    w.onRelease = [self] { self->m_driver.mouseUp(); };
    w.onGone = [self] { self->windowGone(); };
    return stage;
}

StageView::~StageView()
{
    close();
}

void StageView::show(Run run)
{
    if (m_closed)
        return;
    m_driver.sim = std::move(run.sim);
    m_driver.onFinished = std::move(run.onFinished);
    m_driver.finishedFired = false;
    m_log = run.telemetry ? std::make_unique<TelemetryLog>(std::move(run.telemetry)) : nullptr;
    m_driver.telemetry = m_log.get();
    m_driver.probe = m_pointer.get();
    m_driver.target = m_target.get();

    // The coward hides under the windows really on this screen, in its points.
    QScreen* screen = m_window->screen();
    const WindowList::ScreenFrame frame { static_cast<double>(screen->geometry().x()),
                                          static_cast<double>(screen->geometry().y()), screen->devicePixelRatio() };
    // The screen frame is captured by value, but the window list is queried anew on each call.
    // This hook belongs to CatActor, not to the stage, so release() replaces it.
    CatActor::windows = [frame] {
        std::vector<CatActor::Rect> rects;
        for (const WindowList::Bounds& b : WindowList::usableOnScreen(frame))
            rects.push_back({ static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                              static_cast<float>(b.height) });
        return rects;
    };

    m_window->showStage();
    // Set after the window is shown, so the time spent opening it does not count towards the first
    // frame's step.
    m_driver.last = m_clock.now();
    if (!m_paused)
        m_timer->start(0);
}

// The flag is stored even before a run exists, and show() respects it by not starting the timer.
// Resuming starts the timer only when there is a run and no tick is already pending.
void StageView::setPaused(bool paused)
{
    m_paused = paused;
    if (m_closed || !m_timer)
        return;
    if (paused)
        m_timer->stop();
    else if (m_driver.sim && !m_timer->isActive())
        m_timer->start(0);
}

// Makes a frame without looking at the pause, so it can also be called directly, outside the
// timer.
FrameDriver::FrameReport StageView::frameNow()
{
    if (m_closed)
        return {};
    FrameDriver::FrameReport r = m_driver.frame();
    if (r.drawn)
        ++m_framesDrawn;
    return r;
}

void StageView::tick()
{
    if (m_closed || m_paused)
        return;
    const double start = m_clock.now();
    frameNow();
    // The finish action may have closed the stage.
    if (m_closed || m_paused)
        return;
    // The pacer gets the frame's start and end, so the time spent drawing can be taken into
    // account. Its answer is in seconds: 0.0123 becomes 12 ms.
    const double delay = m_pacer.delayAfterFrame(start, m_clock.now());
    m_timer->start(static_cast<int>(std::lround(delay * 1000.0)));
}

void StageView::release()
{
    // Never reset, so the teardown runs once, even if one of its steps leads back here.
    if (m_releasing)
        return;
    m_releasing = true;
    m_closed = true;
    if (m_timer)
        m_timer->stop();
    // The driver holds plain pointers to the target, the probe and the log, so they are cleared
    // before those objects are destroyed.
    m_driver.sim.reset();
    m_driver.grabbed = nullptr;
    m_driver.probe = nullptr;
    m_driver.target = nullptr;
    m_driver.telemetry = nullptr;
    m_driver.onFinished = nullptr;
    CatActor::windows = [] { return std::vector<CatActor::Rect> {}; };
    m_target.reset();
    m_pointer.reset();
    if (m_context) {
        // Every texture, buffer and program of the run goes with the context that made it.
        if (m_spare && m_spare->isValid())
            m_context->makeCurrent(m_spare.get());
        else if (m_window && m_window->handle())
            m_context->makeCurrent(m_window.get());
        // The renderer goes while a context is current, since GL deletes act on the current one.
        // Only then is the GL layer detached and the context destroyed. The window is left alone,
        // because this may be running inside its own event handler.
        m_renderer.reset();
        if (m_glContext)
            m_glContext->detach();
        m_context->doneCurrent();
        m_context.reset();
    }
    m_spare.reset();
}

void StageView::close()
{
    release();
    if (m_window && m_window->handle()) {
        // Cleared before the window is destroyed, so its closing events cannot call back into a
        // stage that is going away. A second close() finds no handle and does nothing here.
        m_window->onGone = nullptr;
        m_window->onPress = nullptr;
        m_window->onDrag = nullptr;
        m_window->onRelease = nullptr;
        m_window->hide();
        m_window->destroy();
    }
}

void StageView::windowGone()
{
    // A window that disappears because the stage itself is closing is not reported.
    if (m_closed)
        return;
    release();
    // Told from the event loop, not from inside the window's own event handler, so that the shell
    // may destroy the stage in its callback.
    if (onClosed) {
        // The timer serves as context object: if the stage is destroyed first, its timer goes too
        // and Qt drops the call, so `this` is valid whenever it runs. release() stops the timer
        // but keeps it for this.
        QTimer::singleShot(0, m_timer.get(), [this] {
            if (onClosed)
                onClosed();
        });
    }
}

} // namespace korvel
