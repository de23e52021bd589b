#include "Korvel/simulation/Scenes.h"

#include "Korvel/core/SeededRNG.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvel::scenes {

namespace {

// The sample desktop: 42 invented items of a messy desktop, laid out by one seeded generator so that
// a given screen size always gives the same picture. Every step is in single precision; the order
// of the draws is part of the layout.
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


float u01(SeededRNG& rng) { return rng.uniform(0.0f, 1.0f); }

// A messy layout: every fifth item in right-hand columns, every fifth scattered over the middle, the
// rest in a pile around an off-centre point; everything kept on screen.
Vec2 messyPlace(int i, float w, float h, SeededRNG& rng)
{
    const int m = i / 5;
    float x = 0, y = 0;
    if (i % 5 == 0) {
        const int columns = std::max(1, static_cast<int>((w - 120.0f) / 110.0f));
        const int column = (m / 6) % columns;
        x = (w - 58.0f) - 110.0f * static_cast<float>(column);
        y = 90.0f + 104.0f * static_cast<float>(m % 6);
    } else if (i % 5 == 4) {
        x = u01(rng) * ((w - 120.0f) - 120.0f) + 120.0f;
        y = u01(rng) * ((h - 300.0f) - 110.0f) + 110.0f;
    } else {
        float a = u01(rng) * 6.283f;
        float s = u01(rng) * 0.75f + 0.25f;
        float t = u01(rng) * 250.0f + 170.0f;
        float r = t * s;
        x = (std::cos(a) * r) * 1.5f + 0.52f * w;
        y = r * std::sin(a) + 0.42f * h;
    }
    x = std::min(std::max(x, 60.0f), w - 60.0f);
    y = std::min(std::max(y, 70.0f), h - 170.0f);
    return { x, y };
}

} // namespace

Screen screenOf(float width, float height)
{
    Screen s;
    s.size = { width, height };
    s.visibleMin = { 0.0f, 25.0f };
    s.visibleMax = { width, height };
    s.name = std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height));
    return s;
}

Screen wide() { return screenOf(1600.0f, 900.0f); }
Screen small() { return screenOf(800.0f, 600.0f); }

std::span<const SampleRow> sampleRows() { return sampleTable; }

std::vector<DesktopEntry> sampleDesktop(float width, float height)
{
    const float w = width;
    const float h = height;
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


std::vector<DesktopEntry> desk(int n, float width, float height, std::uint64_t seed)
{
    SeededRNG rng(seed);
    std::vector<DesktopEntry> entries;
    entries.reserve(static_cast<std::size_t>(std::max(n, 0)));
    // The synthetic desks cycle through the sample desktop's rows.
    const auto rows = sampleRows();
    for (int i = 0; i < n; ++i) {
        const SampleRow& row = rows[static_cast<std::size_t>(i) % rows.size()];
        DesktopEntry e;
        e.name = std::string(row.name) + " " + std::to_string(i);
        e.kind = row.kind;
        // Sizes from the sample, scaled by a factor between 1/10 and 10 so that masses vary.
        float scale = std::pow(10.0f, rng.uniform(-1.0f, 1.0f));
        e.bytes = static_cast<std::int64_t>(static_cast<double>(row.bytes) * static_cast<double>(scale));
        e.center = messyPlace(i, width, height, rng);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<DesktopEntry> at(const std::vector<Vec2>& centres, std::int64_t bytes, Kind kind)
{
    std::vector<DesktopEntry> entries;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        DesktopEntry e;
        e.name = "item " + std::to_string(i);
        e.center = centres[i];
        e.bytes = bytes;
        e.kind = kind;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<DesktopEntry> desk300() { return desk(300, 1600.0f, 900.0f); }
std::vector<DesktopEntry> desk2500() { return desk(2500, 1600.0f, 900.0f); }

} // namespace korvel::scenes
