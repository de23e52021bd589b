#pragma once
// The panel's building blocks, each drawn by itself in the dark panel look so it reads alike under
// every Qt style: the panel button (primary, danger, quiet), a glyph button, a switch with its label,
// a segmented picker, a thin progress bar, and labels that always show their text as plain text
// (a file called "<b>x</b>" shows those characters), optionally on one line with an ellipsis.
//
// None of them knows the model: the views set their texts and states and hand them callbacks.

#include "Korvel/Panel/Glyphs.h"
#include "Korvel/Panel/PanelStyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

QString qs(std::string_view text);

// A label that shows data: plain text, the given font and colour, wrapping or not.
class TextLabel : public QLabel {
public:
    TextLabel(QFont font, QColor color, bool wraps, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    // Sets the text only when it differs (no relayout for an unchanged value).
    void showText(std::string_view text);
};

// A one-line label that elides its text to its width (in the middle, at the end, …).
class ElidedLabel : public QWidget {
public:
    ElidedLabel(QFont font, QColor color, Qt::TextElideMode mode, QWidget* parent = nullptr);
    void showText(std::string_view text);
    // A new text cross-fades with the old one (a fifth of a second) while the label is on screen.
    void setCrossFade(bool on) { m_crossFade = on; }
    const QString& fullText() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QString m_previous;
    QColor m_color;
    Qt::TextElideMode m_mode;
    bool m_crossFade = false;
    double m_fade = 1; // 0: the previous text, 1: the current one
    QVariantAnimation* m_animation = nullptr;
};

class PanelButton : public QAbstractButton {
public:
    enum class Kind { primary, danger, quiet };

    PanelButton(Kind kind, std::string_view text, QWidget* parent = nullptr);
    void setText(std::string_view text);
    void setGlyph(std::optional<Glyph> glyph, QColor color = {});
    Kind kind() const { return m_kind; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Kind m_kind;
    QString m_label;
    std::optional<Glyph> m_glyph;
    QColor m_glyphColor;
};

// A plain button showing one glyph in the secondary colour, with a tooltip.
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(Glyph glyph, double glyphSize, QSize box, std::string_view tooltip, QWidget* parent = nullptr);
    void setGlyph(Glyph glyph);
    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Glyph m_glyph;
    double m_glyphSize;
    QSize m_box;
};

// A labelled on/off switch at the small control size: the label leading, the switch trailing.
class PanelSwitch : public QAbstractButton {
public:
    PanelSwitch(std::string_view label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Sets the state without telling the callbacks (a refresh from the model).
    void showChecked(bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
};

// A row of segments of which exactly one is chosen.
class SegmentedPicker : public QWidget {
public:
    SegmentedPicker(std::vector<std::string> labels, QWidget* parent = nullptr);
    // Called with the segment the user chose.
    std::function<void(int)> chosen;
    // Shows a segment as chosen without calling `chosen`.
    void showChosen(int index);
    int current() const { return m_current; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(60, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    int segmentAt(QPoint pos) const;
    std::vector<QString> m_labels;
    int m_current = 0;
};

// A pop-up picker at the small control size: a button showing the chosen entry that offers the
// entries in a menu; Up and Down step through them. Light to build, so a list can hold thousands.
class PopupPicker : public QAbstractButton {
public:
    PopupPicker(const std::vector<std::string>* entries, QWidget* parent = nullptr);
    std::function<void(int)> chosen;
    // Shows an entry as chosen without calling `chosen`.
    void showCurrent(int index);
    int currentIndex() const { return m_current; }
    QSize sizeHint() const override { return QSize(118, 22); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void choose(int index);
    void popUp();
    const std::vector<std::string>* m_entries;
    int m_current = 0;
};

// A capsule track with a filled part: the meters (5 points high) and the preparation bar.
class Bar : public QWidget {
public:
    Bar(int height, QWidget* parent = nullptr);
    void showLevel(double fraction, QColor tint);
    double fraction() const { return m_fraction; }
    QColor tint() const { return m_tint; }
    QSize sizeHint() const override { return QSize(100, height()); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_fraction = 0;
    QColor m_tint;
};

// An indeterminate progress indicator at the small control size: a turning ring of ticks.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int m_step = 0;
    int m_timer = 0;
};

// A vertical stack without margins.
QWidget* stack(QWidget* parent, int spacing, std::initializer_list<QWidget*> children);
// A horizontal row without margins; a null child is a flexible spacer.
QWidget* row(QWidget* parent, int spacing, std::initializer_list<QWidget*> children);

} // namespace korvel
