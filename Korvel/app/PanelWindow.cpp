/*
 * Places a frameless panel and keeps its height matched to its content. Two free functions work
 * out the geometry from plain rectangles, and the window feeds them its frame, the content's size
 * hint and the work area. Model changes and the content's layout requests all go through one
 * queued fit, so a burst of them costs a single resize. Dragging is separate and shares only the
 * stored pointer offset between the mouse handlers.
 */
#include "Korvel/app/PanelWindow.h"

#include "Korvel/platform/WindowHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace korvel {

// For a work area of 1920 by 1040 at the origin and a panel of 372 by 560, x is 1920 - 372 - 28 =
// 1520 and y is 1040 - 560 - 28 = 452.
QPoint initialPanelPosition(const QRect& workArea, const QSize& size)
{
    return { workArea.x() + workArea.width() - size.width() - panelMargin,
             workArea.y() + workArea.height() - size.height() - panelMargin };
}

std::optional<QRect> fittedPanelFrame(const QRect& frame, int height, const std::optional<QRect>& workArea)
{
    if (std::abs(height - frame.height()) <= 1)
        return std::nullopt;
    // Edges as y coordinates growing downwards; "bottom" is the first row below the frame.
    int bottom = frame.y() + frame.height();
    if (workArea) {
        const int top = workArea->y(), areaBottom = workArea->y() + workArea->height();
        // The order of the clamps matters. With an area from 0 to 1040, a bottom of 500 and a
        // height of 600, max gives 600 and the panel spans 0 to 600. With a height of 1200, the
        // outer min holds the bottom at 1040 and the top runs above the area.
        bottom = std::min(areaBottom, std::max(top + height, bottom));
    }
    return QRect(frame.x(), bottom - height, frame.width(), height);
}

PanelWindow::PanelWindow(Model& model, QWidget* content)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_content(content)
{
    setWindowTitle("Plumeta");
    setAttribute(Qt::WA_QuitOnClose, false);
    // The dark panel: white 0.09.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor::fromRgbF(0.09f, 0.09f, 0.09f));
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stops the layout from imposing its own minimum size on the window, so the fit can shrink the
    // panel freely.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_content);
    m_content->installEventFilter(this);
    resize(panelWidth, panelInitialHeight);

    // The lambda is generic because the members publish different types; the value is ignored,
    // since the fit reads the size hint later. The subscriptions are members, so they end with the
    // window whose pointer they capture.
    auto refit = [this](const auto&) { fitLater(); };
    m_subscriptions.push_back(model.stage.subscribe(refit));
    m_subscriptions.push_back(model.phase.subscribe(refit));
    m_subscriptions.push_back(model.note.subscribe(refit));
    m_subscriptions.push_back(model.outcome.subscribe(refit));
    m_subscriptions.push_back(model.mode.subscribe(refit));
    m_subscriptions.push_back(model.reviewOpen.subscribe(refit));
    m_subscriptions.push_back(model.result.subscribe(refit));
    m_subscriptions.push_back(model.deleteCountdown.subscribe(refit));
    m_subscriptions.push_back(model.applying.subscribe(refit));
    m_subscriptions.push_back(model.supportCard.subscribe(refit));
}

std::optional<QRect> PanelWindow::workArea() const
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

void PanelWindow::placeAndShow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // A widget without a layout reports a negative size hint, so the height is held to at least 1.
    int height = std::max(1, m_content->sizeHint().height());
    resize(panelWidth, height);
    if (screen)
        move(initialPanelPosition(screen->availableGeometry(), size()));
    show();
    raise();
    activateWindow();
}

void PanelWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    WindowHints::keepOnAllDesktopsAbove(static_cast<std::uintptr_t>(winId()));
}

void PanelWindow::fit()
{
    // Cleared before the geometry changes, so a layout request caused by the resize can queue
    // another fit.
    m_fitQueued = false;
    if (auto frame = fittedPanelFrame(geometry(), m_content->sizeHint().height(), workArea()))
        setGeometry(*frame);
}

void PanelWindow::fitLater()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    // Passing this as the context drops the pending call if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { fit(); });
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        fitLater();
    return QWidget::eventFilter(watched, event);
}

void PanelWindow::mousePressEvent(QMouseEvent* event)
{
    // Only presses that no control took reach the window: the background drags it. The window moves
    // itself rather than handing the drag to the window manager, which would stay in its move mode
    // after a click too short for it to see the release.
    if (event->button() == Qt::LeftButton) {
        // A press at (1600, 500) on a frame at (1520, 452) stores (80, 48); moving the pointer to
        // (1500, 400) then puts the frame at (1420, 352).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PanelWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PanelWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

} // namespace korvel
