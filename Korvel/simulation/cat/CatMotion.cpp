// Moving and resting: the four motion primitives every state uses, and the handlers of walking,
// sitting, loafing, climbing onto the robot, riding it and hopping.

#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/simulation/cat/CatTuning.h"

#include "Korvel/simulation/Sim.h"

#include <algorithm>
#include <cmath>

namespace korvel {

using namespace catmath;

namespace {

bool cleaningOver(Phase p)
{
    return p == Phase::done || p == Phase::tidying || p == Phase::tidied || p == Phase::puttingBack
        || p == Phase::leaving || p == Phase::finished;
}

// The target item of a waiting saboteur is no longer worth waiting for.
bool targetLost(const Item& it, const Sim& sim)
{
    // sabotagePlan skips files within the same 252 units. If this limit were larger than that one,
    // a fresh plan could be dropped on the first step of the walk.
    return it.inBin || it.inDock || it.flight != Flight::none || it.icon.gone || it.icon.ingesting
        || it.protected_ || it.grabbed || distance(it.icon.pos, sim.pos) < 252;
}

} // namespace

// Turns towards p by at most L radians per second and walks along the current heading, not
// straight at p, so the path bends round.
void CatActor::stepToward(Vec2 p, float s, float L, float dt)
{
    float a = wrapPi(angleOf(p - pos) - heading);
    heading = wrapPi(heading + std::clamp(5 * a, -L, L) * dt);
    walkK = ease(walkK, 1, 8, dt);
    // Slows the walk in a turn: full speed when facing p, half at 0.85 rad off, and a tenth from
    // about 1.53 rad on, so the cat still creeps while turning round.
    float f = std::clamp(1 - std::fabs(a) / 1.7f, 0.1f, 1.0f);
    float v = s * f * walkK;
    pos += forward(heading) * (dt * v);
    // 0.0124 is 0.62 / (2 * 25), the planted part of a cycle over the paw's travel in
    // CatPose::walking, so a planted paw moves back as fast as the body moves on. In a sharp turn
    // the rate is at least 0.9, which keeps the paws stepping.
    cycle += dt * std::max(0.0124f * v / size, std::fabs(a) > 0.3f ? 0.9f : 0.0f);
}

void CatActor::turnTo(float angle, float dt)
{
    heading = wrapPi(heading + std::clamp(5 * wrapPi(angle - heading), -4.0f, 4.0f) * dt);
}

void CatActor::watch(const Sim& sim, float dt, float L)
{
    float a = wrapPi(angleOf(sim.pos - pos) - heading);
    float g = std::clamp(a, -L, L);
    // The gaze moves to a new target only when it is more than 0.3 rad out, so the head follows in
    // glances and not continuously.
    if (std::fabs(g - lookTarget) > 0.3f)
        lookTarget = g;
    look = ease(look, lookTarget, 5.5f, dt);
    float w = 0;
    // The body turns once the robot is 0.35 rad beyond the head's range. For sit, with L = 1.15,
    // that is 1.5 rad.
    if (std::fabs(a) > L + 0.35f) {
        heading = wrapPi(heading + (a > 0 ? 1.1f : -1.1f) * dt);
        cycle += 0.9f * dt;
        w = 0.3f;
    }
    walkK = ease(walkK, w, 8, dt);
}

// Corrects pos directly, without easing, so callers run it after their own movement. It pushes the
// cat out of the robot's circle first and then out of the dock's area.
void CatActor::keepClear(const Sim& sim)
{
    Vec2 off = pos - sim.pos;
    float d = length(off);
    if (d < 154) {
        // Exactly on the robot's centre there is no way out to prefer; go out behind it.
        Vec2 dir = d > 1e-5f ? off / d : -forward(sim.heading);
        pos = sim.pos + dir * 154;
    }
    if (sim.dockAlpha > 0.5f && sim.insideKeepOut(pos) && pos.y < sim.wall.max.y) {
        Vec2 out = sim.dockOut;
        Vec2 r = pos - sim.dockPos;
        float along = dot(r, out);
        float lateral = r.y * out.x - r.x * out.y;
        // front and side are the distances left to the dock area's front and nearer side, and the
        // cat takes the shorter way. At along 150 and lateral 100 they are 34 and 111.6, so it
        // moves 34 units forward.
        float front = 184 - along;
        float side = 211.6f - std::fabs(lateral);
        if (side > front) {
            pos += out * front;
        } else {
            float s = lateral >= 0 ? side : -side;
            pos += Vec2(-out.y, out.x) * s;
        }
    }
}

// Walks towards T and hands over to arrive(N). The switch first checks whether the purpose of the
// walk still holds; a case that replaces the state returns at once so the rest of the step does
// not act on the old goal.
void CatActor::walk(Sim& sim, Vec2 T, float S, Next N, float dt)
{
    Vec2 goal = T;
    switch (N) {
    case Next::loaf:
    case Next::crouch:
        // The robot is already near the place where the cat meant to lie, so a spot on a later
        // lane replaces it. If laneSpot finds none, the walk goes on to the old one.
        if (distance(sim.pos, T) < 242 && sim.phase == Phase::cleaning) {
            if (std::optional<Vec2> spot = laneSpot(sim, sim.pathI + 1)) {
                set(State::walkTo(*spot, S, N), sim);
                return;
            }
        }
        break;
    case Next::scheme:
        if (target && targetLost(*target, sim)) {
            plotNext(sim);
            return;
        }
        break;
    case Next::mount: {
        if (sim.phase != Phase::undocking && sim.phase != Phase::scanning) {
            rest = Rest::sit;
            set(State::sitting, sim);
            return;
        }
        // Recomputed at each step, so the goal follows the robot. At 168 units it lies outside the
        // 154 of keepClear; a nearer goal could not be reached. The cat waits there until scanning
        // starts.
        goal = sim.pos + (pos - sim.pos).unit() * 168;
        if (distance(pos, goal) < 8) {
            if (sim.phase == Phase::scanning)
                arrive(Next::mount, sim);
            else
                walkK = ease(walkK, 0, 8, dt);
            return;
        }
        break;
    }
    default:
        break;
    }

    if (N != Next::mount) {
        float D = distance(pos, T);
        if (N == Next::vanish ? D < 14 : D < 8) {
            arrive(N, sim);
            return;
        }
    }

    // The higher turning limit keeps fast walks from circling the goal: 400 units per second at
    // 3.6 rad per second needs a radius of about 111 units, at 8 it needs 50.
    stepToward(goal, S, (N == Next::vanish || S > 400) ? 8.0f : 3.6f, dt);
    lookTarget = 0;
    look = ease(look, 0, 6, dt);
    keepClear(sim);
}

void CatActor::sit(Sim& sim, float dt)
{
    watch(sim, dt, 1.15f);
    earsBack *= std::exp(-0.5f * dt);
    if (stateT > 1.6f && !spoke) {
        spoke = true;
        meow(sim, 0, voice, 0.5f);
    }
    keepClear(sim);

    if (mood == Mood::coward
        && (distance(pos, sim.pos) < 612 || (sim.phase == Phase::emptying && sim.phaseT > 0.7f))) {
        startleNow(sim);
        return;
    }

    float h = sim.heading;
    Vec2 fwd = forward(h);
    // Steps aside when the robot moves towards the cat, which must lie within about 75 degrees of
    // its heading. The cat dodges to the side of the robot's line it is already on, and tries the
    // other if a wall or the keep-out area spoils that.
    if (distance(pos, sim.pos) < 307 && sim.v > 40 && dot((pos - sim.pos).unit(), fwd) > 0.25f) {
        Vec2 n(-std::sin(h), std::cos(h));
        float sigma = dot(pos - sim.pos, n) >= 0 ? 1.0f : -1.0f;
        Vec2 lo = sim.wall.min + Vec2(cattuning::wallRoom, cattuning::wallRoom), hi = sim.wall.max - Vec2(cattuning::wallRoom, cattuning::wallRoom);
        Vec2 c = clamp(pos + n * (cattuning::dodgeStep * sigma), lo, hi);
        if (distance(c, sim.pos) < 292 || sim.insideKeepOut(c))
            c = clamp(pos - n * (cattuning::dodgeStep * sigma), lo, hi);
        // A shorter move would not clear the robot's way, so the cat stays where it is.
        if (distance(c, pos) > 80)
            set(State::walkTo(c, cattuning::dodgeSpeed, Next::sit), sim);
    }
}

void CatActor::loaf(Sim& sim, float dt)
{
    walkK = ease(walkK, 0, 8, dt);
    keepClear(sim);
    look = ease(look, 0, 4, dt);
    if (sim.phase == Phase::hunting)
        leave(sim, 170);
}

// Over 1.5 s the cat turns from H0 towards the seat, then moves from F onto it. The seat is read
// from the robot at each step, so the climb ends on it even if the robot moves.
void CatActor::climb(Sim& sim, Vec2 F, float H0, float dt)
{
    float p = std::clamp(stateT / 1.5f, 0.0f, 1.0f);
    float l = S((p - 0.28f) / 0.72f);
    Vec2 seat = sim.pos - forward(sim.heading) * 8;
    pos = F + (seat - F) * l;
    heading = wrapPi(H0 + S(p / 0.3f) * wrapPi(angleOf(seat - F) - H0));
    look = ease(look, p < 0.3f ? 0.25f : 0.0f, 6, dt);
    rest = Rest::sit;
    walkK = 1 - S((p - 0.62f) / 0.38f);
    if (p > 0.28f && p < 0.95f)
        cycle += 1.1f * dt;
    // Ends at size 0.8 and hop 0.3, the values ride holds and hopTo starts from; changing one
    // place alone makes the cat jump in size or height.
    size = 0.85f - 0.05f * l;
    hop = 0.3f * l;
    if (p >= 1) {
        // ride sets the heading from yawLag, so starting it at the present heading avoids a sudden
        // turn.
        yawLag = heading;
        lookTarget = 0.8f;
        thud(sim, 0.08f);
        meow(sim, 0, voice, 0.45f);
        set(State::riding, sim);
    }
}

void CatActor::ride(Sim& sim, float dt)
{
    if (sim.phase == Phase::returning || sim.phase == Phase::docking) {
        hopOff(sim);
        return;
    }
    float h = sim.heading;
    walkK = ease(walkK, 0, 8, dt);
    seatOffset *= std::exp(-7 * dt);
    size = ease(size, 0.8f, 7, dt);
    hop = ease(hop, 0.3f, 7, dt);
    pos = sim.pos - forward(h) * 8 + seatOffset;
    // The body follows the robot's turns with a delay that does not depend on the step length.
    // wrapPi picks the short way: from 3.0 to -3.0 it turns on by 0.28 rad, not back by 6.
    yawLag = wrapPi(yawLag + (1 - std::exp(-2.2f * dt)) * wrapPi(h - yawLag));
    heading = yawLag;
    if (rest == Rest::loaf) {
        lookTarget = 0;
    } else if (dt > std::fmod(stateT, 5.0f)) {
        float side = m_random->sign();
        lookTarget = side * m_random->uniform(0.5f, 1);
    }
    look = ease(look, lookTarget, 2, dt);
}

void CatActor::hopTo(Sim& sim, Vec2 A, Vec2 B, float dt)
{
    float p = std::clamp(stateT / 0.42f, 0.0f, 1.0f);
    pos = A + (B - A) * smoothstep(p);
    size = 0.8f + 0.05f * p;
    // Starts at the riding height of 0.3 and ends at 0; halfway the arc adds 0.55 to the remaining
    // 0.15, giving 0.7.
    hop = 0.55f * std::sin(pi * p) + 0.3f * (1 - p);
    heading = wrapPi(heading + std::clamp(8 * wrapPi(angleOf(B - A) - heading), -6.0f, 6.0f) * dt);
    walkK = ease(walkK, 0.6f, 8, dt);
    if (p < 1)
        return;

    hop = 0;
    thud(sim, 0.14f);
    rest = Rest::sit;
    keepClear(sim);
    // Comes before afterHop, so a cat that lands once the cleaning is over leaves whatever it had
    // planned, a fight included.
    if (cleaningOver(sim.phase)) {
        leave(sim, cattuning::strollSpeed);
        return;
    }
    switch (afterHop) {
    case AfterHop::watch:
        set(State::walkTo(openSpot(sim), cattuning::strollSpeed, Next::sit), sim);
        break;
    case AfterHop::home:
        if (home)
            set(State::walkTo(home->spot, cattuning::homeSpeed, home->then), sim);
        else
            arrive(mood == Mood::loaf ? Next::loaf : Next::sit, sim);
        break;
    case AfterHop::loaf:
        set(State::walkTo(openSpot(sim), cattuning::strollSpeed, Next::loaf), sim);
        break;
    case AfterHop::fight:
        // Sets up what swat reads: the side it turns to, which also steers the robot's manoeuvre
        // at the end, and the cleared hiss counter.
        rest = Rest::crouch;
        fightSide = m_random->sign();
        noteUntil = sim.t + cattuning::noteTime;
        hissedStare = 0;
        set(State::swatting, sim);
        break;
    }
}

} // namespace korvel
