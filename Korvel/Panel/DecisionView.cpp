#include "Korvel/Panel/DecisionView.h"

#include "Korvel/Panel/PanelFacts.h"
#include "Korvel/Panel/PanelWidgets.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace korvel {

using PanelStyle::Weight;

namespace {

// The disclosure control: a chevron and "Revisar la lista", flipping the model's reviewOpen.
class Disclosure final : public QAbstractButton {
public:
    explicit Disclosure(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setFont(PanelStyle::font(12, Weight::medium));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(qs(PanelText::reviewToggle));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(120, 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        drawGlyph(p, isChecked() ? Glyph::chevronDown : Glyph::chevronRight, QRectF(0, 4, 10, 10), PanelStyle::secondaryText());
        p.setPen(PanelStyle::primaryText());
        p.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, qs(PanelText::reviewToggle));
    }
};

// A checkbox row: the name on one line, cut in the middle to the row's width, "&" doubled so that
// it is shown rather than taken as a mnemonic.
class NameCheckBox final : public QCheckBox {
public:
    explicit NameCheckBox(std::string name) : m_name(qs(name))
    {
        setFont(PanelStyle::font(12));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(m_name.toHtmlEscaped());
        setAccessibleName(m_name);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QCheckBox::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        // The indicator and its gap take about the text's height and a half.
        int room = std::max(0, width() - QFontMetrics(font()).height() * 2);
        QString elided = QFontMetrics(font()).elidedText(m_name, Qt::ElideMiddle, room);
        QString shown = qs(PanelText::mnemonicSafe(elided.toStdString()));
        if (shown != text())
            setText(shown);
    }
    QString m_name;
};

} // namespace

DecisionView::DecisionView(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    m_question = new TextLabel(PanelStyle::font(13, Weight::semibold), PanelStyle::primaryText(), true);
    m_body = new TextLabel(PanelStyle::font(12), PanelStyle::secondaryText(), true);
    m_iCloud = new TextLabel(PanelStyle::font(12), PanelStyle::orange(), true);
    m_iCloud->showText(PanelText::iCloudWarning);

    auto* toggle = new Disclosure;
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A thin bar like the platform's overlay scroller, without arrows.
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 7px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 80); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    m_rowsBox = new QWidget;
    m_rowsBox->setAutoFillBackground(false);
    auto* rowsLayout = new QVBoxLayout(m_rowsBox);
    rowsLayout->setContentsMargins(0, 0, 6, 0);
    rowsLayout->setSpacing(5);
    rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsBox);
    m_disclosure = stack(this, 8, { toggle, m_scroll });

    m_apply = new PanelButton(PanelButton::Kind::primary, "");
    m_putBack = new PanelButton(PanelButton::Kind::quiet, PanelText::putBackButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(stack(this, 4, { m_question, m_body, m_iCloud }));
    layout->addWidget(m_disclosure);
    layout->addWidget(stack(this, 8, { m_apply, m_putBack }));

    QObject::connect(toggle, &QAbstractButton::toggled, this, [this](bool open) { m_model.reviewOpen = open; });
    QObject::connect(m_apply, &QAbstractButton::clicked, this, [this] {
        m_model.choose(m_model.mode.get() == CleanMode::delete_ ? CleanMode::delete_ : CleanMode::trash);
    });
    QObject::connect(m_putBack, &QAbstractButton::clicked, this, [this] { m_model.putBack(); });
    refresh();
}

void DecisionView::refresh()
{
    const Model& m = m_model;
    CleanMode mode = m.mode;
    m_question->showText(PanelFacts::question(m));
    m_body->showText(PanelFacts::decisionBody(m));
    m_iCloud->setVisible(PanelText::showsICloudWarning(m.realRun, m.usesICloud));
    m_disclosure->setVisible(m.realRun);
    auto* toggle = static_cast<QAbstractButton*>(m_disclosure->layout()->itemAt(0)->widget());
    if (toggle->isChecked() != m.reviewOpen.get()) {
        QSignalBlocker quiet(toggle);
        toggle->setChecked(m.reviewOpen);
    }
    m_scroll->setVisible(m.realRun && m.reviewOpen);
    m_scroll->setFixedHeight(PanelText::reviewHeight(mode));
    if (m.realRun && m.reviewOpen && (!m_built || m_builtFor != m.reviewRows || m_builtMode != mode))
        rebuildRows();
    refreshRows();
    m_apply->setText(PanelText::applyLabel(mode));
    m_apply->setEnabled(PanelFacts::applyEnabled(m));
}

void DecisionView::rebuildRows()
{
    auto* layout = static_cast<QVBoxLayout*>(m_rowsBox->layout());
    while (layout->count() > 1) {
        auto* item = layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_builtFor = m_model.reviewRows;
    m_builtMode = m_model.mode;
    m_built = true;
    int position = 0;
    for (const auto& r : m_builtFor) {
        RowWidgets w;
        w.index = r.index;
        int index = r.index;
        if (PanelText::rowPicksDestination(m_builtMode, r.disco)) {
            auto* name = new ElidedLabel(PanelStyle::font(12), PanelStyle::primaryText(), Qt::ElideMiddle);
            name->showText(r.name);
            auto* motivo = new ElidedLabel(PanelStyle::font(10), PanelStyle::secondaryText(), Qt::ElideRight);
            motivo->showText(r.motivo);
            w.picker = new QComboBox;
            w.picker->setFont(PanelStyle::font(11));
            w.picker->setFixedWidth(118);
            for (auto d : Destino::allCases)
                w.picker->addItem(qs(PanelText::choiceText(d)));
            auto* line = new QWidget;
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(6);
            h->addWidget(stack(line, 0, { name, motivo }), 1);
            h->addSpacing(4);
            h->addWidget(w.picker);
            layout->insertWidget(position++, line);
            QObject::connect(w.picker, &QComboBox::activated, this, [this, index](int choice) {
                m_model.destinos.mutate([&](auto& d) { d.insert_or_assign(index, Destino(Destino::allCases[static_cast<std::size_t>(choice)])); });
            });
        } else {
            w.checkbox = new NameCheckBox(r.name);
            layout->insertWidget(position++, w.checkbox);
            QObject::connect(w.checkbox, &QAbstractButton::clicked, this, [this, index](bool on) {
                m_model.destinos.mutate([&](auto& d) { d.insert_or_assign(index, Destino(on ? Destino::basura : Destino::dejar)); });
            });
        }
        m_rows.push_back(w);
    }
}

void DecisionView::refreshRows()
{
    for (const auto& w : m_rows) {
        Destino d = PanelFacts::destinoOf(m_model, w.index);
        if (w.picker && w.picker->currentIndex() != static_cast<int>(d)) {
            QSignalBlocker quiet(w.picker);
            w.picker->setCurrentIndex(static_cast<int>(d));
        }
        bool on = d != Destino::dejar;
        if (w.checkbox && w.checkbox->isChecked() != on) {
            QSignalBlocker quiet(w.checkbox);
            w.checkbox->setChecked(on);
        }
    }
}

QComboBox* DecisionView::pickerOf(int index) const
{
    for (const auto& w : m_rows)
        if (w.index == index)
            return w.picker;
    return nullptr;
}

QCheckBox* DecisionView::checkboxOf(int index) const
{
    for (const auto& w : m_rows)
        if (w.index == index)
            return w.checkbox;
    return nullptr;
}

} // namespace korvel
