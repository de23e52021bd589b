/*
 * Paints a picture from a seeded generator: a gradient of three random colours, then either a mock
 * window or six translucent discs. All random values come from one generator in turn, so the order
 * of the draws is part of the result; adding, dropping or swapping one changes the pictures of
 * existing seeds.
 */
#include "Korvel/platform/SampleThumbnail.h"
#include "Korvel/platform/QtBitmap.h"

#include "Korvel/core/SeededRNG.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstring>
#include <vector>

namespace korvel::SpriteFactory {

namespace {

// The three draws are separate statements because C++ does not fix the order in which function
// arguments are evaluated.
QColor randomColour(SeededRNG& rng, double alpha = 1.0)
{
    double r = rng.uniform(0.15, 0.95);
    double g = rng.uniform(0.2, 0.9);
    double b = rng.uniform(0.2, 0.95);
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

QColor gray(double level) { return QColor::fromRgbF(float(level), float(level), float(level), 1.0f); }

} // namespace

Bitmap sampleThumbnail(int seed, bool tall)
{
    // The seed is spread over the whole state and made odd, so that neighbouring rows start far
    // apart and no state is zero.
    SeededRNG rng((static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)) + 91u) * 0x9E3779B97F4A7C15ull | 1u);

    const int width = 256;
    const int height = tall ? 170 : 200;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are copied out.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The picture is laid out with y upwards from the bottom-left corner.
        p.translate(0, height);
        // With y flipped, the title bar at 128 to 152 lands 18 to 42 pixels below the top of the
        // 170-pixel picture.
        p.scale(1, -1);
        p.setPen(Qt::NoPen);

        QColor c0 = randomColour(rng);
        QColor c1 = randomColour(rng);
        QColor c2 = randomColour(rng);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width, height));
        gradient.setColorAt(0.0, c0);
        gradient.setColorAt(0.55, c1);
        gradient.setColorAt(1.0, c2);
        p.fillRect(QRectF(0, 0, width, height), gradient);

        if (tall) {
            p.fillRect(QRectF(18, 18, 220, 134), gray(0.98));
            p.fillRect(QRectF(18, 128, 220, 24), gray(0.82)); // the title bar
            // The bars start at 34, 52, 70, 88 and 106; the last ends at 114, clear of the title
            // bar at 128.
            for (int i = 0; i < 5; ++i) {
                double w = 80.0 + double(rng.bounded64(91));
                p.fillRect(QRectF(34, 34 + 18 * i, w, 8), gray(0.72));
            }
        } else {
            for (int i = 0; i < 6; ++i) {
                QColor colour = randomColour(rng, 0.5);
                double d = rng.uniform(40.0, 120.0);
                // Discs may reach past the edges, where the painter cuts them off.
                double x = rng.uniform(-20.0, 220.0);
                double y = rng.uniform(-20.0, 170.0);
                p.setBrush(colour);
                p.drawEllipse(QRectF(x, y, d, d));
            }
        }
    }
    return QtBitmap::fromImage(image);
}

} // namespace korvel::SpriteFactory
