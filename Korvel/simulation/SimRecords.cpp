/*
 * Turns phases and modes into fixed names and raw integers into modes, with no shared state; the
 * returned views point at string literals, so they never dangle.
 */
#include "Korvel/simulation/SimRecords.h"

namespace korvel {

std::string_view phaseName(Phase phase)
{
    switch (phase) {
    case Phase::dropping: return "dropping";
    case Phase::undocking: return "undocking";
    case Phase::scanning: return "scanning";
    case Phase::cleaning: return "cleaning";
    case Phase::hunting: return "hunting";
    case Phase::returning: return "returning";
    case Phase::docking: return "docking";
    case Phase::emptying: return "emptying";
    case Phase::done: return "done";
    case Phase::tidying: return "tidying";
    case Phase::tidied: return "tidied";
    case Phase::puttingBack: return "puttingBack";
    case Phase::leaving: return "leaving";
    case Phase::finished: return "finished";
    }
    // Reached only by a value cast from outside the enumeration, such as 14.
    return "unknown";
}

std::optional<CleanMode> cleanModeFromRaw(long long raw)
{
    // Checked before the narrowing cast, so a huge value cannot wrap into range; a fourth mode
    // would need the 2 raised.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<CleanMode>(raw);
}

std::string_view cleanModeName(CleanMode mode)
{
    switch (mode) {
    case CleanMode::tidy: return "tidy";
    case CleanMode::trash: return "trash";
    case CleanMode::delete_: return "delete";
    }
    return "unknown";
}

} // namespace korvel
