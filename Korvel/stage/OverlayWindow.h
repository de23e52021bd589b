#pragma once
// The stage's window: one borderless, opaque, black top-level window over the whole frame of one
// screen, one level above the desktop icons and below every ordinary window, on all desktops, out of
// the taskbar and the pager, without a shadow. It is a managed window that can take the focus (so
// keys reach it) but is shown without taking it, and a click acts even while another program is
// active (X11 delivers the first click to the window under it).
//
// The window only draws through the stage's GL context and reports mouse and lifecycle events to its
// owner (StageView); it keeps no state of the run. The X11 hints Qt has no call for are set through
// the platform layer on the native window before it is first shown.

#include "Korvel/core/Vec.h"

#include <QSurfaceFormat>
#include <QWindow>

#include <functional>

class QScreen;

namespace korvel {

class OverlayWindow final : public QWindow {
public:
    // The window for `screen`'s whole frame; created natively (not shown) so that a GL context can be
    // made current on it at once.
    explicit OverlayWindow(QScreen* screen);
    ~OverlayWindow() override;

    // What the stage draws with: OpenGL 3.3 core, opaque (no alpha), no depth or stencil, double
    // buffered, synchronised with the display where the driver can.
    static QSurfaceFormat surfaceFormat();

    // Shows the window, after marking it as the stage on X11.
    void showStage();

    // Mouse events of the left button, in stage points (top-left origin, y down).
    std::function<void(Vec2)> onPress;
    std::function<void(Vec2)> onDrag;
    std::function<void()> onRelease;
    // The window is about to close (the window manager or the user asked) or was hidden.
    std::function<void()> onGone;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool m_leftDown = false;
};

} // namespace korvel
