#pragma once
// The mounted disk images, as the disk-image tool reports them (DiskImageReport.h): the tool is
// plumeta-diskimage next to the running executable, or the one PLUMETA_DISKIMAGE_TOOL names.

#include "Korvel/core/FileOpsTypes.h"

#include <vector>

namespace korvel::FileOps {

// In report order; empty when the tool fails, cannot start or prints something unreadable.
// Blocks while the tool runs.
std::vector<DiskImage> mountedImages();

} // namespace korvel::FileOps
