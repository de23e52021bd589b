#include "Korvel/app/Addresses.h"
#include "Korvel/Panel/Cards.h"

#include "Korvel/Panel/PanelText.h"
#include "Korvel/Panel/PanelWidgets.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>

#include <fmt/format.h>

namespace korvel {

using PanelStyle::Weight;

Card::Card(QColor fill, QColor stroke, QWidget* parent) : QWidget(parent), m_fill(fill), m_stroke(stroke) {}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, m_fill);
    if (m_stroke.isValid()) {
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        p.strokePath(inner, QPen(m_stroke, 1));
    }
}

namespace {

QVBoxLayout* cardLayout(QWidget* card, int spacing)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(spacing);
    return layout;
}

QColor withAlpha(QColor c, float alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// A label mixing a semibold lead with a secondary rest: fixed texts of our own, never data.
QLabel* leadText(std::string_view lead, std::string_view rest)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(PanelStyle::font(13));
    label->setText(QStringLiteral("<span style=\"font-weight:600; color:%1\">%2</span><span style=\"color:%3\">%4</span>")
                       .arg(PanelStyle::primaryText().name(QColor::HexArgb), qs(lead).toHtmlEscaped(),
                            PanelStyle::secondaryText().name(QColor::HexArgb), qs(rest).toHtmlEscaped()));
    return label;
}

} // namespace

ResultCard::ResultCard(Model& model, QWidget* parent)
    : Card(PanelStyle::white(1, 0.06f), QColor(), parent), m_model(model)
{
    m_title = new TextLabel(PanelStyle::font(13, Weight::semibold), PanelStyle::primaryText(), true);
    m_detail = new TextLabel(PanelStyle::font(12), PanelStyle::secondaryText(), true);
    m_undo = new PanelButton(PanelButton::Kind::quiet, "Deshacer");
    m_done = new PanelButton(PanelButton::Kind::quiet, "Hecho");
    auto* layout = cardLayout(this, 8);
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addWidget(row(this, 8, { m_undo, m_done }));
    QObject::connect(m_undo, &QAbstractButton::clicked, this, [this] { m_model.undo(); });
    QObject::connect(m_done, &QAbstractButton::clicked, this, [this] { m_model.dismissResult(); });
    refresh();
}

void ResultCard::refresh()
{
    const auto& result = m_model.result.get();
    if (!result)
        return;
    m_title->showText(result->title);
    m_title->setColor(result->isError ? PanelStyle::orange() : PanelStyle::primaryText());
    m_detail->setVisible(result->detail.has_value());
    if (result->detail)
        m_detail->showText(*result->detail);
    m_undo->setVisible(result->canUndo);
}

std::optional<std::string> supportAddress(std::string_view text)
{
    QUrl url(qs(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return std::string(text);
}

SupportCardView::SupportCardView(Model& model, QWidget* parent)
    : Card(withAlpha(PanelStyle::amber(), 0.08f), withAlpha(PanelStyle::amber(), 0.75f), parent), m_model(model)
{
    std::string question = fmt::format(" Plumeta es gratis. En Grupo Bravel publicamos más inventos así; y nace de "
                                       "Korvel, de {}, que agradece una estrella.",
                                       Addresses::upstreamAuthor);
    m_resources = new PanelButton(PanelButton::Kind::quiet, "Más inventos gratis de Grupo Bravel");
    m_star = new PanelButton(PanelButton::Kind::quiet, "Estrella a Korvel en GitHub");
    m_star->setGlyph(Glyph::star, PanelStyle::amber());
    auto* noThanks = new QPushButton(QStringLiteral("No, gracias"));
    noThanks->setFlat(true);
    noThanks->setCursor(Qt::PointingHandCursor);
    noThanks->setFont(PanelStyle::font(13));
    noThanks->setMinimumHeight(40);
    noThanks->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    noThanks->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }")
                                .arg(PanelStyle::secondaryText().name(QColor::HexArgb)));
    m_noThanks = noThanks;
    m_asking = stack(this, 10, { leadText("¿Te ha sacado una sonrisa?", question), stack(this, 8, { m_resources, m_star, m_noThanks }) });

    m_close = new PanelButton(PanelButton::Kind::quiet, "Cerrar");
    m_thanked = stack(this, 10, { leadText("¡Gracias!", " Un robot pequeño lo agradece mucho."), m_close });

    auto* layout = cardLayout(this, 10);
    layout->addWidget(m_asking);
    layout->addWidget(m_thanked);

    QObject::connect(m_resources, &QAbstractButton::clicked, this,
                     [this] { m_model.support(supportAddress(Addresses::resourcesPage)); });
    QObject::connect(m_star, &QAbstractButton::clicked, this,
                     [this] { m_model.support(supportAddress(Addresses::upstreamRepository)); });
    QObject::connect(noThanks, &QAbstractButton::clicked, this, [this] { m_model.support(std::nullopt); });
    QObject::connect(m_close, &QAbstractButton::clicked, this, [this] { m_model.support(std::nullopt); });
    refresh();
}

void SupportCardView::refresh()
{
    bool thanked = m_model.supportCard.get() == SupportCard::thanked;
    m_thanked->setVisible(thanked);
    m_asking->setVisible(!thanked);
}

PreparingView::PreparingView(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* title = new TextLabel(PanelStyle::font(13), PanelStyle::primaryText(), false);
    title->showText("Copiando tus iconos…");
    m_bar = new Bar(6);
    m_counts = new TextLabel(PanelStyle::font(12), PanelStyle::secondaryText(), false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(m_bar);
    layout->addWidget(m_counts);
    refresh();
}

void PreparingView::refresh()
{
    m_bar->showLevel(PanelText::prepareFraction(m_model.prepared, m_model.prepareTotal), PanelStyle::accent());
    m_counts->showText(PanelText::prepareCounts(m_model.prepared, m_model.prepareTotal));
}

} // namespace korvel
