#pragma once
// Every point where the robot's simulation involves the cat. The simulation calls only these free
// functions and never looks inside a CatActor, so a run without a cat needs nothing of the cat.
// Each function is a no-op (the documented neutral answer) when `sim.cat` is null.
//
// The implementations live with the cat (Korvel/simulation/cat/CatWiring.cpp).

#include "Korvel/core/Vec.h"

#include <optional>

namespace korvel {

class Sim;

// The cat's own step, the first thing of every simulation step (also while the run is paused).
// No cat: nothing.
void catUpdate(Sim& sim, float dt);

// The purr level target: 1 while the cat rides the robot and is not held; 0.3 while it is not held,
// is loafing, has no bumps and is not disturbed; else 0. No cat: 0.
float catPurrTarget(const Sim& sim);

// The cat is riding the robot and is not held (the robot's motor strains). No cat: false.
bool catRidesRobot(const Sim& sim);

// The cat is climbing onto the robot, or walking towards it to mount it (the mapping sweep waits for
// it). No cat: false.
bool catMounting(const Sim& sim);

// While the cat's note is showing (its noteUntil is later than sim.t): the raw value of its mood
// (0 supervisor, 1 loaf, 2 rider, 3 swatter, 4 saboteur, 5 coward), which picks the status line.
// No cat, or no note: none.
std::optional<int> catNoteMood(const Sim& sim);

// The cat is swatting the robot (the robot stands still). No cat: false.
bool catSwatting(const Sim& sim);

// The robot has just bumped the cat and must make its bump manoeuvre. Asked by the path following
// only when more than 1.2 s have passed since the last bump; may change the cat's state (a fight
// start answers false). No cat: false.
bool catRobotContact(Sim& sim);

// The cat's position (the bump manoeuvre turns away from it). No cat: the robot's position.
Vec2 catPosition(const Sim& sim);

// The aim point the robot should drive at instead of `aim` (the same one when the cat is not in the
// way). No cat: `aim`.
Vec2 catSteer(Sim& sim, Vec2 aim);

// The cat sits on this waypoint (the path following skips it). No cat: false.
bool catCovers(const Sim& sim, Vec2 waypoint);

} // namespace korvel
