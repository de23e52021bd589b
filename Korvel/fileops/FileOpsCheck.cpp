#include "Korvel/fileops/FileOpsCheck.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Text.h"
#include "Korvel/fileops/CheckLines.h"
#include "Korvel/fileops/DiskImages.h"
#include "Korvel/fileops/Positions.h"
#include "Korvel/fileops/Refusal.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/fileops/CheckInterrupt.h"
#include "Korvel/fileops/CheckSandbox.h"
#include "Korvel/fileops/Trash.h"
#include "Korvel/fileops/Undo.h"
#include "Korvel/platform/FinderScripts.h"
#include "Korvel/platform/Trash.h"

#include "Korvel/platform/DiskImageReport.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>

namespace korvel::FileOps {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

using Checks::check;
using Checks::line;
using Checks::shortId;

const char* const kOddName = "it's \"odd\" & $(rm -rf x) name.txt";

// The modification date of the item itself.
std::optional<Clock::time_point> mod(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return std::nullopt;
    using namespace std::chrono;
    return Clock::time_point(duration_cast<Clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

void writeX(const fs::path& p)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << 'x';
}

// Starts an operation that reports through a done action, and pumps the main queue until it did.
void wait(const std::function<void(std::function<void()>)>& operation)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    operation([finished] { finished->store(true); });
    dispatch::runMainUntil([finished] { return finished->load(); }, std::chrono::milliseconds(20));
}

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
    flush();
    return out;
}

// What a run has out of its folder, undone when the run ends, however it ends: the items it has in
// the Trash go back first (an image file among them would otherwise be attached from there), then
// its images are detached. A signal sent to our whole process group (a Ctrl-C) also reaches a tool
// that is just being started, before it is in a group of its own, and ends it before it ran: each
// part is therefore tried again while it has not worked.
class Cleanup {
public:
    Cleanup(std::string diskTool, std::vector<fs::path> images) : m_diskTool(std::move(diskTool)), m_images(std::move(images)) {}
    ~Cleanup()
    {
        for (int attempt = 0; attempt < 3 && !m_inTrash.empty(); ++attempt) {
            int back = 0;
            wait([&](std::function<void()> signal) { undoTrash(m_inTrash, [&back, signal](int n) { back = n; signal(); }); });
            if (back == static_cast<int>(m_inTrash.size()))
                break;
        }
        for (int attempt = 0; attempt < 3 && m_detach; ++attempt) {
            bool any = false;
            for (const DiskImage& d : DiskImageReport::mounted()) {
                if (std::any_of(m_images.begin(), m_images.end(), [&](const fs::path& p) { return samePath(d.image, p); })) {
                    tool(m_diskTool, {"detach", d.device, "-force"});
                    any = true;
                }
            }
            if (!any)
                break;
        }
    }
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;

    // Items that went to the Trash and are not back yet; `restored` once an undo brought them back.
    void trashed(const std::vector<Trashed>& records) { m_inTrash.insert(m_inTrash.end(), records.begin(), records.end()); }
    void restored() { m_inTrash.clear(); }
    // From the first attach on: the test's images are detached at the end (step 12).
    void detachAtEnd() { m_detach = true; }

private:
    std::string m_diskTool;
    std::vector<fs::path> m_images;
    std::vector<Trashed> m_inTrash;
    bool m_detach = false;
};

const char* refusalText(SandboxRefusal why)
{
    switch (why) {
    case SandboxRefusal::noPath: return "no folder given";
    case SandboxRefusal::relativePath: return "not an absolute path";
    case SandboxRefusal::notAFolder: return "not a folder";
    case SandboxRefusal::othersFiles: return "holds other files";
    case SandboxRefusal::inUse: return "another self test is using it";
    case SandboxRefusal::none: break;
    }
    return "";
}

// Whether `item`, at <folder>/desk/<name>, belongs to a run of the test that is over: its folder is
// gone, or has the marker and no live run holds it. A marker written the old way ("x", no lock)
// counts only once it is ten minutes old, since such a run may still be going.
bool ofFinishedRun(const fs::path& item, const fs::path& ours)
{
    if (item.parent_path().filename() != "desk")
        return false;
    const fs::path folder = item.parent_path().parent_path();
    const fs::path marker = folder / selfTestMarker;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec)))
        return true;
    if (!fs::is_regular_file(fs::symlink_status(marker, ec)))
        return false;
    if (samePath(folder, ours))
        return true;
    if (sandboxInUse(folder))
        return false;
    std::ifstream in(marker, std::ios::binary);
    std::string first;
    std::getline(in, first);
    const auto age = fs::file_time_type::clock::now() - fs::last_write_time(marker, ec);
    return !(first == "x" && (ec || age < std::chrono::minutes(10)));
}

// What runs that ended without their clean-up (killed, or of an older build) left outside their
// folders: their disk images stay attached and their file in the home Trash. Images are detached;
// the file goes back to its folder, or, when that is gone, out of the Trash.
void clearLeftovers(const fs::path& ours, const std::string& diskTool)
{
    for (const DiskImage& d : DiskImageReport::mounted()) {
        const fs::path name = d.image.filename();
        if ((name == "read-only.dmg" || name == "writable.dmg") && ofFinishedRun(d.image, ours))
            tool(diskTool, {"detach", d.device, "-force"});
    }
    static const std::regex tripName("korvel-self-test-[0-9A-F]{8}\\.txt");
    std::error_code ec;
    std::vector<fs::path> slots;
    for (auto it = fs::directory_iterator(Trash::homeTrash() / "files", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        slots.push_back(it->path());
    for (const fs::path& slot : slots) {
        auto info = Trash::infoFor(slot);
        if (!info || !std::regex_match(info->original.filename().string(), tripName) || !ofFinishedRun(info->original, ours))
            continue;
        if (Trash::putBack(slot, info->original).ok())
            continue;
        // Its folder is gone: nowhere to go back to, and the one-byte file is nobody's.
        if (!fs::exists(fs::symlink_status(info->original.parent_path(), ec)) &&
            fs::is_regular_file(fs::symlink_status(slot, ec)) && fs::file_size(slot, ec) == 1) {
            fs::remove(slot, ec);
            fs::remove(info->infoFile, ec);
        }
    }
}

// The steps of the test, in the folder `box` holds. Returns early, after its clean-up, when a signal
// came (CheckInterrupt.h).
bool run(CheckSandbox& box)
{
    bool all = true;
    std::error_code ec;
    const fs::path& S = box.root();
    const std::string diskTool = diskImageTool().string();
    clearLeftovers(S, diskTool);
    auto interrupted = [] {
        if (CheckInterrupt::pending() == 0)
            return false;
        line("  interrupted: undoing what the test left outside its folder");
        return true;
    };

    // Step 0: the sandbox desktop. Set-up errors show up as failing checks.
    const fs::path desk = S / "desk", outside = S / "outside";
    const fs::path plain = desk / "plain.txt", odd = desk / kOddName, outsideFile = outside / "outside.txt";
    const fs::path changed = desk / "changed.txt", folder = desk / "folder", linkTarget = outside / "link-target.txt";
    const fs::path link = desk / "link.txt";
    const fs::path trip = desk / ("korvel-self-test-" + shortId() + ".txt");
    const fs::path imageSrc = S / "image-src", ro = desk / "read-only.dmg", rw = desk / "writable.dmg";
    {
        std::vector<fs::path> made;
        for (const fs::path& p : {desk, outside, plain, odd, outsideFile, changed, folder, folder / "inner.txt", linkTarget,
                                  link, trip, imageSrc, imageSrc / "inside.txt", ro, rw})
            made.push_back(p.lexically_relative(S));
        box.plan(made);
    }
    struct RecordAtEnd {
        CheckSandbox& box;
        ~RecordAtEnd() { box.record(); }
    } recordAtEnd {box};
    Cleanup cleanup(diskTool, {ro, rw});
    fs::create_directories(desk, ec);
    fs::create_directories(outside, ec);
    writeX(plain);
    writeX(odd);
    writeX(outsideFile);
    writeX(changed);
    fs::create_directories(folder, ec);
    writeX(folder / "inner.txt");
    writeX(linkTarget);
    fs::create_symlink(linkTarget, link, ec);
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
        deleteItems(doomed, desk, [&deleted, signal](Outcome o) { deleted = std::move(o); signal(); });
    });
    check(all, !entryExists(plain), "deletes a normal file");
    check(all, !entryExists(odd), "deletes a file with quotes and shell characters in its name");
    check(all, !entryExists(folder), "deletes a folder inside the root");
    check(all, entryExists(outsideFile) && hasFailure(deleted, 3), "refuses a file outside the root");
    check(all, entryExists(outsideFile) && hasFailure(deleted, 4), "refuses a ../ path escaping the root");
    check(all, entryExists(changed) && hasFailure(deleted, 5), "refuses a file changed since it was collected");
    check(all, hasFailure(deleted, 6), "reports a file that already vanished");
    check(all, !entryExists(link) && entryExists(linkTarget), "removes a link without touching what it points to");
    if (interrupted())
        return false;

    // Step 2: the gate alone.
    check(all, refusal(target(9, desk), desk, {}).has_value(), "empty root refused as parent");

    // Step 3: to the Trash and back.
    writeX(trip);
    Outcome trashed;
    wait([&](std::function<void()> signal) {
        trash({target(10, trip, mod(trip))}, desk, [&trashed, signal](Outcome o) { trashed = std::move(o); signal(); });
    });
    cleanup.trashed(trashed.trashed);
    check(all, !entryExists(trip) && trashed.done == std::vector<std::int64_t> {10}, "moves a file to the Trash");
    check(all, trashed.trashed.size() == 1, "gets the Trash location back");
    if (!trashed.failed.empty())
        line("  reason: " + trashed.failed.front().reason);
    if (interrupted())
        return false;

    // Step 4: undo.
    int restored = 0;
    wait([&](std::function<void()> signal) {
        undoTrash(trashed.trashed, [&restored, signal](int n) { restored = n; signal(); });
    });
    if (restored == 1)
        cleanup.restored();
    check(all, restored == 1 && entryExists(trip), "undo restores it under its original name");
    if (interrupted())
        return false;

    // Step 5: an icon position on the real desktop, set to where it already is.
    const std::string position = osascript(FinderScripts::firstIconPosition, {}).output;
    const std::string iconPath = osascript(FinderScripts::firstIconPath, {}).output;
    const std::vector<float> xy = numbersOf(position);
    if (xy.size() != 2) {
        if (text::trim(osascript(FinderScripts::iconCount, {}).output) == "0")
            line("SKIP position script: the desktop has no icons to check");
        else
            check(all, false, "reads an icon position");
    } else {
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
    if (interrupted())
        return false;

    // Step 7: two test disk images, made and attached.
    fs::create_directories(imageSrc, ec);
    writeX(imageSrc / "inside.txt");
    tool(diskTool, {"create", "-quiet", "-srcfolder", imageSrc.string(), "-format", "UDZO", "-volname", "Korvel Test RO", "-ov", ro.string()});
    tool(diskTool, {"create", "-quiet", "-srcfolder", imageSrc.string(), "-format", "UDRW", "-volname", "Korvel Test RW", "-ov", rw.string()});
    cleanup.detachAtEnd(); // step 12, whenever the test ends from here on
    tool(diskTool, {"attach", "-nobrowse", "-noverify", "-noautofsck", ro.string()});
    tool(diskTool, {"attach", "-nobrowse", "-noverify", "-noautofsck", rw.string()});

    auto isFile = [](const fs::path& file) { return [file](const DiskImage& d) { return samePath(d.image, file); }; };
    auto anyMounted = [&](const fs::path& file) {
        const auto now = DiskImageReport::mounted();
        return std::any_of(now.begin(), now.end(), isFile(file));
    };

    std::optional<DiskImage> RO, RW;
    for (const DiskImage& d : DiskImageReport::mounted()) {
        if (!RO && samePath(d.image, ro))
            RO = d;
        if (!RW && samePath(d.image, rw))
            RW = d;
    }
    check(all, RO && RW && !(*RO == *RW), "finds both test disk images");
    check(all, RO && !RO->writable && RW && RW->writable, "tells read-only from writable");
    if (!RO || !RW || interrupted())
        return false;

    // Step 8: a mounted image's file stays.
    Outcome refused;
    wait([&](std::function<void()> signal) {
        trash({target(20, ro, mod(ro))}, desk, [&refused, signal](Outcome o) { refused = std::move(o); signal(); });
    });
    cleanup.trashed(refused.trashed); // only when the gate failed to stop it
    check(all, entryExists(ro) && !refused.failed.empty() && refused.failed.front().reason == reason::imageMounted,
          "refuses to trash an image file while it's mounted");
    if (interrupted())
        return false;

    // Step 9: eject.
    const Outcome ejected = eject({Ejectable {21, *RO, Vec2 {0.0f, 0.0f}}, Ejectable {22, *RW, Vec2 {0.0f, 0.0f}}});
    check(all, ejected.done == std::vector<std::int64_t> {21} && !anyMounted(ro), "ejects the read-only image");
    check(all, !ejected.failed.empty() && ejected.failed.front().index == 22 && anyMounted(rw),
          "refuses the writable one, which stays mounted");
    if (interrupted())
        return false;

    // Step 10: remount, hidden.
    mountHidden.store(true);
    const int remounted = remount(ejected.ejected);
    check(all, remounted == 1 && anyMounted(ro), "undo mounts it again");
    if (interrupted())
        return false;

    // Step 11: a record whose device now holds another image.
    DiskImage forged {RO->image, RW->device, RO->mountPoints, false};
    const Outcome forgedOutcome = eject({Ejectable {23, forged, Vec2 {0.0f, 0.0f}}});
    check(all, !forgedOutcome.failed.empty() && forgedOutcome.failed.front().index == 23 && anyMounted(rw),
          "a device now holding a different image is refused");
    return all && !interrupted();
}

} // namespace

bool selfTest(const fs::path& sandbox)
{
    CheckInterrupt interrupt;
    SandboxClaim claim = CheckSandbox::claim(sandbox, selfTestMarker);
    if (!claim.sandbox) {
        bool all = true;
        check(all, false, "uses only an absent, empty or earlier self-test folder (" + claim.at.string() + ": " +
                              refusalText(claim.refusal) + ")");
        return false;
    }
    const bool all = run(*claim.sandbox);
    claim.sandbox.reset();
    interrupt.endIfInterrupted();
    return all;
}

} // namespace korvel::FileOps
