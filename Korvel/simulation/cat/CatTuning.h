#pragma once
// The cat's timings, speeds and distances in one place, beside the robot's (Tuning.h). Distances are
// points, speeds points per second, times seconds. Values written as "× size" are scaled by the
// cat's current size (floorSize on the floor). The run's float results depend on these exact
// values: changing one changes the pinned digests of the seeded cat runs.

namespace korvel::cattuning {

// ---- Body ----
inline constexpr float floorSize = 0.85f;       // the cat's scale on the floor (and when put down)
inline constexpr float bodyLength = 150.0f;     // × size: how far the body reaches past its centre
inline constexpr float touchReach = 88.0f;      // × size: a press this close touches the cat
inline constexpr float ridingReach = 92.0f;     // a press this close to the robot's centre touches a rider

// ---- Coming and going ----
inline constexpr float entryMargin = 60.0f;     // an entry point lies bodyLength × size + this off-screen …
inline constexpr float exitMargin = 80.0f;      // … an exit point this much
inline constexpr float entryBesideDock = 460.0f; // an entry through the dock's box moves this far sideways
inline constexpr float sitSpeed = 210.0f;       // walking in to sit and watch
inline constexpr float loafSpeed = 250.0f;      // walking in to loaf or crouch in the robot's lane
inline constexpr float mountSpeed = 230.0f;     // walking in to climb on the robot
inline constexpr float schemeSpeed = 320.0f;    // walking to a sabotage spot
inline constexpr float homeSpeed = 200.0f;      // walking back where it was picked up from
inline constexpr float strollSpeed = 190.0f;    // walking to another spot, or away for good
inline constexpr float fleeSpeed = 600.0f;      // running off after a fight, or into a hideout
inline constexpr float giveUpSpeed = 220.0f;    // walking off when the plan or the fight comes to nothing
inline constexpr float dodgeSpeed = 300.0f;     // stepping out of the robot's way, or leaving a long crouch
inline constexpr float peekSpeed = 90.0f;       // creeping out of a hideout to peek
inline constexpr float rehideSpeed = 480.0f;    // darting back in when the robot comes near a peeking cat
inline constexpr float dodgeStep = 340.0f;      // a dodge goes this far to the cat's side of the robot's line

// ---- Robot contact ----
inline constexpr float crouchReach = 198.0f;    // a crouching cat pounces on a robot this close ahead
inline constexpr float loafBumpReach = 166.0f;  // a robot this close ahead bumps a loafing cat
inline constexpr float wallRoom = 170.0f;       // the spots the cat walks or hops to lie this far inside the walls
inline constexpr float hopOffSide = 187.0f;     // a hop off the robot lands this far to its side …
inline constexpr float dropAside = 170.0f;      // … one from a drop onto the robot this far
inline constexpr float noteTime = 4.5f;         // the robot's note about the cat stays up this long

static_assert(exitMargin > entryMargin, "a leaving cat is out of sight before it vanishes");
static_assert(crouchReach > loafBumpReach, "a crouching cat springs before a loafing one is bumped");
static_assert(fleeSpeed > schemeSpeed && schemeSpeed > sitSpeed && sitSpeed > strollSpeed,
              "the cat runs off faster than it schemes, and schemes faster than it strolls");

} // namespace korvel::cattuning
