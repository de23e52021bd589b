// The two aggressive temperaments: the swatter's stalk and its fixed 3.05 s fight with the robot
// (two volleys of swipes, four then five, three small leaps, two hisses), and the saboteur's wait
// beside a file on a lane ahead of the robot and its push.

#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/simulation/cat/CatTuning.h"

#include "Korvel/simulation/Sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvel {

using namespace catmath;

// Stalks the robot: one angle and one distance drive the turning, the pose and the growl, and
// after 3 s in the state the cat also creeps forward. It leaves when the robot is in none of the
// three working phases, or after 26 s.
void CatActor::crouch(Sim& sim, float dt)
{
    if (sim.phase != Phase::cleaning && sim.phase != Phase::hunting && sim.phase != Phase::returning) {
        leave(sim, cattuning::giveUpSpeed);
        return;
    }
    float a = wrapPi(angleOf(sim.pos - pos) - heading);
    heading = wrapPi(heading + std::clamp(6 * a, -4.5f, 4.5f) * dt);
    float d = distance(pos, sim.pos);
    look = ease(look, std::clamp(a, -0.5f, 0.5f), 8, dt);
    // S's argument is 1 at 492 units and 0 at 262, so k rises from 0 to 1 as the robot closes in.
    // The growled flag keeps the growl from repeating at each step.
    float k = 1 - S((d - 262) / 230);
    wiggle = ease(wiggle, k > 0.3f ? 1.0f : 0.0f, 6, dt);
    earsBack = ease(earsBack, k, 7, dt);
    if (k > 0.25f && !growled) {
        growled = true;
        sim.sound([](SimAudio& s) { s.growl(); });
    }
    if (std::fabs(a) < 0.8f && stateT > 3 && d > 192) {
        pos += forward(heading) * (130 * dt);
        walkK = ease(walkK, 0.3f, 8, dt);
        cycle += dt * 0.0124f * 130 / size;
    } else {
        walkK = ease(walkK, 0, 8, dt);
        if (std::fabs(a) > 0.5f)
            cycle += 0.9f * dt;
    }
    if (stateT > 26)
        leave(sim, cattuning::dodgeSpeed);
}

// Plays the fight as a timeline over stateT: paws, distance and hop are computed afresh from T,
// while single events use a flag or test whether T crossed their moment in this step. The bearing
// dir is taken before a hit moves the robot, so the recoil carries the cat along.
void CatActor::swat(Sim& sim, float dt)
{
    const float T = stateT;
    const Vec2 dir = (pos - sim.pos).unit();
    reach = reach2 = 0;

    // A volley of swipes of 0.14 s each, alternating paws; each lands once, at its middle.
    auto volley = [&](float start, int count, int first) {
        float u = (T - start) / 0.14f;
        // Outside its own window a volley returns without touching reach or reach2, so the second
        // call does not erase what the first one set. The windows are 0 to 0.56 s and 1.5 to 2.2
        // s.
        if (!(u >= 0 && u < static_cast<float>(count)))
            return;
        float k = std::floor(u), f = u - k;
        float s = std::sin(pi * f);
        s *= s;
        if (static_cast<int>(k) % 2 == 0)
            reach = s;
        else
            reach2 = s;
        int swipe = first + static_cast<int>(k);
        // Lands in the step where f passes 0.5: swipe 5, the second of the later volley, hits at
        // 1.5 + 1.5 * 0.14 = 1.71 s. m_nextSwipe rejects a swipe that has already landed, even if
        // rounding lets the crossing test pass twice.
        if (f >= 0.5f && f - dt / 0.14f < 0.5f && swipe >= m_nextSwipe) {
            m_nextSwipe = swipe + 1;
            landHit(sim, dir);
        }
    };
    volley(0, 4, 0);
    volley(1.5f, 5, 4);

    // D is the distance kept from the robot and B the bristling. A leap back takes D from 176 to
    // 176 + 58 = 234 units, and after the last one the cat stays out there until the fight ends.
    float D = 176, B = 0;
    if (T >= 0.56f && T < 1.5f) {
        D = 176 + 58 * (S((T - 0.56f) / 0.22f) - S((T - 1.41f) / 0.14f));
        B = S((T - 0.56f) / 0.2f) * (1 - S((T - 1.41f) / 0.14f));
    } else if (T >= 2.2f) {
        D = 176 + 58 * S((T - 2.2f) / 0.22f);
        B = S((T - 2.2f) / 0.2f);
    }

    // hissedStare counts the hisses already given, and hopTo clears it when it starts a fight.
    if (T >= 0.56f && hissedStare == 0) {
        hissedStare = 1;
        hiss(sim, 0.8f);
    }
    if (hissedStare == 1 && T >= 2.2f) {
        hissedStare = 2;
        hiss(sim, 0.75f);
    }

    // A half sine lasting 0.22 s, zero elsewhere. The start times lie further apart than that, so
    // the sum holds one leap at a time, peaking 0.11 s after its start.
    auto leap = [](float x) { return x > 0 && x < 0.22f ? std::sin(pi * x / 0.22f) : 0.0f; };
    hop = 0.22f * (leap(T - 0.56f) + leap(T - 2.2f) + leap(T - 1.41f));

    if (T >= 2.85f && T - dt < 2.85f) {
        sim.sound([](SimAudio& s) { s.chirp({{392, 0.06f}, {494, 0.08f}}); });
        sim.shake = std::max(sim.shake, 0.5f);
    }

    pos = sim.pos + dir * D;

    float F = angleOf(sim.pos - pos);
    // The body stands 0.2 rad off the line to the robot, 0.6 when fully bristled, on the side
    // fightSide gives. The look set below takes up the difference and keeps the head on the robot.
    float m = 0.2f + 0.4f * B;
    float aim = F + m * (fightSide > 0 ? 1.0f : -1.0f);
    heading = wrapPi(heading + std::clamp(9 * wrapPi(aim - heading), -7.0f, 7.0f) * dt);
    look = wrapPi(F - heading);

    puff = ease(puff, B, 12, dt);
    wiggle = 0;
    earsBack = 1;
    walkK = ease(walkK, 0, 8, dt);

    if (T > 3.05f) {
        // walk does not set these values, so anything left in them would stay on the cat while it
        // flees.
        hop = reach = reach2 = puff = 0;
        sim.maneuver = Sim::Maneuver {0.5f, 0.5f, fightSide > 0 ? 1.0f : -1.0f};
        meow(sim, 3, voice * 1.15f, 0.7f);
        flee(sim);
    }
}

// Applies one swipe to the robot. dir must be the unit vector from robot to cat, as swat passes
// it; the knock goes the opposite way, and nine hits add up to 9 * 2.6 = 23.4 units.
void CatActor::landHit(Sim& sim, Vec2 dir)
{
    sim.bumper = 1;
    sim.shake = std::max(sim.shake, 0.55f);
    // Drawn here and captured by value, so the cat's random sequence does not depend on whether or
    // when the sound callback runs.
    float pitch = m_random->uniform(740, 920);
    sim.sound([pitch](SimAudio& s) {
        s.swat();
        s.chirp({{pitch, 0.04f}});
    });
    sim.pos -= dir * 2.6f;
    sim.heading = wrapPi(sim.heading + m_random->uniform(-0.035f, 0.035f));

    Vec2 P = sim.pos + dir * 98;
    for (int i = 0; i < 5; ++i) {
        float a = m_random->uniform(-1.1f, 1.1f);
        float v = m_random->uniform(60, 210);
        float L = m_random->uniform(0.35f, 0.8f);
        float z = m_random->uniform(2, 4.2f);
        sim.trimParticles();
        // The spin is the one draw of the cat from the run's own generator.
        float ang = sim.rng.uniform(0.0f, 6.28f);
        Particle p;
        p.pos = P;
        p.vel = Vec2(dir.x * std::cos(a) - dir.y * std::sin(a), dir.x * std::sin(a) + dir.y * std::cos(a)) * v;
        p.life = p.maxLife = L;
        p.size = z;
        p.color = {coat.base, 0.9f};
        p.chip = 0;
        p.ang = ang;
        sim.particles.push_back(p);
    }
}

void CatActor::flee(Sim& sim)
{
    hasFought = true;
    Vec2 lo = sim.wall.min + Vec2(cattuning::wallRoom, cattuning::wallRoom), hi = sim.wall.max - Vec2(cattuning::wallRoom, cattuning::wallRoom);
    // Runs 520 units straight away from the robot. Near a wall the clamp can shorten that and
    // leave the goal too close, which is why the distance is tested again before it is accepted.
    Vec2 G = clamp(pos + (pos - sim.pos).unit() * 520, lo, hi);
    if (sim.insideKeepOut(G) || distance(G, sim.pos) < 352)
        G = openSpot(sim);
    set(State::walkTo(G, cattuning::fleeSpeed, Next::sit), sim);
}

// Waits beside the target while pushT is negative and plays the push once it is zero or more. Each
// way out goes through plotNext, which resets pushT and chooses the next state.
void CatActor::scheme(Sim& sim, float dt)
{
    Item* it = target;
    if (!it || it->inBin || it->inDock || it->flight != Flight::none || it->icon.gone || it->icon.ingesting
        || it->protected_ || it->grabbed || sim.phase != Phase::cleaning) {
        plotNext(sim);
        return;
    }
    Body& icon = it->icon;
    float h = sim.heading;
    heading = wrapPi(heading + std::clamp(6 * wrapPi(angleOf(icon.pos - pos) - heading), -4.0f, 4.0f) * dt);
    float r = wrapPi(angleOf(sim.pos - pos) - heading);
    walkK = ease(walkK, 0, 8, dt);

    if (pushT >= 0) {
        float old = pushT;
        pushT += dt;
        float s = std::sin(pi * std::clamp(pushT / 0.3f, 0.0f, 1.0f));
        reach = s * s;
        wiggle = 0;
        look = ease(look, 0, 10, dt);
        // True in the one step that crosses 0.15 s, the middle of the 0.3 s swipe, when the paw is
        // fully out.
        if (old < 0.15f && pushT >= 0.15f) {
            float n = m_random->uniform(-140, 140);
            // The sideways part is at most 140 against 1350 forward, so the file leaves within
            // about 6 degrees of pushDir. Both are added to the velocity it already has.
            icon.vel += pushDir * 1350 + Vec2(-pushDir.y, pushDir.x) * n;
            icon.angV += m_random->uniform(-6, 6);
            icon.agit = std::max(icon.agit, 0.35f);
            pushes += 1;
            noteUntil = sim.t + 3;
            if (trace) {
                char text[48];
                std::snprintf(text, sizeof text, "pushed a file away (%d)", pushes);
                traceLine(sim, text);
            }
            sim.sound([](SimAudio& s) { s.tick(); });
            thud(sim, 0.06f);
        }
        if (pushT > 0.3f) {
            look = ease(look, std::clamp(r, -1.1f, 1.1f), 8, dt);
            earsBack *= std::exp(-3 * dt);
        }
        if (pushT > 0.75f) {
            if (pushes == 1)
                meow(sim, 0, voice * 1.1f, 0.4f);
            plotNext(sim);
        }
        return;
    }

    look = ease(look, std::clamp(r, -0.9f, 0.9f), 6, dt);
    wiggle = ease(wiggle, 0.35f, 4, dt);
    earsBack = ease(earsBack, 0.5f, 4, dt);
    // planRow is the index of the lane's first waypoint, so this holds while the robot drives
    // towards the second. The push then waits until the file is within 382 units and ahead, within
    // about 78 degrees of the robot's heading.
    if (stateT > 0.3f && sim.pathI == planRow + 1) {
        if (distance(icon.pos, sim.pos) < 382 && dot((icon.pos - sim.pos).unit(), forward(h)) > 0.2f)
            pushT = 0;
    }
    if (sim.pathI > planRow + 1 || stateT > 40)
        plotNext(sim);
}

void CatActor::plotNext(Sim& sim)
{
    pushT = -1;
    reach = 0;
    if (sim.phase == Phase::cleaning) {
        // target still holds the previous file here, and sabotagePlan skips that one. Clearing it
        // first would let the cat choose the same file again.
        if (std::optional<Plan> plan = sabotagePlan(sim)) {
            target = plan->item;
            pushDir = plan->dir;
            planRow = plan->row;
            set(State::walkTo(plan->spot, cattuning::schemeSpeed, Next::scheme), sim);
            return;
        }
    }
    target = nullptr;
    set(State::walkTo(openSpot(sim), cattuning::giveUpSpeed, Next::sit), sim);
}

} // namespace korvel
