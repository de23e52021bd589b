// The simulation's questions to the cat, answered by the run's CatActor (see CatWiring.h).

#include "Korvel/simulation/CatWiring.h"

#include "Korvel/simulation/Sim.h"
#include "Korvel/simulation/cat/CatActor.h"

namespace korvel {

void catUpdate(Sim& sim, float dt)
{
    // Held by a local reference: the cat's step may not end the cat, but the Sim owns it.
    if (std::shared_ptr<CatActor> cat = sim.cat)
        cat->update(sim, dt);
}

// The tests run in order of precedence: being picked up silences the purr even if the state still
// says riding, and riding gives the full level.
float catPurrTarget(const Sim& sim)
{
    const CatActor* cat = sim.cat.get();
    if (!cat || cat->picked)
        return 0;
    if (cat->state.is(CatActor::State::riding))
        return 1;
    // One bump or a disturbance is enough to drop a loafing cat from 0.3 to 0.
    if (cat->state.is(CatActor::State::loafing) && cat->bumps == 0 && !cat->disturbed)
        return 0.3f;
    return 0;
}

bool catRidesRobot(const Sim& sim)
{
    const CatActor* cat = sim.cat.get();
    return cat && !cat->picked && cat->state.is(CatActor::State::riding);
}

bool catMounting(const Sim& sim)
{
    const CatActor* cat = sim.cat.get();
    if (!cat)
        return false;
    // The walk counts only when its follow-up is mounting; once the cat is riding, the answer
    // turns false.
    return cat->state.is(CatActor::State::climbing)
        || (cat->state.is(CatActor::State::walking) && cat->state.then == CatActor::Next::mount);
}

std::optional<int> catNoteMood(const Sim& sim)
{
    const CatActor* cat = sim.cat.get();
    // The end time is exclusive: with noteUntil at 10, the mood is still returned at t = 9.99 and
    // nothing at t = 10.
    if (!cat || !(cat->noteUntil > sim.t))
        return std::nullopt;
    return CatActor::rawValue(cat->mood);
}

bool catSwatting(const Sim& sim)
{
    const CatActor* cat = sim.cat.get();
    return cat && cat->state.is(CatActor::State::swatting);
}

bool catRobotContact(Sim& sim)
{
    // The local reference keeps the actor alive through the call, even if sim.cat is reset
    // meanwhile.
    std::shared_ptr<CatActor> cat = sim.cat;
    return cat && cat->robotContact(sim);
}

// Without a cat this yields the robot's own position, so the result alone can't show whether a cat
// exists.
Vec2 catPosition(const Sim& sim) { return sim.cat ? sim.cat->pos : sim.pos; }

// With no cat the aim passes through unchanged.
Vec2 catSteer(Sim& sim, Vec2 aim) { return sim.cat ? sim.cat->steer(aim, sim) : aim; }

bool catCovers(const Sim& sim, Vec2 waypoint) { return sim.cat && sim.cat->covers(waypoint, sim); }

} // namespace korvel
