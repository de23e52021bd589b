#include "Korvel/Panel/DecisionView.h"

#include "Korvel/Panel/PanelFacts.h"
#include "Korvel/Panel/PanelWidgets.h"

#include <QBoxLayout>
#include <QCheckBox>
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

const std::vector<std::string>& choices();

// A destination row: the name (12 points, cut in the middle) above the reason (10 points, cut at the
// end), both drawn as plain text, and the picker at the trailing edge. One widget and its picker,
// no layout, so a list of thousands is built quickly.
class DestinationRow final : public QWidget {
public:
    DestinationRow(const std::string& name, const std::string& motivo)
        : m_name(qs(name)), m_motivo(qs(motivo)), m_nameFont(PanelStyle::font(12)), m_motivoFont(PanelStyle::font(10))
    {
        m_picker = new PopupPicker(&choices(), this);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(m_nameFont).height() + QFontMetrics(m_motivoFont).height());
    }
    PopupPicker* picker() const { return m_picker; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_picker->move(width() - m_picker->width(), (height() - m_picker->height()) / 2);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Six points of spacing and a spacer of at least four before the picker.
        int room = std::max(0, width() - m_picker->width() - 10);
        QFontMetrics nameMetrics(m_nameFont);
        QFontMetrics motivoMetrics(m_motivoFont);
        p.setFont(m_nameFont);
        p.setPen(PanelStyle::primaryText());
        p.drawText(QRect(0, 0, room, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   nameMetrics.elidedText(m_name, Qt::ElideMiddle, room));
        p.setFont(m_motivoFont);
        p.setPen(PanelStyle::secondaryText());
        p.drawText(QRect(0, nameMetrics.height(), room, motivoMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   motivoMetrics.elidedText(m_motivo, Qt::ElideRight, room));
    }

private:
    QString m_name;
    QString m_motivo;
    QFont m_nameFont;
    QFont m_motivoFont;
    PopupPicker* m_picker;
};

// The four destinations as the pickers offer them: sign, a blank, label.
const std::vector<std::string>& choices()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (auto d : Destino::allCases)
            v.push_back(PanelText::choiceText(d));
        return v;
    }();
    return all;
}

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
    // The rows are built in a box that is not on screen yet and handed to the scroll area at once:
    // adding rows one by one to a shown box would lay the whole list out again for every row.
    m_rowsBox = new QWidget;
    m_rowsBox->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(m_rowsBox);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(5);
    layout->addStretch(1);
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
            auto* line = new DestinationRow(r.name, r.motivo);
            w.picker = line->picker();
            layout->insertWidget(position++, line);
            w.picker->chosen = [this, index](int choice) {
                m_model.destinos.mutate([&](auto& d) { d.insert_or_assign(index, Destino(Destino::allCases[static_cast<std::size_t>(choice)])); });
            };
        } else {
            w.checkbox = new NameCheckBox(r.name);
            layout->insertWidget(position++, w.checkbox);
            QObject::connect(w.checkbox, &QAbstractButton::clicked, this, [this, index](bool on) {
                m_model.destinos.mutate([&](auto& d) { d.insert_or_assign(index, Destino(on ? Destino::basura : Destino::dejar)); });
            });
        }
        m_rows.push_back(w);
    }
    m_scroll->setWidget(m_rowsBox); // deletes the previous box and its rows
}

void DecisionView::refreshRows()
{
    for (const auto& w : m_rows) {
        Destino d = PanelFacts::destinoOf(m_model, w.index);
        if (w.picker)
            w.picker->showCurrent(static_cast<int>(d));
        bool on = d != Destino::dejar;
        if (w.checkbox && w.checkbox->isChecked() != on) {
            QSignalBlocker quiet(w.checkbox);
            w.checkbox->setChecked(on);
        }
    }
}

PopupPicker* DecisionView::pickerOf(int index) const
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
