/*
 * Creates the stage's native window up front, marks it on X11 just before it is shown, and turns
 * Qt events into calls to the owner's callbacks. The constructor ends with the native window in
 * place, so showStage can pass its id to the platform layer before show(). A left press sets a
 * flag that lets moves and one release through. Close and hide events reach the owner before Qt's
 * own handling.
 */
#include "Korvel/stage/OverlayWindow.h"

#include "Korvel/platform/WindowProperties.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSurfaceFormat>

#include <cmath>

namespace korvel {

namespace {

Vec2 stagePoint(const QMouseEvent* e)
{
    // Qt's window coordinates are already top-left, y down, in device-independent pixels: points.
    const QPointF p = e->position();
    return { static_cast<float>(p.x()), static_cast<float>(p.y()) };
}

} // namespace

OverlayWindow::OverlayWindow(QScreen* screen) : QWindow(screen)
{
    setSurfaceType(QSurface::OpenGLSurface);
    // The toolkit's own share of the hints: no frame, below ordinary windows (it sets
    // _NET_WM_STATE_BELOW too). Never Qt::BypassWindowManagerHint: an override-redirect window
    // takes no keys.
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    setProperty("_q_showWithoutActivating", true);
    // The format has to be set before create(), which builds the native window from it.
    setFormat(surfaceFormat());
    if (screen)
        setGeometry(screen->geometry());
    create();
}

OverlayWindow::~OverlayWindow() = default;

QSurfaceFormat OverlayWindow::surfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    return format;
}

void OverlayWindow::showStage()
{
    // The interface is null when Qt does not run on X11; the window is then shown without the
    // marking.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        // Qt's sizes are device-independent while X11 counts device pixels: a width of 1920 at
        // ratio 1.5 becomes 2880.
        const qreal dpr = devicePixelRatio();
        WindowProperties::markAsStage(x11->connection(), static_cast<std::uint32_t>(winId()),
                                      static_cast<int>(std::lround(width() * dpr)),
                                      static_cast<int>(std::lround(height() * dpr)));
    }
    show();
}

void OverlayWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftDown = true;
    if (onPress)
        onPress(stagePoint(event));
}

void OverlayWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_leftDown && onDrag)
        onDrag(stagePoint(event));
}

void OverlayWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release without a recorded press is dropped, so onRelease always follows a press.
    if (event->button() != Qt::LeftButton || !m_leftDown)
        return;
    m_leftDown = false;
    if (onRelease)
        onRelease();
}

bool OverlayWindow::event(QEvent* event)
{
    if ((event->type() == QEvent::Close || event->type() == QEvent::Hide) && onGone)
        onGone();
    return QWindow::event(event);
}

} // namespace korvel
