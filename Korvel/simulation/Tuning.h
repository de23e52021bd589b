#pragma once
// The simulation's constants in one place, with their units. Geometry derives from the robot radius
// R = 92 points; the folded values are written out (e.g. 276 = 3R) because the float results of the
// run depend on the exact literals. Times are seconds, speeds points per second, angles radians.

namespace korvel::tuning {

// ---- World ----
inline constexpr float R = 92.0f;                 // robot radius
inline constexpr float walkInset = 94.0f;         // R + 2: the robot centre stays this far inside the wall
inline constexpr float dockAboveBottom = 191.36f; // 2.08R: dock centre above the visible bottom …
inline constexpr float dockBottomGap = 6.0f;      // … plus a small gap
inline constexpr float bagBehind = 138.0f;        // 1.5R: the bag point behind the dock centre
inline constexpr float intakeAhead = 73.6f;       // 0.8R: intake point ahead of the centre
inline constexpr float brushAhead = 57.04f;       // 0.62R: brush centres ahead of the centre …
inline constexpr float brushSide = 66.24f;        // 0.72R: … and to each side
inline constexpr float labelBelow = 52.0f;        // a label's centre below its icon's
inline constexpr int particleReserve = 2500;      // room reserved so the list does not grow in a run
inline constexpr int particleCap = 2300;          // more than this before an addition …
inline constexpr int particleTrim = 100;          // … drops this many of the oldest

// ---- Bin and speed ----
inline constexpr int smallDesk = 41;              // below this many items the bin holds n + 1 (never full)
inline constexpr int binSharePercent = 55;        // otherwise 55 % of the items, rounded up
inline constexpr float speedBoostItems = 300.0f;  // speedScale = 1 + min(0.45, n / 300)
inline constexpr float speedBoostMax = 0.45f;

// ---- Dock placement ----
inline constexpr float dockEdgeMargin = 300.0f;   // candidates from 300 to width − 300 …
inline constexpr float dockCandidateStep = 60.0f; // … every 60
inline constexpr float dockCrowdRadius = 170.0f;  // homes closer than this count against a candidate
inline constexpr float dockCentreWeight = 0.002f; // per point away from the centre

// ---- Phase timing ----
inline constexpr float dropTime = 1.3f;           // dropping lasts this long
inline constexpr float landTime = 0.42f;          // the dock hits the floor
inline constexpr float undockDistance = 174.8f;   // 1.9R from the dock ends the undocking
inline constexpr float undockSpeed = 150.0f;
inline constexpr float scanRate = 2.1f;           // rad/s of the mapping sweep
inline constexpr float scanMountWait = 10.0f;     // longest wait for a mounting cat
inline constexpr float huntGiveUp = 7.0f;         // a straggler chased this long is swallowed where it is
inline constexpr float roarStart = 0.7f;          // the emptying's roar starts (and items fly) after this
inline constexpr float emptyTail = 1.6f;          // the emptying ends this long after emptyDuration
inline constexpr float tidyTime = 3.8f;
inline constexpr float putBackRoarOff = 2.4f;
inline constexpr float putBackTime = 3.9f;
inline constexpr float leaveTime = 0.6f;
inline constexpr float drainTime = 1.4f;          // a full bag drains in this long

// ---- Driving ----
inline constexpr float speedSlew = 720.0f;        // pt/s², times speedScale
inline constexpr float turnSlew = 12.0f;          // rad/s², times speedScale
inline constexpr float trailSpacing = 26.0f;
inline constexpr int trailLimit = 1600;
inline constexpr int trailDrop = 200;
inline constexpr float wallBumpGap = 0.9f;
inline constexpr float wallBumpSpeed = 90.0f;     // slower robots slide along the edge
inline constexpr float wallOvershoot = 0.3f;      // an overshoot this small is no contact
inline constexpr float maneuverGap = 1.2f;        // seconds since the last bump before a new one
inline constexpr float pointerReach = 112.0f;
inline constexpr float waypointTolerance = 41.4f; // 0.45R
inline constexpr float lastWaypointTolerance = 25.76f; // 0.28R
inline constexpr float waypointTimeout = 14.0f;
inline constexpr float lookAhead = 128.8f;        // 1.4R
inline constexpr float lookBlend = 82.8f;         // 0.9R
inline constexpr float returnAhead = 276.0f;      // 3R: the return point in front of the dock
inline constexpr float keepOutAlong = 184.0f;     // 2R: the box in front of the dock …
inline constexpr float keepOutSide = 211.6f;      // 2.3R: … and its half-width
inline constexpr float reverseSpeed = 110.0f;     // backing up in a manoeuvre
inline constexpr float maneuverTurnRate = 2.6f;

// ---- Docking ----
inline constexpr float dockAimFar = 64.4f;        // 0.7R: farther out, aim the back at the dock
inline constexpr float alignTolerance = 0.06f;
inline constexpr float lateralFix = 46.0f;        // 0.5R: closer in, correct the sideways offset
inline constexpr float snapDistance = 0.5f;

// ---- Dock landing ----
inline constexpr float kickRadius = 312.8f;       // 3.4R
inline constexpr float kickCentreBack = 46.0f;    // the kick's centre behind the dock centre
inline constexpr float kickStrength = 520.0f;
inline constexpr int landingDust = 70;

// ---- Lanes ----
inline constexpr float bandHalf = 0.62f;          // of the spacing: a band's half-height
inline constexpr float laneOverhang = 46.0f;      // 0.5R beyond the outermost icon
inline constexpr float detourHalfWidth = 216.2f;  // 2.35R either side of the dock
inline constexpr float detourDepth = 202.4f;      // 2.2R in front of the dock
inline constexpr float minLaneSpacing = 0.05f;    // units of R: a spacing of 0 or less would never end

// ---- Suction and item physics ----
inline constexpr float suctionReach = 230.0f;     // 2.5R from the intake
inline constexpr float suctionGain = 3300.0f;     // pt/s² at the intake for mass 1
inline constexpr float suctionRampBack = 27.6f;   // 0.3R behind the centre …
inline constexpr float suctionRampLength = 73.6f; // … ramping up to 46 ahead
inline constexpr float brushRadius = 57.04f;      // 0.62R
inline constexpr float brushSweep = 1300.0f;
inline constexpr float brushIn = 800.0f;
inline constexpr float brushSpin = 84.0f;
inline constexpr float mouthAhead = 9.2f;         // 0.1R
inline constexpr float mouthReach = 136.0f;       // 1.48R
inline constexpr float rimRadius = 108.0f;        // 1.17R
inline constexpr float labelMass = 0.32f;
inline constexpr float labelSwallowTime = 0.3f;
inline constexpr float iconPad = 26.0f;
inline constexpr float labelPad = 30.0f;
inline constexpr float separation = 54.0f;
inline constexpr int separationMin = 2;           // agitated icons needed for the separation pass …
inline constexpr int separationMax = 119;         // … and the most it handles (bounds its pair tests)
inline constexpr float labelLostTime = 0.8f;
inline constexpr float labelLostReach = 239.2f;   // 2.6R
inline constexpr float clogMass = 3.4f;           // heavier icons count as clog events
inline constexpr float heavyMass = 3.0f;          // heavier icons shake the robot and ring on landing
inline constexpr float dockItemAhead = 92.0f;     // the dock's box for items: R ahead …
inline constexpr float dockItemBehind = 211.6f;   // … 2.3R behind …
inline constexpr float dockItemSide = 133.4f;     // … and 1.45R to each side

// ---- Emptying and flights ----
inline constexpr float emptyPerItem = 0.09f;
inline constexpr float emptyMin = 2.2f;
inline constexpr float emptyShare = 0.9f;         // all items leave within 90 % of the emptying
inline constexpr float toBagTime = 0.42f;
inline constexpr float arcMax = 90.0f;
inline constexpr float arcShare = 0.12f;
inline constexpr float launchStagger = 0.72f;     // a flock leaves within 0.72 × spread
inline constexpr float landingTick = 0.35f;
inline constexpr float bagTick = 0.45f;
inline constexpr float finishSpread = 1.4f;
inline constexpr float putBackSpread = 2.9f;
inline constexpr float tidySpread = 3.0f;
inline constexpr float tidyRowStep = 104.0f;
inline constexpr float tidyTopRoom = 60.0f;
inline constexpr float tidyTop = 54.0f;
inline constexpr float tidyColumnGap = 126.0f;
inline constexpr float tidyEdgeRoom = 144.0f;
inline constexpr float tidyRight = 72.0f;

// ---- Particles ----
inline constexpr float dustRate = 44.0f;          // per second while sucking
inline constexpr float particlePullReach = 276.0f; // 3R from the intake
inline constexpr float particlePull = 2800.0f;
inline constexpr float particleEaten = 46.0f;     // 0.5R from the intake
inline constexpr float chipSpin = 9.0f;

static_assert(walkInset == R + 2.0f);
static_assert(keepOutAlong == 2.0f * R);
static_assert(returnAhead == 3.0f * R && returnAhead > keepOutAlong, "the return point lies outside the dock box");
static_assert(detourHalfWidth > keepOutSide, "a lane detour passes beside the dock box");
static_assert(detourDepth > keepOutAlong, "a lane detour passes in front of the dock box");
static_assert(particleCap + particleTrim < particleReserve + particleTrim && particleCap < particleReserve);
static_assert(lastWaypointTolerance < waypointTolerance);
static_assert(rimRadius < mouthReach, "the mouth reaches past the rim");

} // namespace korvel::tuning
