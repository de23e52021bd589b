#pragma once
// Placing desktop icons through the desktop shell (the position script, at most 60 icons a run).
// Returns at once; the completion runs once on the main queue with the last error text of the script
// runs, or none when every run succeeded. Positions are rounded to whole points, halves away from
// zero; a position that is not finite or lies beyond what a point can hold is left out.

#include "Korvel/core/Vec.h"
#include "Korvel/platform/FinderScripts.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::FileOps {

using IconPosition = std::pair<std::filesystem::path, Vec2>;

void setPositions(std::vector<IconPosition> positions, std::function<void(std::optional<std::string>)> done);

// The same with up to `perRun` icons a run. The undo sends all its icons in one run (allIcons), so
// the desktop's position store is written once, not once per batch.
inline constexpr std::size_t allIcons = static_cast<std::size_t>(-1);
void setPositions(std::vector<IconPosition> positions, std::size_t perRun,
                  std::function<void(std::optional<std::string>)> done);

// The arguments the position script gets for a list of icons (three per icon, at most `perRun`
// icons a run), in order. A run's arguments never exceed 512 KiB: a longer list takes more runs.
std::vector<std::vector<std::string>> positionBatches(const std::vector<IconPosition>& positions,
                                                      std::size_t perRun = FinderScripts::positionBatch);

} // namespace korvel::FileOps
