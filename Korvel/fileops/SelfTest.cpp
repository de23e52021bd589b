/*
 * Runs the real delete, Trash, undo, position and eject code on items it lays out itself, and
 * judges the results by the state of the disk or the mount report as well as by the returned
 * outcome. Later steps feed on earlier ones: the record of the Trash step goes into undo, and the
 * ejected records go into remount. Operations that report through a completion go through wait,
 * which pumps the main queue so that the completion can run. A failed check does not end the run;
 * an unusable sandbox or a test image that was not found does.
 */
#include "Korvel/fileops/SelfTest.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/CheckLines.h"
#include "Korvel/fileops/DiskImages.h"
#include "Korvel/fileops/Positions.h"
#include "Korvel/fileops/Refusal.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/fileops/Trash.h"
#include "Korvel/fileops/Undo.h"
#include "Korvel/platform/FinderScripts.h"

#include "Korvel/fileops/MountedImages.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>

namespace korvel::FileOps {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

using Checks::check;
using Checks::line;
using Checks::shortId;

// Quotes, an ampersand and $(…) mean something to a shell, yet without a slash the whole text is
// one valid file name.
const char* const kOddName = "it's \"odd\" & $(rm -rf x) name.txt";

// The modification date of the item itself.
std::optional<Clock::time_point> mod(const fs::path& p)
{
    // lstat reads the link's own date when the path is a symbolic link.
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return std::nullopt;
    using namespace std::chrono;
    // Seconds and nanoseconds are added before the cast, so the fraction of a second survives down
    // to the clock's own tick.
    return Clock::time_point(duration_cast<Clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

// Truncates, so a file left by an earlier run ends up with the same single byte. The stream is
// closed on return, so a mod() call afterwards reads the final date.
void writeX(const fs::path& p)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << 'x';
}

// Starts an operation that reports through a done action, and pumps the main queue until it did.
void wait(const std::function<void(std::function<void()>)>& operation)
{
    // The signal and the poll own the flag together, so a copy of the signal that outlives this
    // call still points at a live flag. The caller must pump here and not simply block, because
    // the completions arrive on the main queue that this thread serves.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    operation([finished] { finished->store(true); });
    dispatch::runMainUntil([finished] { return finished->load(); }, std::chrono::milliseconds(20));
}

// Looks for the target's own number, so the failure of one target cannot pass for that of another.
bool hasFailure(const Outcome& o, std::int64_t index)
{
    return std::any_of(o.failed.begin(), o.failed.end(), [&](const Failure& f) { return f.index == index; });
}

// The numbers of a position answer: the pieces between characters that are neither digits nor "-".
std::vector<float> numbersOf(const std::string& s)
{
    std::vector<float> out;
    std::string piece;
    auto flush = [&] {
        if (piece.empty())
            return;
        char* end = nullptr;
        // A piece counts only when strtof used it up to its end, which drops a lone "-" or "3-4".
        // For example "-12, 340" is cut into "-12" and "340" and gives {-12, 340}.
        float v = std::strtof(piece.c_str(), &end);
        if (end && *end == '\0')
            out.push_back(v);
        piece.clear();
    };
    for (char c : s) {
        if ((c >= '0' && c <= '9') || c == '-')
            piece += c;
        else
            flush();
    }
    // Text that ends in a digit has no separator behind its last number, so that number is still
    // waiting in piece.
    flush();
    return out;
}

// The sandbox may be used when it is absent, empty, or marked by an earlier run.
bool mayUse(const fs::path& s)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present here and is
    // turned down by the directory test below.
    if (!fs::exists(fs::symlink_status(s, ec)))
        return true;
    if (!fs::is_directory(s, ec))
        return false;
    // The marker must be a regular file itself; a link of that name does not count.
    if (fs::is_regular_file(fs::symlink_status(s / selfTestMarker, ec)))
        return true;
    // A folder that cannot be read sets ec and is refused.
    return fs::is_empty(s, ec) && !ec;
}

} // namespace

bool selfTest(const fs::path& sandbox)
{
    bool all = true;
    std::error_code ec;
    // The test's other paths are built from this one, so the root and the items below it share one
    // absolute spelling without "..".
    const fs::path S = fs::absolute(sandbox, ec).lexically_normal();
    if (!mayUse(S)) {
        check(all, false, "uses only an absent, empty or earlier self-test folder (" + S.string() + " holds other files)");
        return false;
    }

    // Step 0: the sandbox desktop. Set-up errors show up as failing checks.
    const fs::path desk = S / "desk", outside = S / "outside";
    fs::create_directories(desk, ec);
    fs::create_directories(outside, ec);
    // Written before the test items, so a run that breaks off after this point leaves a folder
    // that the next run accepts.
    writeX(S / selfTestMarker);
    const fs::path plain = desk / "plain.txt", odd = desk / kOddName, outsideFile = outside / "outside.txt";
    const fs::path changed = desk / "changed.txt", folder = desk / "folder", linkTarget = outside / "link-target.txt";
    const fs::path link = desk / "link.txt";
    writeX(plain);
    writeX(odd);
    writeX(outsideFile);
    writeX(changed);
    fs::create_directories(folder, ec);
    writeX(folder / "inner.txt");
    writeX(linkTarget);
    fs::create_symlink(linkTarget, link, ec);
    // changed.txt was written a moment ago, so a recorded date 5000 seconds in the past looks like
    // an edit made after the item was collected.
    const Clock::time_point stale = Clock::now() - std::chrono::seconds(5000);

    auto target = [](std::int64_t index, fs::path url, std::optional<Clock::time_point> modified = std::nullopt) {
        return Target {index, std::move(url), modified, Vec2 {0.0f, 0.0f}};
    };

    // Step 1: delete.
    const std::vector<Target> doomed {
        target(1, plain, mod(plain)),       target(2, odd),
        target(3, outsideFile),             target(4, desk / "../outside/outside.txt"),
        target(5, changed, stale),          target(6, desk / "already-gone.txt"),
        target(7, folder),                  target(8, link),
    };
    Outcome deleted;
    wait([&](std::function<void()> signal) {
        // The outcome is stored before the signal, because wait returns once the signal is seen
        // and the checks then read deleted. That wait also keeps the captured reference valid.
        deleteItems(doomed, desk, [&deleted, signal](Outcome o) { deleted = std::move(o); signal(); });
    });
    check(all, !entryExists(plain), "deletes a normal file");
    check(all, !entryExists(odd), "deletes a file with quotes and shell characters in its name");
    check(all, !entryExists(folder), "deletes a folder inside the root");
    check(all, entryExists(outsideFile) && hasFailure(deleted, 3), "refuses a file outside the root");
    // Targets 3 and 4 are the same file, named directly and through "..". Its survival alone would
    // not show that both were refused; the failure index does.
    check(all, entryExists(outsideFile) && hasFailure(deleted, 4), "refuses a ../ path escaping the root");
    check(all, entryExists(changed) && hasFailure(deleted, 5), "refuses a file changed since it was collected");
    check(all, hasFailure(deleted, 6), "reports a file that already vanished");
    // The link's target lies outside desk, so a delete that followed the link would reach past the
    // root.
    check(all, !entryExists(link) && entryExists(linkTarget), "removes a link without touching what it points to");

    // Step 2: the gate alone.
    check(all, refusal(target(9, desk), desk, {}).has_value(), "empty root refused as parent");

    // Step 3: to the Trash and back.
    const fs::path trip = desk / ("korvel-self-test-" + shortId() + ".txt");
    writeX(trip);
    Outcome trashed;
    wait([&](std::function<void()> signal) {
        trash({target(10, trip, mod(trip))}, desk, [&trashed, signal](Outcome o) { trashed = std::move(o); signal(); });
    });
    check(all, !entryExists(trip) && trashed.done == std::vector<std::int64_t> {10}, "moves a file to the Trash");
    // Checked apart from the move, since an item can leave its place without a known Trash
    // location, and the undo step has nothing to work on without this record.
    check(all, trashed.trashed.size() == 1, "gets the Trash location back");
    if (!trashed.failed.empty())
        line("  reason: " + trashed.failed.front().reason);

    // Step 4: undo.
    int restored = 0;
    wait([&](std::function<void()> signal) {
        undoTrash(trashed.trashed, [&restored, signal](int n) { restored = n; signal(); });
    });
    check(all, restored == 1 && entryExists(trip), "undo restores it under its original name");

    // Step 5: an icon position on the real desktop, set to where it already is.
    const std::string position = osascript(FinderScripts::firstIconPosition, {}).output;
    const std::string iconPath = osascript(FinderScripts::firstIconPath, {}).output;
    const std::vector<float> xy = numbersOf(position);
    // Anything but two numbers means that no position was read. The icon count then tells a
    // desktop without icons, which is skipped, from a query that failed.
    if (xy.size() != 2) {
        if (text::trim(osascript(FinderScripts::iconCount, {}).output) == "0")
            line("SKIP position script: the desktop has no icons to check");
        else
            check(all, false, "reads an icon position");
    } else {
        // The icon receives the coordinates just read from it, so the user's desktop should end as
        // it began. The two answers are compared as raw text, not as rounded numbers.
        std::optional<std::string> error;
        wait([&](std::function<void()> signal) {
            setPositions({{fs::path(text::trim(iconPath)), Vec2 {xy[0], xy[1]}}},
                         [&error, signal](std::optional<std::string> e) { error = std::move(e); signal(); });
        });
        const std::string again = osascript(FinderScripts::firstIconPosition, {}).output;
        check(all, !error && again == position, "position script runs and leaves the icon where it was");
    }

    // Step 6.
    line(std::string("desktop freeform: ") + (desktopIsFreeform() ? "true" : "false"));

    // Step 7: two test disk images, made and attached.
    const fs::path imageSrc = S / "image-src", ro = desk / "read-only.dmg", rw = desk / "writable.dmg";
    fs::create_directories(imageSrc, ec);
    writeX(imageSrc / "inside.txt");
    const std::string diskTool = diskImageTool().string();
    // UDZO is a compressed read-only format and UDRW a read/write one, which gives the later steps
    // one image of each kind; -ov replaces images left by an earlier run. The tool's answers are
    // dropped because the search in the mount report below shows whether the images were attached.
    tool(diskTool, {"create", "-quiet", "-srcfolder", imageSrc.string(), "-format", "UDZO", "-volname", "Korvel Test RO", "-ov", ro.string()});
    tool(diskTool, {"create", "-quiet", "-srcfolder", imageSrc.string(), "-format", "UDRW", "-volname", "Korvel Test RW", "-ov", rw.string()});
    tool(diskTool, {"attach", "-nobrowse", "-noverify", "-noautofsck", ro.string()});
    tool(diskTool, {"attach", "-nobrowse", "-noverify", "-noautofsck", rw.string()});

    auto isFile = [](const fs::path& file) { return [file](const DiskImage& d) { return samePath(d.image, file); }; };
    auto anyMounted = [&](const fs::path& file) {
        // Takes a fresh report on each call, since eject and remount change the mounts between
        // checks.
        const auto now = mountedImages();
        return std::any_of(now.begin(), now.end(), isFile(file));
    };
    // Step 12, whenever the test ends from here on: nothing of ours stays attached.
    struct ForcedDetach {
        std::function<void()> run;
        ~ForcedDetach() { run(); }
    } forcedDetach {[&] {
        // Finds the images by file when the test ends, not by the devices seen earlier, because a
        // remount may attach to another device. Other mounted images are left alone. The guard is
        // declared after ro, rw and diskTool, so these still exist when its destructor uses them.
        for (const DiskImage& d : mountedImages()) {
            if (samePath(d.image, ro) || samePath(d.image, rw))
                tool(diskTool, {"detach", d.device, "-force"});
        }
    }};

    std::optional<DiskImage> RO, RW;
    for (const DiskImage& d : mountedImages()) {
        if (!RO && samePath(d.image, ro))
            RO = d;
        if (!RW && samePath(d.image, rw))
            RW = d;
    }
    check(all, RO && RW && !(*RO == *RW), "finds both test disk images");
    check(all, RO && !RO->writable && RW && RW->writable, "tells read-only from writable");
    // The steps below dereference both records. On this return the guard still detaches whichever
    // image was attached.
    if (!RO || !RW)
        return all;

    // Step 8: a mounted image's file stays.
    Outcome refused;
    wait([&](std::function<void()> signal) {
        trash({target(20, ro, mod(ro))}, desk, [&refused, signal](Outcome o) { refused = std::move(o); signal(); });
    });
    check(all, entryExists(ro) && !refused.failed.empty() && refused.failed.front().reason == reason::imageMounted,
          "refuses to trash an image file while it's mounted");

    // Step 9: eject.
    const Outcome ejected = eject({Ejectable {21, *RO, Vec2 {0.0f, 0.0f}}, Ejectable {22, *RW, Vec2 {0.0f, 0.0f}}});
    // done must be exactly {21}: an outcome that also listed 22 would fail here.
    check(all, ejected.done == std::vector<std::int64_t> {21} && !anyMounted(ro), "ejects the read-only image");
    check(all, !ejected.failed.empty() && ejected.failed.front().index == 22 && anyMounted(rw),
          "refuses the writable one, which stays mounted");

    // Step 10: remount, hidden.
    mountHidden.store(true);
    // Only image 21 was ejected, so one record goes in and the count must be 1.
    const int remounted = remount(ejected.ejected);
    check(all, remounted == 1 && anyMounted(ro), "undo mounts it again");

    // Step 11: a record whose device now holds another image.
    DiskImage forged {RO->image, RW->device, RO->mountPoints, false};
    // The record pairs the read-only image's file with the device that the writable image still
    // holds, as an old record would after a device name was reused. Ejecting by device alone would
    // hit the wrong image. The record also says it is not writable, so that field cannot be the
    // ground for the refusal.
    const Outcome forgedOutcome = eject({Ejectable {23, forged, Vec2 {0.0f, 0.0f}}});
    check(all, !forgedOutcome.failed.empty() && forgedOutcome.failed.front().index == 23 && anyMounted(rw),
          "a device now holding a different image is refused");

    return all;
}

} // namespace korvel::FileOps
