#pragma once
// Ejecting the read-only disk images that a run collected, and mounting them again on undo.
//
// The disk-image tool is plumeta-diskimage next to the running executable, or the program named by
// PLUMETA_DISKIMAGE_TOOL (tests point it at a fake that keeps its state in a file). Every ejection
// takes a fresh report (DiskImageReport::mounted()), so nothing is cached between calls. A
// writable image is never ejected. Both operations are synchronous: they block while the tool runs,
// so call them off the main thread. Each writes one history-log entry, also for an empty list.

#include "Korvel/core/FileOpsTypes.h"

#include <filesystem>
#include <vector>

namespace korvel::FileOps {

// The disk-image tool's path (DiskImageReport::toolPath), from the environment at the time of the call.
std::filesystem::path diskImageTool();

// For each ejectable in order: a fresh report; the image with the same device whose file is at the
// same place, else "No longer mounted"; a writable one fails with "Writable disk image"; otherwise
// "detach <device>", which counts when the tool exits 0 and the report no longer lists that device
// with that image (the device may already hold another one), else
// "In use, so it stayed mounted". An ejectable without an index records its Ejected record but no
// done or failed entry.
Outcome eject(const std::vector<Ejectable>& ejectables);

// Mounts each record's image again, read-only ("-nobrowse": hidden, while mountHidden is set);
// skips records whose image file is gone; returns how many mounted.
int remount(const std::vector<Ejected>& records);

} // namespace korvel::FileOps
