// The cat's lifecycle: creation, state changes, the per-step dispatch, the entry cue of each mood,
// entering and leaving the stage, and getting off a moving robot.

#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/simulation/cat/CatTuning.h"

#include "Korvel/simulation/Sim.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvel {

using namespace catmath;

// ---- Helpers shared by the cat's files ----

float catmath::smoothstep(float x) { return x * x * (3 - 2 * x); }
// The clamp matters because the cubic turns back outside 0…1: an input of 1.5 would give 0 instead
// of 1. Inside the range, 0.25 gives 0.0625 · 2.5, about 0.16.
float catmath::S(float x) { return smoothstep(std::clamp(x, 0.0f, 1.0f)); }
// The exponential makes the result independent of how time is sliced: two steps of dt/2 end where
// one step of dt does. With a positive rate it never overshoots; at rate 8 and dt 0.1 it covers
// about 55% of the gap.
float catmath::ease(float v, float x, float rate, float dt) { return v + (x - v) * (1 - std::exp(-rate * dt)); }
Vec2 catmath::clamp(Vec2 p, Vec2 lo, Vec2 hi) { return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)}; }
float catmath::angleOf(Vec2 d) { return std::atan2(d.y, d.x); }
Vec2 catmath::forward(float h) { return {std::cos(h), std::sin(h)}; }
bool catmath::inside(Vec2 p, Vec2 lo, Vec2 hi) { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; }

// ---- Records ----

std::optional<CatActor::Mood> CatActor::moodFromRaw(long long raw)
{
    // The test has to come before the cast, and its upper bound has to follow the enum: a seventh
    // mood would be refused here until the 5 is raised.
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return static_cast<Mood>(raw);
}

const char* CatActor::moodName(Mood m)
{
    switch (m) {
    case Mood::supervisor: return "supervisor";
    case Mood::loaf: return "loaf";
    case Mood::rider: return "rider";
    case Mood::swatter: return "swatter";
    case Mood::saboteur: return "saboteur";
    case Mood::coward: return "coward";
    }
    return "?";
}

const char* CatActor::nextName(Next n)
{
    switch (n) {
    case Next::sit: return "sit";
    case Next::loaf: return "loaf";
    case Next::crouch: return "crouch";
    case Next::mount: return "mount";
    case Next::scheme: return "scheme";
    case Next::hide: return "hide";
    case Next::peek: return "peek";
    case Next::vanish: return "vanish";
    }
    return "?";
}

CatActor::State CatActor::State::walkTo(Vec2 to, float speed, Next then)
{
    // Fields that a walk does not use keep their defaults. The defaulted comparison looks at every
    // field, so stale values left in them would make two identical walks unequal.
    State s(walking);
    s.to = to;
    s.speed = speed;
    s.then = then;
    return s;
}

CatActor::State CatActor::State::climbFrom(Vec2 from, float fromHeading)
{
    State s(climbing);
    s.from = from;
    s.fromHeading = fromHeading;
    return s;
}

CatActor::State CatActor::State::hopFrom(Vec2 from, Vec2 to)
{
    State s(hopping);
    s.from = from;
    s.to = to;
    return s;
}

CatActor::Rect CatActor::Rect::intersection(const Rect& o) const
{
    float x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    float x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rectangles that merely touch count as apart: spans 0…10 and 10…20 give x0 = x1 = 10. The
    // negated form also turns a NaN edge into an empty result.
    if (!(x1 > x0) || !(y1 > y0))
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

std::string CatActor::describe(const State& s)
{
    // {fmt}, not printf: a Spanish locale (the application object switches it on) must not turn
    // (12.2, 3.5) into (12,2, 3,5).
    auto point = [](Vec2 p) { return fmt::format("({:.1f}, {:.1f})", p.x, p.y); };
    switch (s.kind) {
    case State::walking:
        return fmt::format("walking(to: {}, speed: {:.1f}, then: {})", point(s.to), s.speed, nextName(s.then));
    case State::climbing:
        return fmt::format("climbing(from: {}, fromHeading: {:.2f})", point(s.from), s.fromHeading);
    case State::hopping:
        return "hopping(from: " + point(s.from) + ", to: " + point(s.to) + ")";
    case State::waiting: return "waiting";
    case State::sitting: return "sitting";
    case State::loafing: return "loafing";
    case State::crouching: return "crouching";
    case State::riding: return "riding";
    case State::swatting: return "swatting";
    case State::scheming: return "scheming";
    case State::startled: return "startled";
    case State::cowering: return "cowering";
    case State::peeking: return "peeking";
    case State::gone: return "gone";
    }
    return "?";
}

// ---- Creation ----

std::shared_ptr<CatActor> CatActor::pick(Mood mood, std::shared_ptr<CatRandom> random)
{
    // The source is dereferenced here, so it must not be null, unlike in the constructor, which
    // falls back to the system source. The coat is drawn before the constructor draws the voice;
    // swapping the two would change the cat that a given seed produces.
    CatCoat coat;
    if (mood == Mood::rider) {
        const CatCoat coats[] = {CatCoat::ginger, CatCoat::silver};
        coat = coats[random->below(2)];
    } else {
        const CatCoat coats[] = {CatCoat::ginger, CatCoat::tuxedo, CatCoat::charcoal, CatCoat::silver};
        coat = coats[random->below(4)];
    }
    return std::make_shared<CatActor>(mood, coat, std::move(random));
}

CatActor::CatActor(Mood mood_, const CatCoat& coat_, std::shared_ptr<CatRandom> random)
    : mood(mood_), coat(coat_), m_random(random ? std::move(random) : CatRandom::system())
{
    // Drawn through the member because the parameter may already have been moved from. One draw
    // per cat keeps its pitch the same for the whole run.
    voice = m_random->uniform(0.94f, 1.08f);
}

// ---- State changes and the step ----

void CatActor::traceLine(const Sim& sim, const std::string& text)
{
    if (!trace)
        return;
    fmt::print("{:6.1f}s  cat: {}\n", sim.t, text);
    std::fflush(stdout);
}

void CatActor::set(const State& s, const Sim& sim)
{
    // Setting the state the cat is already in still restarts its clock. Posture fields such as
    // rest, hop and size are not touched, so a caller that needs them changed does so itself.
    state = s;
    stateT = 0;
    // Each fight starts counting its swipes from the first one; otherwise a second fight would go
    // on from where the last one stopped.
    if (s.is(State::swatting))
        m_nextSwipe = 0;
    traceLine(sim, describe(s));
}

namespace {

// Phases not listed count as still running. Phase::returning is one of them, so the cat keeps to
// its routine while the robot drives back.
bool cleaningOver(Phase p)
{
    return p == Phase::done || p == Phase::tidying || p == Phase::tidied || p == Phase::puttingBack
        || p == Phase::leaving || p == Phase::finished;
}

} // namespace

void CatActor::update(Sim& sim, float dt)
{
    stateT += dt;
    // The cap keeps a long step from overshooting: at dt 0.1 the factor would be 1.1, and 1 lands
    // exactly on the target. At dt 0.02 the step covers 22% of the gap.
    pickK += ((picked ? 1.0f : 0.0f) - pickK) * std::min(11 * dt, 1.0f);
    // The twitch halves about every 0.1 s, so it has died away well before the next one, which is
    // at least 3 s off.
    earFlick *= std::exp(-7 * dt);
    if (sim.t > nextFlick) {
        earFlick = 0.6f;
        nextFlick = sim.t + m_random->uniform(3, 8);
    }
    // A held cat runs neither its state handler nor the departure logic below. Its state stays as
    // it was, though stateT keeps growing, and a cat held past the end of the cleaning only leaves
    // once it is dropped.
    if (picked) {
        walkK = ease(walkK, 0, 8, dt);
        return;
    }

    if (cleaningOver(sim.phase)) {
        switch (state.kind) {
        case State::walking:
            // A walk that already ends in vanishing is left alone. Calling leave again in each
            // step would restart its clock and choose the exit anew.
            if (state.then != Next::vanish)
                leave(sim, cattuning::strollSpeed);
            break;
        case State::climbing:
        case State::riding:
            // The cat has to get down before it can walk off. The hop is then left to finish, and
            // the state that follows it meets this switch in a later step.
            hopOff(sim);
            break;
        case State::hopping:
        case State::gone:
            break;
        // These two go without a walk: one has not come on stage yet, the other is already hidden.
        case State::waiting:
        case State::cowering:
            set(State::gone, sim);
            break;
        case State::sitting:
        case State::loafing:
        case State::crouching:
        case State::swatting:
        case State::scheming:
        case State::startled:
        case State::peeking:
            leave(sim, cattuning::strollSpeed);
            break;
        }
    }

    // The copy is taken after the departure switch, so a cat just told to leave starts walking in
    // this same step. A handler that changes the state does not run the new state's handler until
    // the next update.
    const State s = state;
    switch (s.kind) {
    case State::walking: walk(sim, s.to, s.speed, s.then, dt); break;
    case State::climbing: climb(sim, s.from, s.fromHeading, dt); break;
    case State::hopping: hopTo(sim, s.from, s.to, dt); break;
    case State::waiting: waitToEnter(sim); break;
    case State::sitting: sit(sim, dt); break;
    case State::loafing: loaf(sim, dt); break;
    case State::riding: ride(sim, dt); break;
    case State::crouching: crouch(sim, dt); break;
    case State::swatting: swat(sim, dt); break;
    case State::scheming: scheme(sim, dt); break;
    case State::startled: startle(sim, dt); break;
    case State::cowering: cower(sim, dt); break;
    case State::peeking: peek(sim, dt); break;
    case State::gone: break;
    }
}

// The climb records pos and heading as they are at this moment, so it starts exactly where the
// walk ended. Mounting and vanishing leave the resting posture as it was.
void CatActor::arrive(Next next, const Sim& sim)
{
    switch (next) {
    case Next::sit: rest = Rest::sit; set(State::sitting, sim); break;
    case Next::loaf: rest = Rest::loaf; set(State::loafing, sim); break;
    case Next::crouch: rest = Rest::crouch; set(State::crouching, sim); break;
    case Next::mount: set(State::climbFrom(pos, heading), sim); break;
    case Next::scheme: rest = Rest::crouch; set(State::scheming, sim); break;
    case Next::hide: rest = Rest::sit; set(State::cowering, sim); break;
    case Next::peek: rest = Rest::crouch; set(State::peeking, sim); break;
    case Next::vanish: set(State::gone, sim); break;
    }
}

void CatActor::waitToEnter(Sim& sim)
{
    // Asked again in each step while the cat waits. Entering replaces the waiting state with a
    // walk, so it happens once, and until the mood's phase comes the cat stays off stage.
    switch (mood) {
    case Mood::supervisor:
    case Mood::coward:
        if (sim.phase == Phase::scanning)
            enter(sim, openSpot(sim), cattuning::sitSpeed, Next::sit);
        break;
    case Mood::loaf:
    case Mood::swatter:
        if (sim.phase == Phase::cleaning) {
            // With no free spot in a lane the cat still comes in, but settles at an open spot.
            std::optional<Vec2> spot = laneSpot(sim, std::nullopt);
            Vec2 p = spot ? *spot : openSpot(sim);
            enter(sim, p, cattuning::loafSpeed, mood == Mood::loaf ? Next::loaf : Next::crouch);
        }
        break;
    case Mood::rider:
        if (sim.phase == Phase::undocking)
            enter(sim, sim.pos, cattuning::mountSpeed, Next::mount);
        break;
    case Mood::saboteur:
        if (sim.phase == Phase::cleaning) {
            // Without a plan the target stays unset and the cat merely sits, so the scheming state
            // is not entered from here without an item to push.
            if (std::optional<Plan> plan = sabotagePlan(sim)) {
                target = plan->item;
                pushDir = plan->dir;
                planRow = plan->row;
                enter(sim, plan->spot, cattuning::schemeSpeed, Next::scheme);
            } else {
                enter(sim, openSpot(sim), cattuning::sitSpeed, Next::sit);
            }
        }
        break;
    }
}

void CatActor::enter(const Sim& sim, Vec2 spot, float speed, Next then)
{
    // The margin grows with the cat's length, so it starts wholly outside the screen and does not
    // pop into view at the edge.
    float m = cattuning::bodyLength * size + cattuning::entryMargin;
    struct Candidate {
        float distance;
        Vec2 entry;
    };
    const Candidate candidates[] = {
        {spot.x, {-m, spot.y}},
        {sim.size.x - spot.x, {sim.size.x + m, spot.y}},
        {spot.y, {spot.x, -m}},
        {sim.size.y - spot.y, {spot.x, sim.size.y + m}},
    };
    // The nearest edge wins, and the strict comparison gives ties to the earlier entry: left,
    // right, top, bottom. On a 1920 × 1080 screen a spot at (300, 500) has distances 300, 1620,
    // 500 and 580, so the cat comes in from the left at height 500.
    const Candidate* best = &candidates[0];
    for (const Candidate& c : candidates)
        if (c.distance < best->distance)
            best = &c;
    Vec2 entry = best->entry;
    // An entry below the screen is tested at the wall's lower edge, because its own y lies outside
    // the wall. If it falls in the keep-out area, only x moves, to the side of the dock facing the
    // middle: with width 1000 and the dock at 200, the cat enters to the right of it.
    if (sim.insideKeepOut({entry.x, std::min(entry.y, sim.wall.max.y)}))
        entry.x = sim.size.x / 2 > sim.dockPos.x ? sim.dockPos.x + cattuning::entryBesideDock : sim.dockPos.x - cattuning::entryBesideDock;
    pos = entry;
    // Taken after the possible shift of the entry, so the cat faces along the line it will really
    // walk.
    heading = angleOf(spot - entry);
    // The cat arrives in full stride rather than blending into its gait at the edge.
    walkK = 1;
    set(State::walkTo(spot, speed, then), sim);
}

void CatActor::leave(const Sim& sim, float speed)
{
    float m = cattuning::bodyLength * size + cattuning::exitMargin;
    struct Candidate {
        float distance;
        Vec2 exit;
    };
    const Candidate candidates[] = {
        {pos.x, {-m, pos.y}},
        {sim.size.x - pos.x, {sim.size.x + m, pos.y}},
        {pos.y, {pos.x, -m}},
        {sim.size.y - pos.y, {pos.x, sim.size.y + m}},
    };
    // Chosen as in enter, but from the cat's current position. Because the walk ends in vanishing,
    // arriving at the exit point makes the cat gone.
    const Candidate* best = &candidates[0];
    for (const Candidate& c : candidates)
        if (c.distance < best->distance)
            best = &c;
    set(State::walkTo(best->exit, speed, Next::vanish), sim);
}

void CatActor::hopOff(const Sim& sim)
{
    // The heading turned by a quarter. With y pointing down this is the robot's right: heading 0
    // gives (0, 1).
    Vec2 s(-std::sin(sim.heading), std::cos(sim.heading));
    Vec2 lo = sim.wall.min + Vec2(cattuning::wallRoom, cattuning::wallRoom), hi = sim.wall.max - Vec2(cattuning::wallRoom, cattuning::wallRoom);
    Vec2 a = sim.pos + s * cattuning::hopOffSide;
    Vec2 choice = a;
    // The left side is taken when the right one is kept out or too near the wall. The clamp below
    // applies to either choice, so the landing point stays within the wall's margin.
    if (sim.insideKeepOut(a) || !inside(a, lo, hi))
        choice = sim.pos - s * cattuning::hopOffSide;
    set(State::hopFrom(pos, clamp(choice, lo, hi)), sim);
}

// ---- Sounds ----

void CatActor::meow(const Sim& sim, int sample, float rate, float amp) const
{
    // The closure holds references to the arguments, so it has to run before this call returns and
    // must not be stored for later.
    sim.sound([&](SimAudio& a) { a.meow(sample, rate, amp); });
}

void CatActor::thud(const Sim& sim, float strength) const
{
    sim.sound([&](SimAudio& a) { a.thud(strength); });
}

void CatActor::hiss(const Sim& sim, float strength) const
{
    sim.sound([&](SimAudio& a) { a.hiss(strength); });
}

} // namespace korvel
