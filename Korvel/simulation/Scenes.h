#pragma once
// The scenes the simulation runs on, defined once for tests, benchmarks and the headless tools: the
// sample desktop's table and layout (the desktop reader adds its pictures), synthetic desks of any
// size (the 300-item and the 2,500-item desks among them), and the screens they are shown on.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/Vec.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

namespace korvel::scenes {

// A screen as the simulation sees it: its size and the visible area (below a menu bar).
struct Screen {
    Vec2 size;
    Vec2 visibleMin;
    Vec2 visibleMax;
    std::string name;
};

// 1600 × 900 and 800 × 600, each with a 25-point menu bar and no Dock.
Screen wide();
Screen small();
Screen screenOf(float width, float height);

// One item of the sample desktop's table: name, kind and size in bytes.
struct SampleRow {
    std::string_view name;
    Kind::Value kind;
    std::int64_t bytes;
};

// The sample desktop's 42 items, in table order (the order sampleDesktop() lays them out in).
std::span<const SampleRow> sampleRows();

// The 42 items of the sample desktop laid out for a screen of the given size, in table order, without
// pictures (the simulation never looks at them; DesktopReader::sample() paints them). Touches no
// file and never fails; the same size always gives the same entries.
std::vector<DesktopEntry> sampleDesktop(float width, float height);

// n invented items spread over the screen (piles, scatter and right-hand columns like a real messy
// desktop), with sizes from a few bytes to several gigabytes and every kind. The same arguments
// always give the same desk.
std::vector<DesktopEntry> desk(int n, float width, float height, std::uint64_t seed = 0x5eed0001ull);

// Hand-built scenes: one item per centre, all of the given size and kind, named "item 0", "item 1", ….
std::vector<DesktopEntry> at(const std::vector<Vec2>& centres, std::int64_t bytes = 1000, Kind kind = Kind::document);

std::vector<DesktopEntry> desk300();   // on 1600 × 900
std::vector<DesktopEntry> desk2500();  // on 1600 × 900

} // namespace korvel::scenes
