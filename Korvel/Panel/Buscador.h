#pragma once
// The catalogue search: a field bound to the model's search text, a button that opens the whole
// catalogue page, and up to eight rows of the catalogue that match, each showing where its item is
// now. A row's click shows the item through the workspace (selected in the file manager, never
// opened) or, when it is gone from there, the catalogue page.
//
// The rows are searched again on every refresh (the catalogue's reader keeps its decoded state
// while the file is unchanged); the eight row widgets are made once and refilled.

#include "Korvel/app/Model.h"
#include "Korvel/fileops/Catalogo.h"

#include <QWidget>

#include <vector>

class QLineEdit;

namespace korvel {

class GlyphButton;
class TextLabel;
class CatalogueRow;

class Buscador final : public QWidget {
public:
    Buscador(Model& model, QWidget* parent = nullptr);
    void refresh();

    QLineEdit* field() const { return m_field; }
    GlyphButton* listButton() const { return m_list; }
    // The rows shown now, in order.
    const std::vector<Asiento>& shown() const { return m_rows; }
    QWidget* rowWidget(std::size_t i) const;
    const TextLabel* noMatchesLine() const { return m_none; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Model& m_model;
    QLineEdit* m_field;
    GlyphButton* m_list;
    TextLabel* m_none;
    std::vector<CatalogueRow*> m_rowWidgets;
    std::vector<Asiento> m_rows;
};

} // namespace korvel
