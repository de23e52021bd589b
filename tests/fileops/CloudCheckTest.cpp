// The cloud self test as the command line runs it: plumeta --icloud-test.

#include "Korvel/core/Process.h"
#include "Korvel/platform/CloudFiles.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process, with the drive folder passed in the environment. With
// no root the variable is handed on without a value, which is different from an empty text.
ProcessResult icloudTest(std::optional<fs::path> root)
{
    ProcessOptions options;
    // Bounds the wait, so a child that hangs cannot hold up the suite for good.
    options.timeout = std::chrono::seconds(100);
    options.environment.emplace_back(cloudfiles::rootVariable,
                                     root ? std::optional<std::string>(root->string()) : std::nullopt);
    return runProcess(PLUMETA_BINARY_DIR "/plumeta", { "--icloud-test" }, options);
}

TEST(CloudSelfTest, WithoutACloudDriveItSaysSoOnceAndFails)
{
    TempHome home;
    auto run = icloudTest(std::nullopt);
    // Checked first, because exit status and output mean nothing if the program did not start.
    ASSERT_TRUE(run.started) << run.startError;
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "no iCloud Drive access: No such file or directory (this machine has no cloud drive)\n"
                       "SOME FAILED\n");
}

TEST(CloudSelfTest, ADriveFolderThatIsGoneIsNotCreated)
{
    TempHome home;
    // Neither "nube" nor "unidad" exists. Checking the parent below shows that no part of the path
    // was made.
    auto run = icloudTest(home.home() / "nube" / "unidad");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out.rfind("no iCloud Drive access: ", 0), 0u) << run.out;
    EXPECT_FALSE(fs::exists(home.home() / "nube"));
}

TEST(CloudSelfTest, PassesOnTheSimulatedDriveAndLeavesNothingBehind)
{
    TempHome home;
    fs::path drive = home.home() / "nube";
    // The drive has to exist beforehand, since the self test refuses a missing one.
    fs::create_directories(drive);
    auto run = icloudTest(drive);
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    // The whole output is compared, so an added, missing or reordered step fails here even when
    // the exit status is 0.
    EXPECT_EQ(run.out, "PASS test files became cloud-only stubs\n"
                       "PASS stub detected as cloud-only\n"
                       "PASS folder treated as possibly holding stubs\n"
                       "PASS stub and folder moved to Trash without Finder\n"
                       "PASS no download was needed: still a stub in the Trash\n"
                       "  trash location: local Trash\n"
                       "PASS undo brings both back\n"
                       "PASS still a stub after undo\n"
                       "PASS permanent delete works on a stub\n"
                       "ALL PASSED\n");
    EXPECT_TRUE(fs::is_empty(drive));
    // The trash may never have been created or may have been emptied again, and both count as
    // nothing left.
    EXPECT_TRUE(!fs::exists(home.trash() / "files") || fs::is_empty(home.trash() / "files"));
}

} // namespace
} // namespace korvel
