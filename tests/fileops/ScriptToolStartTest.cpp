// The script tool starts once per batch of a clean, so what it loads is part of every clean's time:
// the tool itself needs the C library only, and hands the scripts of the icon stores to its desktop
// half, which answers them the same.

#include "Korvel/core/Process.h"
#include "Korvel/platform/FinderScripts.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

std::vector<std::string> librariesOf(const fs::path& program)
{
    ProcessResult listed = runProcess("ldd", {program.string()});
    EXPECT_TRUE(listed.succeeded()) << listed.err;
    std::vector<std::string> names;
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        if (words >> name)
            names.push_back(name);
    }
    return names;
}

TEST(ScriptToolStart, TheToolLoadsOnlyTheCLibrary)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer builds link their runtime into every program";
#endif
    for (const std::string& name : librariesOf(built("plumeta-finder"))) {
        const bool allowed = name.starts_with("linux-vdso") || name.starts_with("libc.so") || name.starts_with("libm.so") ||
                             name.find("ld-linux") != std::string::npos;
        EXPECT_TRUE(allowed) << "plumeta-finder loads " << name;
    }
}

TEST(ScriptToolStart, TheDesktopHalfAnswersWhatTheToolHandsOn)
{
    FileOpsSandbox box;
    writeTestFile(box.desktop() / "b.txt", "b");
    writeTestFile(box.desktop() / "a.txt", "a");
    for (const char* script : {FinderScripts::iconCount, FinderScripts::firstIconPath, FinderScripts::arrangementQuery,
                               "not a script of the desktop shell"}) {
        ProcessResult viaTool = runProcess(built("plumeta-finder"), {"-e", script});
        ProcessResult direct = runProcess(built("plumeta-finder-desktop"), {"-e", script});
        EXPECT_EQ(viaTool.out, direct.out) << script;
        EXPECT_EQ(viaTool.err, direct.err) << script;
        EXPECT_EQ(viaTool.exitStatus, direct.exitStatus) << script;
    }
    EXPECT_EQ(runProcess(built("plumeta-finder"), {"-e", FinderScripts::iconCount}).out, "2\n");
}

} // namespace
} // namespace korvel
