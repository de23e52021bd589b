/*
 * Builds the header's row of widgets once, then leaves every later change to refresh, which copies
 * the model's stage, status and mute setting into them. Clicks go the other way, to the model or
 * to the menuAsked callback. The click handlers do not call refresh themselves, so a new state
 * shows here at the next refresh.
 */
#include "Korvel/Panel/PanelHeader.h"

#include "Korvel/Panel/PanelText.h"
#include "Korvel/Panel/PanelWidgets.h"

#include <QBoxLayout>

namespace korvel {

using PanelStyle::Weight;

PanelHeader::PanelHeader(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* title = new TextLabel(PanelStyle::font(17, Weight::semibold), PanelStyle::primaryText(), false);
    title->showText(PanelText::title);
    m_subtitle = new ElidedLabel(PanelStyle::font(12), PanelStyle::secondaryText(), Qt::ElideRight);
    m_subtitle->setCrossFade(true);
    m_info = new GlyphButton(Glyph::info, 14, QSize(24, 24), "Acerca de Plumeta");
    m_sound = new GlyphButton(Glyph::speakerWave, 13, QSize(24, 24), "Sonido");
    m_menu = new GlyphButton(Glyph::menu, 13, QSize(24, 24), "Menú");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new RobotGlyph);
    layout->addWidget(stack(this, 1, { title, m_subtitle }), 1);
    // Adding a widget to the layout makes this header its parent, so it is deleted along with the
    // header.
    layout->addWidget(m_info);
    layout->addWidget(m_sound);
    layout->addWidget(m_menu);

    QObject::connect(m_info, &QAbstractButton::clicked, this, [this] { m_model.about(); });
    QObject::connect(m_sound, &QAbstractButton::clicked, this, [this] { m_model.muted = !m_model.muted.get(); });
    QObject::connect(m_menu, &QAbstractButton::clicked, this, [this] {
        // Looked up at each click, so it can be set after construction; calling an empty
        // std::function would throw.
        if (menuAsked)
            menuAsked(m_menu->mapToGlobal(QPoint(0, m_menu->height())));
    });
    refresh();
}

void PanelHeader::refresh()
{
    bool running = m_model.stage.get() == Model::Stage::running;
    m_subtitle->showText(PanelText::subtitle(running, m_model.status.get()));
    m_info->setVisible(!running);
    m_sound->setVisible(running);
    m_sound->setGlyph(m_model.muted.get() ? Glyph::speakerSlash : Glyph::speakerWave);
}

} // namespace korvel
