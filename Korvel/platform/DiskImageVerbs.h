#pragma once
// The verbs of plumeta-diskimage that change what is attached: create, attach and detach, with the
// arguments the disk-image operations and the self test pass. (The report, "info", lives in
// DiskImageReport.h.)
//
// An image is an ext4 file-system image made from a folder; a read-only format (any but UDRW) carries
// ext4's read-only feature, so the system itself refuses to mount it for writing. Attaching makes a
// loop device and mounts its volume: as root with losetup and mount, else through udisksctl where
// there is one. As root, "-nobrowse" mounts it in a private folder that the desktop shell never
// lists (/run/plumeta-diskimage/<volume name>, mode 0700), and otherwise in
// /media/root/<volume name>. udisks mounts only where it chooses, so through udisksctl a hidden
// attach leaves the volume unmounted (the image is attached all the same). Detach only ever touches
// loop devices, unmounts every volume of the image (lazily with -force) and removes the mount
// folders it made (and the private folder once it is empty); unforced, it returns once the kernel has let go of the device (it defers that
// while someone still has the device open), so the next report no longer lists it.
//
//   create [-quiet] -srcfolder DIR -format UDZO|UDRW|… -volname NAME [-ov] FILE
//   attach [-readonly] [-nobrowse] [-noverify] [-noautofsck] FILE
//   detach DEVICE [-force]
//
// Each verb prints its messages itself (errors on standard error) and gives the exit status: 0 on
// success; 16 when a volume is in use and the detach was not forced.

#include <optional>
#include <string>
#include <vector>

namespace korvel::DiskImageVerbs {

// The arguments of create, read the same way by the real tool and by the test stand-in.
struct CreateArgs {
    std::string source;                  // -srcfolder
    std::string format = "UDZO";         // -format
    std::string volumeName = "untitled"; // -volname
    std::string file;                    // the last argument that is not an option
    bool overwrite = false;              // -ov
    std::string unknownOption;           // the first option not listed above, if any ("-quiet" is known)
};
CreateArgs parseCreate(const std::vector<std::string>& args);

// "/dev/loop3" for "/dev/loop3" and "/dev/loop3p1"; none for anything that is not a loop device.
std::optional<std::string> loopDevice(const std::string& device);
// The loop device named after " as " in udisksctl's answer ("Mapped file x as /dev/loop3.").
std::optional<std::string> mappedDevice(const std::string& answer);

int create(const std::vector<std::string>& args);
int attach(const std::vector<std::string>& args);
int detach(const std::vector<std::string>& args);

} // namespace korvel::DiskImageVerbs
