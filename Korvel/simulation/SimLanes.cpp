// The cleaning route: horizontal back-and-forth lanes over the bands of rows that hold icons, started
// from the end nearer the robot, with a detour around the box in front of the dock.

#include "Korvel/simulation/Sim.h"

#include "Korvel/simulation/Tuning.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

using namespace tuning;

struct LaneRow {
    float y;
    float a; // left end
    float b; // right end
};

} // namespace

void Sim::planLanes()
{
    std::vector<Vec2> targets;
    targets.reserve(items.size());
    for (const Item& item : items) {
        if (item.inBin || item.inDock || item.flight != Flight::none || item.protected_ || item.icon.gone)
            continue;
        targets.push_back(item.icon.pos);
    }

    path.clear();
    pathI = 0;
    if (targets.empty())
        return;

    // A spacing of 0 or less would never move on to the next row.
    const float S = std::max(laneSpacing, minLaneSpacing) * R;
    const float band = bandHalf * S;

    float minY = targets.front().y, maxY = targets.front().y;
    for (Vec2 p : targets) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float y0 = std::max(minY, wall.min.y + walkInset);
    const float yEnd = std::min(maxY, wall.max.y - walkInset);

    std::vector<LaneRow> rows;
    for (int k = 0;; ++k) {
        const float y = y0 + static_cast<float>(k) * S;
        if (!(y <= yEnd + 0.5f * S))
            break;
        // The last band is clamped to yEnd, so the lowest icons are always covered.
        const float yc = std::min(y, yEnd);
        bool any = false;
        float lo = 0, hi = 0;
        for (Vec2 p : targets) {
            if (std::fabs(p.y - yc) < band) {
                if (!any) {
                    lo = hi = p.x;
                    any = true;
                } else {
                    lo = std::min(lo, p.x);
                    hi = std::max(hi, p.x);
                }
            }
        }
        if (any)
            rows.push_back({ yc, lo - laneOverhang, hi + laneOverhang });
    }

    if (!rows.empty() && std::fabs(rows.front().y - pos.y) > std::fabs(rows.back().y - pos.y))
        std::reverse(rows.begin(), rows.end());

    auto append = [&](Vec2 p) {
        Vec2 c = clampToWalk(p);
        if (!insideKeepOut(c))
            path.push_back(c);
    };

    float px = pos.x;
    for (const LaneRow& row : rows) {
        const bool fromLeft = std::fabs(row.a - px) < std::fabs(row.b - px);
        const float start = fromLeft ? row.a : row.b;
        const float end = fromLeft ? row.b : row.a;
        const float left = dockPos.x - detourHalfWidth;
        const float right = dockPos.x + detourHalfWidth;
        const bool detour = insideKeepOut(Vec2(dockPos.x, row.y)) && std::min(start, end) < left
            && std::max(start, end) > right;
        append(Vec2(start, row.y));
        if (detour) {
            const float first = start < end ? left : right;
            const float second = start < end ? right : left;
            const float yd = dockPos.y + detourDepth * dockOut.y;
            append(Vec2(first, row.y));
            append(Vec2(first, yd));
            append(Vec2(second, yd));
            append(Vec2(second, row.y));
        }
        append(Vec2(end, row.y));
        px = end;
    }
    waypointT = 0;
}

} // namespace korvel
