// The sample desktop: 42 invented items of a messy desktop, laid out by one seeded generator so that
// a given screen size always gives the same picture. Every step is in single precision; the order
// of the draws is part of the layout.

#include "Korvel/desktop/DesktopReader.h"

#include "Korvel/core/SeededRNG.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace korvel::DesktopReader {

namespace {

constexpr std::array<SampleRow, 42> sampleTable { {
    { "final-final-v2.pdf", Kind::document, 2400000 },
    { "meeting-that-could-be-an-email.txt", Kind::document, 3000 },
    { "Screenshot 2026-10-12 at 09.14.22.png", Kind::image, 900000 },
    { "Screenshot 2026-10-12 at 09.14.31.png", Kind::image, 880000 },
    { "Screenshot 2026-10-14 at 17.02.11.png", Kind::image, 1400000 },
    { "Screenshot 2026-10-19 at 11.47.08.png", Kind::image, 760000 },
    { "Screenshot 2026-10-21 at 22.30.51.png", Kind::image, 1100000 },
    { "Screenshot 2026-10-28 at 08.05.40.png", Kind::image, 650000 },
    { "Screen Recording 2026-10-30 at 14.50.30.mov", Kind::video, 4200000000 },
    { "weekend-take-12.mov", Kind::video, 2100000000 },
    { "demo-for-nobody.mp4", Kind::video, 880000000 },
    { "backup-of-the-backup.zip", Kind::archive, 6300000000 },
    { "old-site.zip", Kind::archive, 310000000 },
    { "taxes-2023.zip", Kind::archive, 44000000 },
    { "budget-snacks.xlsx", Kind::document, 90000 },
    { "q3-slides-actually-final.pptx", Kind::document, 38000000 },
    { "do-not-delete", Kind::folder, 900000000 },
    { "to-delete-later", Kind::folder, 120000000 },
    { "desktop-cleaning", Kind::folder, 40000000 },
    { "icons", Kind::folder, 15000000 },
    { "misc", Kind::folder, 80000000 },
    { "misc 2", Kind::folder, 60000000 },
    { "New Folder", Kind::folder, 0 },
    { "three-dollar-song.m4a", Kind::audio, 7000000 },
    { "voice-memo-idea.m4a", Kind::audio, 3000000 },
    { "IMG_2041.jpeg", Kind::image, 3800000 },
    { "IMG_2042.jpeg", Kind::image, 3600000 },
    { "IMG_2043.jpeg", Kind::image, 4100000 },
    { "blurry-pigeon.heic", Kind::image, 2200000 },
    { "coffee-receipt.jpg", Kind::image, 400000 },
    { "logo-new-NEW.png", Kind::image, 300000 },
    { "logo-old.png", Kind::image, 220000 },
    { "notes.txt", Kind::document, 1000 },
    { "notes copy.txt", Kind::document, 1000 },
    { "notes copy 2.txt", Kind::document, 1000 },
    { "invoice-sample.pdf", Kind::document, 120000 },
    { "resume_v14.pdf", Kind::document, 210000 },
    { "ergonomic-chair.pdf", Kind::document, 3100000 },
    { "Untitled.txt", Kind::document, 12 },
    { "Untitled 2.txt", Kind::document, 40 },
    { "wallpaper-idea.png", Kind::image, 5400000 },
    { "mood-board.png", Kind::image, 8100000 },
} };

constexpr std::uint64_t layoutSeed = 0x1147518640b12771ull;

// Raises to the lower bound first and then cuts to the upper one, so that on a screen too small
// for the range the upper bound wins.
float clampUpperWins(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

} // namespace

std::span<const SampleRow> sampleRows() { return sampleTable; }

std::vector<DesktopEntry> sampleLayout(double width, double height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    SeededRNG rng(layoutSeed);
    auto u = [&rng] { return rng.uniform(0.0f, 1.0f); };

    std::vector<DesktopEntry> entries;
    entries.reserve(sampleTable.size());
    for (int i = 0; i < static_cast<int>(sampleTable.size()); ++i) {
        const SampleRow& row = sampleTable[static_cast<std::size_t>(i)];
        const int m = i / 5;
        float x = 0, y = 0;
        if (i % 5 == 0) {
            // Two right-hand columns, without a draw.
            if (i < 30) {
                x = w - 58.0f;
                y = 90.0f + 104.0f * static_cast<float>(m);
            } else {
                x = (w - 58.0f) - 110.0f;
                y = 90.0f + 104.0f * static_cast<float>(m - 6);
            }
        } else if (i % 5 == 4) {
            // Scattered over the middle: x first.
            x = u() * ((w - 120.0f) - 120.0f) + 120.0f;
            y = u() * ((h - 300.0f) - 110.0f) + 110.0f;
        } else {
            // A pile around an off-centre point; 6.283 rather than 2π is part of the picture.
            float a = u() * 6.283f;
            float s = u() * 0.75f + 0.25f;
            float t = u() * 250.0f + 170.0f;
            float r = t * s;
            x = (std::cos(a) * r) * 1.5f + 0.52f * w;
            y = r * std::sin(a) + 0.42f * h;
        }
        x = clampUpperWins(x, 60.0f, w - 60.0f);
        y = clampUpperWins(y, 70.0f, h - 170.0f);

        DesktopEntry e;
        e.name = std::string(row.name);
        e.center = { x, y };
        e.bytes = row.bytes;
        e.kind = row.kind;
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace korvel::DesktopReader
