#pragma once
// The plain records and enumerations of the cleaning simulation: the run's phases, the end actions,
// an item's scripted flights, the physical state of an icon or label body, and a dust or chip particle.
// All are values; the renderer, the shell and the offline tools read them straight out of a Sim.

#include "Korvel/core/Vec.h"

#include <array>
#include <optional>
#include <string_view>

namespace korvel {

// The fourteen phases of a run, in the order a run goes through them.
enum class Phase : int {
    dropping = 0,
    undocking = 1,
    scanning = 2,
    cleaning = 3,
    hunting = 4,
    returning = 5,
    docking = 6,
    emptying = 7,
    done = 8,
    tidying = 9,
    tidied = 10,
    puttingBack = 11,
    leaving = 12,
    finished = 13,
};

inline constexpr std::array<Phase, 14> allPhases {
    Phase::dropping, Phase::undocking, Phase::scanning, Phase::cleaning, Phase::hunting,
    Phase::returning, Phase::docking, Phase::emptying, Phase::done, Phase::tidying,
    Phase::tidied, Phase::puttingBack, Phase::leaving, Phase::finished,
};

// The case name ("dropping", …, "puttingBack", …); the offline tools print it in their logs.
std::string_view phaseName(Phase phase);

// What a run does once the robot is done: arrange the icons, send everything to the Trash, or apply
// the classification. `delete_` carries a trailing underscore only because `delete` is a keyword.
enum class CleanMode : int { tidy = 0, trash = 1, delete_ = 2 };

inline constexpr std::array<CleanMode, 3> allCleanModes { CleanMode::tidy, CleanMode::trash, CleanMode::delete_ };

constexpr int rawValue(CleanMode mode) { return static_cast<int>(mode); }
// 0 to 2; any other value gives none.
std::optional<CleanMode> cleanModeFromRaw(long long raw);
// "tidy", "trash", "delete".
std::string_view cleanModeName(CleanMode mode);

// An item's scripted flight; none while it is not flying.
enum class Flight : int { none = 0, toBag = 1, toHome = 2, toTidy = 3 };

// Which of an item's two bodies an operation acts on.
enum class BodyKey { icon, label };

// The physical state of an icon or a label.
struct Body {
    Vec2 pos;               // points
    Vec2 vel;               // points per second
    float ang = 0;          // radians
    float angV = 0;         // radians per second
    float agit = 0;         // agitation from suction, 0 to 1: a wobble when drawn, loosens labels
    float pull = 0;         // progress of being swallowed, 0 to 1 (0.001 once swallowing starts)
    bool ingesting = false; // being swallowed
    bool gone = false;      // swallowed completely
    float seed = 0;         // per-body constant for the wobble phases
};

// A dust speck (chip 0) or a chip of a swallowed icon (chip 1).
struct Particle {
    Vec2 pos;
    Vec2 vel;
    float life = 0;     // seconds left
    float maxLife = 0;  // seconds at birth
    float size = 0;     // points
    Vec4 color;         // RGBA
    float chip = 0;
    float ang = 0;      // radians
};

} // namespace korvel
