#pragma once
// The simulated world of one cleaning run: a round robot vacuum with side brushes, a lidar turret and a
// bin; its dock with a dust bag; one Item per desktop icon; dust and chip particles; the fourteen-phase
// run machine with its status line; counters, battery and sound levels; and an optional cat.
//
// Data flow. The frame driver (or a headless tool) calls step(1/120 s); the renderer, the shell's
// 1/15 s timer and the live map read the public fields directly between steps. Outside callers write
// only mode, realRun, skipFinalClick, audio, cat, onDoneOnce, Item::color and Item::protected_ (right
// after construction), paused, and while dragging mouse, lift, Item::grabbed and item positions.
//
// Determinism. Every random choice of the robot and the items comes from `rng`, drawn in a fixed
// order, so the same entries give the same run. The sound sink is held without ownership; when it is
// absent or gone nothing sounds and nothing else changes. The cat draws from its own generator.
//
// Threads: none. Everything runs on the caller's thread (the main thread in the application).
// A Sim is neither copied nor moved: items are referred to by pointer into `items`.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/SeededRNG.h"
#include "Korvel/core/Vec.h"
#include "Korvel/simulation/Item.h"
#include "Korvel/simulation/SimAudio.h"
#include "Korvel/simulation/SimRecords.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

class CatActor;

class Sim final {
public:
    // The visible area: the screen minus the menu bar and the Dock, as top-left and bottom-right.
    struct Wall {
        Vec2 min;
        Vec2 max;
    };
    // An evasive manoeuvre: seconds left to back up, seconds left to turn, and the turn's sign.
    struct Maneuver {
        float reverse = 0;
        float turn = 0;
        float dir = 0;
    };
    // Picks an item's start point for launch().
    using StartRule = std::function<Vec2(const Item&)>;

    // Screen size, the visible area's corners (points, y down) and the run's entries.
    Sim(Vec2 size, Vec2 visibleMin, Vec2 visibleMax, std::vector<DesktopEntry> entries);
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    // When set, every Sim built afterwards puts its dock at this x instead of bestDockX.
    static inline std::optional<float> dockXOverride;
    // The dock's x for a set of items on a screen of the given width: the candidate with the fewest
    // homes near it, nudged towards the centre.
    static float bestDockX(const std::vector<Item>& items, float width);

    // ---- Step loop and phase machine ----
    void step(float dt);
    void updatePhase(float dt);
    // "A la papelera" or "Archivado", plus " (simulación)" unless realRun.
    std::string doneStatus() const;

    // ---- Driving and docking ----
    void driveRaw(float vt, float wt, float dt);
    void integrateRobot(float dt);
    void followPath(float dt);
    void goDock(bool mid);
    // The reverse approach into the dock, one step; true in the step the robot snaps in.
    bool dockStep(float dt);
    Item* nearestRemaining();
    Vec2 clampToWalk(Vec2 p) const;
    bool insideKeepOut(Vec2 p) const;
    void pushOutOfDock();
    void landDock();

    // ---- Lanes ----
    void planLanes();

    // ---- Suction, swallowing and item physics ----
    void updateItems(float dt);
    // True when the body lies in the intake mouth and should be swallowed.
    bool applyField(Body& body, float mass, bool on, float dt);
    void startIngest(Item& item, BodyKey which);
    void detachLabel(Item& item);
    void pushOutOfDockItem(Body& body) const;
    void clampItem(Body& body, float pad) const;

    // ---- Emptying, flights and endings ----
    void prepareEmptying();
    void flyEmptying(float dt);
    void updateFlight(Item& item, float dt);
    void launch(const std::vector<std::pair<Item*, Vec2>>& pairs, const StartRule& from, Flight flight, float spread);
    void discard(CleanMode mode);
    void finishAfterAction(const std::vector<Item*>& returning);
    void putBack();
    void startTidy();

    // ---- Particles ----
    void updateParticles(float dt);
    // Before a particle is added: a list of more than 2300 loses its oldest 100.
    void trimParticles();

    // ---- Picking up and dropping the robot ----
    bool hitRobot(Vec2 p) const;
    void pickUp();
    void dropRobot();

    // ---- Derived points and sets (computed on demand) ----
    Vec2 intake() const;                        // 0.8R ahead of the centre
    std::pair<Vec2, Vec2> brushCenters() const; // right-hand brush first
    Vec2 bagPoint() const;                      // 1.5R behind the dock centre
    // Not protected, icon not gone, neither in the bin nor in the dock.
    static bool remains(const Item& item);
    bool anyItemRemains() const;
    // Cleaning, hunting, and returning while not finishing with an item remaining.
    bool sucking() const;
    // One closed-range single-precision draw from the run's generator.
    float uniform(float a, float b) { return rng.uniform(a, b); }
    // Runs `f(sink)` when the sound sink is there.
    template <class F>
    void sound(F&& f) const
    {
        if (auto sink = audio.lock())
            f(*sink);
    }

    // ---- State, in the order of the record ----
    const Vec2 size;                      // screen size in points
    const Wall wall;                      // visible area
    const float R = 92;                   // robot radius, points
    float speedScale = 1;                 // multiplies driving speeds and slew rates
    Vec2 pos;                             // robot centre
    float heading = -1.57079633f;         // −π/2: up the screen
    float v = 0;                          // forward speed, pt/s (negative when reversing)
    float w = 0;                          // turn rate, rad/s
    float brushAngle = 0;
    float brushSpeed = 0;                 // rad/s
    float lidarAngle = 0;
    float lidarSpeed = 0;                 // rad/s
    float bumper = 0;                     // bumper flash, 0 to 1
    float lift = 0;                       // eased lift of the held robot (frame driver)
    bool picked = false;                  // the user holds the robot
    float shake = 0;                      // 0 to 1
    float heavy = 0;                      // strain from a heavy item being swallowed, 0 to 1
    Vec3 led { 0.2f, 0.85f, 1.0f };       // status light
    float ledPulse = 0;                   // clock of the status-light pulse
    const Vec2 dockPos;                   // dock centre
    const Vec2 dockOut { 0.0f, -1.0f };   // unit vector out of the dock
    float dockDrop = 0;                   // drop-in animation, 0 to 1
    float dockAlpha = 1;
    float robotAlpha = 1;
    float bagFill = 0;                    // 0 to 1
    float bagGlow = 0;                    // 0 to 1
    std::vector<Item> items;              // one per entry, entry order; never resized
    std::vector<Particle> particles;      // room for 2500 reserved
    Phase phase = Phase::dropping;
    CleanMode mode = CleanMode::trash;
    bool skipFinalClick = false;          // discard automatically when the robot is done
    bool realRun = false;                 // the run works on the real desktop
    std::optional<CleanMode> discarded;   // the action carried out in the picture
    bool draining = false;                // the bag is being drained after a discard
    bool paused = false;
    float t = 0;                          // simulation time, seconds
    float phaseT = 0;                     // seconds in the current phase
    float scanSweep = 0;                  // angle swept so far while mapping
    float scanActive = 0;                 // mapping overlay intensity, 0 to 1
    int binCount = 0;
    std::int64_t binBytes = 0;
    int collected = 0;
    std::int64_t collectedBytes = 0;
    std::int64_t totalBytes = 0;
    int binCapacity = 1;                  // items the bin holds before a mid-run emptying
    float battery = 1;
    float distance = 0;                   // points driven
    float runTime = 0;                    // seconds shown to the user
    std::string status = "Calentando motores";
    std::optional<Vec2> mouse;            // pointer in view points; none when elsewhere or holding the robot
    std::vector<Vec2> trail;              // a point every 26 pt, oldest first
    float lastBump = -10;
    std::optional<Maneuver> maneuver;
    std::vector<Vec2> path;               // waypoints being followed
    int pathI = 0;
    float waypointT = 0;
    Item* huntTarget = nullptr;           // the straggler being chased, or none
    float huntT = 0;
    bool finishing = false;               // final return, not a mid-run emptying
    bool wasEmptyingMidRun = false;
    bool firstStop = true;
    int clogEvents = 0;                   // heavy icons swallowed (mass above 3.4)
    bool dockAligned = false;
    int swallowing = 0;                   // icons being swallowed right now
    std::weak_ptr<SimAudio> audio;        // the sound sink, not owned
    SeededRNG rng { 0x538454127b096493ull };
    float tickBudget = 0;                 // accumulator of mapping and landing ticks
    std::function<void()> onDoneOnce;     // fired once when the final emptying ends, then cleared
    std::shared_ptr<CatActor> cat;        // the run's cat, or none
    float emptyDuration = 3.6f;           // seconds of the current emptying
    float emptyCap = 5;                   // upper bound of an emptying's length
    float intakeWidth = 0.98f;            // intake mouth width, units of R
    float laneSpacing = 1.6f;             // distance between lanes, units of R
    std::vector<Item*> emptyQueue;        // bin items still to be blown into the bag
    float emptyAcc = 0;
    float emptyRate = 1;                  // items per second sent to the bag

private:
    // One step of each phase: its status line, then what the robot does next.
    void updateDropping(float dt);
    void updateUndocking(float dt);
    void updateScanning(float dt);
    void updateCleaningOrHunting(float dt);
    void updateReturning(float dt);
    void updateDocking(float dt);
    void updateEmptying(float dt);
    void updateTidying();
    void updatePuttingBack();
    void updateLeaving();

    // The rest of a step, after the phase, the robot, the items and the particles.
    void settleEffects(float dt);
    void drainBag(float dt);
    void spinParts(float dt);
    void setMotorSound();
    void updateBattery(float dt);

    void setPhase(Phase next);
    void chirp(std::initializer_list<SimAudio::Note> notes) const;

    std::vector<Item*> m_agitated; // scratch of updateItems: this step's agitated icons
};

} // namespace korvel
