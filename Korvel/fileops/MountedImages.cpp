/*
 * Forwards each request to the disk-image report and caches nothing here.
 */
#include "Korvel/fileops/MountedImages.h"

#include "Korvel/platform/DiskImageReport.h"

namespace korvel::FileOps {

std::vector<DiskImage> mountedImages() { return DiskImageReport::mounted(); }

} // namespace korvel::FileOps
