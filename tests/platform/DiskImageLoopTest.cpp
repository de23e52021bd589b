// ctest-lock: loop-devices (attaches or lists real loop devices; one such test at a time)
// The disk-image report on a real loop device: an ext4 image attached read-only and mounted, as
// root only (CI runs as root; elsewhere the test is skipped). Everything attached is detached again.

#include "Korvel/platform/DiskImageReport.h"

#include "Korvel/core/Process.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

ProcessResult run(const std::string& tool, const std::vector<std::string>& args)
{
    return runProcess(tool, args, ProcessOptions { {}, {}, std::chrono::milliseconds(30000) });
}

class RealLoop : public ::testing::Test {
protected:
    TempDir dir;
    std::string device;
    bool mounted = false;

    void SetUp() override
    {
        if (::geteuid() != 0 || !fs::exists("/dev/loop-control"))
            GTEST_SKIP() << "needs root and loop devices";
        fs::create_directories(dir / "escritorio");
        fs::create_directories(dir / "Instalar");
        const fs::path image = dir / "escritorio" / "instalar.img";
        if (!run("truncate", { "-s", "8M", image.string() }).succeeded()
            || !run("mkfs.ext4", { "-q", "-F", "-L", "Instalar", image.string() }).succeeded())
            GTEST_SKIP() << "cannot make an ext4 image here";
        ProcessResult attach = run("losetup", { "-f", "--show", "-r", image.string() });
        if (!attach.succeeded())
            GTEST_SKIP() << "cannot attach a loop device: " << attach.err;
        device = attach.out.substr(0, attach.out.find('\n'));
        mounted = run("mount", { "-o", "ro", device, (dir / "Instalar").string() }).succeeded();
        ::setenv(DiskImageReport::toolVariable, PLUMETA_BINARY_DIR "/plumeta-diskimage", 1);
    }

    void TearDown() override
    {
        ::unsetenv(DiskImageReport::toolVariable);
        // A file system just mounted can be busy for a moment (the device's udev probe), and a mount
        // left behind keeps its loop device attached after the test: try again, then let go lazily.
        for (int attempt = 0; mounted && attempt < 20; ++attempt) {
            mounted = !run("umount", { (dir / "Instalar").string() }).succeeded();
            if (mounted)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (mounted)
            (void)run("umount", { "-l", (dir / "Instalar").string() });
        if (!device.empty())
            (void)run("losetup", { "-d", device });
    }
};

TEST_F(RealLoop, TheReportListsTheAttachedImage)
{
    auto images = DiskImageReport::mounted();
    auto it = std::find_if(images.begin(), images.end(),
                           [&](const FileOps::DiskImage& d) { return d.image == dir / "escritorio" / "instalar.img"; });
    ASSERT_NE(it, images.end());
    EXPECT_EQ(it->device, device);
    EXPECT_FALSE(it->writable);
    if (mounted) {
        EXPECT_EQ(it->mountPoints, (std::vector<fs::path> { dir / "Instalar" }));
    }
}

} // namespace
} // namespace korvel
