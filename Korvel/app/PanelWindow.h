#pragma once
// The control panel's window: a small frameless window that floats above ordinary windows on every
// desktop, sits 28 points from the bottom-right corner of the work area when it is first shown, and
// keeps its height fitted to its content with its bottom edge in place. It can be dragged by its
// background. Closing it only hides it; the application keeps running.
//
// The window decides nothing: the content (the panel's view) shows the model. The height follows
// the content's size hint whenever the content's layout asks to be redone, and whenever one of the
// model's ten layout-changing members is published (stage, phase, note, outcome, mode, reviewOpen,
// result, deleteCountdown, applying, supportCard); the fit runs on a later turn of the event loop,
// when the new value is in place.

#include "Korvel/app/Model.h"

#include <QRect>
#include <QWidget>

#include <optional>
#include <vector>

namespace korvel {

// The distance, in points, from the work area's right and bottom edges.
inline constexpr int panelMargin = 28;
inline constexpr int panelWidth = 372;
inline constexpr int panelInitialHeight = 560;

// Where the panel of `size` first shows: 28 points from the right and bottom edges of `workArea`.
QPoint initialPanelPosition(const QRect& workArea, const QSize& size);

// The panel's new frame for the content height `height`, or none when it is within one point of
// the current height. The bottom edge stays; a panel that would pass the work area's top moves
// down just enough, and it never moves below the work area's bottom. Without a work area the
// bottom edge simply stays. Neither x nor the width ever changes.
std::optional<QRect> fittedPanelFrame(const QRect& frame, int height, const std::optional<QRect>& workArea);

class PanelWindow final : public QWidget {
public:
    // Hosts `content` (taking it over) for `model`.
    PanelWindow(Model& model, QWidget* content);

    QWidget* content() const { return m_content; }

    // Shows the window at its start-up place with the content's height.
    void placeAndShow();
    // Fits the height to the content now.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitLater();
    std::optional<QRect> workArea() const;

    QWidget* m_content;
    bool m_fitQueued = false;
    std::optional<QPoint> m_dragOffset;
    std::vector<Subscription> m_subscriptions;
};

} // namespace korvel
