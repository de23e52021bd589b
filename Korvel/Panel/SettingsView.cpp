/*
 * Lays out the controls for the next run and keeps them in step with the model in both directions.
 * A user's choice is written to the model by the callbacks set at the end of the constructor, and
 * refresh() copies the model's values back into the controls. The pickers work with segment
 * numbers, so the label order, the callbacks and refresh() must agree on what each number means.
 * Rows that do not apply to the chosen mode are hidden, not removed.
 */
#include "Korvel/Panel/SettingsView.h"

#include "Korvel/Panel/Buscador.h"
#include "Korvel/Panel/PanelText.h"
#include "Korvel/Panel/PanelWidgets.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace korvel {

using PanelStyle::Weight;

// The footnote's 13-point icon: the orange warning for the real desktop, the accent shield for the
// sample.
class FootnoteIcon final : public QWidget {
public:
    // The box holds the 13-point glyph drawn at (1, 2): it ends at 14 of 15 across and at 15 of 16
    // down, so no edge is cut.
    explicit FootnoteIcon(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(15, 16); }
    // Called on every refresh, so an unchanged state returns early and costs no repaint.
    void showReal(bool real)
    {
        if (real == m_real)
            return;
        m_real = real;
        update();
    }
    bool real() const { return m_real; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        drawGlyph(p, m_real ? Glyph::warning : Glyph::lockShield, QRectF(1, 2, 13, 13),
                  m_real ? PanelStyle::orange() : PanelStyle::accent());
    }

private:
    bool m_real = false;
};

namespace {

// A caption above its control: 12 points medium, secondary, 7 points apart.
QWidget* field(QWidget* parent, std::string_view title, std::initializer_list<QWidget*> content)
{
    auto* caption = new TextLabel(PanelStyle::font(12, Weight::medium), PanelStyle::secondaryText(), false);
    caption->showText(title);
    // An initializer list cannot be extended, so the stack starts empty and the caption and the
    // controls are added one after the other.
    auto* box = stack(parent, 7, {});
    box->layout()->addWidget(caption);
    for (auto* c : content)
        box->layout()->addWidget(c);
    return box;
}

// Keeps the order of modeOrder, so segment i stands for modeOrder[i]; modeSegment() and the mode
// picker's callback rely on that.
std::vector<std::string> modeLabels()
{
    std::vector<std::string> labels;
    for (auto m : PanelText::modeOrder)
        labels.emplace_back(PanelText::modeLabel(m));
    return labels;
}

// The way back from a mode to its segment: the third entry of modeOrder gives 2. A mode that is
// not in the list selects the first segment.
int modeSegment(CleanMode mode)
{
    for (std::size_t i = 0; i < PanelText::modeOrder.size(); ++i)
        if (PanelText::modeOrder[i] == mode)
            return static_cast<int>(i);
    return 0;
}

} // namespace

SettingsView::SettingsView(Model& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    // Segment 0 is the sample and segment 1 the real desktop; the callback and refresh() use the
    // same numbers.
    m_source = new SegmentedPicker({ std::string(PanelText::sourceLabel(false)), std::string(PanelText::sourceLabel(true)) });
    m_mode = new SegmentedPicker(modeLabels());
    m_blurb = new TextLabel(PanelStyle::font(12), PanelStyle::secondaryText(), true);

    auto* archiveCaption = new TextLabel(PanelStyle::font(11), PanelStyle::secondaryText(), false);
    archiveCaption->showText("Archivo: ");
    // The caption keeps its width and the path takes the rest, so a long path is shortened in the
    // middle instead of pushing the button out.
    archiveCaption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_archivePath = new ElidedLabel(PanelStyle::font(11), PanelStyle::secondaryText(), Qt::ElideMiddle);
    auto* change = new QPushButton(QStringLiteral("Cambiar…"));
    change->setFlat(true);
    change->setCursor(Qt::PointingHandCursor);
    change->setFont(PanelStyle::font(11, Weight::medium));
    change->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; background: transparent; }")
                              .arg(PanelStyle::accent().name()));
    m_archivePath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* pathRow = row(this, 0, { archiveCaption, m_archivePath });
    auto* archiveLayout = new QHBoxLayout;
    archiveLayout->setContentsMargins(0, 0, 0, 0);
    archiveLayout->setSpacing(6);
    archiveLayout->addWidget(pathRow, 1);
    archiveLayout->addSpacing(4);
    archiveLayout->addWidget(change);
    m_archiveRow = new QWidget;
    // The layout had no widget until now; setting it here makes the row the parent of everything
    // added to it.
    m_archiveRow->setLayout(archiveLayout);

    m_skip = new PanelSwitch("No me preguntes, hazlo");
    // The wrapper exists for the 3 points of extra space above the switch. refresh() hides the
    // wrapper and not the switch, so that this space goes as well.
    m_skipRow = stack(this, 0, { m_skip });
    m_skipRow->layout()->setContentsMargins(0, 3, 0, 0);
    m_windows = new PanelSwitch("Apartar las ventanas para verlo");
    m_cat = new PanelSwitch("Tengo gato");
    m_note = new TextLabel(PanelStyle::font(12), PanelStyle::orange(), true);
    m_buscador = new Buscador(model);
    m_start = new PanelButton(PanelButton::Kind::primary, "Empezar a limpiar");
    m_footIcon = new FootnoteIcon;
    m_footnote = new TextLabel(PanelStyle::font(12), PanelStyle::secondaryText(), true);
    auto* footRow = new QWidget;
    auto* footLayout = new QHBoxLayout(footRow);
    footLayout->setContentsMargins(0, 0, 0, 0);
    footLayout->setSpacing(8);
    // Aligned to the top, the icon stays beside the first line when the footnote wraps.
    footLayout->addWidget(m_footIcon, 0, Qt::AlignTop);
    footLayout->addWidget(m_footnote, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(field(this, "Limpiar", { m_source }));
    layout->addWidget(field(this, "Al terminar", { m_mode, m_blurb, m_archiveRow, m_skipRow }));
    layout->addWidget(m_windows);
    layout->addWidget(m_cat);
    layout->addWidget(m_note);
    layout->addWidget(field(this, "¿Dónde está…?", { m_buscador }));
    layout->addWidget(m_start);
    layout->addWidget(footRow);

    m_source->chosen = [this](int i) { m_model.source = i == 1 ? Source::real : Source::sample; };
    // The index comes from the labels built by modeLabels(), so it is within modeOrder.
    m_mode->chosen = [this](int i) { m_model.mode = PanelText::modeOrder[static_cast<std::size_t>(i)]; };
    // toggled would also fire on a plain setChecked(), so refresh() has to use showChecked();
    // otherwise showing a value would write it to the model again.
    QObject::connect(m_skip, &QAbstractButton::toggled, this, [this](bool on) { m_model.skipFinalClick = on; });
    QObject::connect(m_windows, &QAbstractButton::toggled, this, [this](bool on) { m_model.clearWindows = on; });
    QObject::connect(m_cat, &QAbstractButton::toggled, this, [this](bool on) { m_model.hasCat = on; });
    QObject::connect(change, &QAbstractButton::clicked, this, [this] { m_model.elegirArchivo(); });
    QObject::connect(m_start, &QAbstractButton::clicked, this, [this] { m_model.start(); });
    refresh();
}

// Safe to repeat at any time as far as the model goes: it only reads it. Each control is set
// through its quiet method, the one that leaves the callbacks alone.
void SettingsView::refresh()
{
    const Model& m = m_model;
    bool real = m.source.get() == Source::real;
    CleanMode mode = m.mode.get();
    m_source->showChosen(real ? 1 : 0);
    m_mode->showChosen(modeSegment(mode));
    // The blurb depends on the mode and on the skip switch, so a change of either alters it.
    m_blurb->showText(PanelText::modeBlurb(mode, m.skipFinalClick.get()));
    m_archiveRow->setVisible(PanelText::showsArchiveRow(mode));
    m_archivePath->showText(m.carpetaArchivo.get());
    m_skipRow->setVisible(PanelText::showsSkipSwitch(mode));
    m_skip->showChecked(m.skipFinalClick.get());
    m_windows->showChecked(m.clearWindows.get());
    m_cat->showChecked(m.hasCat.get());
    // The note's text is touched only when there is one; without a note the line is hidden and its
    // old text stays unseen.
    m_note->setVisible(m.note->has_value());
    if (m.note->has_value())
        m_note->showText(*m.note.get());
    m_buscador->refresh();
    m_footIcon->showReal(real);
    m_footnote->showText(PanelText::footnote(real, mode));
}

} // namespace korvel
