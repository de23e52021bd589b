#include "Korvel/stage/FrameDriver.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"

#include <algorithm>

namespace korvel {

FrameDriver::FrameDriver(Clock& clock) : last(clock.now()), m_clock(clock) {}

FrameDriver::FrameReport FrameDriver::frame()
{
    FrameReport report;
    const double now = m_clock.now();
    // A stall (a debugger, a suspended laptop, a slow first frame) advances the show by one capped
    // frame, not by the whole gap.
    report.dt = static_cast<float>(std::min(maxFrameTime, now - last));
    last = now;
    if (!sim)
        return report;
    // The finish action may end the run and drop the driver's Sim while this frame still uses it.
    const std::shared_ptr<Sim> keep = sim;
    Sim& run = *keep;
    acc += report.dt;

    if (probe) {
        if (std::optional<Pointer> p = probe->probe()) {
            // The pointer counts only where the stage is what the user sees under it, and never while
            // the robot is carried (its bump manoeuvre would fight the hand).
            if (p->overStage && !run.picked)
                run.mouse = p->at;
            else
                run.mouse.reset();
        }
    }

    const float liftTarget = run.picked ? 1.0f : 0.0f;
    run.lift += (liftTarget - run.lift) * std::min(liftRate * report.dt, 1.0f);

    while (acc >= stepLength && report.steps < maxSteps) {
        run.step(stepLength);
        acc -= stepLength;
        ++report.steps;
    }
    if (report.steps == maxSteps)
        acc = 0;

    // The simulation has advanced whether or not the frame can be drawn.
    if (!target || !target->draw(run, report.dt))
        return report;
    report.drawn = true;

    if (run.phase == Phase::finished && !finishedFired) {
        finishedFired = true;
        // A copy: the action may clear onFinished (closing the stage) while it runs.
        if (std::function<void()> fire = onFinished)
            fire();
    }
    if (telemetry)
        telemetry->frame(report.dt, run);
    return report;
}

Item* FrameDriver::nearestFreeIcon(Vec2 p) const
{
    Item* best = nullptr;
    float bestDistance = grabRadius;
    for (Item& item : sim->items) {
        if (item.inBin || item.inDock || item.flight != Flight::none || item.protected_ || item.icon.gone)
            continue;
        // Strictly nearer: of two icons at the same distance the earlier one keeps the place.
        const float d = distance(item.icon.pos, p);
        if (d < bestDistance) {
            bestDistance = d;
            best = &item;
        }
    }
    return best;
}

void FrameDriver::mouseDown(Vec2 p)
{
    if (!sim)
        return;
    if (sim->cat && sim->cat->hit(p, *sim)) {
        sim->cat->pick(*sim);
        return;
    }
    if (sim->hitRobot(p)) {
        sim->pickUp();
        sim->picked = true;
        return;
    }
    Item* item = nearestFreeIcon(p);
    // An icon on its way into the intake belongs to the robot: the press does nothing rather than
    // reach past it for another.
    if (!item || item->icon.ingesting)
        return;
    grabbed = item;
    item->grabbed = true;
    lastDrag = p;
    dragVel = {};
}

void FrameDriver::mouseDragged(Vec2 p)
{
    if (!sim)
        return;
    if (sim->cat && sim->cat->picked) {
        sim->cat->drag(p, *sim);
        return;
    }
    if (sim->picked) {
        sim->pos = sim->clampToWalk(p);
        return;
    }
    if (grabbed) {
        grabbed->icon.pos = p;
        // A light low-pass filter over the drag steps, scaled as if events came at 60 Hz, so that a
        // flick's last few moves set the throw and a single jittery event does not.
        dragVel = dragRate * (p - lastDrag) + dragKeep * dragVel;
        lastDrag = p;
    }
}

void FrameDriver::mouseUp()
{
    if (!sim)
        return;
    if (sim->cat)
        sim->cat->drop(*sim);
    if (sim->picked)
        sim->dropRobot();
    if (grabbed) {
        grabbed->grabbed = false;
        grabbed->icon.vel = dragVel;
        grabbed->icon.angV = spinPerSpeed * dragVel.x;
        grabbed = nullptr;
    }
}

FramePacer::FramePacer(double refreshHz)
    : m_period(refreshHz >= 20.0 && refreshHz <= 500.0 ? 1.0 / refreshHz : 1.0 / 60.0)
{
}

double FramePacer::delayAfterFrame(double frameStart, double now)
{
    m_next = m_next ? *m_next + m_period : frameStart + m_period;
    if (*m_next < now - m_period)
        m_next = now;
    return std::max(0.0, *m_next - now);
}

} // namespace korvel
