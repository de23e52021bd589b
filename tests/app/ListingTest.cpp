// The classification listing as the user runs it: the built plumeta (or an installed one), with
// HOME at a copy of the fixture home whose dates are pinned.

#include "Korvel/core/Process.h"
#include "app/support/AppTesting.h"
#include "fixtures/FileItems.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Clock;

const fs::path fixtureHome = fs::path(PLUMETA_FIXTURES_DIR) / "desktop" / "home";

class Listing : public ::testing::Test {
protected:
    TempDir home;
    fs::path program = fs::path(PLUMETA_BINARY_DIR) / "plumeta";
    fs::path workingDirectory;

    void SetUp() override
    {
        fs::copy(fixtureHome, home.path(), fs::copy_options::recursive);
        // A ".git" cannot live in the repository's own tree; the code project gets it here.
        writeTestFile(home / "Escritorio" / "Mi proyecto" / ".git", "gitdir: /nowhere\n");
        const auto old = testing::wholeSeconds(Clock::now()) - 400 * 24h;
        std::vector<fs::path> all;
        for (const auto& e : fs::recursive_directory_iterator(home / "Escritorio"))
            all.push_back(e.path());
        for (const auto& p : all)
            testing::setModified(p, old);
        testing::setModified(home / "Escritorio" / "Reciente.txt", Clock::now() - 5min);
    }

    ProcessResult plumeta(const std::string& flag, std::optional<std::string> desktopDir = std::nullopt,
                          std::optional<std::string> ldDebug = std::nullopt)
    {
        ProcessOptions options;
        options.environment = { { "HOME", home.path().string() },
                                { "XDG_CONFIG_HOME", std::nullopt },
                                { "XDG_DATA_HOME", std::nullopt },
                                { "XDG_DESKTOP_DIR", desktopDir },
                                { "PLUMETA_DISKIMAGE_TOOL", "/bin/false" },
                                { "LD_DEBUG", ldDebug } };
        options.timeout = 60s;
        options.workingDirectory = workingDirectory;
        return runProcess(program, { flag }, options);
    }
};

TEST_F(Listing, PrintsTheExactLinesForTheFixtureDesktop)
{
    const std::string expected = readTestFile(fs::path(PLUMETA_FIXTURES_DIR) / "desktop" / "expected-listing.txt");
    for (auto flag : { "--clasificaria", "--respetaria" }) {
        ProcessResult r = plumeta(flag);
        ASSERT_TRUE(r.started) << r.startError;
        EXPECT_EQ(r.exitStatus, 0) << flag << "\n" << r.err;
        EXPECT_EQ(r.out, expected) << flag;
    }
    // The listing touched no file: everything is still there.
    EXPECT_TRUE(fs::exists(home / "Escritorio" / "notas copia.txt"));
    EXPECT_TRUE(fs::exists(home / "Escritorio" / "vacio.txt"));
}

// Installed and started from a folder of no interest, it lists the same, and loads none of the
// toolkit, GL, X11, sound or video libraries to do it.
TEST_F(Listing, TheInstalledProgramListsTheSameWithoutTheGuiLibraries)
{
    TempDir prefix, elsewhere;
    const ProcessResult installed = testing::installBuild(prefix.path());
    ASSERT_TRUE(installed.succeeded()) << installed.out << installed.err;
    program = prefix / "bin" / "plumeta";
    workingDirectory = elsewhere.path();
    const std::string expected = readTestFile(fs::path(PLUMETA_FIXTURES_DIR) / "desktop" / "expected-listing.txt");
    for (auto flag : { "--clasificaria", "--respetaria" }) {
        ProcessResult r = plumeta(flag);
        EXPECT_EQ(r.exitStatus, 0) << flag << "\n" << r.err;
        EXPECT_EQ(r.out, expected) << flag;
    }
    ProcessResult traced = plumeta("--clasificaria", std::nullopt, "libs");
    EXPECT_EQ(traced.out, expected);
    ASSERT_NE(traced.err.find("libc.so"), std::string::npos) << "the loader said nothing:\n" << traced.err;
    for (const char* library : { "libQt6", "libEGL", "libGL", "libepoxy", "libxcb", "libSDL2", "libavcodec" })
        EXPECT_EQ(traced.err.find(library), std::string::npos) << library;
}

TEST_F(Listing, AnEmptyDesktopPrintsNothing)
{
    fs::remove_all(home / "Escritorio");
    fs::create_directory(home / "Escritorio");
    ProcessResult r = plumeta("--clasificaria");
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(Listing, TheHomeFolderIsNoDesktop)
{
    ProcessResult r = plumeta("--clasificaria", "$HOME/");
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
}

} // namespace
} // namespace korvel
