#pragma once
// Placing desktop icons through the desktop shell (the position script, at most 60 icons a run).
// Returns at once; the completion runs once on the main queue with the last error text of the script
// runs, or none when every run succeeded. Positions are rounded to whole points, halves away from
// zero; a position that is not finite or lies beyond what a point can hold is left out.

#include "Korvel/core/Vec.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::FileOps {

using IconPosition = std::pair<std::filesystem::path, Vec2>;

void setPositions(std::vector<IconPosition> positions, std::function<void(std::optional<std::string>)> done);

// The arguments the position script gets for a list of icons (three per icon), in order.
std::vector<std::vector<std::string>> positionBatches(const std::vector<IconPosition>& positions);

} // namespace korvel::FileOps
