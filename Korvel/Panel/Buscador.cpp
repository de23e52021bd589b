#include "Korvel/Panel/Buscador.h"

#include "Korvel/Panel/PanelText.h"
#include "Korvel/Panel/PanelWidgets.h"
#include "Korvel/fileops/CatalogoPage.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace korvel {

using PanelStyle::Weight;

// One catalogue hit: its sign and name on the first line, where it is now below, clickable over
// its whole rectangle.
class CatalogueRow final : public QAbstractButton {
public:
    explicit CatalogueRow(QWidget* parent) : QAbstractButton(parent)
    {
        m_name = new ElidedLabel(PanelStyle::font(12, Weight::medium), PanelStyle::primaryText(), Qt::ElideMiddle);
        m_where = new TextLabel(PanelStyle::font(11), PanelStyle::secondaryText(), true);
        // At most two lines of the place.
        m_where->setMaximumHeight(2 * QFontMetrics(m_where->font()).lineSpacing());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(1);
        layout->addWidget(m_name);
        layout->addWidget(m_where);
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_where->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    }

    void showRow(const Asiento& row)
    {
        std::string first(PanelText::catalogueSign(row.destino));
        first += ' ';
        first += row.nombre;
        m_name->showText(first);
        m_where->showText(Catalogo::donde(row));
        setAccessibleName(m_name->fullText());
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!isDown())
            return;
        QPainter p(this);
        p.fillRect(rect(), PanelStyle::white(1, 0.06f));
    }

private:
    ElidedLabel* m_name;
    TextLabel* m_where;
};

Buscador::Buscador(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    m_field = new QLineEdit;
    m_field->setPlaceholderText(QStringLiteral("Algo que quitó Plumeta (nombre, proyecto…)"));
    m_field->setFont(PanelStyle::font(12));
    m_field->setClearButtonEnabled(false);
    m_field->installEventFilter(this);
    m_list = new GlyphButton(Glyph::listRect, 15, QSize(22, 22), "Abrir el catálogo completo");
    m_none = new TextLabel(PanelStyle::font(11), PanelStyle::secondaryText(), true);
    m_none->showText("No hay nada con ese nombre en el catálogo.");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(row(this, 6, { m_field, m_list }));
    layout->addWidget(m_none);
    for (int i = 0; i < PanelText::searchLimit; ++i) {
        auto* w = new CatalogueRow(this);
        QObject::connect(w, &QAbstractButton::clicked, this, [this, i] {
            if (static_cast<std::size_t>(i) < m_rows.size())
                Catalogo::muestra(m_rows[static_cast<std::size_t>(i)]);
        });
        m_rowWidgets.push_back(w);
        layout->addWidget(w);
    }

    QObject::connect(m_field, &QLineEdit::textEdited, this,
                     [this](const QString& text) { m_model.busqueda = text.toStdString(); });
    QObject::connect(m_list, &QAbstractButton::clicked, this, [this] { m_model.abrirCatalogo(); });
    refresh();
}

QWidget* Buscador::rowWidget(std::size_t i) const
{
    return i < m_rowWidgets.size() ? m_rowWidgets[i] : nullptr;
}

bool Buscador::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the search field ends the search there: it must not reach the start button's
    // shortcut, or a search would start a run on the desktop.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_model.busqueda = m_field->text().toStdString();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Buscador::refresh()
{
    const std::string& typed = m_model.busqueda.get();
    QString text = QString::fromStdString(typed);
    // Only a change from outside is written back, so the user's cursor and selection stay.
    if (m_field->text() != text)
        m_field->setText(text);
    m_rows = Catalogo::busca(typed, PanelText::searchLimit);
    m_none->setVisible(PanelText::showsNoMatches(typed, m_rows.size()));
    for (std::size_t i = 0; i < m_rowWidgets.size(); ++i) {
        bool used = i < m_rows.size();
        if (used)
            m_rowWidgets[i]->showRow(m_rows[i]);
        m_rowWidgets[i]->setVisible(used);
    }
}

} // namespace korvel
