#pragma once
// The panel's small symbols, drawn as vector paths of our own so they stay crisp at any scale and
// need no icon theme: each fills the square centred in the given rectangle, in one colour. Knocked-out
// parts (the "!" of the warning, the lock on the shield) are holes in the path, so they show what is
// behind the symbol.
//
// RobotGlyph is the header's robot: three ellipses filling whatever rectangle it is given.

#include <QRectF>
#include <QWidget>

class QColor;
class QPainter;

namespace korvel {

enum class Glyph {
    info,            // a ring with an "i"
    speakerSlash,    // sound off
    speakerWave,     // sound on, two waves
    listRect,        // a framed list: the whole catalogue
    star,            // filled five-pointed star
    warning,         // filled triangle with an "!"
    lockShield,      // filled shield with a lock
    play,
    pause,
    xmark,
    chevronRight,    // a folded disclosure
    chevronDown,     // an unfolded disclosure
    menu,            // three lines: the application menu
};

void drawGlyph(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color);

// Body white 0.9, top plate white 0.12 inset by 0.15·w on every side, eye in the accent colour.
void paintRobot(QPainter& painter, const QRectF& rect);

class RobotGlyph final : public QWidget {
public:
    explicit RobotGlyph(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace korvel
