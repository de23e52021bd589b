#pragma once
// The panel while a run is on the stage: the live map, the battery and bin meters, the three
// statistics and the run controls, whose one alternative at a time is chosen by PanelText::controls.
// Everything is refreshed in place on every model change (15 times a second while running).

#include "Korvel/Panel/MapPainter.h"
#include "Korvel/Panel/PanelText.h"
#include "Korvel/app/Model.h"

#include <QWidget>

#include <memory>

namespace korvel {

class Bar;
class DecisionView;
class PanelButton;
class TextLabel;

// The live map: the simulation the model points to, repainted on every refresh; blank without one.
class MapView final : public QWidget {
public:
    MapView(Model& model, QWidget* parent = nullptr);
    void refresh();
    const QWidget* mappingLabel() const { return m_mapping; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Model& m_model;
    QWidget* m_mapping;
    std::unique_ptr<TrailCache> m_trail;
    const Sim* m_trailOf = nullptr;
};

// A labelled bar with its value's text at the right.
class Meter final : public QWidget {
public:
    Meter(std::string_view label, QWidget* parent = nullptr);
    void showValue(float value, std::string_view text, QColor tint);
    const Bar* bar() const { return m_bar; }
    const TextLabel* valueText() const { return m_text; }

private:
    Bar* m_bar;
    TextLabel* m_text;
};

class ControlsView final : public QWidget {
public:
    ControlsView(Model& model, QWidget* parent = nullptr);
    void refresh();

    PanelText::Controls shownAlternative() const { return m_shown; }
    PanelButton* cancelCountdownButton() const { return m_cancel; }
    PanelButton* pauseButton() const { return m_pause; }
    PanelButton* stopButton() const { return m_stop; }
    PanelButton* summaryPutBackButton() const { return m_summaryPutBack; }
    DecisionView* decision() const { return m_decision; }
    const TextLabel* countdownLine() const { return m_countdownLine; }
    const TextLabel* progressLine() const { return m_progressText; }
    const TextLabel* summaryTitle() const { return m_summaryTitle; }
    const TextLabel* hint() const { return m_hint; }
    const TextLabel* tidyingLine() const { return m_tidying; }

private:
    Model& m_model;
    PanelText::Controls m_shown = PanelText::Controls::pauseStop;
    QWidget* m_countdown;
    TextLabel* m_countdownLine;
    PanelButton* m_cancel;
    QWidget* m_progress;
    TextLabel* m_progressText;
    DecisionView* m_decision;
    TextLabel* m_tidying;
    QWidget* m_summary;
    TextLabel* m_summaryTitle;
    PanelButton* m_summaryPutBack;
    QWidget* m_pauseStop;
    PanelButton* m_pause;
    PanelButton* m_stop;
    TextLabel* m_hint;
};

class RunningView final : public QWidget {
public:
    RunningView(Model& model, QWidget* parent = nullptr);
    void refresh();

    MapView* map() const { return m_map; }
    Meter* battery() const { return m_battery; }
    Meter* bin() const { return m_bin; }
    ControlsView* controls() const { return m_controls; }
    const TextLabel* collectedValue() const { return m_collected; }
    const TextLabel* collectedCaption() const { return m_collectedCaption; }
    const TextLabel* bytesValue() const { return m_bytes; }
    const TextLabel* timeValue() const { return m_time; }

private:
    Model& m_model;
    MapView* m_map;
    Meter* m_battery;
    Meter* m_bin;
    TextLabel* m_collected;
    TextLabel* m_collectedCaption;
    TextLabel* m_bytes;
    TextLabel* m_time;
    ControlsView* m_controls;
};

} // namespace korvel
