// The thank-you film's scene material: the wooden floor, the digit slots and the made-up desktop.

#include "Korvel/offline/ThanksVideo.h"

#include "Korvel/core/SeededRNG.h"
#include "Korvel/platform/SampleThumbnail.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include <cmath>
#include <cstring>

namespace korvel::ThanksVideo {

namespace {

QColor srgb(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

// In front of the dock: no item may start there.
bool inDockZone(float x, float y) { return std::fabs(x - 800.0f) < 230.0f && y > 590.0f; }

// The format must hold one "{}", since entries() passes it a single number.
struct Template {
    const char* format; // "{}" stands for the number
    Kind::Value kind;
    std::int64_t bytes;
};

// entries() picks a row by i % 10, so that divisor must follow the number of rows. It also looks
// for the "Screenshot" prefix when it makes a thumbnail.
constexpr Template templates[] = {
    { "Screenshot 2026-10-{}.png", Kind::image, 900'000 },   { "final-final-v{}.pdf", Kind::document, 300'000 },
    { "notes copy {}.txt", Kind::document, 2'000 },          { "IMG_{}.jpeg", Kind::image, 3'000'000 },
    { "to-delete-later {}", Kind::folder, 2'000'000 },       { "misc {}", Kind::folder, 1'000'000 },
    { "Untitled {}.txt", Kind::document, 40 },               { "old-site-{}.zip", Kind::archive, 9'000'000 },
    { "voice-memo-{}.m4a", Kind::audio, 3'000'000 },         { "Screen Recording {}.mov", Kind::video, 12'000'000 },
};

} // namespace

const std::map<char, Glyph>& font()
{
    // Built once, on the first call. Only the digits of "500" are here; digitSlots() looks them up
    // with at(), which throws for a character without a glyph.
    static const std::map<char, Glyph> glyphs = {
        { '5', { "11111", "10000", "11110", "00001", "00001", "10001", "01110" } },
        { '0', { "01110", "10001", "10001", "10001", "10001", "10001", "01110" } },
    };
    return glyphs;
}

Bitmap floor()
{
    SeededRNG rng(0x6A99B4B1F77DD0FDull);
    // Random values are drawn one per statement so that their order is fixed. Adding, removing or
    // moving a draw changes everything drawn after it.
    auto draw = [&](double a, double b) { return rng.uniform(a, b); };
    QImage image(floorWidth, floorHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The floor is laid out with its origin at the bottom left, y up.
        p.translate(0, floorHeight);
        p.scale(1, -1);
        const QColor seam = srgb(0.42, 0.28, 0.15, 0.32);
        // Rows are 200 px high and start at -30, so eleven of them reach 2170 and cover the 2160
        // px height.
        for (double y = -30; y < floorHeight;) {
            // A row starts up to 700 px outside the picture, and planks are at least 800 long, so
            // its first plank always shows. The random start keeps the joints of neighbouring rows
            // from lining up.
            double x = -draw(0, 700);
            while (x < floorWidth) {
                const double length = draw(800, 1250);
                // The same small shift goes to red, green and blue, making a plank a little
                // lighter or darker.
                const double shade = draw(-0.018, 0.018);
                p.fillRect(QRectF(x, y, length, 200), srgb(0.895 + shade, 0.775 + shade, 0.6 + shade, 1));
                for (int i = 0; i < 9; ++i) {
                    // Grain starts 8 px or more inside the plank and its far end strays by up to
                    // 8, so both ends stay between 0 and 200.
                    const double g = draw(8, 192);
                    const double alpha = draw(0.025, 0.07);
                    const double width = draw(1, 2.4);
                    const double yy = y + g;
                    const double e = draw(-8, 8);
                    const double c1 = draw(-12, 12);
                    const double c2 = draw(-12, 12);
                    QPainterPath path(QPointF(x, yy));
                    path.cubicTo(QPointF(x + 0.3 * length, yy + c1), QPointF(x + 0.7 * length, yy + c2),
                                 QPointF(x + length, yy + e));
                    p.strokePath(path, QPen(srgb(0.55, 0.38, 0.2, alpha), width));
                }
                // The joint lies inside the plank's last 2 px, so the next plank, which starts
                // where this one ends, doesn't paint over it.
                p.fillRect(QRectF(x + length - 2, y, 2, 200), seam);
                x += length;
            }
            // Moving y on first puts the seam in the top 2 px of the row just finished, where the
            // next row doesn't cover it.
            y += 200;
            p.fillRect(QRectF(0, y - 2, floorWidth, 2), seam);
        }
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3600; ++i) {
            const double size = draw(1.6, 5.4);
            const double alpha = draw(0.14, 0.4);
            p.setBrush(srgb(0.36, 0.32, 0.28, alpha));
            const double sx = draw(0, floorWidth);
            const double sy = draw(0, floorHeight);
            p.drawEllipse(QRectF(sx, sy, size, size));
        }
    }
    std::vector<std::uint8_t> bytes(std::size_t(floorWidth) * floorHeight * 4);
    // Copied line by line, so the image's own line spacing doesn't matter and the result is packed
    // at 3840 * 4 = 15 360 bytes per row.
    for (int row = 0; row < floorHeight; ++row)
        std::memcpy(bytes.data() + std::size_t(row) * floorWidth * 4, image.constScanLine(row), std::size_t(floorWidth) * 4);
    return Bitmap(floorWidth, floorHeight, std::move(bytes));
}

std::vector<Vec2> digitSlots()
{
    // The 960 is 16 gaps of 60 points between the 17 columns of three digits and two spaces, which
    // puts the left edge at 320.
    const float left = (view.x - 960.0f) * 0.5f;
    std::vector<Vec2> slots;
    const char* text = "500";
    for (int d = 0; d < 3; ++d) {
        const Glyph& glyph = font().at(text[d]);
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 7; ++r)
                if (glyph[std::size_t(r)][c] == '1')
                    slots.push_back({ left + static_cast<float>(c + 6 * d) * 60.0f, 118.0f + 60.0f * static_cast<float>(r) });
    }
    return slots;
}

std::vector<DesktopEntry> entries()
{
    SeededRNG rng(0x0459BE4C9D7A5905ull);
    const float w = view.x, h = view.y;
    auto point = [&] {
        const float x = rng.uniform(40.0f, w - 40.0f);
        const float y = rng.uniform(50.0f, h - 40.0f);
        return Vec2 { x, y };
    };
    std::vector<DesktopEntry> out;
    // The count comes from the slots themselves, so a change to the font keeps one folder per
    // slot.
    for (std::size_t i = 0; i < digitSlots().size(); ++i) {
        Vec2 p = point();
        // A folder in the dock zone gets a new place instead of being dropped, since the number
        // needs every one of them.
        while (inDockZone(p.x, p.y))
            p = point();
        DesktopEntry e;
        e.center = p;
        e.bytes = 40'000'000;
        e.kind = Kind::folder;
        out.push_back(std::move(e));
    }
    // i counts tries and not kept items, so a dropped filler leaves a gap in the numbering while
    // the total still reaches 130.
    for (int i = 0; out.size() < 130; ++i) {
        const Template& t = templates[i % 10];
        const Vec2 p = point();
        DesktopEntry e;
        // The format comes from a table at run time, hence fmt::runtime. Numbers start at 10: i =
        // 13 takes row 3 and gives "IMG_23.jpeg".
        e.name = fmt::format(fmt::runtime(t.format), i + 10);
        e.center = p;
        e.bytes = t.bytes;
        e.kind = t.kind;
        if (t.kind == Kind::image)
            e.image = SpriteFactory::sampleThumbnail(i, std::string_view(t.format).starts_with("Screenshot"));
        // Two fixed tries become files of 8 GB, replacing the name, kind and size the template
        // gave.
        if (i == 17) {
            e.name = "backup-of-the-backup.zip";
            e.kind = Kind::archive;
            e.bytes = 8'000'000'000;
            e.image.reset();
        } else if (i == 54) {
            e.name = "weekend-take-12.mov";
            e.kind = Kind::video;
            e.bytes = 8'000'000'000;
            e.image.reset();
        }
        // Dropped only after its position has been drawn, so the loop moves on to new random
        // values.
        if (inDockZone(p.x, p.y))
            continue;
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace korvel::ThanksVideo
