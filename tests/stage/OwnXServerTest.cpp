// The gui tests never run on the display the developer sits at: scripts/test runs ctest through
// scripts/with-own-x, which starts an X server of its own (with a window manager) whatever DISPLAY
// says. Here DISPLAY points at another X server, standing for the user's, holding a background of
// the user's; a command that writes the root window's properties leaves that server as it was, and
// the wrapper's own server is gone afterwards.

#include "Korvel/core/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <regex>

extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;

const fs::path kWrapper = fs::path(PLUMETA_FIXTURES_DIR) / ".." / ".." / "scripts" / "with-own-x";

// An Xvfb for the test's length, on a free display number; ended by the destructor.
class UserServer {
public:
    UserServer()
    {
        std::mt19937 random(std::random_device {}());
        for (int attempt = 0; attempt < 20 && display.empty(); ++attempt) {
            const int n = 1000 + static_cast<int>(random() % 900);
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            if (start(n))
                display = ":" + std::to_string(n);
        }
    }
    ~UserServer() { stop(); }

    std::string display; // empty when no server could be started

private:
    bool start(int n)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string name = ":" + std::to_string(n);
        std::vector<std::string> args {"Xvfb", name, "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const bool spawned = ::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        // The whole line, number and line feed: a server that finds the pipe closed half-way
        // through its answer dies of SIGPIPE.
        std::string answer;
        for (char got = 0; spawned && answer.find('\n') == std::string::npos;) {
            pollfd p {ready[0], POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1 || ::read(ready[0], &got, 1) != 1)
                break;
            answer += got;
        }
        const bool up = answer.find('\n') != std::string::npos;
        ::close(ready[0]);
        if (!up)
            stop();
        return up;
    }
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    pid_t m_pid = -1;
};

ProcessResult onDisplay(const std::string& display, const fs::path& program, const std::vector<std::string>& args)
{
    ProcessOptions options;
    options.environment = {{"DISPLAY", display}};
    options.timeout = std::chrono::seconds(60);
    return runProcess(program, args, options);
}

TEST(OwnXServer, ACommandRunThroughItLeavesTheCallersDisplayAsItWas)
{
    if (!runProcess("Xvfb", {"-help"}).started || !runProcess("xprop", {"-version"}).started)
        GTEST_SKIP() << "needs Xvfb and xprop (scripts/install-deps installs them)";
    UserServer user;
    ASSERT_FALSE(user.display.empty()) << "no X server to stand for the user's";
    ProcessResult set = onDisplay(user.display, "xprop", {"-root", "-f", "_XROOTPMAP_ID", "32x", "-set", "_XROOTPMAP_ID", "0x4242"});
    ASSERT_TRUE(set.succeeded()) << user.display << ": " << set.err;
    const std::string before = onDisplay(user.display, "xprop", {"-root"}).out;
    ASSERT_NE(before.find("_XROOTPMAP_ID"), std::string::npos);

    // What a careless gui test does: drop the background and mark the root window.
    ProcessResult run = onDisplay(user.display, kWrapper,
                                  {"sh", "-c", "xprop -root -remove _XROOTPMAP_ID && xprop -root -f _PLUMETA_PROBE 8s -set _PLUMETA_PROBE x"});
    EXPECT_TRUE(run.succeeded()) << run.out << run.err;

    EXPECT_EQ(onDisplay(user.display, "xprop", {"-root"}).out, before) << "the user's display was not touched";

    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.err, m, std::regex("DISPLAY=:([0-9]+)"))) << run.err;
    EXPECT_NE(":" + m[1].str(), user.display);
    EXPECT_FALSE(fs::exists("/tmp/.X11-unix/X" + m[1].str())) << "its own server ended with it";
}

TEST(OwnXServer, GivesTheCommandsStatusAndKeepsTheLogOfAFailure)
{
    if (!runProcess("Xvfb", {"-help"}).started)
        GTEST_SKIP() << "needs Xvfb";
    ProcessResult ok = runProcess(kWrapper, {"true"});
    EXPECT_EQ(ok.exitStatus, 0) << ok.err;
    ProcessResult failed = runProcess(kWrapper, {"sh", "-c", "exit 3"});
    EXPECT_EQ(failed.exitStatus, 3);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(failed.err, m, std::regex("log is (/tmp/plumeta-own-x\\.[A-Za-z0-9]+)/xvfb\\.log"))) << failed.err;
    EXPECT_TRUE(fs::exists(m[1].str() + "/xvfb.log"));
    fs::remove_all(m[1].str());
}

} // namespace
} // namespace korvel
