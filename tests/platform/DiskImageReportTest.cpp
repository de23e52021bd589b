// ctest-lock: loop-devices (attaches or lists real loop devices; one such test at a time)
#include "Korvel/platform/DiskImageReport.h"

#include "fixtures/TempHome.h"

#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
const fs::path fixtures = fs::path(PLUMETA_FIXTURES_DIR) / "desktop" / "diskimage";

TEST(DiskImageReport, ReadsTheKeysItNeedsAndSkipsIncompleteImages)
{
    auto images = DiskImageReport::parse(readTestFile(fixtures / "two-images.plist"));
    // Only images with enough data are returned, so this count also covers the skipping of
    // incomplete ones.
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].image, "/home/ana/Escritorio/instalar.dmg"); // standardised
    EXPECT_EQ(images[0].device, "/dev/loop3");                       // the shorter entry
    EXPECT_EQ(images[0].mountPoints, (std::vector<fs::path> { "/media/ana/Instalar" }));
    EXPECT_FALSE(images[0].writable);
    EXPECT_EQ(images[1].device, "/dev/loop4");                       // equally short: the first
    EXPECT_TRUE(images[1].writable);
    EXPECT_EQ(images[2].image, "/srv/sin-dato.img");
    EXPECT_TRUE(images[2].writable);                                 // not said read-only: writable
    EXPECT_TRUE(images[2].mountPoints.empty());
}

TEST(DiskImageReport, AMountPointWithATrailingSlashKeepsItsFolderName)
{
    const std::string report = "<plist><dict><key>images</key><array><dict>"
                               "<key>image-path</key><string>/srv/instalar.dmg</string>"
                               "<key>writeable</key><false/>"
                               "<key>system-entities</key><array><dict>"
                               "<key>dev-entry</key><string>/dev/loop7</string>"
                               "<key>mount-point</key><string>/media/ana/Instalar/</string>"
                               "</dict></array></dict></array></dict></plist>";
    auto images = DiskImageReport::parse(report);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].mountPoints.size(), 1u);
    // In std::filesystem the filename of a path ending in a slash is empty, so the slash has to be
    // gone before the path is stored or the volume would have no name.
    EXPECT_EQ(images[0].mountPoints[0].filename(), "Instalar");
}

TEST(DiskImageReport, UnreadableReportsAreEmpty)
{
    // Each report breaks at a different depth: no text, no markup, no dictionary at the top,
    // images that are not an array, and an array entry that is not a dictionary.
    for (std::string report : { "", "no plist", "<plist><array/></plist>",
                                "<plist><dict><key>images</key><string>x</string></dict></plist>",
                                "<plist><dict><key>images</key><array><string>x</string></array></dict></plist>" })
        EXPECT_TRUE(DiskImageReport::parse(report).empty()) << report;
}

TEST(DiskImageReport, BuiltReportReadsBack)
{
    // The first image has an unmounted whole device and a mounted partition; the second has markup
    // characters in its path, which build() must escape and parse() must turn back.
    std::vector<DiskImageReport::Image> images {
        { "/a/uno.img", false, { { "/dev/loop0", std::nullopt }, { "/dev/loop0p1", "/media/u/Uno" } } },
        { "/b/dos <&>.img", true, { { "/dev/loop1", "/media/u/Dos" } } },
    };
    auto back = DiskImageReport::parse(DiskImageReport::build(images));
    ASSERT_EQ(back.size(), 2u);
    // The device is the whole loop device although the mount point belongs to its partition: mount
    // points are gathered from all entities, while the shortest entry names the device.
    EXPECT_EQ(back[0], (FileOps::DiskImage { "/a/uno.img", "/dev/loop0", { "/media/u/Uno" }, false }));
    EXPECT_EQ(back[1], (FileOps::DiskImage { "/b/dos <&>.img", "/dev/loop1", { "/media/u/Dos" }, true }));
    EXPECT_TRUE(DiskImageReport::parse(DiskImageReport::build({})).empty());
}

TEST(DiskImageReport, ScansLoopDevicesAndTheirMounts)
{
    // Both sources are parameters, so fixture files stand in for the live system and no real loop
    // device is needed.
    auto images = DiskImageReport::scan(fixtures / "sys" / "block", fixtures / "mountinfo");
    ASSERT_EQ(images.size(), 2u); // loop1 holds no image
    EXPECT_EQ(images[0].imagePath, "/home/ana/Escritorio/instalar con espacio.img");
    EXPECT_FALSE(images[0].writeable);
    // A partition mounted in two places gives one entity per mount point, and the unmounted whole
    // device still gets an entity without one. The space in the mount point also matters, since
    // mountinfo writes spaces as octal escapes.
    EXPECT_EQ(images[0].entities,
              (std::vector<DiskImageReport::Entity> { { "/dev/loop0", std::nullopt },
                                                      { "/dev/loop0p1", "/media/ana/Instalar Disco" },
                                                      { "/dev/loop0p1", "/mnt/otra" } }));
    EXPECT_EQ(images[1].imagePath, "/srv/borrada.img");
    EXPECT_TRUE(images[1].writeable);
}

// Replaces the disk-image tool with a shell script through the environment variable that names it.
// TearDown clears the variable, so a script in a deleted folder is not left configured for the
// next test.
class Tool : public ::testing::Test {
protected:
    TempDir dir;
    void TearDown() override { ::unsetenv(DiskImageReport::toolVariable); }

    void fakeTool(const std::string& body)
    {
        writeTestFile(dir / "tool", "#!/bin/sh\n" + body);
        ::chmod((dir / "tool").c_str(), 0755);
        ::setenv(DiskImageReport::toolVariable, (dir / "tool").c_str(), 1);
    }
};

TEST_F(Tool, MountedImagesComeFromTheToolsReport)
{
    // The script exits with 3 unless it is called with exactly these two arguments, so getting
    // three images also proves how the tool is called.
    fakeTool("[ \"$1 $2\" = \"info -plist\" ] || exit 3\ncat '" + (fixtures / "two-images.plist").string() + "'\n");
    EXPECT_EQ(DiskImageReport::mounted().size(), 3u);
}

TEST_F(Tool, AFailingOrMissingToolGivesNoImages)
{
    // The script prints a complete report and then fails, which shows that the exit status decides
    // and the output of a failed run is dropped.
    fakeTool("cat '" + (fixtures / "two-images.plist").string() + "'\nexit 1\n");
    EXPECT_TRUE(DiskImageReport::mounted().empty());
    ::setenv(DiskImageReport::toolVariable, (dir / "nada").c_str(), 1);
    EXPECT_TRUE(DiskImageReport::mounted().empty());
}

TEST_F(Tool, TheRealToolReportsInTheSameFormat)
{
    ::setenv(DiskImageReport::toolVariable, PLUMETA_BINARY_DIR "/plumeta-diskimage", 1);
    // Whatever is attached on this machine, the report parses and lists only what scan() sees.
    // Other tests attach and detach loop devices while this one runs, so the two looks may see
    // different moments: a few tries find a quiet one, while a format mismatch never agrees.
    std::size_t viaTool = 0, inProcess = 1;
    // The counts start out different so that the loop runs at least once. It sleeps before each
    // try but the first, so twenty tries wait 1.9 seconds at most.
    for (int attempt = 0; attempt < 20 && viaTool != inProcess; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        viaTool = DiskImageReport::mounted().size();
        // The scan goes through build() and parse() as well, so whatever parse() leaves out is
        // missing from both counts.
        inProcess = DiskImageReport::parse(DiskImageReport::build(DiskImageReport::scan())).size();
    }
    EXPECT_EQ(viaTool, inProcess);
    ::unsetenv(DiskImageReport::toolVariable);
    // Without the variable the path falls back to the tool's regular name.
    EXPECT_EQ(DiskImageReport::toolPath().filename(), "plumeta-diskimage");
}

} // namespace
} // namespace korvel
