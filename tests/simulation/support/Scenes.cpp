/*
 * Generates screens and desktops for simulation tests, from a handful of placed items to thousands
 * of scattered ones. `desk` takes names, kinds and sizes from the sample rows and positions from
 * `messyPlace`, and both draw from one seeded generator. The same arguments therefore give the
 * same desk, as long as the order of the draws stays as it is.
 */
#include "simulation/support/Scenes.h"

#include "Korvel/core/SeededRNG.h"
#include "Korvel/desktop/DesktopReader.h"

#include <algorithm>
#include <cmath>

namespace korvel::scenes {

namespace {

float u01(SeededRNG& rng) { return rng.uniform(0.0f, 1.0f); }

// A messy layout: every fifth item in right-hand columns, every fifth scattered over the middle, the
// rest in a pile around an off-centre point; everything kept on screen.
Vec2 messyPlace(int i, float w, float h, SeededRNG& rng)
{
    const int m = i / 5;
    float x = 0, y = 0;
    if (i % 5 == 0) {
        // A width of 1600 gives 13 columns of six, so item 30 (m = 6) starts the second column at
        // x 1432, y 90. After 78 such items the columns are reused from the first. The lower limit
        // of 1 keeps the modulo below from dividing by zero on a narrow screen.
        const int columns = std::max(1, static_cast<int>((w - 120.0f) / 110.0f));
        const int column = (m / 6) % columns;
        x = (w - 58.0f) - 110.0f * static_cast<float>(column);
        y = 90.0f + 104.0f * static_cast<float>(m % 6);
    } else if (i % 5 == 4) {
        x = u01(rng) * ((w - 120.0f) - 120.0f) + 120.0f;
        y = u01(rng) * ((h - 300.0f) - 110.0f) + 110.0f;
    } else {
        // Separate statements fix the order of the three draws. The radius runs from 42.5 to 420
        // and is stretched by half sideways.
        float a = u01(rng) * 6.283f;
        float s = u01(rng) * 0.75f + 0.25f;
        float t = u01(rng) * 250.0f + 170.0f;
        float r = t * s;
        x = (std::cos(a) * r) * 1.5f + 0.52f * w;
        y = r * std::sin(a) + 0.42f * h;
    }
    x = std::min(std::max(x, 60.0f), w - 60.0f);
    // The upper bound is applied last, so it wins if the screen is too small for both.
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

std::vector<DesktopEntry> sampleDesktop(float width, float height)
{
    return DesktopReader::sampleLayout(width, height);
}

std::vector<DesktopEntry> desk(int n, float width, float height, std::uint64_t seed)
{
    SeededRNG rng(seed);
    std::vector<DesktopEntry> entries;
    // A negative `n` would turn into a huge size in the cast; clamped, it gives an empty desk.
    entries.reserve(static_cast<std::size_t>(std::max(n, 0)));
    // The synthetic desks cycle through the sample desktop's rows.
    const auto rows = DesktopReader::sampleRows();
    for (int i = 0; i < n; ++i) {
        const DesktopReader::SampleRow& row = rows[static_cast<std::size_t>(i) % rows.size()];
        DesktopEntry e;
        e.name = std::string(row.name) + " " + std::to_string(i);
        e.kind = row.kind;
        // Sizes from the sample, scaled by a factor between 1/10 and 10 so that masses vary.
        float scale = std::pow(10.0f, rng.uniform(-1.0f, 1.0f));
        // Multiplied in double, because a float can't hold large byte counts exactly; the fraction
        // is cut off.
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
