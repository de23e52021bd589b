// ctest-lock: loop-devices (runs the file-operation self test, which lists disk images)
// Both self-test modes work only in a folder of their own. What "$DIR" gives when DIR is unset (an
// empty argument) or a relative path would be the working folder, usually the user's home: they
// are refused before anything is written. A folder that an earlier run made is refused as soon as
// it holds one thing the test did not make, although the test's marker is still in it.

#include "Korvel/core/Process.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

// Every entry below `root` with its contents (folders as "<dir>"), to compare before and after.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        out[it->path().lexically_relative(root).string()] =
            it->is_directory() ? "<dir>" : it->is_symlink() ? "<link>" : readTestFile(it->path());
    return out;
}

ProcessResult runMode(const std::string& flag, const std::string& folder, const fs::path& cwd)
{
    ProcessOptions options;
    options.workingDirectory = cwd;
    options.timeout = std::chrono::seconds(100);
    ProcessResult r = runProcess(built("plumeta"), {flag, folder}, options);
    EXPECT_TRUE(r.started) << r.startError;
    return r;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Argument {
    const char* name;
    const char* flag;
    const char* folder;
};

class RefusedArgument : public ::testing::TestWithParam<Argument> {};

TEST_P(RefusedArgument, WritesNothingInTheWorkingFolder)
{
    // The working folder once holds the user's files beside the markers that earlier runs of the
    // tests left there (which once made it acceptable), once nothing at all.
    FileOpsSandbox box;
    const fs::path used = box.home.home() / "trabajo", empty = box.home.home() / "vacía";
    writeTestFile(used / "catalogo.json", "[mi catálogo]");
    writeTestFile(used / "desk" / "plain.txt", "mi texto");
    writeTestFile(used / ".korvel-fileops-self-test", "x");
    writeTestFile(used / ".korvel-archive-self-test", "x");
    fs::create_directories(empty);
    for (const fs::path& cwd : {used, empty}) {
        SCOPED_TRACE(cwd.filename().string());
        const auto before = snapshot(box.home.home());
        ProcessResult r = runMode(GetParam().flag, GetParam().folder, cwd);
        EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
        EXPECT_EQ(r.out.rfind("FAIL ", 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << "one refusal line and the verdict:\n" << r.out;
        EXPECT_TRUE(endsWith(r.out, "SOME FAILED\n")) << r.out;
        EXPECT_EQ(snapshot(box.home.home()), before) << "nothing written, not even a marker or a history line";
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothModes, RefusedArgument,
    ::testing::Values(Argument {"FileopsEmpty", "--fileops-test", ""}, Argument {"FileopsRelative", "--fileops-test", "scratch"},
                      Argument {"FileopsDot", "--fileops-test", "."}, Argument {"FileopsUp", "--fileops-test", "desk/.."},
                      Argument {"ArchiveEmpty", "--archive-test", ""}, Argument {"ArchiveRelative", "--archive-test", "scratch"},
                      Argument {"ArchiveDot", "--archive-test", "./"}, Argument {"ArchiveUp", "--archive-test", "desk/.."}),
    [](const auto& info) { return std::string(info.param.name); });

struct Reused {
    const char* name;
    const char* flag;
    const char* added; // a file the user put into the folder after a run
    const char* named; // what the refusal names: the first entry that is not the test's own
};

class FolderOfAnEarlierRun : public ::testing::TestWithParam<Reused> {};

TEST_P(FolderOfAnEarlierRun, IsRefusedOnceItHoldsAFileOfSomeoneElse)
{
    FileOpsSandbox box;
    const fs::path dir = box.home.home() / "prueba";
    ProcessResult first = runMode(GetParam().flag, dir.string(), box.home.home());
    ASSERT_EQ(first.exitStatus, 0) << first.out << first.err;
    ProcessResult second = runMode(GetParam().flag, dir.string(), box.home.home());
    ASSERT_EQ(second.exitStatus, 0) << "its own folder again\n" << second.out;

    writeTestFile(dir / GetParam().added, "mío");
    const auto before = snapshot(dir);
    ProcessResult third = runMode(GetParam().flag, dir.string(), box.home.home());
    EXPECT_EQ(third.exitStatus, 1) << third.out;
    EXPECT_NE(third.out.find((dir / GetParam().named).string() + ":"), std::string::npos) << "names what is not its own\n" << third.out;
    EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(BothModes, FolderOfAnEarlierRun,
                         ::testing::Values(Reused {"Fileops", "--fileops-test", "desk/nota.txt", "desk/nota.txt"},
                                           Reused {"FileopsTop", "--fileops-test", "mis fotos/a.jpg", "mis fotos"},
                                           Reused {"Archive", "--archive-test", "escritorio/nota.txt", "escritorio/nota.txt"},
                                           Reused {"ArchiveTop", "--archive-test", "mis fotos/a.jpg", "mis fotos"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel
