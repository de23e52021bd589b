// The robot as a differential-drive body: slewed speed and turn rate, motion inside the walk area,
// path following with look-ahead and evasive manoeuvres, the reverse approach into the dock, and the
// dock's own landing at the start of a run.

#include "Korvel/simulation/Sim.h"

#include "Korvel/simulation/Angle.h"
#include "Korvel/simulation/CatWiring.h"
#include "Korvel/simulation/Tuning.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

using namespace tuning;

// The robot turns away from the side the obstacle at offset d lies on.
float turnAwayFrom(Vec2 d, float heading)
{
    // The sign of the cross product of heading and d tells the side. With heading 0 and d = (10,
    // 5), 5 > 0 gives -1, so the heading falls, away from the obstacle. An obstacle dead ahead
    // gives 1.
    return std::cos(heading) * d.y > std::sin(heading) * d.x ? -1.0f : 1.0f;
}

} // namespace

// Moves nothing itself: it only brings v and w towards the targets by a bounded step, and
// integrateRobot turns them into motion. Clamping the difference lets the value land exactly on
// the target instead of swinging around it.
void Sim::driveRaw(float vt, float wt, float dt)
{
    float dv = speedSlew * speedScale * dt;
    float dw = turnSlew * speedScale * dt;
    v += std::clamp(vt - v, -dv, dv);
    w += std::clamp(wt - w, -dw, dw);
}

void Sim::integrateRobot(float dt)
{
    // Speeds are cleared while the robot is held, so it does not shoot off with its old speed when
    // let go.
    if (picked) {
        v = 0;
        w = 0;
        return;
    }
    // The heading is updated first, so the step moves along the new direction. The distance counts
    // reversing as well, hence the absolute value.
    heading = wrapPi(heading + w * dt);
    distance += std::fabs(v * dt);
    pos += Vec2(std::cos(heading), std::sin(heading)) * (v * dt);

    // Walls and the dock's box act only in these phases; elsewhere they would work against the
    // approach in dockStep.
    if (phase == Phase::cleaning || phase == Phase::hunting || phase == Phase::returning) {
        Vec2 m = clampToWalk(pos);
        // A small overshoot is tolerated. Beyond it the position is always corrected, while the
        // thud and the loss of speed also need enough speed and a pause since the last bump.
        if (length(m - pos) > wallOvershoot) {
            if (t - lastBump > wallBumpGap && std::fabs(v) > wallBumpSpeed) {
                lastBump = t;
                bumper = 0.8f;
                sound([](SimAudio& a) { a.thud(0.16f); });
                v *= 0.4f;
            }
            pos = m;
        }
        pushOutOfDock();
    }

    if (trail.empty() || korvel::distance(pos, trail.back()) > trailSpacing) {
        // Dropping a block at a time keeps the erase rare. trailDrop must not exceed trailLimit,
        // or the range would run past the end.
        if (trail.size() >= static_cast<std::size_t>(trailLimit))
            trail.erase(trail.begin(), trail.begin() + trailDrop);
        trail.push_back(pos);
    }
}

// The stages are tried in order and each returns: braking, a running manoeuvre, a new contact,
// then steering to the waypoint. Steps that start a manoeuvre or pass the last waypoint set no new
// speeds, so v and w carry over.
void Sim::followPath(float dt)
{
    const int count = static_cast<int>(path.size());
    if (pathI >= count || (cat && catSwatting(*this))) {
        driveRaw(0.0f, 0.0f, dt);
        return;
    }

    if (maneuver) {
        Maneuver& m = *maneuver;
        // The reverse time is used up before the turn time. Maneuver { 0.32f, 0.45f, dir } backs
        // for 0.32 s, then turns for 0.45 s, and the waypoint timer stands still meanwhile.
        if (m.reverse > 0.0f) {
            driveRaw(-reverseSpeed, 0.0f, dt);
            m.reverse -= dt;
        } else {
            driveRaw(0.0f, maneuverTurnRate * m.dir, dt);
            m.turn -= dt;
        }
        if (!(m.turn > 0.0f))
            maneuver.reset();
        return;
    }

    const Vec2 ahead(std::cos(heading), std::sin(heading));
    if (mouse) {
        Vec2 d = *mouse - pos;
        // Only a pointer in the half plane ahead counts. lastBump is shared with the walls and the
        // cat, so any bump delays the next manoeuvre.
        if (length(d) < pointerReach && dot(d, ahead) > 0.0f && t - lastBump > maneuverGap) {
            lastBump = t;
            bumper = 1;
            sound([](SimAudio& a) { a.thud(0.3f); });
            chirp({ { 494.0f, 0.07f }, { 392.0f, 0.09f } });
            maneuver = Maneuver { 0.32f, 0.45f, turnAwayFrom(d, heading) };
            return;
        }
    }
    if (cat && t - lastBump > maneuverGap && catRobotContact(*this)) {
        lastBump = t;
        bumper = 1;
        sound([](SimAudio& a) { a.thud(0.3f); });
        chirp({ { 494.0f, 0.07f }, { 392.0f, 0.09f } });
        maneuver = Maneuver { 0.34f, 0.5f, turnAwayFrom(catPosition(*this) - pos, heading) };
        return;
    }

    waypointT += dt;
    Vec2 wp = path[pathI];
    // Faster runs take longer steps and could jump over a waypoint, so the tolerance grows with
    // the speed; below 1 it does not shrink.
    const float tolScale = std::max(speedScale, 1.0f);
    bool last = pathI == count - 1;
    float tol = (last ? lastWaypointTolerance : waypointTolerance) * tolScale;
    // A waypoint also counts as done when it takes too long or the cat covers it, so the robot
    // cannot hang on one it can't reach.
    if (korvel::distance(wp, pos) < tol || waypointT > waypointTimeout || (cat && catCovers(*this, wp))) {
        pathI += 1;
        waypointT = 0;
        if (pathI >= count)
            return;
        wp = path[pathI];
        last = pathI == count - 1;
    }

    const float dist = korvel::distance(wp, pos);
    Vec2 aim = wp;
    // Cuts corners smoothly: the shift towards the next waypoint is zero at lookAhead and grows to
    // lookBlend at the waypoint, so the aim does not jump.
    if (!last && dist < lookAhead)
        aim = wp + (path[pathI + 1] - wp).unit() * lookBlend * (1.0f - dist / lookAhead);
    if (cat)
        aim = catSteer(*this, aim);

    const float err = wrapPi(std::atan2(aim.y - pos.y, aim.x - pos.x) - heading);
    // The turn rate saturates at an error of about 0.74 rad (3.1 / 4.2).
    const float wt = std::clamp(4.2f * err * speedScale, -3.1f * speedScale, 3.1f * speedScale);

    // Slows for turns: an error of 0.575 gives k = 0.5 and a base of 90, and from 1.15 rad on the
    // robot turns on the spot.
    float k = std::clamp(1.0f - std::fabs(err) / 1.15f, 0.0f, 1.0f);
    float base = 360.0f * k * k;
    // One item being swallowed leaves 0.78 of the speed, two leave 0.56, and from three on the
    // floor of 0.38 holds.
    if (swallowing > 0)
        base *= std::max(0.38f, 1.0f - 0.22f * static_cast<float>(swallowing));
    // The last waypoint is approached at 70 or more, so the robot does not creep; at the others
    // the cap bites only within about 86, where it falls below 360.
    float cap = last ? std::max(70.0f, 2.2f * dist) : 2.2f * dist + 170.0f;
    float load = heavy > 0.0f ? 1.0f - 0.68f * std::min(heavy, 1.0f) : 1.0f;
    float vt = std::min(cap, base) * load * speedScale;
    driveRaw(vt, wt, dt);
}

// The path is a single point in front of the dock. A trip in mid-run keeps huntTarget; the final
// one drops it and sets finishing.
void Sim::goDock(bool mid)
{
    finishing = !mid;
    if (!mid)
        huntTarget = nullptr;
    path = { dockPos + dockOut * returnAhead };
    pathI = 0;
    setPhase(Phase::returning);
}

// Called once per step until it returns true. dockAligned carries the stage between calls: first
// turn on the spot, then back in.
bool Sim::dockStep(float dt)
{
    const Vec2 o = dockOut;
    const float docked = std::atan2(o.y, o.x);
    const Vec2 rel = pos - dockPos;
    const float along = dot(rel, o);
    const float bearing = std::atan2(rel.y, rel.x);
    // Far out the robot faces along the line from the dock to itself, so that reversing leads
    // straight to dockPos; close in it takes the dock's own direction.
    const float target = along > dockAimFar ? bearing : docked;
    const float err = wrapPi(target - heading);

    if (!dockAligned) {
        driveRaw(0.0f, std::clamp(3.0f * err, -2.2f, 2.2f), dt);
        if (std::fabs(err) < alignTolerance)
            dockAligned = true;
    } else {
        // Backs in, facing out of the dock, slowing as it gets close.
        float back = std::clamp(1.5f * along + 34.0f, 34.0f, 135.0f) * speedScale;
        driveRaw(-back, std::clamp(2.6f * err, -0.9f, 0.9f), dt);
        if (along < lateralFix) {
            const Vec2 side(-o.y, o.x);
            float lat = dot(rel, side);
            // Slides out a share of the sideways offset, 10% at dt = 0.02. The cap at 1 keeps a
            // long step from overshooting the centre line.
            pos -= side * lat * std::min(5.0f * dt, 1.0f);
        }
    }

    if (along <= snapDistance) {
        pos = dockPos;
        heading = docked;
        v = 0;
        w = 0;
        dockAligned = false;
        shake = 0.35f;
        sound([](SimAudio& a) { a.thud(0.35f); });
        chirp({ { 523.0f, 0.09f }, { 659.0f, 0.09f }, { 784.0f, 0.09f }, { 1047.0f, 0.2f } });
        led = Vec3(0.35f, 1.0f, 0.5f);
        return true;
    }
    return false;
}

// Returns a pointer into items, or null when nothing is left to collect. On equal distances the
// earlier item wins.
Item* Sim::nearestRemaining()
{
    Item* best = nullptr;
    float bestDist = 0;
    for (Item& item : items) {
        if (item.inBin || item.inDock || item.flight != Flight::none || item.protected_ || item.grabbed
            || item.icon.gone || item.icon.ingesting)
            continue;
        float d = korvel::distance(item.icon.pos, pos);
        if (!best || d < bestDist) {
            best = &item;
            bestDist = d;
        }
    }
    return best;
}

Vec2 Sim::clampToWalk(Vec2 p) const
{
    // Lower bound first, then the upper: on a visible area too small for the robot the upper wins.
    p.x = std::min(std::max(p.x, wall.min.x + walkInset), wall.max.x - walkInset);
    p.y = std::min(std::max(p.y, wall.min.y + walkInset), wall.max.y - walkInset);
    return p;
}

// The box has no rear limit, so points behind the dock within the side width are inside too.
// pushOutOfDock uses the same bounds and must stay in step.
bool Sim::insideKeepOut(Vec2 p) const
{
    Vec2 d = p - dockPos;
    return dot(d, dockOut) < keepOutAlong && std::fabs(d.y * dockOut.x - d.x * dockOut.y) < keepOutSide;
}

void Sim::pushOutOfDock()
{
    const Vec2 o = dockOut;
    const Vec2 side(-o.y, o.x);
    const Vec2 d = pos - dockPos;
    const float along = dot(d, o);
    const float lat = dot(d, side);
    if (along < keepOutAlong && std::fabs(lat) < keepOutSide) {
        // Out through the nearer face. Exactly on the centre line the robot leaves to the right, so
        // that it always ends outside the box.
        if (keepOutSide - std::fabs(lat) > keepOutAlong - along)
            pos += o * (keepOutAlong - along);
        else
            pos += side * (lat < 0.0f ? -1.0f : 1.0f) * (keepOutSide - std::fabs(lat));
    }
}

void Sim::landDock()
{
    sound([](SimAudio& a) { a.thud(1.0f); });
    shake = 1;

    const Vec2 c = dockPos - dockOut * kickCentreBack;
    for (Item& item : items) {
        Body& icon = item.icon;
        float e = korvel::distance(icon.pos, c);
        if (!(e < kickRadius))
            continue;
        // The kick falls off with the square: halfway out f = 0.5 and a quarter of the strength is
        // left, divided by the mass.
        float f = 1.0f - e / kickRadius;
        icon.vel += (icon.pos - c).unit() * (kickStrength * f * f / item.mass);
        icon.angV += uniform(-5.0f, 5.0f) * f;
        icon.agit = std::max(icon.agit, f);
    }

    for (int i = 0; i < landingDust; ++i) {
        float theta = uniform(0.0f, 6.283f);
        Particle p;
        p.pos = dockPos + Vec2(119.6f * std::cos(theta), 92.0f * std::sin(theta));
        float speed = uniform(120.0f, 420.0f);
        p.vel = Vec2(std::cos(theta), std::sin(theta)) * speed;
        p.life = p.maxLife = uniform(0.3f, 0.8f);
        p.size = uniform(1.5f, 4.0f);
        p.color = Vec4(1.0f, 1.0f, 1.0f, 0.3f);
        p.chip = 0;
        trimParticles();
        p.ang = uniform(0.0f, 6.28f);
        particles.push_back(p);
    }
}

} // namespace korvel
