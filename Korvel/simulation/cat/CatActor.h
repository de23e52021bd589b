#pragma once
// The run's cat: a small state machine with a temperament. It walks onto the desktop at a moment that
// depends on its mood, gets in the robot's way in that mood's fashion (sits and supervises, lies in a
// lane, rides the robot, fights it, pushes files off its lanes, or hides under windows), reacts to the
// robot and to the user's mouse, and leaves when the cleaning is over.
//
// Data flow. The Sim owns the cat (Sim::cat) and reaches it only through CatWiring.h: update() first in
// every step, then the robot's path following asks robotContact(), steer() and covers(). The stage's
// mouse handling calls hit(), pick(), drag() and drop(); the renderer draws pose(). Every other field
// is written only by the cat. The cat writes a few of the robot's fields when it fights it or pushes
// a file (bumper, shake, pos, heading, maneuver, particles, the pushed icon's body).
//
// Randomness. Every draw comes from the cat's own CatRandom (the system source unless a test gives a
// seeded one), except the spin of a swipe's dust, which comes from Sim::rng.
//
// Threads: none; the cat lives on the thread that steps its Sim.
//
// The handlers are spread over several files by concern: CatActor.cpp (lifecycle), CatMotion.cpp
// (moving and resting), CatPlanning.cpp (where to go), CatContact.cpp (robot and mouse), CatFight.cpp
// (fight and sabotage), CatHiding.cpp (the coward's hideouts), CatPoseOf.cpp (the drawable pose).

#include "Korvel/simulation/Angle.h"
#include "Korvel/core/Vec.h"
#include "Korvel/simulation/cat/CatPose.h"
#include "Korvel/simulation/cat/CatRandom.h"
#include "Korvel/simulation/cat/CatTuning.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <numbers>

namespace korvel {

class Sim;
class Item;

class CatActor final {
public:
    enum class Mood : int { supervisor = 0, loaf = 1, rider = 2, swatter = 3, saboteur = 4, coward = 5 };
    static constexpr std::array<Mood, 6> allMoods {Mood::supervisor, Mood::loaf, Mood::rider,
                                                   Mood::swatter, Mood::saboteur, Mood::coward};
    // 0 … 5; any other value gives none.
    static std::optional<Mood> moodFromRaw(long long raw);
    static constexpr int rawValue(Mood m) { return static_cast<int>(m); }
    // "supervisor", "loaf", …
    static const char* moodName(Mood m);

    // What to do on arriving at the end of a walk.
    enum class Next { sit, loaf, crouch, mount, scheme, hide, peek, vanish };
    // The resting posture the pose uses.
    enum class Rest { sit, loaf, crouch };
    // What to do after landing from a hop.
    enum class AfterHop { watch, home, loaf, fight };

    // The state machine's state. Three kinds carry a payload: walking (to, speed, then), climbing
    // (from, fromHeading) and hopping (from, to); the others are plain and convert from their kind,
    // so `set(State::sitting, sim)` reads as it should.
    struct State {
        enum Kind {
            walking, climbing, hopping, waiting, sitting, loafing, crouching,
            riding, swatting, scheming, startled, cowering, peeking, gone,
        };
        Kind kind = waiting;
        Vec2 to;             // walking: target; hopping: landing point
        float speed = 0;     // walking: points per second
        Next then = Next::sit; // walking: what to do on arrival
        Vec2 from;           // climbing, hopping: start
        float fromHeading = 0; // climbing: start heading

        State() = default;
        State(Kind k) : kind(k) {} // NOLINT: plain states convert implicitly
        static State walkTo(Vec2 to, float speed, Next then);
        static State climbFrom(Vec2 from, float fromHeading);
        static State hopFrom(Vec2 from, Vec2 to);

        bool is(Kind k) const { return kind == k; }
        bool operator==(const State&) const = default;
    };

    // An axis-aligned rectangle in points, origin top-left, y down.
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
        float minX() const { return x; }
        float minY() const { return y; }
        float maxX() const { return x + width; }
        float maxY() const { return y + height; }
        bool isEmpty() const { return !(width > 0) || !(height > 0); }
        // Half-open on the far edges, like the window server's rectangles.
        bool contains(Vec2 p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
        // The common part; an empty rectangle when they do not overlap.
        Rect intersection(const Rect& o) const;
        bool operator==(const Rect&) const = default;
    };

    // A hiding place: the area that hides the cat, where it sits hidden, where it peeks out (just
    // inside the cover's edge), and the unit direction out of the cover.
    struct Hideout {
        Rect cover;
        Vec2 inside;
        Vec2 peek;
        Vec2 outward;
        bool operator==(const Hideout&) const = default;
    };

    struct Home {
        Vec2 spot;
        Next then = Next::sit;
    };

    // ---- Statics ----
    // When on, every state change and a few events print a line to standard output.
    static inline bool trace = false;
    // The on-screen window rectangles the coward may hide under, front to back, in the run's screen
    // points. The simulation cannot see the screen, so the default answers none; the shell installs
    // the window list of the platform layer, the headless tools keep none.
    static inline std::function<std::vector<Rect>()> windows = [] { return std::vector<Rect> {}; };

    // A cat of the given mood with a coat drawn from the source: ginger or silver for the rider, any
    // of the four for the others.
    static std::shared_ptr<CatActor> pick(Mood mood, std::shared_ptr<CatRandom> random = CatRandom::system());
    CatActor(Mood mood, const CatCoat& coat, std::shared_ptr<CatRandom> random = CatRandom::system());

    // ---- Lifecycle (CatActor.cpp) ----
    // One step; called first in every simulation step, also while the run is paused.
    void update(Sim& sim, float dt);
    // Every state change goes through here.
    void set(const State& s, const Sim& sim);

    // ---- Robot and mouse (CatContact.cpp) ----
    bool robotContact(Sim& sim);
    Vec2 steer(Vec2 waypoint, const Sim& sim) const;
    bool covers(Vec2 p, const Sim& sim) const;
    bool hit(Vec2 p, const Sim& sim) const;
    void pick(Sim& sim);
    void drag(Vec2 p, const Sim& sim);
    void drop(Sim& sim);
    void board(const Sim& sim, Rest resting);
    void hopDown(const Sim& sim);

    // ---- Planning (CatPlanning.cpp) ----
    struct Plan {
        Item* item = nullptr;
        Vec2 spot;
        Vec2 dir;
        int row = 0;
    };
    Vec2 openSpot(const Sim& sim);
    std::optional<Vec2> laneSpot(const Sim& sim, std::optional<int> after);
    // Takes the Sim mutable only because the plan hands out a pointer to one of its items.
    std::optional<Plan> sabotagePlan(Sim& sim) const;

    // ---- Hiding (CatHiding.cpp) ----
    Hideout findHideout(const Sim& sim) const;
    bool stillHidden(const Sim& sim, float dt);
    void startleNow(const Sim& sim);

    // ---- Drawing (CatPoseOf.cpp) ----
    CatPose pose(float time, const Sim& sim) const;

    // The text form of a state in trace lines, fixed: the case name, then the payload in brackets,
    // e.g. "walking(to: (812.0, 400.5), speed: 210.0, then: sit)", "hopping(from: (1.0, 2.0), to:
    // (3.0, 4.0))", "sitting".
    static std::string describe(const State& s);
    static const char* nextName(Next n);

    // ---- State, in the order of the record ----
    const Mood mood;
    const CatCoat coat;
    State state;
    float stateT = 0;          // seconds in the current state
    Vec2 pos {-1000, -1000};   // centre
    float heading = 0;
    Rest rest = Rest::sit;
    float walkK = 0;           // 0…1 gait blend
    float cycle = 0;           // gait phase, cycles
    float look = 0;            // head turn relative to the body
    float lookTarget = 0;
    float size = cattuning::floorSize; // 0.85 on the floor, 0.8 riding
    float hop = 0;             // height above the floor
    float reach = 0;           // 0…1 swipe of one front paw
    float reach2 = 0;          // 0…1 swipe of the other
    float puff = 0;            // 0…1 bristled fur
    float fightSide = 1;       // +1 or −1
    float wiggle = 0;          // 0…1 hind-quarters wiggle
    float earsBack = 0;        // 0…1
    float earFlick = 0;        // size of the current ear twitch
    float nextFlick = 4;       // simulation time of the next twitch
    float eyeOpenUntil = 0;    // a loafing cat keeps its eyes open until then
    int bumps = 0;             // times the robot bumped the loafing cat
    float noteUntil = 0;       // the status line shows the cat's note until then
    bool spoke = false;        // the sitting cat's one meow
    bool growled = false;      // the crouching cat's one growl
    int hissedStare = 0;       // fight hiss stage 0, 1, 2
    bool disturbed = false;    // picked up at least once
    Item* target = nullptr;    // the item the saboteur means to push
    Vec2 pushDir;              // unit direction of that push
    int pushes = 0;            // pushes so far in this run
    float pushT = -1;          // seconds into the current push; −1 while none
    int planRow = 0;           // path segment the pushed item lies on
    float yawLag = 0;          // the robot's heading as the rider follows it
    bool picked = false;       // held by the user's mouse
    float pickK = 0;           // 0…1 how far the held cat is lifted
    std::optional<Home> home;  // where to walk back to after being dropped
    AfterHop afterHop = AfterHop::watch;
    Vec2 seatOffset;           // offset from the seat right after boarding; decays
    float voice = 1;           // pitch factor of every meow
    std::optional<Hideout> hideout;
    float checkT = 0;          // time since the hideout was last checked
    bool hasFought = false;    // set when the cat flees after fighting the robot

private:
    // Lifecycle (CatActor.cpp)
    void arrive(Next next, const Sim& sim);
    void waitToEnter(Sim& sim);
    void enter(const Sim& sim, Vec2 spot, float speed, Next then);
    void leave(const Sim& sim, float speed);
    void hopOff(const Sim& sim);

    // Movement and rest (CatMotion.cpp)
    void stepToward(Vec2 p, float speed, float turn, float dt);
    void turnTo(float angle, float dt);
    void watch(const Sim& sim, float dt, float limit);
    void keepClear(const Sim& sim);
    void walk(Sim& sim, Vec2 to, float speed, Next then, float dt);
    void sit(Sim& sim, float dt);
    void loaf(Sim& sim, float dt);
    void climb(Sim& sim, Vec2 from, float fromHeading, float dt);
    void ride(Sim& sim, float dt);
    void hopTo(Sim& sim, Vec2 from, Vec2 to, float dt);

    // Fight and sabotage (CatFight.cpp)
    void crouch(Sim& sim, float dt);
    void swat(Sim& sim, float dt);
    void landHit(Sim& sim, Vec2 dir);
    void flee(Sim& sim);
    void scheme(Sim& sim, float dt);
    void plotNext(Sim& sim);

    // Hiding (CatHiding.cpp)
    void startle(Sim& sim, float dt);
    void cower(Sim& sim, float dt);
    void peek(Sim& sim, float dt);

    // Sounds: skipped when the run has no sink.
    void meow(const Sim& sim, int sample, float rate, float amp) const;
    void thud(const Sim& sim, float strength) const;
    void hiss(const Sim& sim, float strength) const;

    // Prints one trace line, "%6.1fs  cat: " and the text, when trace is on.
    static void traceLine(const Sim& sim, const std::string& text);

    std::shared_ptr<CatRandom> m_random;
    // The next swipe of the current fight that may land (0 … 8): each lands once even when rounding
    // puts two steps' midpoint test on the same swipe.
    int m_nextSwipe = 0;
};

// Shared helpers of the cat's files.
namespace catmath {
constexpr float pi = std::numbers::pi_v<float>;
float smoothstep(float x);
// smoothstep of x clamped to 0…1.
float S(float x);
// v eased towards x at rate r over dt: v + (x − v)(1 − e^(−r dt)).
float ease(float v, float x, float rate, float dt);
Vec2 clamp(Vec2 p, Vec2 lo, Vec2 hi);
float angleOf(Vec2 d);
Vec2 forward(float heading);
// Inside the rectangle from lo to hi, bounds included.
bool inside(Vec2 p, Vec2 lo, Vec2 hi);
} // namespace catmath

} // namespace korvel
