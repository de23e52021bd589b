/*
 * Draws and drives the panel's small controls with QPainter instead of the platform style, and
 * supplies the row and column helpers that arrange them. Data comes in through setters that
 * compare the new value with the stored one, keep it and ask for a repaint; the paint handlers
 * then work from what was stored. User input takes a separate path: the two pickers show the new
 * choice first and then report its index through their `chosen` callback, while the buttons and
 * the switch rely on QAbstractButton's signals. Showing a value from the model therefore does not
 * report it back as a user's choice.
 */
#include "Korvel/Panel/PanelWidgets.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

// The system's accent in the dark appearance, for switches that are on.
QColor switchOn() { return QColor(10, 132, 255); }

QPalette withText(QPalette palette, const QColor& color)
{
    // Three roles are set because plain widgets, text views and buttons each read a different one;
    // the other roles keep what the given palette had.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    return palette;
}

// A focus ring only once the keyboard has moved the focus in this window, as the styles do: the
// focus a window gives its first control when it opens draws nothing.
bool keyboardFocus(const QWidget* w)
{
    return w->hasFocus() && w->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// The keyboard focus ring of every control: a half-white line along `outline`.
void drawFocusRing(QPainter& p, const QPainterPath& outline)
{
    // The pen is centred on the path and reaches 0.75 to either side, so an outline inset by 1
    // keeps its whole line inside the widget.
    p.setPen(QPen(PanelStyle::white(1, 0.5f), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

} // namespace

QString qs(std::string_view text)
{
    // The length is passed on because a string_view need not end in a zero byte; the bytes are
    // read as UTF-8.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TextLabel::TextLabel(QFont font, QColor color, bool wraps, QWidget* parent) : QLabel(parent)
{
    // Without this QLabel would guess the format, and a text that looks like HTML would be
    // rendered as markup.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setColor(color);
    setWordWrap(wraps);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A wrapping label may grow taller than its hint when a narrow width needs more lines; a
    // single-line label keeps its one height.
    setSizePolicy(QSizePolicy::Preferred, wraps ? QSizePolicy::Minimum : QSizePolicy::Fixed);
}

void TextLabel::setColor(const QColor& color)
{
    setPalette(withText(palette(), color));
}

void TextLabel::showText(std::string_view text)
{
    QString next = qs(text);
    // Setting a QLabel's text asks for a new layout, so a refresh that brings the same text must
    // stop here.
    if (next != this->text())
        setText(next);
}

ElidedLabel::ElidedLabel(QFont font, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), m_color(color), m_mode(mode)
{
    setFont(font);
    // The ignored width lets the layout squeeze or stretch the label freely: a long text is elided
    // and never widens the row.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::showText(std::string_view text)
{
    QString next = qs(text);
    if (next == m_text)
        return;
    // The fade runs only on screen; a hidden label takes the new text at once. The animation
    // object is made on the first such change and reused afterwards.
    if (m_crossFade && isVisible()) {
        if (!m_animation) {
            m_animation = new QVariantAnimation(this);
            m_animation->setDuration(200);
            m_animation->setStartValue(0.0);
            m_animation->setEndValue(1.0);
            QObject::connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                m_fade = v.toDouble();
                update();
            });
        }
        // The outgoing text must be saved before m_text is overwritten below. If a change arrives
        // in mid-fade, the text that was fading in becomes the outgoing one, and the fade starts
        // again from 0.
        m_previous = m_text;
        m_fade = 0;
        m_animation->stop();
        m_animation->start();
    }
    m_text = next;
    // A repaint is enough: the width policy ignores the text and the height depends on the font
    // alone, so no new layout is needed.
    update();
}

QSize ElidedLabel::sizeHint() const
{
    QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_text), fm.height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).height());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(m_color);
    QFontMetrics fm(font());
    // Drawn as plain text: no markup is ever interpreted.
    auto flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // During a fade both texts are drawn over each other: at 0.25 the old one has opacity 0.75 and
    // the new one 0.25. The second opacity stays set for the draw after this block.
    if (m_fade < 1) {
        p.setOpacity(1 - m_fade);
        p.drawText(rect(), flags, fm.elidedText(m_previous, m_mode, width()));
        p.setOpacity(m_fade);
    }
    p.drawText(rect(), flags, fm.elidedText(m_text, m_mode, width()));
}

PanelButton::PanelButton(Kind kind, std::string_view text, QWidget* parent) : QAbstractButton(parent), m_kind(kind)
{
    setFont(PanelStyle::font(14, PanelStyle::Weight::semibold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Only tabbing gives focus, so a click on the button leaves the keyboard focus where it was,
    // for example in a text field.
    setFocusPolicy(Qt::TabFocus);
    setText(text);
}

void PanelButton::setText(std::string_view text)
{
    QString next = qs(text);
    if (next == m_label)
        return;
    m_label = next;
    // The accessible text; the button draws m_label itself, so "&" is never taken as a mnemonic.
    setAccessibleName(m_label);
    // The size hint does not depend on the label, so a new text needs a repaint but no layout
    // pass.
    update();
}

// An invalid colour means that the glyph takes the text colour of the button's kind when it is
// painted; an empty glyph also frees its space and gap.
void PanelButton::setGlyph(std::optional<Glyph> glyph, QColor color)
{
    m_glyph = glyph;
    m_glyphColor = color;
    update();
}

QSize PanelButton::sizeHint() const
{
    // One width for every button, so that buttons side by side share their row equally; the
    // layout stretches them to the width they are given.
    return QSize(80, 36);
}

QSize PanelButton::minimumSizeHint() const
{
    return QSize(40, 36);
}

bool PanelButton::hitButton(const QPoint& pos) const
{
    // Only the rounded shape takes clicks. The added half tests the pixel's centre: pixel (0, 0)
    // lies about 12 from the corner's centre at (9, 9), beyond the radius of 9, so it misses,
    // while (3, 3) lies about 7.8 away and hits.
    return rounded(QRectF(rect()), 9).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void PanelButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.75);
    // Multiplied rather than set, so that the dimming adds to a pressed state already applied:
    // 0.75 × 0.4 = 0.3.
    if (!isEnabled())
        p.setOpacity(p.opacity() * 0.4);
    QRectF box = QRectF(rect());
    QColor fill;
    QColor text;
    switch (m_kind) {
    case Kind::primary:
        fill = PanelStyle::accent();
        text = Qt::black;
        break;
    case Kind::danger:
        fill = QColor::fromRgbF(1.0f, 0.27f, 0.23f, 0.14f);
        text = QColor::fromRgbF(1.0f, 0.55f, 0.52f);
        break;
    case Kind::quiet:
        fill = PanelStyle::white(1, 0.1f);
        text = Qt::white;
        break;
    }
    p.fillPath(rounded(box, 9), fill);
    if (m_kind == Kind::danger) {
        // Stroked inside the edge: half a point in from the border.
        p.setPen(QPen(QColor::fromRgbF(1.0f, 0.4f, 0.36f, 0.5f), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded(box.adjusted(0.5, 0.5, -0.5, -0.5), 8.5));
    }
    if (keyboardFocus(this))
        drawFocusRing(p, rounded(box.adjusted(1, 1, -1, -1), 8));
    QFontMetricsF fm(font());
    double glyphSide = m_glyph ? 13 : 0;
    double gap = m_glyph ? 7 : 0;
    // Glyph, gap and text are centred as one group, with at least 8 free on each side once the
    // text is cut. In a box 200 wide with a glyph and a 90-wide label, the limit is 164, the group
    // is 110 wide, the glyph starts at 45 and the text at 65.
    double textWidth = std::min(fm.horizontalAdvance(m_label), box.width() - 16 - glyphSide - gap);
    double x = box.center().x() - (glyphSide + gap + textWidth) / 2;
    if (m_glyph)
        drawGlyph(p, *m_glyph, QRectF(x, box.center().y() - glyphSide / 2, glyphSide, glyphSide),
                  m_glyphColor.isValid() ? m_glyphColor : text);
    p.setPen(text);
    // The extra 1 absorbs rounding, so a label that just fits is not elided.
    p.drawText(QRectF(x + glyphSide + gap, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(m_label, Qt::ElideRight, textWidth + 1));
}

GlyphButton::GlyphButton(Glyph glyph, double glyphSize, QSize box, std::string_view tooltip, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_glyphSize(glyphSize), m_box(box)
{
    setFixedSize(box);
    setToolTip(qs(tooltip));
    // The button shows no text, so the tooltip is also what a screen reader announces.
    setAccessibleName(qs(tooltip));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void GlyphButton::setGlyph(Glyph glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

void GlyphButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (isDown())
        p.setOpacity(0.6);
    // Only the drawing is confined to this centred square; the whole fixed box takes clicks.
    QRectF r(0, 0, m_glyphSize, m_glyphSize);
    r.moveCenter(QRectF(rect()).center());
    drawGlyph(p, m_glyph, r, PanelStyle::secondaryText());
}

PanelSwitch::PanelSwitch(std::string_view label, QWidget* parent) : QAbstractButton(parent), m_label(qs(label))
{
    setCheckable(true);
    setFont(PanelStyle::font(13));
    setAccessibleName(m_label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
}

QSize PanelSwitch::sizeHint() const
{
    // 48 is the 32 of the track plus 16 between it and the label: a 100-wide label asks for 148.
    return QSize(QFontMetrics(font()).horizontalAdvance(m_label) + 48, 20);
}

void PanelSwitch::showChecked(bool on)
{
    if (isChecked() == on)
        return;
    // Signals are blocked while a value is shown, so listeners to `toggled` hear only the user's
    // own switching; the repaint still happens.
    QSignalBlocker quiet(this);
    setChecked(on);
}

void PanelSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect());
    p.setPen(PanelStyle::primaryText());
    p.drawText(box.adjusted(0, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    // The small switch: a 32 by 18 capsule with a knob.
    QRectF track(box.right() - 32, box.center().y() - 9, 32, 18);
    p.setPen(Qt::NoPen);
    p.fillPath(rounded(track, 9), isChecked() ? switchOn() : PanelStyle::white(1, 0.16f));
    QRectF knob(0, 0, 16, 16);
    // The knob's centre sits 9 from the track's end, leaving a rim of 1 around its 16-wide circle.
    // In a widget 200 wide the track starts at 168, and the knob is centred at 177 when off and
    // 191 when on.
    knob.moveCenter(QPointF(isChecked() ? track.right() - 9 : track.left() + 9, track.center().y()));
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(knob);
    if (keyboardFocus(this))
        drawFocusRing(p, rounded(track.adjusted(-2, -2, 2, 2), 11));
}

SegmentedPicker::SegmentedPicker(std::vector<std::string> labels, QWidget* parent) : QWidget(parent)
{
    for (const auto& l : labels)
        m_labels.push_back(qs(l));
    setFont(PanelStyle::font(13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void SegmentedPicker::showChosen(int index)
{
    if (index == m_current)
        return;
    // The index is not checked against the labels; one outside them, such as -1, leaves no segment
    // marked.
    m_current = index;
    update();
}

QSize SegmentedPicker::sizeHint() const
{
    QFontMetrics fm(font());
    int widest = 0;
    for (const auto& l : m_labels)
        widest = std::max(widest, fm.horizontalAdvance(l));
    // The segments are equally wide, so the widest label sets them all, with 10 on each side:
    // three labels of at most 60 ask for 240.
    return QSize(static_cast<int>(m_labels.size()) * (widest + 20), 24);
}

int SegmentedPicker::segmentAt(QPoint pos) const
{
    // Also guards the division below; -1 tells the caller that there is nothing to hit.
    if (m_labels.empty() || width() <= 0)
        return -1;
    // Integer scaling from position to index: with three segments over 300, x = 199 gives 597 /
    // 300 = 1 and x = 200 gives 2. The clamp takes positions outside the widget to the nearest
    // end.
    int i = pos.x() * static_cast<int>(m_labels.size()) / width();
    return std::clamp(i, 0, static_cast<int>(m_labels.size()) - 1);
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    int i = segmentAt(event->position().toPoint());
    if (i < 0)
        return;
    // The choice is made on the press, without waiting for the release. Pressing the segment
    // already shown calls `chosen` again, unlike the arrow keys, which report changes only.
    showChosen(i);
    if (chosen)
        chosen(i);
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event)
{
    int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    // QWidget ignores other keys, which sends them on to the parent; that is how Return can still
    // reach PanelView's start shortcut.
    if (step == 0)
        return QWidget::keyPressEvent(event);
    // The ends do not wrap: Left on the first segment gives the same index, and nothing is
    // reported.
    int i = std::clamp(m_current + step, 0, static_cast<int>(m_labels.size()) - 1);
    if (i == m_current)
        return;
    showChosen(i);
    if (chosen)
        chosen(i);
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect());
    p.fillPath(rounded(box, 7), PanelStyle::white(1, 0.1f));
    // The lower bound of 1 avoids dividing by zero when there are no labels.
    double w = box.width() / std::max<std::size_t>(1, m_labels.size());
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        QRectF seg(box.left() + w * static_cast<double>(i), box.top(), w, box.height());
        bool on = static_cast<int>(i) == m_current;
        if (on)
            p.fillPath(rounded(seg.adjusted(2, 2, -2, -2), 5), PanelStyle::white(1, 0.28f));
        else if (i > 0 && static_cast<int>(i) != m_current + 1) {
            // A divider belongs to a segment's left edge and is left out on both sides of the
            // marked one. Of three segments with the first marked, only the line before the third
            // is drawn; with the middle one marked, none is.
            p.setPen(QPen(PanelStyle::white(1, 0.12f), 1));
            p.drawLine(QPointF(seg.left(), seg.top() + 6), QPointF(seg.left(), seg.bottom() - 6));
        }
        p.setPen(on ? QColor(Qt::white) : PanelStyle::primaryText());
        QFontMetricsF fm(font());
        p.drawText(seg, Qt::AlignCenter, fm.elidedText(m_labels[i], Qt::ElideRight, seg.width() - 8));
    }
    if (keyboardFocus(this))
        drawFocusRing(p, rounded(box.adjusted(1, 1, -1, -1), 6));
}

// The entries are borrowed, not copied: the vector must outlive the picker, which reads it again
// on each paint and each opening of the menu.
PopupPicker::PopupPicker(const std::vector<std::string>* entries, QWidget* parent)
    : QAbstractButton(parent), m_entries(entries)
{
    setFont(PanelStyle::font(11));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Needs the font set above. The size stays fixed from here on, so a longer entry is elided
    // when painted.
    setFixedSize(sizeHint());
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { popUp(); });
}

void PopupPicker::showCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    if (index >= 0 && static_cast<std::size_t>(index) < m_entries->size())
        setAccessibleName(qs((*m_entries)[static_cast<std::size_t>(index)]));
    update();
}

void PopupPicker::choose(int index)
{
    // Menu and arrow keys both end here, so the key handler can pass a neighbouring index
    // unchecked: with 4 entries and the last one shown, Down asks for 4 and is dropped. Choosing
    // the current entry again reports nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries->size() || index == m_current)
        return;
    showCurrent(index);
    if (chosen)
        chosen(index);
}

void PopupPicker::popUp()
{
    QMenu menu; // not a child: it must outlive a picker deleted while it is open
    // Having no parent, the menu inherits neither the palette nor the font, so both are handed
    // over.
    menu.setPalette(palette());
    menu.setFont(font());
    for (std::size_t i = 0; i < m_entries->size(); ++i) {
        QAction* action = menu.addAction(qs((*m_entries)[i]).replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setCheckable(true);
        action->setChecked(static_cast<int>(i) == m_current);
        // The index travels with the action, so the choice does not depend on its text, which has
        // its ampersands doubled and may occur twice.
        action->setData(static_cast<int>(i));
    }
    // The menu runs its own event loop, in which a refresh may replace the list this picker is in.
    QPointer<PopupPicker> alive(this);
    // Opens at the picker's lower left corner and blocks until the menu closes; the result is null
    // when it is dismissed.
    QAction* picked = menu.exec(mapToGlobal(QPoint(0, height())));
    // `alive` is tested before any member is touched. The action is still valid even if the picker
    // is gone, because it belongs to the local menu.
    if (alive && picked)
        choose(picked->data().toInt());
}

void PopupPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down)
        return choose(m_current + 1);
    if (event->key() == Qt::Key_Up)
        return choose(m_current - 1);
    QAbstractButton::keyPressEvent(event);
}

void PopupPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.75);
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(rounded(box, 5), PanelStyle::white(1, 0.12f));
    p.setPen(QPen(PanelStyle::white(1, 0.08f), 1));
    p.drawPath(rounded(box, 5));
    if (keyboardFocus(this))
        drawFocusRing(p, rounded(box.adjusted(1, 1, -1, -1), 4));
    QString text;
    if (m_current >= 0 && static_cast<std::size_t>(m_current) < m_entries->size())
        text = qs((*m_entries)[static_cast<std::size_t>(m_current)]);
    p.setPen(PanelStyle::primaryText());
    // The 20 kept free on the right hold the chevron, which spans from 15 to 7 before the edge, so
    // the text ends 5 short of it.
    QRectF textBox = box.adjusted(7, 0, -20, 0);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font()).elidedText(text, Qt::ElideRight, textBox.width()));
    drawGlyph(p, Glyph::chevronDown, QRectF(box.right() - 15, box.center().y() - 4, 8, 8), PanelStyle::secondaryText());
}

Bar::Bar(int height, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The fraction is drawn as given, without a clamp, so callers must keep it within 0…1, the range
// that PanelText's fraction functions promise.
void Bar::showLevel(double fraction, QColor tint)
{
    if (fraction == m_fraction && tint == m_tint)
        return;
    m_fraction = fraction;
    m_tint = tint;
    update();
}

void Bar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect());
    double radius = box.height() / 2;
    p.fillPath(rounded(box, radius), PanelStyle::white(1, 0.1f));
    // At 0 nothing is filled, so no sliver of tint remains; 0.25 of a bar 200 wide fills 50.
    if (m_fraction > 0)
        p.fillPath(rounded(QRectF(box.topLeft(), QSizeF(box.width() * m_fraction, box.height())), radius), m_tint);
}

Spinner::Spinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

void Spinner::showEvent(QShowEvent*)
{
    // The timer runs only while the spinner is shown, and 0 means that none is running, so a
    // second show event does not start another. Eight steps of 80 ms make one turn in 0.64 s.
    if (!m_timer)
        m_timer = startTimer(80);
}

void Spinner::hideEvent(QHideEvent*)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent*)
{
    m_step = (m_step + 1) % 8;
    update();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(QRectF(rect()).center());
    for (int i = 0; i < 8; ++i) {
        // Steps since this spoke was the brightest; the added 8 keeps the remainder from going
        // negative. At step 2, spoke 2 has age 0 and opacity 0.9, spoke 1 has 0.8, and spoke 3,
        // next in turn, has age 7 and 0.2.
        int age = (m_step - i + 8) % 8;
        QColor c = PanelStyle::white(1, 0.9f - 0.1f * static_cast<float>(age));
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
        double a = i * M_PI / 4;
        // With y pointing down, growing angles run clockwise. The round cap adds 0.9 to the outer
        // radius of 7, which just stays within the 8 from the centre to the edge.
        p.drawLine(QPointF(std::cos(a) * 3.5, std::sin(a) * 3.5), QPointF(std::cos(a) * 7, std::sin(a) * 7));
    }
}

namespace {

QWidget* box(QWidget* parent, QBoxLayout* layout, std::initializer_list<QWidget*> children)
{
    auto* w = new QWidget(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    for (auto* c : children) {
        // A null child stands for a stretch that takes the spare room, so a row can push its later
        // children to the far end.
        if (c)
            layout->addWidget(c);
        else
            layout->addStretch(1);
    }
    // Installing the layout makes the new widget the children's parent and so their owner; they
    // can be created without one, as PanelView does.
    w->setLayout(layout);
    return w;
}

} // namespace

// Hidden children take up neither room nor spacing, so PanelView can switch its cards on and off
// in one stack without rebuilding it.
QWidget* stack(QWidget* parent, int spacing, std::initializer_list<QWidget*> children)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    return box(parent, layout, children);
}

QWidget* row(QWidget* parent, int spacing, std::initializer_list<QWidget*> children)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    return box(parent, layout, children);
}

} // namespace korvel
