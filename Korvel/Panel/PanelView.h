#pragma once
// The control panel's root view: the header, then the body of the current stage (the preparation
// progress, the running view, or the cards and settings between runs), 372 points wide on the dark
// panel background.
//
// Binding. The view observes the model's `changed` publisher and refreshes its persistent widgets
// in place, once per turn of the event loop however many members changed (the shell's tick assigns
// a dozen of them 15 times a second); nothing is rebuilt per change, so the search field keeps its
// focus and cursor. refresh() does the same at once (tests, snapshots).
//
// Size. The width is fixed; sizeHint() is the content's height at that width, and changes of it
// reach the hosting window as the usual LayoutRequest, so the window can fit its height.

#include "Korvel/app/Model.h"

#include <QImage>
#include <QWidget>

#include <functional>

namespace korvel {

class PanelHeader;
class PreparingView;
class ResultCard;
class RunningView;
class SettingsView;
class SupportCardView;

class PanelView final : public QWidget {
public:
    explicit PanelView(Model& model, QWidget* parent = nullptr);
    ~PanelView() override;

    // Offers the application menu at a point on the screen; set by the shell. The header's menu
    // button and the panel's context menu call it.
    std::function<void(const QPoint& globalPos)> showAppMenu;

    // Brings every widget up to the model now.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    PanelHeader* header() const { return m_header; }
    PreparingView* preparing() const { return m_preparing; }
    RunningView* running() const { return m_running; }
    ResultCard* resultCard() const { return m_result; }
    SupportCardView* supportCard() const { return m_support; }
    SettingsView* settings() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void scheduleRefresh();

    Model& m_model;
    Subscription m_changed;
    bool m_refreshPending = false;
    PanelHeader* m_header;
    PreparingView* m_preparing;
    RunningView* m_running;
    QWidget* m_setup;
    ResultCard* m_result;
    SupportCardView* m_support;
    SettingsView* m_settings;
};

// The panel of a model drawn into an image at a device pixel ratio, the panel's own height; what
// the panel snapshots write. Needs a QApplication (any platform, offscreen included).
QImage renderPanel(Model& model, qreal devicePixelRatio);

} // namespace korvel
