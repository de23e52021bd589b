#pragma once
// The disk-image tool's report of mounted images, a property list with the keys below (every other
// key is ignored by readers):
//
//   images            array, one dictionary per attached image, in report order
//     image-path        text: the image file
//     writeable         Boolean: attached with write access
//     system-entities   array of dictionaries: the image's devices and volumes
//       dev-entry         text: a device path (/dev/loop0, /dev/loop0p1, …)
//       mount-point       text, may be absent: where that entity's volume is mounted
//
// On Linux an attached image is a loop device: /sys/block/loopN/loop/backing_file names the image,
// /sys/block/loopN/ro tells whether it is read-only, and /proc/self/mountinfo where the device and
// its partitions are mounted. plumeta-diskimage builds the report from those (build/scan); the file
// operations and the desktop reader run the tool and read it back (parse/mounted).

#include "Korvel/core/FileOpsTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::DiskImageReport {

struct Entity {
    std::string devEntry;
    std::optional<std::string> mountPoint;
    bool operator==(const Entity&) const = default;
};

struct Image {
    std::string imagePath;
    bool writeable = true;
    std::vector<Entity> entities;
    bool operator==(const Image&) const = default;
};

// The attached loop devices, in device-number order, from a sysfs block folder and a mountinfo file.
std::vector<Image> scan(const std::filesystem::path& sysBlock = "/sys/block",
                        const std::filesystem::path& mountinfo = "/proc/self/mountinfo");

// The report as an XML property list.
std::string build(const std::vector<Image>& images);

// Reads a report: each image dictionary that has a textual image path, an array of entity
// dictionaries and at least one device entry, in order; the device is the shortest device entry
// (the first of equally short ones); an image whose report does not say it is read-only counts as
// writable. Anything unreadable gives an empty list.
std::vector<FileOps::DiskImage> parse(std::string_view report);

// The environment variable that names another tool (tests use a fake one).
inline constexpr const char* toolVariable = "PLUMETA_DISKIMAGE_TOOL";

// The tool: $PLUMETA_DISKIMAGE_TOOL when set, else plumeta-diskimage in the running executable's
// folder.
std::filesystem::path toolPath();

// Runs the tool with "info" "-plist" and reads its report; empty when it fails or cannot start.
std::vector<FileOps::DiskImage> mounted();

// The label of the volume mounted at a mount point, when the system names one.
std::optional<std::string> volumeName(const std::filesystem::path& mountPoint);

} // namespace korvel::DiskImageReport
