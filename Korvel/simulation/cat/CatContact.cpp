// The cat's side of its encounters with the robot (the three questions the path following asks every
// step) and with the user's mouse (grab, drag, drop), with boarding and hopping down from the robot.

#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/simulation/cat/CatTuning.h"

#include "Korvel/simulation/Sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvel {

using namespace catmath;

namespace {

// Walking, climbing and hopping cats are passing through, so contact with the robot does not
// interrupt them.
bool payloadFree(CatActor::State::Kind k)
{
    using S = CatActor::State;
    return k != S::walking && k != S::climbing && k != S::hopping;
}

// How far around the cat the robot keeps off its waypoints; 0 when the cat does not block.
float blockingRadius(const CatActor& cat)
{
    using S = CatActor::State;
    // Tested before the state, because a held cat may still be in a sitting or loafing state and
    // must not block the floor from the air.
    if (cat.picked)
        return 0;
    if (cat.state.is(S::sitting) || cat.state.is(S::scheming))
        return 164;
    // Before the second bump the loafing cat does not block. The robot therefore drives up to it,
    // which is what lets robotContact count the bumps; after that the robot goes round.
    if (cat.state.is(S::loafing) && cat.bumps >= 2)
        return 172;
    return 0;
}

// Only the sign matters, so no normalising is needed: anything less than 90° either side of the
// heading is ahead, and exactly sideways is not.
bool ahead(Vec2 cat, const Sim& sim) { return dot(cat - sim.pos, forward(sim.heading)) > 0; }

} // namespace

// True is returned only for a bump into the loafing cat. Starting a fight returns false, and since
// it also ends the crouch, the same approach cannot start it twice.
bool CatActor::robotContact(Sim& sim)
{
    if (picked || !payloadFree(state.kind))
        return false;
    float d = distance(pos, sim.pos);
    if (state.is(State::crouching)) {
        if (d < cattuning::crouchReach && ahead(pos, sim)) {
            fightSide = m_random->sign();
            noteUntil = sim.t + cattuning::noteTime;
            hiss(sim, 0.32f);
            set(State::swatting, sim);
        }
        return false;
    }
    // There is no pause between bumps here: a robot still within reach in the next step is counted
    // again, so their spacing depends on what the caller does with the true result.
    if (state.is(State::loafing) && bumps < 2 && d < cattuning::loafBumpReach && ahead(pos, sim)) {
        bumps += 1;
        if (trace) {
            char text[32];
            std::snprintf(text, sizeof text, "bumped %d", bumps);
            traceLine(sim, text);
        }
        noteUntil = sim.t + 3;
        eyeOpenUntil = sim.t + 1.6f;
        earFlick = 1;
        if (bumps == 1)
            meow(sim, 2, voice * 0.9f, 0.6f);
        else
            meow(sim, 1, voice, 0.85f);
        return true;
    }
    return false;
}

Vec2 CatActor::steer(Vec2 w, const Sim& sim) const
{
    float R0 = blockingRadius(*this);
    if (R0 <= 0 || (sim.phase != Phase::cleaning && sim.phase != Phase::returning))
        return w;
    float d = distance(sim.pos, pos);
    // The detour fades in over a band 120 points wide outside the radius; beyond it the waypoint
    // is returned unchanged.
    if (d >= R0 + 120)
        return w;
    Vec2 u = (w - sim.pos).unit();
    Vec2 a = (sim.pos - pos).unit();
    // A waypoint that leads far enough away from the cat, within about 78° of straight away, needs
    // no detour.
    if (dot(u, a) >= 0.2f)
        return w;
    // Of the two directions along the circle around the cat, this takes the one that agrees with
    // the way to the waypoint. Head-on the cross product is 0 and the second is taken, so the
    // robot still gets a side.
    Vec2 t = u.x * a.y - u.y * a.x > 0 ? Vec2(a.y, -a.x) : Vec2(-a.y, a.x);
    // For a radius of 164, k is 0 at distance 284, 0.5 at 224 and 1 at 164. Closer in, p adds an
    // outward push: at 134 it is 1, as strong as the sideways part.
    float k = 1 - std::clamp((d - R0) / 120, 0.0f, 1.0f);
    float p = std::max(0.0f, R0 - d) / 30;
    // The result is a point 240 ahead in the blended direction, not the waypoint itself, so
    // reaching it does not mean the waypoint was reached.
    return sim.pos + (u * (1 - k) + t * k + a * p).unit() * 240;
}

bool CatActor::covers(Vec2 p, const Sim& sim) const
{
    float R0 = blockingRadius(*this);
    if (sim.phase != Phase::cleaning || R0 <= 0)
        return false;
    return distance(p, pos) < R0;
}

bool CatActor::hit(Vec2 p, const Sim& sim) const
{
    switch (state.kind) {
    case State::walking:
        // A cat on its way to the robot or off the stage cannot be grabbed.
        if (state.then == Next::mount || state.then == Next::vanish)
            return false;
        return distance(p, pos) < cattuning::touchReach * size;
    case State::sitting:
    case State::loafing:
    case State::crouching:
    case State::scheming:
    case State::peeking:
        return distance(p, pos) < cattuning::touchReach * size;
    case State::riding:
        // On the robot the cat is found by the robot's centre, with a reach of its own that does
        // not scale with size.
        return distance(p, sim.pos) < cattuning::ridingReach;
    default:
        return false;
    }
}

void CatActor::pick(Sim& sim)
{
    // A second grab would overwrite the remembered home with the spot the cat was dragged to.
    if (picked)
        return;
    switch (state.kind) {
    // A walking cat remembers where it was going, not where it was caught. Its speed is not kept;
    // the way back uses homeSpeed.
    case State::walking: home = Home {state.to, state.then}; break;
    case State::sitting: home = Home {pos, Next::sit}; break;
    case State::loafing: home = Home {pos, Next::loaf}; break;
    case State::crouching: home = Home {pos, Next::crouch}; break;
    case State::scheming:
        home = Home {pos, Next::scheme};
        // Calls off a push in progress. While the cat is held its handler does not run and could
        // not end the push.
        pushT = -1;
        reach = 0;
        break;
    case State::peeking:
        if (hideout)
            home = Home {hideout->inside, Next::hide};
        else
            home.reset();
        break;
    case State::riding:
        // A cat lifted off the robot has no place to return to. Size, height and seat offset are
        // put back here and the state becomes a resting one, so that dropping it does not resume
        // the ride.
        home.reset();
        size = cattuning::floorSize;
        hop = 0;
        seatOffset = {0, 0};
        set(rest == Rest::loaf ? State(State::loafing) : State(State::sitting), sim);
        break;
    default:
        home.reset();
        break;
    }
    picked = true;
    disturbed = true;
    lookTarget = 0;
    meow(sim, 3, voice, 0.85f);
}

void CatActor::drag(Vec2 p, const Sim& sim)
{
    // Uses the old position, so it has to come before the move. A sideways pull of 10 points turns
    // the cat by 0.009 rad; from about 33 points on the turn stays at 0.03.
    heading = wrapPi(heading + std::clamp((p.x - pos.x) * 0.0009f, -0.03f, 0.03f));
    pos = clamp(p, sim.wall.min + Vec2(60, 60), sim.wall.max - Vec2(60, 60));
}

void CatActor::drop(Sim& sim)
{
    if (!picked)
        return;
    picked = false;
    thud(sim, 0.1f);
    float d = distance(pos, sim.pos);

    auto annoyed = [&] {
        meow(sim, 2, voice * 0.92f, 0.5f);
        afterHop = AfterHop::home;
        hopDown(sim);
    };

    // From 92 points the drop misses the robot. Below 154 the cat is still too close and hops
    // aside first. Farther off it walks home, unless home is within 20 points; then its state from
    // before the grab simply goes on.
    if (d >= 92) {
        meow(sim, 2, voice * 0.92f, 0.5f);
        if (d < 154) {
            afterHop = AfterHop::home;
            hopDown(sim);
        } else if (home && distance(home->spot, pos) > 20) {
            set(State::walkTo(home->spot, cattuning::homeSpeed, home->then), sim);
        }
        return;
    }

    bool robotBusy = sim.phase == Phase::undocking || sim.phase == Phase::scanning
        || sim.phase == Phase::cleaning || sim.phase == Phase::hunting;
    // Boarding and fighting need a robot that is at work and more than half visible; otherwise
    // each mood just gets down.
    if (!robotBusy || !(sim.robotAlpha > 0.5f)) {
        annoyed();
        return;
    }
    switch (mood) {
    case Mood::supervisor:
        if (m_random->coin())
            board(sim, Rest::sit);
        else
            annoyed();
        break;
    case Mood::loaf:
        board(sim, Rest::loaf);
        break;
    case Mood::rider:
        meow(sim, 0, voice, 0.45f);
        board(sim, Rest::sit);
        break;
    case Mood::swatter:
        hiss(sim, 0.5f);
        // Set before the hop because hopDown leaves this field alone; an old value would decide
        // what happens on landing.
        afterHop = AfterHop::fight;
        hopDown(sim);
        break;
    case Mood::saboteur:
    case Mood::coward:
        annoyed();
        break;
    }
}

void CatActor::board(const Sim& sim, Rest r)
{
    rest = r;
    afterHop = r == Rest::loaf ? AfterHop::loaf : AfterHop::watch;
    Vec2 seat = sim.pos - forward(sim.heading) * 8;
    // Seat plus offset equals the point where the cat was let go, so the ride starts there without
    // a jump. yawLag likewise starts from the cat's own heading.
    seatOffset = pos - seat;
    yawLag = heading;
    lookTarget = r == Rest::loaf ? 0.0f : 0.8f;
    set(State::riding, sim);
}

void CatActor::hopDown(const Sim& sim)
{
    // Almost at the robot's centre the difference gives no usable direction, so the cat gets off
    // at the back. Otherwise it lands on the side it is already on.
    Vec2 r = distance(pos, sim.pos) < 1 ? -forward(sim.heading) : (pos - sim.pos).unit();
    Vec2 lo = sim.wall.min + Vec2(60, 60), hi = sim.wall.max - Vec2(60, 60);
    Vec2 a = sim.pos + r * cattuning::dropAside;
    Vec2 choice = a;
    if (sim.insideKeepOut(a) || !inside(a, lo, hi))
        choice = sim.pos - r * cattuning::dropAside;
    set(State::hopFrom(pos, clamp(choice, lo, hi)), sim);
}

} // namespace korvel
