#include "Korvel/simulation/Item.h"

#include "Korvel/simulation/Tuning.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvel {

float Item::massFor(std::int64_t bytes)
{
    // A quarter of a decade per megabyte-decade: the mass grows with the log of the size and tops
    // out at 6 around 10¹⁰ bytes.
    std::int64_t b = bytes < 2 ? 1 : bytes;
    float x = 0.25f * std::log10(static_cast<float>(b) / 1000000.0f + 1.0f);
    if (x <= 0.0f)
        return 1.0f;
    return 1.0f + 5.0f * std::min(x, 1.0f);
}

Item::Item(int index_, DesktopEntry entry_)
    : index(index_)
    , entry(std::move(entry_))
    , home(entry.center)
    , mass(massFor(entry.bytes))
    , ingestTime((mass - 1.0f) * 0.22f + 0.42f)
    , rest(entry.center)
{
    icon.pos = home;
    icon.seed = 1.618f * static_cast<float>(index);
    label.pos = home + Vec2(0.0f, tuning::labelBelow);
    label.seed = 2.414f * static_cast<float>(index);
}

} // namespace korvel
