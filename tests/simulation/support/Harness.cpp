/*
 * Plays whole cleaning runs without a window and reports what went wrong in them. `run` gets its
 * Sim from `makeSim`, then steps it until it finishes or the step limit is reached. After each
 * step it judges any phase change by `transitionAllowed` and collects the messages of
 * `checkState`, and then makes the calls a user's shell would make: put back, discard, finish.
 * `digest` condenses a state into one number, so that two runs can be compared step by step.
 * `FixedStepper` stands apart and turns uneven frame times into fixed steps.
 */
#include "simulation/support/Harness.h"

#include "Korvel/simulation/Angle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace korvel::harness {

namespace {

// Puts the dock override back when the Sim is built, so one scenario never leaks into the next.
struct DockOverride {
    explicit DockOverride(std::optional<float> x) : saved(Sim::dockXOverride) { Sim::dockXOverride = x; }
    ~DockOverride() { Sim::dockXOverride = saved; }
    std::optional<float> saved;
};

// The 64-bit FNV-1a hash: xor in a byte, then multiply. The result depends on order, so two fields
// that swap values change it. Floats go in by bit pattern, which makes 0.0 and -0.0 different and
// lets even tiny drift show.
struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    void f(float v) { bytes(&v, sizeof v); }
    // Flags, enums and counts are all widened to eight bytes, so their share of the hash doesn't
    // depend on the size of the field's own type.
    void i(std::int64_t v) { bytes(&v, sizeof v); }
    void v2(Vec2 v) { f(v.x); f(v.y); }
    void body(const Body& b)
    {
        v2(b.pos); v2(b.vel); f(b.ang); f(b.angV); f(b.agit); f(b.pull);
        i(b.ingesting); i(b.gone);
    }
};

bool finite(float v) { return std::isfinite(v); }
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

} // namespace

std::unique_ptr<Sim> dockedSim(std::vector<DesktopEntry> entries, Vec2 size)
{
    // The Sim in the return expression is built before `dock` is destroyed, so the override still
    // holds inside the constructor.
    DockOverride dock(800.0f);
    return std::make_unique<Sim>(size, Vec2(0.0f, 25.0f), size, std::move(entries));
}

std::unique_ptr<Sim> makeSim(const Scenario& s, const std::shared_ptr<RecordingAudio>& audio)
{
    // An empty `dockX` clears the override for this construction, even if one was set before.
    DockOverride dock(s.dockX);
    auto sim = std::make_unique<Sim>(s.screen.size, s.screen.visibleMin, s.screen.visibleMax, s.entries);
    sim->mode = s.mode;
    sim->skipFinalClick = s.skipFinalClick;
    sim->realRun = s.realRun;
    // `at` throws for an index beyond the items, so a mistyped scenario stops here instead of
    // marking the wrong memory.
    for (int i : s.protectedItems)
        sim->items.at(static_cast<std::size_t>(i)).protected_ = true;
    // A null sink is not assigned; the Sim keeps whatever `audio` it was built with.
    if (audio)
        sim->audio = audio;
    return sim;
}

// Lists direct successors, so a step that passes through two phases needs the extra test in `run`.
// A new phase must be entered here both as a source and as a target, or runs that reach it report
// violations.
bool transitionAllowed(Phase from, Phase to)
{
    if (from == to)
        return true;
    switch (from) {
    case Phase::dropping: return to == Phase::undocking;
    case Phase::undocking: return to == Phase::scanning || to == Phase::cleaning;
    case Phase::scanning: return to == Phase::cleaning;
    case Phase::cleaning: return to == Phase::returning || to == Phase::hunting;
    case Phase::hunting: return to == Phase::returning;
    case Phase::returning: return to == Phase::docking;
    case Phase::docking: return to == Phase::emptying;
    case Phase::emptying: return to == Phase::undocking || to == Phase::done;
    case Phase::done: return to == Phase::tidying || to == Phase::puttingBack || to == Phase::leaving;
    case Phase::tidying: return to == Phase::tidied || to == Phase::puttingBack || to == Phase::leaving;
    case Phase::tidied: return to == Phase::puttingBack || to == Phase::leaving;
    case Phase::puttingBack: return to == Phase::leaving;
    case Phase::leaving: return to == Phase::finished;
    case Phase::finished: return false;
    }
    // Reached for a value that matches no case, which then counts as forbidden.
    return false;
}

// Collects the failures instead of stopping at the first, so one call can report several
// independent faults. The loops over robot fields, particles and waypoints do stop at their first
// bad value, which keeps one spreading NaN from giving hundreds of equal messages.
std::vector<std::string> checkState(const Sim& sim)
{
    std::vector<std::string> bad;
    auto fail = [&](const std::string& what) { bad.push_back(what); };

    const float robot[] = { sim.speedScale, sim.heading, sim.v, sim.w, sim.brushAngle, sim.brushSpeed,
        sim.lidarAngle, sim.lidarSpeed, sim.bumper, sim.lift, sim.shake, sim.heavy, sim.led.x, sim.led.y,
        sim.led.z, sim.ledPulse, sim.dockDrop, sim.dockAlpha, sim.robotAlpha, sim.bagFill, sim.bagGlow,
        sim.t, sim.phaseT, sim.scanSweep, sim.scanActive, sim.battery, sim.distance, sim.runTime,
        sim.lastBump, sim.waypointT, sim.huntT, sim.tickBudget, sim.emptyDuration, sim.emptyAcc,
        sim.emptyRate };
    for (float v : robot) {
        if (!finite(v)) {
            fail("a robot field is not finite");
            break;
        }
    }
    if (!finite(sim.pos))
        fail("robot position not finite");
    // Written as a negated comparison so that NaN fails too: NaN <= π is false, whereas a plain `>
    // kPi` test would let it through. The range checks below use the same form.
    if (!(std::fabs(sim.heading) <= kPi))
        fail("heading outside ±π: " + std::to_string(sim.heading));

    const std::pair<const char*, float> gauges[] = { { "battery", sim.battery }, { "bagFill", sim.bagFill },
        { "bagGlow", sim.bagGlow }, { "dockDrop", sim.dockDrop }, { "dockAlpha", sim.dockAlpha },
        { "robotAlpha", sim.robotAlpha }, { "scanActive", sim.scanActive }, { "bumper", sim.bumper },
        { "shake", sim.shake }, { "heavy", sim.heavy } };
    for (const auto& [name, v] : gauges) {
        if (!(v >= 0.0f && v <= 1.0f))
            fail(std::string(name) + " outside 0..1: " + std::to_string(v));
    }

    // Recounted from the items themselves, to be held against the Sim's running `binCount` further
    // down.
    int inBin = 0, toBag = 0, inDock = 0;
    for (const Item& item : sim.items) {
        if (item.inBin)
            ++inBin;
        if (item.flight == Flight::toBag)
            ++toBag;
        if (item.inDock)
            ++inDock;
        if (!finite(item.icon.pos) || !finite(item.icon.vel) || !finite(item.icon.ang) || !finite(item.icon.angV)
            || !finite(item.label.pos) || !finite(item.label.vel) || !finite(item.label.ang)
            || !finite(item.flightScale) || !finite(item.flightT))
            fail("item " + std::to_string(item.index) + " not finite");
        // Being sucked in already counts as swallowed, so the fault shows while the icon is still
        // on its way and not just once it has reached the bin.
        if (item.protected_ && (item.inBin || item.inDock || item.icon.ingesting || item.icon.gone))
            fail("protected item " + std::to_string(item.index) + " swallowed");
        if (!(item.icon.agit >= 0.0f && item.icon.agit <= 1.0f) || !(item.flightT >= 0.0f && item.flightT <= 1.0f))
            fail("item " + std::to_string(item.index) + " gauge outside 0..1");
    }
    // An item flying to the bag still belongs to the bin's count: three items in the bin and two
    // in flight need a `binCount` of 5. An item that is in the bin and flying at once would be
    // counted twice and fail here.
    if (sim.binCount != inBin + toBag)
        fail("binCount " + std::to_string(sim.binCount) + " != in bin " + std::to_string(inBin) + " + flying to bag "
            + std::to_string(toBag));
    // `collected` may exceed the bin's count but not the number of items. With 10 items and 4 in
    // the bin, 7 collected passes, while 3 or 11 fails.
    if (sim.binBytes < 0 || sim.collected < sim.binCount || sim.collected > static_cast<int>(sim.items.size()))
        fail("bin counters inconsistent");
    if (sim.trail.size() > 1601)
        fail("trail over its cap: " + std::to_string(sim.trail.size()));
    if (sim.particles.size() > 2301)
        fail("particles over their cap: " + std::to_string(sim.particles.size()));
    for (const Particle& p : sim.particles) {
        if (!finite(p.pos) || !finite(p.vel) || !finite(p.life) || !finite(p.ang)) {
            fail("particle not finite");
            break;
        }
    }
    for (Vec2 p : sim.path) {
        if (!finite(p)) {
            fail("waypoint not finite");
            break;
        }
    }
    return bad;
}

// Fields are folded in a fixed order, so digests are comparable only between runs of the same
// build; adding or moving a field changes them all. The path, trail and particle lists are
// preceded by their length, so that a point can't slip from the end of one list into the next
// unnoticed.
std::uint64_t digest(const Sim& sim)
{
    Fnv h;
    h.v2(sim.pos); h.f(sim.heading); h.f(sim.v); h.f(sim.w);
    h.f(sim.brushAngle); h.f(sim.brushSpeed); h.f(sim.lidarAngle); h.f(sim.lidarSpeed);
    h.f(sim.bumper); h.f(sim.shake); h.f(sim.heavy); h.f(sim.led.x); h.f(sim.led.y); h.f(sim.led.z);
    h.f(sim.ledPulse); h.f(sim.dockDrop); h.f(sim.dockAlpha); h.f(sim.robotAlpha); h.f(sim.bagFill); h.f(sim.bagGlow);
    // An empty `discarded` goes in as -1, which keeps "not discarded yet" apart from a mode whose
    // value is 0.
    h.i(static_cast<int>(sim.phase)); h.i(sim.discarded ? static_cast<int>(*sim.discarded) : -1);
    h.i(sim.draining); h.i(sim.paused); h.f(sim.t); h.f(sim.phaseT); h.f(sim.scanSweep); h.f(sim.scanActive);
    h.i(sim.binCount); h.i(sim.binBytes); h.i(sim.collected); h.i(sim.collectedBytes); h.i(sim.binCapacity);
    h.f(sim.battery); h.f(sim.distance); h.f(sim.runTime);
    h.bytes(sim.status.data(), sim.status.size());
    h.f(sim.lastBump);
    // The presence flag separates having no maneuver from having one whose fields are all zero.
    h.i(sim.maneuver.has_value());
    if (sim.maneuver) {
        h.f(sim.maneuver->reverse); h.f(sim.maneuver->turn); h.f(sim.maneuver->dir);
    }
    h.i(static_cast<std::int64_t>(sim.path.size()));
    for (Vec2 p : sim.path)
        h.v2(p);
    h.i(sim.pathI); h.f(sim.waypointT);
    // The target is hashed by its index and not its pointer, since addresses differ between two
    // otherwise equal runs.
    h.i(sim.huntTarget ? sim.huntTarget->index : -1); h.f(sim.huntT);
    h.i(sim.finishing); h.i(sim.wasEmptyingMidRun); h.i(sim.firstStop); h.i(sim.clogEvents);
    h.i(sim.dockAligned); h.i(sim.swallowing);
    h.i(static_cast<std::int64_t>(sim.rng.s)); h.f(sim.tickBudget);
    h.f(sim.emptyDuration); h.f(sim.emptyAcc); h.f(sim.emptyRate);
    h.i(static_cast<std::int64_t>(sim.emptyQueue.size()));
    h.i(static_cast<std::int64_t>(sim.trail.size()));
    for (Vec2 p : sim.trail)
        h.v2(p);
    for (const Item& item : sim.items) {
        h.body(item.icon); h.body(item.label);
        h.i(item.labelAttached); h.f(item.labelLost); h.f(item.ping); h.i(item.seen); h.i(item.inBin);
        h.i(item.inDock); h.i(static_cast<int>(item.flight)); h.v2(item.flightFrom); h.v2(item.flightTo);
        h.f(item.flightT); h.f(item.flightDelay); h.f(item.flightDur); h.f(item.flightScale); h.f(item.flightSpin);
        h.f(item.land); h.v2(item.rest);
    }
    h.i(static_cast<std::int64_t>(sim.particles.size()));
    for (const Particle& p : sim.particles) {
        h.v2(p.pos); h.v2(p.vel); h.f(p.life); h.f(p.maxLife); h.f(p.size); h.f(p.chip); h.f(p.ang);
    }
    return h.h;
}

RunResult run(const Scenario& s, const RunOptions& options)
{
    RunResult result;
    if (s.withAudio)
        result.audio = std::make_shared<RecordingAudio>();
    std::unique_ptr<Sim> simPtr = makeSim(s, result.audio);
    Sim& sim = *simPtr;
    // Runs before the first phase is noted, so changes made in `setUp` are not judged as
    // transitions.
    if (options.setUp)
        options.setUp(sim);

    Phase prev = sim.phase;
    result.phases.push_back(prev);
    // Keeps the first eight messages: an invariant that stays broken would otherwise add a line at
    // each of many thousand steps. The step and phase are read when the note is made.
    auto note = [&](const std::string& what) {
        if (result.violations.size() < 8)
            result.violations.push_back("step " + std::to_string(result.steps) + " (" + std::string(phaseName(sim.phase))
                + "): " + what);
    };
    // One step can pass through done and end in the phase after it. Emptying to tidying is not in
    // the table, but emptying to done and done to tidying both are, so it passes when
    // `throughDone` is set. After a scripted call the flag is false and the change must be a
    // direct one.
    auto observe = [&](bool throughDone) {
        if (sim.phase != prev) {
            bool ok = transitionAllowed(prev, sim.phase)
                || (throughDone && transitionAllowed(prev, Phase::done) && transitionAllowed(Phase::done, sim.phase));
            if (!ok)
                note("phase change " + std::string(phaseName(prev)) + " -> " + std::string(phaseName(sim.phase)));
            if (prev == Phase::emptying && sim.phase == Phase::undocking)
                ++result.midRunEmptyings;
            // Leaving emptying for anything but undocking means that done was passed inside the
            // step, so it counts as reached, with the time at the end of that step.
            if (sim.phase == Phase::done || (prev == Phase::emptying && sim.phase != Phase::undocking)) {
                if (!result.reachedDone) {
                    result.reachedDone = true;
                    result.doneAt = sim.t;
                }
            }
            result.phases.push_back(sim.phase);
            prev = sim.phase;
        }
        for (const std::string& what : checkState(sim))
            note(what);
    };

    // The default of 900 s gives 108000 steps, which bounds a run that never finishes.
    const int maxSteps = static_cast<int>(s.maxSeconds * 120.0f);
    // -1 stands for "not happened yet"; the tests below rely on real times being zero or more.
    float drainedAt = -1, tidiedAt = -1, endedAt = -1;
    bool discardCalled = false, finishCalled = false, putBackCalled = false;
    while (sim.phase != Phase::finished && result.steps < maxSteps) {
        sim.step(kStep);
        ++result.steps;
        observe(true);
        if (options.keepDigests)
            result.digests.push_back(digest(sim));
        if (options.afterStep)
            options.afterStep(sim);

        // The shell's part.
        const bool waiting = sim.phase == Phase::done || sim.phase == Phase::tidied;
        // Fixed at the first done or tidied and not moved afterwards; the put-back and discard
        // delays count from here.
        if (waiting && endedAt < 0)
            endedAt = sim.t;
        // With a put-back planned, the `continue` skips discard and finish altogether, and the
        // loop just steps on until the Sim finishes.
        if (s.putBackAfter) {
            if (waiting && !putBackCalled && sim.t - endedAt >= *s.putBackAfter) {
                sim.putBack();
                putBackCalled = true;
                observe(false);
            }
            continue;
        }
        if (s.mode != CleanMode::tidy) {
            // Without a `discardAfter` no discard is made here, so a trash or delete run normally
            // waits until the step limit ends it.
            if (sim.phase == Phase::done && !discardCalled && s.discardAfter && sim.t - endedAt >= *s.discardAfter) {
                sim.discard(s.mode);
                discardCalled = true;
                observe(false);
            }
            // Not draining is also true of a bag whose discard hasn't begun, so `discarded` has to
            // be set as well.
            if (sim.discarded && !sim.draining && drainedAt < 0)
                drainedAt = sim.t;
        } else if (sim.phase == Phase::tidied && tidiedAt < 0) {
            tidiedAt = sim.t;
        }
        // The finish delay starts at a different moment for each mode: when the items are tidied,
        // or when the bag has drained. Either way a negative value holds the finish back.
        const float readyAt = s.mode == CleanMode::tidy ? tidiedAt : drainedAt;
        if (readyAt >= 0 && !finishCalled && sim.t - readyAt >= s.finishAfter) {
            // The pointers refer to elements of `sim.items` and own nothing, so they are good only
            // while that vector isn't reallocated.
            std::vector<Item*> back;
            for (int i : s.returning)
                back.push_back(&sim.items.at(static_cast<std::size_t>(i)));
            sim.finishAfterAction(back);
            finishCalled = true;
            observe(false);
        }
    }
    // Running out of steps adds no violation; a caller has to check `reachedFinished` to notice
    // it.
    result.reachedFinished = sim.phase == Phase::finished;
    result.collected = sim.collected;
    // The sink's flag stays false once a level has strayed, so one look at the end covers the
    // whole run.
    if (result.audio && !result.audio->levelsInRange)
        note("a level target outside 0..1");
    return result;
}

// Whole steps are taken out of the accumulator and the rest waits for the next call. Frames of
// 0.02 s hold 2.4 steps each, so three in a row give 2, 2 and 3 steps.
int FixedStepper::advance(Sim& sim, float frameTime)
{
    // A long frame counts as 0.05 s; the eighth step drops whatever is left.
    m_acc += std::min(frameTime, 0.05f);
    int steps = 0;
    while (m_acc >= kStep && steps < 8) {
        sim.step(kStep);
        m_acc -= kStep;
        ++steps;
    }
    if (steps == 8)
        m_acc = 0;
    return steps;
}

} // namespace korvel::harness
