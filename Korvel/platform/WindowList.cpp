/*
 * Filters window records down to those worth hiding under, keeping their front-to-back order and
 * converting pixels to points.
 */
#include "Korvel/platform/WindowList.h"

namespace korvel::WindowList {

std::vector<Bounds> usable(const std::vector<Record>& frontToBack, const ScreenFrame& screen, std::int64_t ownPid)
{
    std::vector<Bounds> result;
    const double k = screen.pixelsPerPoint > 0 ? screen.pixelsPerPoint : 1;
    for (const Record& r : frontToBack) {
        if (!r.viewable || !r.ordinary)
            continue;
        if (r.pid && *r.pid == ownPid)
            continue;
        if (r.opacity && !(*r.opacity > 0.5))
            continue;
        // Converted before the size test, because the minimums are in points: at 2 pixels per
        // point a window must be 520 pixels wide to reach 260.
        Bounds b {(r.bounds.x - screen.x) / k, (r.bounds.y - screen.y) / k, r.bounds.width / k, r.bounds.height / k};
        if (!(b.width >= minWidth && b.height >= minHeight))
            continue;
        result.push_back(b);
    }
    return result;
}

} // namespace korvel::WindowList
