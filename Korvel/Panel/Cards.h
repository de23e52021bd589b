#pragma once
// The small blocks around a run: the result card (what a run changed, with undo), the one-time
// support card, and the preparation progress while a run's icons are copied.

#include "Korvel/app/Model.h"

#include <QWidget>

#include <optional>
#include <string>

namespace korvel {

class Bar;
class PanelButton;
class TextLabel;

// A rounded card: 12 points of padding on a filled (and optionally stroked) rectangle of radius 10.
class Card : public QWidget {
public:
    Card(QColor fill, QColor stroke, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_fill;
    QColor m_stroke;
};

class ResultCard final : public Card {
public:
    ResultCard(Model& model, QWidget* parent = nullptr);
    void refresh();

    const TextLabel* title() const { return m_title; }
    const TextLabel* detail() const { return m_detail; }
    PanelButton* undoButton() const { return m_undo; }
    PanelButton* doneButton() const { return m_done; }

private:
    Model& m_model;
    TextLabel* m_title;
    TextLabel* m_detail;
    PanelButton* m_undo;
    PanelButton* m_done;
};

// The address a support button hands on: the text when it parses as a secure web address, else
// none (which hides the card, like "No, gracias").
std::optional<std::string> supportAddress(std::string_view text);

class SupportCardView final : public Card {
public:
    SupportCardView(Model& model, QWidget* parent = nullptr);
    void refresh();

    PanelButton* resourcesButton() const { return m_resources; }
    PanelButton* starButton() const { return m_star; }
    QWidget* noThanksButton() const { return m_noThanks; }
    PanelButton* closeButton() const { return m_close; }

private:
    Model& m_model;
    QWidget* m_asking;
    QWidget* m_thanked;
    PanelButton* m_resources;
    PanelButton* m_star;
    QWidget* m_noThanks;
    PanelButton* m_close;
};

class PreparingView final : public QWidget {
public:
    PreparingView(Model& model, QWidget* parent = nullptr);
    void refresh();

    const Bar* bar() const { return m_bar; }
    const TextLabel* counts() const { return m_counts; }

private:
    Model& m_model;
    Bar* m_bar;
    TextLabel* m_counts;
};

} // namespace korvel
