// ctest-lock: loop-devices (attaches or lists real loop devices; one such test at a time)
// plumeta --fileops-test in a sandboxed HOME, as CI runs it: with the fake disk-image tool, with the
// fake made to fail, on a folder that is not the test's own, and on real loop devices where allowed.

#include "Korvel/core/Process.h"
#include "Korvel/platform/DiskImageReport.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

// What the tests keep of one self-test run. Standard error is dropped, so a failing assertion can
// show only `out`.
struct ModeRun {
    int status = -1;
    std::string out;
};

// Passes nothing but the flag and the folder, so whatever a test wants to change goes into its
// FileOpsSandbox before this call. A program that does not start is recorded with EXPECT, because
// the ASSERT macros cannot be used in a function that returns a value.
ModeRun selfTest(const fs::path& dir)
{
    ProcessResult r = runProcess(built("plumeta"), {"--fileops-test", dir.string()});
    EXPECT_TRUE(r.started) << r.startError;
    return {r.exitStatus, r.out};
}

bool hasLine(const std::string& out, const std::string& line)
{
    // The added newlines make this a whole-line match: in "PASS a\nFAIL b\n" the line "PASS a" is
    // found, even at the very start, but "PASS" alone is not. A last line without its newline does
    // not count.
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The texts must equal the program's output after "PASS " character by character, so a reworded
// check has to change here too. Their order is not tested. The icon position check is left out
// because its result depends on what lies on the desktop.
const std::vector<std::string> kChecks {
    "deletes a normal file",
    "deletes a file with quotes and shell characters in its name",
    "deletes a folder inside the root",
    "refuses a file outside the root",
    "refuses a ../ path escaping the root",
    "refuses a file changed since it was collected",
    "reports a file that already vanished",
    "removes a link without touching what it points to",
    "empty root refused as parent",
    "moves a file to the Trash",
    "gets the Trash location back",
    "undo restores it under its original name",
    "finds both test disk images",
    "tells read-only from writable",
    "refuses to trash an image file while it's mounted",
    "ejects the read-only image",
    "refuses the writable one, which stays mounted",
    "undo mounts it again",
    "a device now holding a different image is refused",
};

bool nothingAttachedFrom(const fs::path& dir)
{
    // rfind from position 0 can match only at the start, which makes this a prefix test on the
    // image path. An empty list gives true.
    for (const auto& d : DiskImageReport::mounted())
        if (d.image.string().rfind(dir.string(), 0) == 0)
            return false;
    return true;
}

TEST(SelfTestMode, PassesInTheSandboxAndSkipsThePositionOnAnEmptyDesktop)
{
    FileOpsSandbox box;
    const fs::path dir = box.home.home() / "scratch";
    ModeRun r = selfTest(dir);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto& name : kChecks)
        EXPECT_TRUE(hasLine(r.out, "PASS " + name)) << name << "\n" << r.out;
    EXPECT_TRUE(hasLine(r.out, "SKIP position script: the desktop has no icons to check")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "desktop freeform: true")) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
    // "ALL PASSED\n" has 11 characters. The size is tested first because the unsigned subtraction
    // would wrap on shorter output and substr would throw.
    EXPECT_TRUE(r.out.size() >= 11 && r.out.substr(r.out.size() - 11) == "ALL PASSED\n") << r.out;
    EXPECT_TRUE(nothingAttachedFrom(dir));
    // What the test leaves behind, and nothing run from the odd name.
    EXPECT_TRUE(fs::exists(dir / "desk" / "changed.txt"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "outside.txt"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "link-target.txt"));
    // Two images were attached and the writable one was refused, hence one ejected and one left.
    // The bracket and the newline tie the text to the end of a history line.
    EXPECT_NE(readTestFile(box.historyFile()).find("] eject: 1 ejected, 1 left mounted\n"), std::string::npos);

    // A second run over its own folder works again.
    ModeRun again = selfTest(dir);
    EXPECT_EQ(again.status, 0) << again.out;
}

TEST(SelfTestMode, ChecksThePositionWhenTheDesktopHasAnIcon)
{
    FileOpsSandbox box;
    // One visible file is enough to turn the SKIP line of the empty desktop into a real check.
    writeTestFile(box.desktop() / "icon.txt", "x");
    ModeRun r = selfTest(box.home.home() / "scratch");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(hasLine(r.out, "PASS position script runs and leaves the icon where it was")) << r.out;
    EXPECT_EQ(r.out.find("SKIP"), std::string::npos);
    EXPECT_TRUE(fs::exists(box.desktop() / "icon.txt"));
}

TEST(SelfTestMode, AFailingDiskImageToolFailsItsChecksAndLeavesNothingMounted)
{
    FileOpsSandbox box;
    box.env.set("PLUMETA_DISKIMAGE_FAKE_FAIL", "1");
    const fs::path dir = box.home.home() / "scratch";
    ModeRun r = selfTest(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(hasLine(r.out, "FAIL finds both test disk images")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "FAIL tells read-only from writable")) << r.out;
    // Searched without PASS or FAIL in front, so the check must not have been reported with either
    // result.
    EXPECT_EQ(r.out.find("ejects the read-only image"), std::string::npos) << "the test stops after the missing images";
    EXPECT_TRUE(hasLine(r.out, "PASS undo restores it under its original name")) << "the other steps still ran";
    EXPECT_TRUE(r.out.size() >= 12 && r.out.substr(r.out.size() - 12) == "SOME FAILED\n") << r.out;
    // Switched back before this process asks for the mounted images itself, so that an empty list
    // is not merely the forced failure.
    box.env.set("PLUMETA_DISKIMAGE_FAKE_FAIL", "0");
    EXPECT_TRUE(DiskImageReport::mounted().empty());
}

TEST(SelfTestMode, AFolderOfSomeoneElsesFilesIsRefusedUntouched)
{
    FileOpsSandbox box;
    const fs::path dir = box.home.home() / "Documentos";
    // The folder holds a file but no marker of an earlier run.
    writeTestFile(dir / "desk" / "plain.txt", "my own plain.txt");
    ModeRun r = selfTest(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("FAIL ", 0), 0u) << r.out;
    EXPECT_TRUE(hasLine(r.out, "SOME FAILED"));
    EXPECT_EQ(readTestFile(dir / "desk" / "plain.txt"), "my own plain.txt");
    // A full run leaves this folder behind, so its absence shows that the refusal came before the
    // set-up.
    EXPECT_FALSE(fs::exists(dir / "outside"));
    EXPECT_FALSE(fs::exists(box.historyFile())) << "no operation ran";
}

TEST(SelfTestMode, PassesOnRealLoopDevices)
{
    // The returned value holds the reason why real devices cannot be used here, and it becomes the
    // skip message.
    if (auto why = whyNoRealDiskImages())
        GTEST_SKIP() << *why;
    FileOpsSandbox box;
    // Has to be set before the run, which otherwise would not use the real tool.
    box.env.set("PLUMETA_DISKIMAGE_TOOL", built("plumeta-diskimage").string());
    const fs::path dir = box.home.home() / "scratch";
    ModeRun r = selfTest(dir);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const auto& name : kChecks)
        EXPECT_TRUE(hasLine(r.out, "PASS " + name)) << name << "\n" << r.out;
    EXPECT_TRUE(nothingAttachedFrom(dir));
}

} // namespace
} // namespace korvel
