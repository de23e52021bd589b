// Where the cat goes: a free place at a comfortable distance from the robot, a place on a lane the
// robot will drive later, and the saboteur's plan (which file to push off which lane, where to stand
// and which way to push). None of these change the run.

#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/simulation/cat/CatTuning.h"

#include "Korvel/simulation/Sim.h"

#include <algorithm>
#include <cmath>

namespace korvel {

using namespace catmath;

Vec2 CatActor::openSpot(const Sim& sim)
{
    Vec2 lo = sim.wall.min + Vec2(cattuning::wallRoom, cattuning::wallRoom), hi = sim.wall.max - Vec2(cattuning::wallRoom, cattuning::wallRoom);
    Vec2 result = clamp(sim.pos + Vec2(0, -420), lo, hi);
    float best = -1;
    for (int i = 0; i < 12; ++i) {
        float x = m_random->uniform(0, sim.size.x);
        float y = m_random->uniform(0, sim.size.y);
        Vec2 p = clamp({x, y}, lo, hi);
        if (sim.insideKeepOut(p))
            continue;
        float d = distance(p, sim.pos);
        if (d < 392) {
            if (best < 0) {
                result = p;
                best = 0;
            }
            continue;
        }
        float score = 1000 - std::fabs(d - 620);
        if (score > best) {
            result = p;
            best = score;
        }
    }
    return result;
}

std::optional<Vec2> CatActor::laneSpot(const Sim& sim, std::optional<int> after)
{
    const int n = static_cast<int>(sim.path.size());
    if (n < 2)
        return std::nullopt;
    int s = after ? *after : std::max(static_cast<int>(0.3f * static_cast<float>(n)), sim.pathI);
    Vec2 lo = sim.wall.min + Vec2(cattuning::wallRoom, cattuning::wallRoom), hi = sim.wall.max - Vec2(cattuning::wallRoom, cattuning::wallRoom);
    for (int i = std::max(s, 0); i + 1 < n; ++i) {
        Vec2 A = sim.path[i], B = sim.path[i + 1];
        if (distance(A, B) <= 220.8f)
            continue;
        float t = m_random->uniform(0.35f, 0.65f);
        Vec2 p = A + (B - A) * t;
        if (!inside(p, lo, hi) || sim.insideKeepOut(p) || distance(p, sim.pos) < 352)
            continue;
        return p;
    }
    return std::nullopt;
}

std::optional<CatActor::Plan> CatActor::sabotagePlan(Sim& sim) const
{
    const int n = static_cast<int>(sim.path.size());
    const int i0 = std::max(sim.pathI, 0);
    if (pushes > 2 || n < 2 || i0 + 1 >= n)
        return std::nullopt;

    Vec2 lo60 = sim.wall.min + Vec2(60, 60), hi60 = sim.wall.max - Vec2(60, 60);
    auto acceptable = [&](Vec2 p) { return inside(p, lo60, hi60) && !sim.insideKeepOut(p); };

    float K = distance(sim.pos, sim.path[i0]);
    for (int i = i0; i + 1 < n; ++i) {
        Vec2 A = sim.path[i], B = sim.path[i + 1];
        float L = distance(A, B);
        // Only long, nearly horizontal lanes carry a target. The length is checked first, so a
        // zero-length segment (two equal waypoints) never divides by zero.
        if (!(L > 184)) {
            K += L;
            continue;
        }
        Vec2 u = (B - A) / L;
        if (!(std::fabs(u.y) < 0.2f)) {
            K += L;
            continue;
        }

        struct Candidate {
            Item* item;
            float e;
        };
        std::vector<Candidate> candidates;
        for (Item& it : sim.items) {
            if (it.inBin || it.inDock || it.flight != Flight::none || it.icon.gone || it.icon.ingesting
                || it.protected_ || it.grabbed || &it == target)
                continue;
            Vec2 q = it.icon.pos, r = q - A;
            // A file already this close to the robot is one the walk there gives up at once; offering
            // it would leave the cat re-planning on the spot every step instead of moving.
            if (distance(q, sim.pos) < 252)
                continue;
            float e = dot(r, u);
            if (!(e > 0.15f * L && e < 0.85f * L))
                continue;
            if (!(std::fabs(r.y * u.x - r.x * u.y) < 82.8f))
                continue;
            float V = (K + e) / 330;
            float f = state.is(State::waiting)
                ? 150 * size + std::min({q.x, sim.size.x - q.x, q.y, sim.size.y - q.y})
                : distance(pos, q);
            if (!(V > f / 320 + 1))
                continue;
            candidates.push_back({&it, e});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.e < b.e; });

        for (const Candidate& c : candidates) {
            Vec2 q = c.item->icon.pos, r = q - A;
            float sigma = r.y * u.x - r.x * u.y >= 0 ? 1.0f : -1.0f;
            Vec2 d = Vec2(-u.y, u.x) * sigma;
            for (Vec2 dir : {d, -d}) {
                Vec2 P = q - dir * (80 * size);
                Vec2 Q = q + dir * 240;
                if (acceptable(P) && acceptable(Q))
                    return Plan {c.item, P, dir, i};
            }
        }
        K += L;
    }
    return std::nullopt;
}

} // namespace korvel
