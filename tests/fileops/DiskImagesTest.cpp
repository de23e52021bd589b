// ctest-lock: loop-devices (attaches or lists real loop devices; one such test at a time)
// Eject and remount against the stateful fake disk-image tool, and the real create/attach/detach
// verbs on loop devices where this machine allows them (root with /dev/loop-control).

#include "Korvel/core/Process.h"
#include "Korvel/platform/DiskImageReport.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

// Two image files in a sandbox, with their entries from the mount report. The sandbox is declared
// first because the two paths are built from it, and so it is destroyed last, after the destructor
// has run the tool in it.
struct Images {
    FileOpsSandbox box;
    fs::path ro = box.desktop() / "read-only.dmg";
    fs::path rw = box.desktop() / "writable.dmg";
    FileOps::DiskImage RO, RW;

    // Asks FileOps which tool to use, so the same helper drives the fake or the real one,
    // depending on the environment.
    int diskTool(std::vector<std::string> args) { return FileOps::tool(FileOps::diskImageTool().string(), args).status; }
    void makeAndAttach(const std::string& hidden = "-nobrowse")
    {
        writeTestFile(box.home.home() / "src" / "inside.txt", "x");
        const std::string src = (box.home.home() / "src").string();
        // Both images come from the same folder and differ in name and format: UDZO gives the
        // read-only one and UDRW the writable one.
        ASSERT_EQ(diskTool({"create", "-quiet", "-srcfolder", src, "-format", "UDZO", "-volname", "Korvel Test RO", "-ov", ro.string()}), 0);
        ASSERT_EQ(diskTool({"create", "-quiet", "-srcfolder", src, "-format", "UDRW", "-volname", "Korvel Test RW", "-ov", rw.string()}), 0);
        ASSERT_EQ(diskTool({"attach", hidden, "-noverify", "-noautofsck", ro.string()}), 0);
        ASSERT_EQ(diskTool({"attach", hidden, "-noverify", "-noautofsck", rw.string()}), 0);
        // The entries are taken from the report and not put together by hand, so they carry the
        // device and mount points the tool really chose.
        auto RO_ = find(ro);
        auto RW_ = find(rw);
        ASSERT_TRUE(RO_ && RW_);
        RO = *RO_;
        RW = *RW_;
    }
    // Asks for a fresh report on each call, and no value means the image is not mounted now.
    std::optional<FileOps::DiskImage> find(const fs::path& file) const
    {
        for (const auto& d : DiskImageReport::mounted())
            if (FileOps::samePath(d.image, file))
                return d;
        return std::nullopt;
    }
    ~Images()
    {
        // Looks the images up again instead of using the stored devices, as a remount may have
        // picked another one. Loop devices outlive the process, so whatever is still attached is
        // forced off here.
        for (const auto& d : DiskImageReport::mounted())
            if (FileOps::samePath(d.image, ro) || FileOps::samePath(d.image, rw))
                diskTool({"detach", d.device, "-force"});
    }
};

// The fixed position has no effect on the eject, but it must come back unchanged in the ejected
// entry.
FileOps::Ejectable ejectable(std::optional<std::int64_t> index, const FileOps::DiskImage& disk)
{
    return {index, disk, Vec2 {12.0f, 34.0f}};
}

TEST(DiskImages, EjectsTheReadOnlyImageAndNeverTheWritableOne)
{
    Images im;
    im.makeAndAttach();
    EXPECT_FALSE(im.RO.writable);
    EXPECT_TRUE(im.RW.writable);
    // The indexes 21 and 22 tie each result to its input: 21 must appear as done and 22 as failed
    // with its reason.
    FileOps::Outcome out = FileOps::eject({ejectable(21, im.RO), ejectable(22, im.RW)});
    EXPECT_EQ(out.done, std::vector<std::int64_t> {21});
    EXPECT_EQ(out.failed, (std::vector<FileOps::Failure> {{22, "Writable disk image"}}));
    ASSERT_EQ(out.ejected.size(), 1u);
    EXPECT_EQ(out.ejected[0], (FileOps::Ejected {im.RO.image, Vec2 {12.0f, 34.0f}, 21}));
    EXPECT_TRUE(out.trashed.empty());
    EXPECT_FALSE(im.find(im.ro));
    EXPECT_TRUE(im.find(im.rw));
    // The search text starts at the closing bracket, so whatever the log line puts before it does
    // not matter.
    EXPECT_NE(readTestFile(im.box.historyFile()).find("] eject: 1 ejected, 1 left mounted\n  ejected " + im.RO.image.string() + "\n"),
              std::string::npos);

    FileOps::mountHidden = true;
    EXPECT_EQ(FileOps::remount(out.ejected), 1);
    // Looked up anew, because a remount makes a new attachment with its own device and mount
    // point.
    auto again = im.find(im.ro);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->writable);
    ASSERT_FALSE(again->mountPoints.empty());
    EXPECT_NE(again->mountPoints.back().string().find("hidden"), std::string::npos) << "mounted hidden";
    EXPECT_NE(readTestFile(im.box.historyFile()).find("] undo eject: mounted 1 of 1\n"), std::string::npos);
}

TEST(DiskImages, ADeviceNowHoldingAnotherImageIsNotEjected)
{
    Images im;
    im.makeAndAttach();
    // Pairs the read-only image with the writable one's device. Detaching by device alone would
    // take the writable volume down, so the eject must check that the device still holds the image
    // named.
    FileOps::DiskImage forged {im.RO.image, im.RW.device, im.RO.mountPoints, false};
    FileOps::Outcome out = FileOps::eject({ejectable(23, forged)});
    EXPECT_EQ(out.failed, (std::vector<FileOps::Failure> {{23, "No longer mounted"}}));
    EXPECT_TRUE(im.find(im.ro) && im.find(im.rw));
}

TEST(DiskImages, ADeviceTakenByAnotherImageRightAfterTheDetachStillCountsAsEjected)
{
    Images im;
    im.makeAndAttach();
    // Loop devices are reused at once: another image is attached to the device that the detach has
    // just freed, before the eject takes its fresh report.
    const fs::path other = im.box.desktop() / "other.dmg";
    // Written by hand in the fake tool's own format, so it can be attached without a create step.
    writeTestFile(other, "PLUMETA-FAKE-DISK-IMAGE\nformat=UDZO\nvolname=Other\n");
    // Its existence marks that the swap has been done, so the script below acts after the first
    // successful detach only.
    const fs::path once = im.box.home.home() / "reused";
    // Passes every call to the fake tool and keeps its status. After the detach it writes the
    // freed number into the state, for example 4 from /dev/fake4, so that the attach that follows
    // gets that same device. It ends with the saved status, so the eject sees a plain successful
    // detach.
    const fs::path tool = writeScript(im.box.home.home() / "reusing-tool",
                                      "'" + built("plumeta-diskimage-fake").string() + "' \"$@\"; st=$?\n"
                                      "if [ \"$1\" = detach ] && [ $st -eq 0 ] && [ ! -e '" + once.string() + "' ]; then\n"
                                      "  touch '" + once.string() + "'\n"
                                      "  sed -i \"s/\\\"next\\\": [0-9]*/\\\"next\\\": ${2#/dev/fake}/\" '" + im.box.fakeState().string() + "'\n"
                                      "  '" + built("plumeta-diskimage-fake").string() + "' attach -nobrowse '" + other.string() + "' >/dev/null\n"
                                      "fi\nexit $st");
    // Switched on only now, so the images above were attached through the plain fake tool.
    im.box.env.set("PLUMETA_DISKIMAGE_TOOL", tool.string());
    FileOps::Outcome out = FileOps::eject({ejectable(21, im.RO)});
    EXPECT_EQ(out.done, std::vector<std::int64_t> {21});
    EXPECT_TRUE(out.failed.empty());
    ASSERT_EQ(out.ejected.size(), 1u) << "the undo must be able to mount it again";
    EXPECT_FALSE(im.find(im.ro));
    auto reused = im.find(other);
    ASSERT_TRUE(reused);
    // Proves that the device really was reused, without which the checks above would pass for the
    // wrong reason.
    EXPECT_EQ(reused->device, im.RO.device);
    EXPECT_EQ(FileOps::remount(out.ejected), 1);
    EXPECT_TRUE(im.find(im.ro));
}

TEST(DiskImages, AnImageInUseStaysMounted)
{
    Images im;
    im.makeAndAttach();
    // Marks the device as in use in the fake tool, which then refuses to detach it.
    ASSERT_EQ(im.diskTool({"busy", im.RO.device}), 0);
    FileOps::Outcome out = FileOps::eject({ejectable(21, im.RO)});
    EXPECT_EQ(out.failed, (std::vector<FileOps::Failure> {{21, "In use, so it stayed mounted"}}));
    EXPECT_TRUE(out.ejected.empty());
    EXPECT_TRUE(im.find(im.ro));
}

TEST(DiskImages, AnEjectableWithoutIndexLeavesNoDoneOrFailedEntry)
{
    Images im;
    im.makeAndAttach();
    // One image is refused and one ejected, so this covers both lists. The index is only for
    // reporting: the eject itself still happens and can be undone.
    FileOps::Outcome out = FileOps::eject({ejectable(std::nullopt, im.RW), ejectable(std::nullopt, im.RO)});
    EXPECT_TRUE(out.done.empty());
    EXPECT_TRUE(out.failed.empty());
    ASSERT_EQ(out.ejected.size(), 1u);
    EXPECT_EQ(out.ejected[0].index, std::nullopt);
}

TEST(DiskImages, EmptyListsStillLog)
{
    FileOpsSandbox box;
    // Empty input still writes both log lines, with zero counts.
    FileOps::Outcome out = FileOps::eject({});
    EXPECT_TRUE(out.done.empty() && out.failed.empty() && out.ejected.empty());
    EXPECT_EQ(FileOps::remount({}), 0);
    const std::string log = readTestFile(box.historyFile());
    EXPECT_NE(log.find("] eject: 0 ejected, 0 left mounted\n"), std::string::npos);
    EXPECT_NE(log.find("] undo eject: mounted 0 of 0\n"), std::string::npos);
}

TEST(DiskImages, AnImageFileDeletedAfterTheEjectIsNotRemounted)
{
    Images im;
    im.makeAndAttach();
    FileOps::Outcome out = FileOps::eject({ejectable(21, im.RO)});
    ASSERT_EQ(out.ejected.size(), 1u);
    // The ejected entry still names the file, so the remount has to cope with its absence: it
    // counts 0 of 1 and raises no error.
    fs::remove(im.ro);
    EXPECT_EQ(FileOps::remount(out.ejected), 0);
    EXPECT_NE(readTestFile(im.box.historyFile()).find("] undo eject: mounted 0 of 1\n"), std::string::npos);
}

TEST(DiskImages, AFailingToolLeavesEverythingNoLongerMounted)
{
    Images im;
    im.makeAndAttach();
    // With the tool failing, the report comes back empty. The eject therefore cannot find the
    // image and gives the same reason as for one already gone.
    im.box.env.set("PLUMETA_DISKIMAGE_FAKE_FAIL", "1");
    EXPECT_TRUE(DiskImageReport::mounted().empty());
    FileOps::Outcome out = FileOps::eject({ejectable(21, im.RO)});
    EXPECT_EQ(out.failed, (std::vector<FileOps::Failure> {{21, "No longer mounted"}}));
    // Turned off again so that the destructor can list and detach the images.
    im.box.env.set("PLUMETA_DISKIMAGE_FAKE_FAIL", "0");
}

// The real verbs: ext4 images on loop devices.
class RealDiskImages : public ::testing::Test {
protected:
    // Skipping here keeps the test body from running. The member below is already built by then,
    // so its environment can be changed.
    void SetUp() override
    {
        if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
            GTEST_SKIP() << "real disk images need root and /dev/loop-control";
        im.box.env.set("PLUMETA_DISKIMAGE_TOOL", built("plumeta-diskimage").string());
        ProcessResult probe = runProcess("losetup", {"--find"});
        if (!probe.succeeded())
            GTEST_SKIP() << "no free loop device";
        // Only whether the programs start is checked. The second is pointed at /dev/null, which
        // holds no file system, so its exit status says nothing of use.
        if (!runProcess("mke2fs", {"-V"}).started || !runProcess("tune2fs", {"-l", "/dev/null"}).started)
            GTEST_SKIP() << "no ext4 tools (e2fsprogs) to make images with";
    }
    Images im;
};

TEST_F(RealDiskImages, CreateAttachEjectRemountDetach)
{
    im.makeAndAttach();
    EXPECT_FALSE(im.RO.writable);
    EXPECT_TRUE(im.RW.writable);
    EXPECT_EQ(im.RO.device.rfind("/dev/loop", 0), 0u);
    // Asserted because the lines below index the first mount point.
    ASSERT_EQ(im.RO.mountPoints.size(), 1u);
    EXPECT_EQ(readTestFile(im.RO.mountPoints[0] / "inside.txt"), "x");
    EXPECT_EQ(im.RO.mountPoints[0].parent_path(), fs::path("/run/plumeta-diskimage")) << "hidden from the desktop";

    FileOps::Outcome out = FileOps::eject({ejectable(21, im.RO), ejectable(22, im.RW)});
    EXPECT_EQ(out.done, std::vector<std::int64_t> {21});
    EXPECT_FALSE(im.find(im.ro));
    // The stored entry dates from before the eject, so it still knows the old mount path.
    EXPECT_FALSE(fs::exists(im.RO.mountPoints[0])) << "its empty mount folder is removed";
    FileOps::mountHidden = true;
    EXPECT_EQ(FileOps::remount(out.ejected), 1);
    EXPECT_TRUE(im.find(im.ro));
}

TEST_F(RealDiskImages, AVolumeInUseIsNotDetachedUnlessForced)
{
    im.makeAndAttach();
    ASSERT_EQ(im.RO.mountPoints.size(), 1u);
    // A process working inside the volume keeps it busy.
    ProcessOptions inside;
    // A working folder inside the volume is enough for the kernel to refuse an ordinary unmount.
    inside.workingDirectory = im.RO.mountPoints[0];
    const fs::path started = im.box.home.home() / "holder-started";
    // The file is touched once the shell is already inside the volume, and the sleep keeps it
    // there during the eject. The word "sh" fills $0, so the path arrives as $1.
    std::thread holder([&] { runProcess("/bin/sh", {"-c", "touch \"$1\"; sleep 2", "sh", started.string()}, inside); });
    // Waits at most about 500 x 10 ms = 5 s for the signal.
    for (int i = 0; i < 500 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(started)) {
        // Joined before leaving, because destroying a thread that is still joinable ends the whole
        // process.
        holder.join();
        FAIL() << "the process inside the volume never started";
    }
    FileOps::Outcome out = FileOps::eject({ejectable(21, im.RO)});
    EXPECT_EQ(out.failed, (std::vector<FileOps::Failure> {{21, "In use, so it stayed mounted"}}));
    EXPECT_TRUE(im.find(im.ro));
    // Forced, the volume is let go at once and the device as soon as the last user leaves it.
    EXPECT_EQ(im.diskTool({"detach", im.RO.device, "-force"}), 0);
    holder.join();
    EXPECT_FALSE(im.find(im.ro));
}

TEST_F(RealDiskImages, ADeviceStillOpenForAMomentIsWaitedForAndCountsAsEjected)
{
    im.makeAndAttach();
    // A process holds the loop device itself open (as a probe does right after an unmount): the
    // kernel defers the release until it lets go.
    const fs::path started = im.box.home.home() / "holder-started";
    // The shell opens the device as descriptor 3 and holds it through the half-second sleep. The
    // file is touched after the open, so seeing it means the device is held.
    std::thread holder([&] {
        runProcess("/bin/sh", {"-c", "exec 3<\"$1\"; touch \"$2\"; sleep 0.5", "sh", im.RO.device, started.string()});
    });
    for (int i = 0; i < 500 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(started)) {
        holder.join();
        FAIL() << "the process holding the device never started";
    }
    // The volume itself is free, so the unmount works and only the release of the device is late.
    // The eject has to wait for that and not report the image as in use.
    FileOps::Outcome out = FileOps::eject({ejectable(21, im.RO)});
    holder.join();
    EXPECT_EQ(out.done, std::vector<std::int64_t> {21});
    EXPECT_TRUE(out.failed.empty()) << out.failed[0].reason;
    EXPECT_EQ(out.ejected.size(), 1u);
    EXPECT_FALSE(im.find(im.ro));
}

TEST_F(RealDiskImages, DetachTouchesOnlyLoopDevices)
{
    // A non-zero status is wanted for both. The second path begins like a loop device but leads to
    // /dev/sda, so comparing the start of the text would not be enough.
    EXPECT_NE(im.diskTool({"detach", "/dev/sda", "-force"}), 0);
    EXPECT_NE(im.diskTool({"detach", "/dev/loop0/../sda"}), 0);
}

TEST_F(RealDiskImages, CreateNeverReplacesWithoutOv)
{
    writeTestFile(im.box.home.home() / "src" / "a.txt", "a");
    // Stands where the image would go. Without -ov the create must fail and leave these contents
    // as they are.
    writeTestFile(im.ro, "mine");
    EXPECT_NE(im.diskTool({"create", "-srcfolder", (im.box.home.home() / "src").string(), "-format", "UDZO", "-volname", "V", im.ro.string()}), 0);
    EXPECT_EQ(readTestFile(im.ro), "mine");
}

} // namespace
} // namespace korvel
