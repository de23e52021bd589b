/*
 * Detaches read-only disk images and attaches them again, judging success by what the tool and the
 * mount report say. eject() looks up each image, detaches it, checks that it is gone and returns
 * Ejected records; remount() takes those records for the undo. Neither stops at a failure: the
 * loop goes on with the next image, and the log entry at the end sums up the run.
 */
#include "Korvel/fileops/DiskImages.h"

#include "Korvel/fileops/HistoryLog.h"
#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/fileops/Refusal.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/platform/DiskImageReport.h"

#include <sys/stat.h>

#include <algorithm>

namespace korvel::FileOps {

namespace fs = std::filesystem;

fs::path diskImageTool()
{
    return DiskImageReport::toolPath();
}

Outcome eject(const std::vector<Ejectable>& ejectables)
{
    Outcome out;
    const std::string toolPath = diskImageTool().string();
    for (const Ejectable& e : ejectables) {
        // Notes the reason only; the caller still has to `continue` to leave this image alone.
        auto fail = [&](const char* why) {
            if (e.index)
                out.failed.push_back({*e.index, why});
        };
        const std::vector<DiskImage> report = DiskImageReport::mounted();
        // Both must agree: the device alone could by now belong to another image, which would then
        // be detached instead.
        auto match = std::find_if(report.begin(), report.end(), [&](const DiskImage& d) {
            return d.device == e.disk.device && samePath(d.image, e.disk.image);
        });
        if (match == report.end()) {
            fail(reason::noLongerMounted);
            continue;
        }
        if (match->writable) {
            fail(reason::writableImage);
            continue;
        }
        const DiskImage image = *match;
        ToolAnswer detached = tool(toolPath, {"detach", image.device});
        bool gone = false;
        // On any other exit status `gone` stays false, and the image counts as in use without a
        // second report.
        if (detached.status == 0) {
            const std::vector<DiskImage> after = DiskImageReport::mounted();
            // The device may already hold another image (loop devices are reused at once); the
            // ejection failed only when the device still holds this one.
            gone = std::none_of(after.begin(), after.end(),
                                [&](const DiskImage& d) { return d.device == image.device && samePath(d.image, image.image); });
        }
        if (!gone) {
            fail(reason::inUse);
            continue;
        }
        if (e.index)
            out.done.push_back(*e.index);
        out.ejected.push_back({image.image, e.position, e.index});
    }

    // The second number is the rest of the list, whatever the reason: 3 ejectables with 2 ejected
    // give "2 ejected, 1 left mounted".
    std::string entry = "eject: " + std::to_string(out.ejected.size()) + " ejected, " +
                        std::to_string(ejectables.size() - out.ejected.size()) + " left mounted";
    for (const Ejected& r : out.ejected)
        entry += "\n  ejected " + escapeForLog(r.image.string());
    appendLog(entry);
    return out;
}

int remount(const std::vector<Ejected>& records)
{
    const std::string toolPath = diskImageTool().string();
    int mounted = 0;
    for (const Ejected& r : records) {
        struct stat st {};
        // A missing file is skipped but still counts in the total: of 3 records with one file
        // gone, the log says at best "mounted 2 of 3".
        if (::stat(r.image.c_str(), &st) != 0)
            continue;
        std::vector<std::string> args {"attach", "-readonly", "-noverify", "-noautofsck"};
        // Read anew for each record, so a change during the loop applies from the next image on.
        if (mountHidden.load())
            args.push_back("-nobrowse");
        args.push_back(r.image.string());
        if (tool(toolPath, args).status == 0)
            ++mounted;
    }
    appendLog("undo eject: mounted " + std::to_string(mounted) + " of " + std::to_string(records.size()));
    return mounted;
}

} // namespace korvel::FileOps
