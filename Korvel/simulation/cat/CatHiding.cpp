// The coward's hideouts: under one of the user's windows (the stage lies below ordinary windows, so a
// window really covers the cat) or just beyond a screen edge; and its cycle of startling, cowering,
// peeking out while the robot is far and ducking back when it comes near.

#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/simulation/cat/CatTuning.h"

#include "Korvel/simulation/Sim.h"

#include <algorithm>
#include <cmath>

namespace korvel {

using namespace catmath;

// Collects window edges and screen edges as candidates and returns the one with the lowest score:
// the cat's distance to the peeking place, less 0.4 of the robot's distance to it. A place 500
// from the cat and 1000 from the robot scores 500 - 400 = 100.
CatActor::Hideout CatActor::findHideout(const Sim& sim) const
{
    struct Candidate {
        Hideout hideout;
        float score;
    };
    std::vector<Candidate> candidates;
    const Vec2 lo60 = sim.wall.min + Vec2(60, 60), hi60 = sim.wall.max - Vec2(60, 60);
    const Rect stage {0, 0, sim.size.x, sim.size.y};

    for (const Rect& w : windows()) {
        Rect r = w.intersection(stage);
        if (!(r.width >= 220 && r.height >= 160))
            continue;
        // c is the point of the window nearest to the cat. From outside it lies on an edge, whose
        // distance is then 0; from inside the nearest of the four edges wins, and the first one on
        // a tie.
        Vec2 c = clamp(pos, {r.minX(), r.minY()}, {r.maxX(), r.maxY()});
        const float dists[] = {c.x - r.minX(), r.maxX() - c.x, c.y - r.minY(), r.maxY() - c.y};
        const Vec2 outs[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        int nearest = 0;
        for (int i = 1; i < 4; ++i)
            if (dists[i] < dists[nearest])
                nearest = i;
        Vec2 o = outs[nearest];
        Vec2 e {o.x < 0 ? r.minX() : o.x > 0 ? r.maxX() : c.x, o.y < 0 ? r.minY() : o.y > 0 ? r.maxY() : c.y};
        // Away from the corners, where the cat would show on two sides.
        if (o.x != 0)
            e.y = std::min(r.maxY() - 90, std::max(e.y, r.minY() + 90));
        else
            e.x = std::min(r.maxX() - 90, std::max(e.x, r.minX() + 90));
        // The cat looks out past this edge, so the ground 40 units beyond it must be at least 60
        // units inside the wall and off the keep-out area.
        Vec2 out = e + o * 40;
        if (!inside(out, lo60, hi60) || sim.insideKeepOut(out))
            continue;
        // The hiding place lies deeper behind the edge than the peeking place, 150 against 42
        // times size, so peeking is a short walk straight outwards.
        Hideout h {r, e - o * (150 * size), e - o * (42 * size), o};
        candidates.push_back({h, distance(h.peek, pos) - 0.4f * distance(h.peek, sim.pos)});
    }

    const float W = sim.size.x, H = sim.size.y;
    const float Y = std::min(sim.wall.max.y - 120, std::max(pos.y, sim.wall.min.y + 120));
    const float X = std::clamp(pos.x, 120.0f, std::max(120.0f, W - 120));
    struct Strip {
        Rect cover;
        Vec2 outward;
        Vec2 border;
    };
    // Bands beyond the left, right, top and bottom edges. Each border point follows the cat's own
    // position along that edge, held 120 units from its ends where there is room.
    const Strip strips[] = {
        {{-400, -400, 400, H + 800}, {1, 0}, {0, Y}},
        {{W, -400, 400, H + 800}, {-1, 0}, {W, Y}},
        {{-400, -400, W + 800, sim.wall.min.y + 400}, {0, 1}, {X, sim.wall.min.y}},
        {{-400, sim.wall.max.y, W + 800, 400}, {0, -1}, {X, sim.wall.max.y}},
    };
    std::optional<Candidate> fallback;
    for (const Strip& s : strips) {
        Hideout h {s.cover, s.border - s.outward * (170 * size), s.border - s.outward * (42 * size), s.outward};
        // The extra 120 makes a screen edge lose to a window that is otherwise equally good.
        float score = distance(h.peek, pos) - 0.4f * distance(h.peek, sim.pos) + 120;
        if (sim.insideKeepOut(s.border + s.outward * 60)) {
            // Kept in case nothing else is left: hiding in front of the dock beats not hiding.
            if (!fallback || score < fallback->score)
                fallback = Candidate {h, score};
            continue;
        }
        candidates.push_back({h, score});
    }

    const Candidate* best = nullptr;
    for (const Candidate& c : candidates)
        if (!best || c.score < best->score)
            best = &c;
    if (best)
        return best->hideout;
    // With no candidates all four strips were blocked, and the first blocked strip fills fallback,
    // so it holds a value here.
    return fallback->hideout;
}

// Looks at the windows about once in 1.5 s and answers true in between. On false the cat has
// already been startled into a new state, so the caller must return at once and not set another.
bool CatActor::stillHidden(const Sim& sim, float dt)
{
    checkT += dt;
    if (checkT <= 1.5f || !hideout)
        return true;
    checkT = 0;
    const Rect& c = hideout->cover;
    // A cover reaching past the stage is a screen-edge strip, which cannot move away. Window
    // covers were cut to the stage in findHideout and do not pass this test.
    if (c.minX() < 0 || c.maxX() > sim.size.x || c.minY() < 0 || c.maxY() > sim.size.y)
        return true;
    // Any window over the hiding place will do, not just the one it was chosen under.
    for (const Rect& w : windows())
        if (w.contains(hideout->inside))
            return true;
    startleNow(sim);
    return false;
}

void CatActor::startleNow(const Sim& sim)
{
    rest = Rest::crouch;
    noteUntil = sim.t + 3;
    hiss(sim, 0.45f);
    set(State::startled, sim);
}

// Holds the fright for 0.6 s, with a hop in the first 0.2 s, and only then chooses a hideout, so
// the choice uses the robot's position at the moment of running.
void CatActor::startle(Sim& sim, float dt)
{
    heading = wrapPi(heading + std::clamp(8 * wrapPi(angleOf(sim.pos - pos) - heading), -7.0f, 7.0f) * dt);
    look = 0;
    puff = ease(puff, 1, 14, dt);
    earsBack = 1;
    hop = stateT < 0.2f ? 0.18f * std::sin(pi * stateT / 0.2f) : 0.0f;
    walkK = ease(walkK, 0, 8, dt);
    keepClear(sim);
    if (stateT > 0.6f) {
        hop = 0;
        hideout = findHideout(sim);
        set(State::walkTo(hideout->inside, cattuning::fleeSpeed, Next::hide), sim);
    }
}

void CatActor::cower(Sim& sim, float dt)
{
    if (!hideout) {
        startleNow(sim);
        return;
    }
    puff *= std::exp(-1.5f * dt);
    earsBack *= std::exp(-0.4f * dt);
    turnTo(angleOf(hideout->outward), dt);
    walkK = ease(walkK, 0, 8, dt);
    if (!stillHidden(sim, dt))
        return;
    if (stateT < 4)
        return;
    bool robotWorking = sim.phase == Phase::cleaning || sim.phase == Phase::hunting || sim.phase == Phase::returning;
    // The robot must be 700 units from the peeking place before the cat comes out, while peek
    // retreats at 572. The gap keeps the cat from going back and forth when the robot stays near
    // one limit.
    if (distance(sim.pos, hideout->peek) > 700 && robotWorking)
        set(State::walkTo(hideout->peek, cattuning::peekSpeed, Next::peek), sim);
}

// Ends in a walk back inside, fast when the robot is near and at 140 after 9 s of calm. Arriving
// there leads to hiding again, from where cower can start the next peek.
void CatActor::peek(Sim& sim, float dt)
{
    if (!hideout) {
        startleNow(sim);
        return;
    }
    puff *= std::exp(-2 * dt);
    turnTo(angleOf(hideout->outward), dt);
    look = ease(look, std::clamp(wrapPi(angleOf(sim.pos - pos) - heading), -1.0f, 1.0f), 5, dt);
    earsBack = ease(earsBack, 0.6f, 3, dt);
    walkK = ease(walkK, 0, 8, dt);
    if (!stillHidden(sim, dt))
        return;
    if (distance(sim.pos, pos) < 572)
        set(State::walkTo(hideout->inside, cattuning::rehideSpeed, Next::hide), sim);
    else if (stateT > 9)
        set(State::walkTo(hideout->inside, 140, Next::hide), sim);
}

} // namespace korvel
