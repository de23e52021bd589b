// Draws the company logo of Grupo Bravel, Resources/logo-grupo-bravel.png: a round badge holding a
// feather that curls into a "B", with the company's name beneath. Original artwork, drawn from
// shapes only, so the picture is the same on every machine (the name uses the bundled DejaVu font
// when present, else the default sans).
//
//     make-logo OUTPUT.png [SIZE]      (SIZE defaults to 512)

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

QPainterPath feather()
{
    // The vane: a long leaf, leaning right, its tip at the top.
    QPainterPath p;
    p.moveTo(256, 70);
    p.cubicTo(330, 120, 352, 230, 312, 318);
    p.cubicTo(292, 362, 262, 388, 236, 404);
    p.cubicTo(214, 350, 196, 268, 210, 190);
    p.cubicTo(218, 140, 234, 100, 256, 70);
    return p;
}

void drawLogo(QPainter& g, int size)
{
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(size / 512.0, size / 512.0);

    // The badge: a deep teal disc with a warm rim.
    QRadialGradient disc(QPointF(220, 190), 300);
    disc.setColorAt(0, QColor(38, 116, 128));
    disc.setColorAt(1, QColor(16, 58, 72));
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 0, 60));
    g.drawEllipse(QPointF(260, 236), 206, 206);
    g.setBrush(disc);
    g.drawEllipse(QPointF(256, 230), 204, 204);
    QPen rim(QColor(236, 176, 92), 12);
    g.setPen(rim);
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QPointF(256, 230), 190, 190);

    // The feather, in cream with a golden shaft, its barbs cut as notches along the vane.
    QPainterPath vane = feather();
    QPainterPath notches;
    for (int i = 0; i < 5; ++i) {
        double y = 150 + i * 46;
        QPainterPath n;
        n.moveTo(340, y - 18);
        n.lineTo(290, y + 6);
        n.lineTo(340, y + 2);
        n.closeSubpath();
        notches.addPath(n);
    }
    vane = vane.subtracted(notches);
    QLinearGradient cream(200, 80, 320, 400);
    cream.setColorAt(0, QColor(255, 248, 232));
    cream.setColorAt(1, QColor(238, 218, 186));
    g.setPen(Qt::NoPen);
    g.setBrush(cream);
    g.drawPath(vane);

    // The shaft curls at its foot into the bowls of a "B".
    QPainterPath shaft;
    shaft.moveTo(258, 92);
    shaft.cubicTo(250, 190, 238, 300, 232, 420);
    QPainterPath bowls;
    bowls.moveTo(232, 420);
    bowls.cubicTo(322, 424, 330, 330, 244, 318);
    bowls.moveTo(244, 318);
    bowls.cubicTo(318, 300, 302, 214, 240, 222);
    QPen gold(QColor(236, 176, 92), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(gold);
    g.setBrush(Qt::NoBrush);
    g.drawPath(shaft);
    g.drawPath(bowls);

    // The name, in small capitals on the rim's lower arc.
    QFont f("DejaVu Sans");
    f.setPixelSize(34);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    g.setFont(f);
    g.setPen(QColor(255, 244, 226));
    g.drawText(QRectF(56, 448, 400, 56), Qt::AlignCenter, QStringLiteral("GRUPO BRAVEL"));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-logo OUTPUT.png [SIZE]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int size = argc > 2 ? std::atoi(argv[2]) : 512;
    if (size < 16 || size > 4096)
        size = 512;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter g(&img);
        drawLogo(g, size);
    }
    if (!img.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make-logo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
