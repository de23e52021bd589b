#pragma once
// The last confirmation before a run changes the user's files: the question, the body sentence, the
// iCloud warning, the foldable review list and the two buttons (apply, put everything back).
//
// The review list writes `destinos` one row at a time and nothing else; its row widgets are made
// when the list is first unfolded for a set of rows (the run's, in the run's mode), and refreshed in
// place afterwards.

#include "Korvel/app/Model.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QScrollArea;

namespace korvel {

class PanelButton;
class PopupPicker;
class TextLabel;

class DecisionView final : public QWidget {
public:
    DecisionView(Model& model, QWidget* parent = nullptr);
    void refresh();

    const TextLabel* question() const { return m_question; }
    const TextLabel* body() const { return m_body; }
    const TextLabel* iCloud() const { return m_iCloud; }
    QWidget* disclosure() const { return m_disclosure; }
    QScrollArea* list() const { return m_scroll; }
    PanelButton* applyButton() const { return m_apply; }
    PanelButton* putBackButton() const { return m_putBack; }
    // The controls of the review row of item `index`, when the list has built it.
    PopupPicker* pickerOf(int index) const;
    QCheckBox* checkboxOf(int index) const;

private:
    struct RowWidgets {
        int index = 0;
        PopupPicker* picker = nullptr;
        QCheckBox* checkbox = nullptr;
    };
    void rebuildRows();
    void refreshRows();

    Model& m_model;
    TextLabel* m_question;
    TextLabel* m_body;
    TextLabel* m_iCloud;
    QWidget* m_disclosure;
    QScrollArea* m_scroll;
    QWidget* m_rowsBox = nullptr;
    PanelButton* m_apply;
    PanelButton* m_putBack;
    std::vector<ReviewRow> m_builtFor;
    CleanMode m_builtMode = CleanMode::delete_;
    bool m_built = false;
    std::vector<RowWidgets> m_rows;
};

} // namespace korvel
