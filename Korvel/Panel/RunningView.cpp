/*
 * Builds the widgets shown during a run once, then only changes their texts, colours and
 * visibility. RunningView::refresh() reads the model and passes its values down to the map, the
 * two meters, the statistics and ControlsView, which shows the one alternative that
 * PanelText::controls picks. Clicks travel the other way, through the callbacks held by the model.
 * The views that hold the model end their constructors with refresh(), so all their children must
 * exist by that point.
 */
#include "Korvel/Panel/RunningView.h"

#include "Korvel/Panel/DecisionView.h"
#include "Korvel/Panel/MapPainter.h"
#include "Korvel/Panel/PanelFacts.h"
#include "Korvel/Panel/PanelWidgets.h"
#include "Korvel/fileops/CatalogoPage.h"
#include "Korvel/simulation/Sim.h"

#include <QBoxLayout>
#include <QPainter>

#include <fmt/format.h>

namespace korvel {

using PanelStyle::Weight;
using PanelText::Controls;

MapView::MapView(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    // The width follows the panel while the height stays at 190.
    setFixedHeight(190);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* mapping = new TextLabel(PanelStyle::font(11, Weight::medium), PanelStyle::accent(), false, this);
    mapping->showText("Mapeando");
    // No layout manages this overlay label, so it is sized by hand, and only after the text is
    // set, because the size is taken from the text.
    mapping->adjustSize();
    mapping->move(8, 8);
    m_mapping = mapping;
    refresh();
}

// The painting reads the simulation itself, so a refresh only has to schedule it; several update()
// calls before the next paint merge into one.
void MapView::refresh()
{
    m_mapping->setVisible(m_model.phase.get() == Phase::scanning);
    update();
}

void MapView::paintEvent(QPaintEvent*)
{
    // The locked pointer is held until the function returns, which keeps the simulation alive
    // while paintMap reads it.
    auto sim = m_model.sim.lock();
    if (!sim)
        return;
    // A new simulation starts a new trail picture.
    if (!m_trail || m_trailOf != sim.get()) {
        // The cache outlives the single paint: paintMap gets the same one each time until the
        // simulation changes.
        m_trail = std::make_unique<TrailCache>();
        m_trailOf = sim.get();
    }
    QPainter p(this);
    paintMap(p, QSizeF(size()), *sim, m_trail.get());
}

// The labels and the bar are created without a parent; they get one when they are put into the
// layouts below.
Meter::Meter(std::string_view label, QWidget* parent) : QWidget(parent)
{
    auto* caption = new TextLabel(PanelStyle::font(12), PanelStyle::secondaryText(), false);
    caption->showText(label);
    m_text = new TextLabel(PanelStyle::font(12), PanelStyle::primaryText(), false);
    m_bar = new Bar(5);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The null child is the flexible gap that pushes the caption to the left edge and the value to
    // the right.
    layout->addWidget(row(this, 6, { caption, nullptr, m_text }));
    layout->addWidget(m_bar);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The bar's length comes from the raw value, but the text arrives already formatted, so the caller
// has to pass two that agree.
void Meter::showValue(float value, std::string_view text, QColor tint)
{
    m_text->showText(text);
    m_bar->showLevel(PanelText::meterFraction(value), tint);
}

namespace {

// Returns the finished block and hands its two labels back through the reference parameters, so a
// caller can fill members directly. Both labels are empty until someone sets their text.
QWidget* stat(QWidget* parent, TextLabel*& value, TextLabel*& caption)
{
    value = new TextLabel(PanelStyle::font(15, Weight::semibold), PanelStyle::primaryText(), false);
    caption = new TextLabel(PanelStyle::font(11), PanelStyle::secondaryText(), false);
    return stack(parent, 1, { value, caption });
}

// Lines with fixed words get them here; the others start empty and are filled by
// ControlsView::refresh().
TextLabel* line(int pixels, Weight weight, QColor color, bool wraps, std::string_view text = {})
{
    auto* label = new TextLabel(PanelStyle::font(pixels, weight), color, wraps);
    label->showText(text);
    return label;
}

} // namespace

// Creates the blocks of every alternative up front, so that refresh() only has to show and hide
// them and the accessors return valid pointers from the start.
ControlsView::ControlsView(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    QColor primary = PanelStyle::primaryText();
    QColor secondary = PanelStyle::secondaryText();

    m_countdownLine = line(13, Weight::semibold, primary, true);
    // Only the first line is kept in a member, since the hint below it does not change.
    m_countdown = stack(this, 4, { m_countdownLine, line(12, Weight::regular, secondary, false, PanelText::countdownHint) });
    m_cancel = new PanelButton(PanelButton::Kind::primary, PanelText::countdownButton);

    m_progressText = line(13, Weight::regular, primary, false);
    // The spacer at the end keeps the spinner and its text together at the left.
    m_progress = row(this, 10, { new Spinner, m_progressText, nullptr });

    m_decision = new DecisionView(model);
    m_tidying = line(13, Weight::regular, primary, true, PanelText::tidyingLine);

    m_summaryTitle = line(13, Weight::semibold, primary, true);
    m_summary = stack(this, 4, { m_summaryTitle, line(12, Weight::regular, secondary, true, PanelText::summaryBody) });
    m_summaryPutBack = new PanelButton(PanelButton::Kind::primary, PanelText::putBackButton);

    m_pause = new PanelButton(PanelButton::Kind::quiet, PanelText::pauseLabel(false));
    m_pause->setGlyph(Glyph::pause);
    m_stop = new PanelButton(PanelButton::Kind::quiet, "Parar");
    m_stop->setGlyph(Glyph::xmark);
    m_pauseStop = row(this, 8, { m_pause, m_stop });
    m_hint = line(12, Weight::regular, secondary, true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // This is the order on the screen. A box layout gives hidden widgets neither room nor spacing,
    // so the visible block moves up to the top.
    for (auto* w : std::initializer_list<QWidget*> { m_countdown, m_cancel, m_progress, m_decision, m_tidying, m_summary,
                                                     m_summaryPutBack, m_pauseStop, m_hint })
        layout->addWidget(w);

    // Each click calls whatever the model's callback holds at that moment, so one assigned after
    // this constructor is used too. Passing this as the context ends the connection together with
    // the view.
    QObject::connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_model.cancelCountdown(); });
    QObject::connect(m_summaryPutBack, &QAbstractButton::clicked, this, [this] { m_model.putBack(); });
    QObject::connect(m_pause, &QAbstractButton::clicked, this, [this] { m_model.togglePause(); });
    QObject::connect(m_stop, &QAbstractButton::clicked, this, [this] { m_model.stop(); });
    refresh();
}

// One value, m_shown, decides both which blocks are visible and which texts are brought up to
// date, so the two cannot disagree.
void ControlsView::refresh()
{
    const Model& m = m_model;
    m_shown = PanelText::controls(PanelFacts::runState(m));
    m_countdown->setVisible(m_shown == Controls::countdown);
    // The countdown, the summary and the pause row each have a second widget in the column, which
    // has to be switched with the same condition.
    m_cancel->setVisible(m_shown == Controls::countdown);
    m_progress->setVisible(m_shown == Controls::progress);
    m_decision->setVisible(m_shown == Controls::decision);
    m_tidying->setVisible(m_shown == Controls::tidying);
    m_summary->setVisible(m_shown == Controls::summary);
    m_summaryPutBack->setVisible(m_shown == Controls::summary);
    m_pauseStop->setVisible(m_shown == Controls::pauseStop);
    m_hint->setVisible(m_shown == Controls::pauseStop);
    // With nothing to show the controls take no room, not even the running card's spacing.
    setVisible(m_shown != Controls::nothing);

    switch (m_shown) {
    case Controls::countdown:
        // The dereference needs deleteCountdown to hold a value whenever PanelText::controls picks
        // the countdown.
        m_countdownLine->showText(PanelText::countdownLine(PanelFacts::countdownItems(m), *m.deleteCountdown.get()));
        break;
    case Controls::progress:
        m_progressText->showText(PanelText::progressText(m.outcome.get()));
        break;
    case Controls::decision:
        // The decision view is refreshed only while it is shown; what it held when hidden is
        // replaced in the same pass that makes it visible.
        m_decision->refresh();
        break;
    case Controls::summary:
        m_summaryTitle->showText(PanelText::summaryTitle(m.outcome.get(), m.total));
        break;
    case Controls::pauseStop:
        // The button shows what a click will do, not the present state: a paused run gets the play
        // glyph.
        m_pause->setText(PanelText::pauseLabel(m.paused));
        m_pause->setGlyph(m.paused ? Glyph::play : Glyph::pause);
        m_hint->showText(PanelText::hint(m.realRun));
        break;
    // The tidying line is constant, so there is nothing to update. Without a default label, a
    // compiler can warn when a new alternative is not handled here.
    case Controls::tidying:
    case Controls::nothing:
        break;
    }
}

RunningView::RunningView(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    m_map = new MapView(model);
    m_battery = new Meter("Batería");
    m_bin = new Meter("Depósito");
    // These two captions are fixed and need only local pointers; the caption for the collected
    // items depends on the total and is a member. stat() has to run before either pointer is used.
    TextLabel* bytesCaption = nullptr;
    TextLabel* timeCaption = nullptr;
    QWidget* collected = stat(this, m_collected, m_collectedCaption);
    QWidget* bytes = stat(this, m_bytes, bytesCaption);
    QWidget* time = stat(this, m_time, timeCaption);
    bytesCaption->showText("recogidos");
    timeCaption->showText("tiempo");
    m_controls = new ControlsView(model);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(m_map);
    layout->addWidget(row(this, 18, { m_battery, m_bin }));
    // The two spacers spread the three statistics over the left, the middle and the right.
    layout->addWidget(row(this, 0, { collected, nullptr, bytes, nullptr, time }));
    layout->addWidget(m_controls);
    refresh();
}

// Sets every value without checking what changed; TextLabel::showText skips equal texts, which
// keeps frequent calls cheap.
void RunningView::refresh()
{
    const Model& m = m_model;
    m_map->refresh();
    m_battery->showValue(m.battery, PanelText::percent(m.battery), QColor::fromRgbF(0.42f, 0.9f, 0.55f));
    // The battery's colour is fixed, while the bin's turns orange as soon as binWarns says so.
    m_bin->showValue(m.bin, PanelText::binPercent(m.bin), PanelText::binWarns(m.bin) ? PanelStyle::orange() : PanelStyle::accent());
    m_collected->showText(fmt::format("{}", m.collected.get()));
    m_collectedCaption->showText(PanelText::collectedCaption(m.total));
    m_bytes->showText(Catalogo::tamañoLegible(m.collectedBytes));
    m_time->showText(PanelText::timeString(m.runTime));
    m_controls->refresh();
}

} // namespace korvel
