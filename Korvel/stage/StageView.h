#pragma once
// The live stage of one run: the overlay window, its GL context, the run's Renderer drawing into the
// window, and the frame driver that advances the Sim on every display refresh and takes the mouse.
//
// How the shell uses it (one StageView per run, main thread only):
//
//     auto made = StageView::create(screen);            // window (not shown), GL, renderer
//     if (!made) { note("No ha podido arrancar: " + made.error().message()); return; }
//     std::unique_ptr<StageView> stage = made.release();
//     Renderer& r = stage->renderer();                   // on the stage's own GL context
//     r.wall = r.texture(wallpaper);  r.setSprites(sprites);
//     stage->show({ sim, telemetry, [weak] { finishRun(); } });
//     ...                                                // frames run from the Qt event loop
//     stage->window().setOpacity(…);                     // the fade, where a compositor shows it
//     stage->close();                                    // or simply destroy the StageView
//
// Ownership: the StageView owns the window, the GL context and the Renderer (so that every GL object
// is released in its own context, at close()); it holds the Sim and the Telemetry strongly, the
// shell keeps its own references. After close() the renderer is gone and renderer() must not be
// called; the Sim is left to the shell as it was.
//
// Failure: create() reports, as an Error whose message is meant for the user's note, a session
// without a GL-capable window system, a GL older than 3.3 core, a context that cannot be made current
// on the window, and the Renderer's own construction errors. It never aborts the process. A machine
// without a GPU gets Mesa's software GL like any other driver.
//
// Frames are started by a precise timer at the screen's refresh rate (see FramePacer), so the pace
// holds where a buffer swap does not wait for the display (Xvfb, software GL); where it does wait, the
// timer asks for no extra delay. Pausing stops the frames; a frame while the window is not exposed
// still advances the Sim (it cannot be drawn).
//
// On X11 the pointer probe asks the server, each frame, whether the stage is the window the user sees
// under the pointer. While the stage is shown the cat's hideouts come from the real windows on its
// screen (CatActor::windows); close() puts back the neutral answer.
//
// The window manager closing the window (or anything hiding it) stops the frames and releases the GL
// resources as close() does, then calls onClosed so that the shell can end the run.
//
// onFinished runs inside a frame: it may close() the stage, but must not destroy the StageView (post
// the destruction to the event loop instead); onClosed arrives from the event loop and may.

#include "Korvel/core/Result.h"
#include "Korvel/stage/FrameDriver.h"
#include "Korvel/stage/Renderer.h"

#include <functional>
#include <memory>

class QScreen;
class QTimer;
class QOpenGLContext;
class QOffscreenSurface;

namespace korvel {

class OverlayWindow;
class Sim;
class Telemetry;
class PointerProbe;

class StageView final {
public:
    // The stage for `screen`'s whole frame (the primary screen when null): the overlay window, not
    // shown yet, with a GL context current on it and a Renderer of the screen's size in points.
    static Result<std::unique_ptr<StageView>> create(QScreen* screen,
                                                     const Renderer::Setup& setup = Renderer::Setup::standard());
    ~StageView();
    StageView(const StageView&) = delete;
    StageView& operator=(const StageView&) = delete;

    struct Run {
        std::shared_ptr<Sim> sim;
        std::shared_ptr<Telemetry> telemetry;  // optional
        std::function<void()> onFinished;      // called once, on the first frame that finds the phase finished
    };
    // Shows the window and starts the frames.
    void show(Run run);

    // Stops (true) or resumes (false) the frames; the window stays.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }

    // Stops the frames, releases every GL resource in the stage's own context, and hides and destroys
    // the window. Idempotent; onClosed is not called.
    void close();
    bool closed() const { return m_closed; }
    // The window went away by someone else's doing (the window manager closed it); called once.
    std::function<void()> onClosed;

    Renderer& renderer() { return *m_renderer; }
    OverlayWindow& window() { return *m_window; }
    FrameDriver& driver() { return m_driver; }
    // The frames drawn and presented so far.
    long framesDrawn() const { return m_framesDrawn; }
    // One frame now, outside the timer's schedule (what a benchmark of the live path measures).
    FrameDriver::FrameReport frameNow();

private:
    class GlSurfaceContext;
    class WindowTarget;
    class Pointer;
    class TelemetryLog;

    StageView();
    void tick();
    void release();
    void windowGone();

    bool m_closed = false;
    bool m_paused = false;
    bool m_releasing = false;
    long m_framesDrawn = 0;
    std::unique_ptr<OverlayWindow> m_window;
    std::unique_ptr<QOffscreenSurface> m_spare; // current during release, whatever state the window is in
    std::unique_ptr<QOpenGLContext> m_context;
    std::shared_ptr<GlSurfaceContext> m_glContext;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<WindowTarget> m_target;
    std::unique_ptr<Pointer> m_pointer;
    std::unique_ptr<TelemetryLog> m_log;
    std::unique_ptr<QTimer> m_timer;
    FrameDriver::MonotonicClock m_clock;
    FrameDriver m_driver { m_clock };
    FramePacer m_pacer { 60 };
};

} // namespace korvel
