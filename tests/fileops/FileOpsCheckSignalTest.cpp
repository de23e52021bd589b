// ctest-lock: loop-devices (attaches or lists real loop devices; one such test at a time)
// plumeta --fileops-test stopped by a signal at several moments of its run: whenever it stops, no
// test image stays attached (nor a loop device, nor a mount folder of it) and nothing of the test
// stays in the (sandboxed) Trash, and its folder is still one a later run accepts. A later run on
// another folder clears what a run that could not clean up left behind.

#include "Korvel/core/Process.h"
#include "Korvel/platform/DiskImageReport.h"
#include "Korvel/fileops/FileOpsCheck.h"
#include "Korvel/fileops/CheckSandbox.h"
#include "Korvel/platform/Trash.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;
using Clock = std::chrono::steady_clock;

// When to send the signal: when a line starting with `afterLine` has been printed, or, with an empty
// line, `afterMs` after the start.
struct Moment {
    const char* name;
    const char* afterLine;
    int afterMs;
    int signal;
    bool toGroup; // to the test's whole process group, as a Ctrl-C in a terminal does
};

struct Stopped {
    bool signalled = false; // ended by the signal (not finished before it came)
    int status = 0;
    std::string out;
};

// Runs plumeta --fileops-test DIR in a process group of its own and signals it at `m`.
Stopped runAndSignal(const fs::path& dir, const Moment& m)
{
    int pipeFds[2];
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    const std::string program = built("plumeta").string(), flag = "--fileops-test", folder = dir.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(flag.c_str()), const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[1]);

    Stopped out;
    const auto start = Clock::now();
    bool sent = false;
    auto send = [&] {
        if (!sent)
            ::kill(m.toGroup ? -pid : pid, m.signal);
        sent = true;
    };
    for (;;) {
        if (!sent && !*m.afterLine && Clock::now() - start >= std::chrono::milliseconds(m.afterMs))
            send();
        pollfd p {pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 2) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        out.out.append(buffer, static_cast<std::size_t>(got));
        if (!sent && *m.afterLine && ("\n" + out.out).find(std::string("\n") + m.afterLine) != std::string::npos)
            send();
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    out.status = status;
    out.signalled = WIFSIGNALED(status) && WTERMSIG(status) == m.signal;
    EXPECT_TRUE(out.signalled || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "ended by its own signal or finished: status " << status << "\n" << out.out;
    return out;
}

// Loop devices whose backing file lies in `dir`, from the kernel's own list.
std::vector<std::string> loopsBackedFrom(const fs::path& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/sys/block", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::ifstream in(it->path() / "loop" / "backing_file");
        std::string backing;
        if (std::getline(in, backing) && backing.rfind(dir.string() + "/", 0) == 0)
            out.push_back(it->path().filename().string());
    }
    return out;
}

// The private folder that plumeta-diskimage mounts hidden volumes in as root: once the last one is
// detached it goes too, so it is never there and empty.
const fs::path kHiddenBase = "/run/plumeta-diskimage";

bool hiddenBaseLeftEmpty()
{
    std::error_code ec;
    return fs::is_directory(kHiddenBase, ec) && fs::is_empty(kHiddenBase, ec);
}

std::vector<fs::path> inTheTrash(const FileOpsSandbox& box)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const char* sub : {"files", "info"})
        for (auto it = fs::directory_iterator(box.home.trash() / sub, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            out.push_back(it->path());
    return out;
}

bool anyAttachedFrom(const fs::path& dir)
{
    for (const auto& d : DiskImageReport::mounted())
        if (d.image.string().rfind(dir.string(), 0) == 0)
            return true;
    return false;
}

const Moment kMoments[] = {
    {"Start", "", 0, SIGTERM, false},
    {"Delete", "PASS deletes a normal file", 0, SIGTERM, false},
    {"Trash", "PASS moves a file to the Trash", 0, SIGTERM, false},
    {"TrashGroupInterrupt", "PASS moves a file to the Trash", 0, SIGINT, true},
    {"Freeform", "desktop freeform:", 0, SIGTERM, false},
    {"ImagesAttached", "PASS finds both test disk images", 0, SIGTERM, false},
    {"ImagesAttachedGroup", "PASS tells read-only from writable", 0, SIGTERM, true},
    {"Ejected", "PASS ejects the read-only image", 0, SIGTERM, false},
    {"Remounted", "PASS undo mounts it again", 0, SIGHUP, false},
};

// Each moment, then after a series of fixed delays, so that moments between the lines are hit too.
void stopEverywhere(FileOpsSandbox& box, bool realLoops)
{
    std::vector<Moment> moments(std::begin(kMoments), std::end(kMoments));
    for (int ms = 5; ms <= 400; ms += 15)
        moments.push_back({"Delay", "", ms, SIGTERM, false});
    int signalled = 0;
    for (const Moment& m : moments) {
        const fs::path dir = box.home.home() / "prueba";
        if (realLoops)
            ::rmdir(kHiddenBase.c_str()); // as an earlier build may have left it
        Stopped run = runAndSignal(dir, m);
        SCOPED_TRACE(std::string(m.name) + " " + std::to_string(m.afterMs) + " ms\n" + run.out);
        signalled += run.signalled ? 1 : 0;
        EXPECT_FALSE(anyAttachedFrom(dir));
        EXPECT_TRUE(inTheTrash(box).empty());
        if (realLoops) {
            // A forced detach lets the kernel free the device lazily: give it a moment.
            for (int i = 0; i < 100 && !loopsBackedFrom(dir).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(loopsBackedFrom(dir).empty());
            EXPECT_FALSE(hiddenBaseLeftEmpty());
        }
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GE(signalled, 9) << "most moments came while the test still ran";

    // The folder is still the test's own: a whole run passes in it.
    ProcessResult r = runProcess(built("plumeta"), {"--fileops-test", (box.home.home() / "prueba").string()});
    EXPECT_EQ(r.exitStatus, 0) << r.out;
}

TEST(SelfTestSignal, CleansUpWheneverItIsStopped)
{
    FileOpsSandbox box;
    stopEverywhere(box, false);
}

TEST(SelfTestSignal, CleansUpRealLoopDevicesWheneverItIsStopped)
{
    if (auto why = whyNoRealDiskImages())
        GTEST_SKIP() << *why;
    FileOpsSandbox box;
    box.env.set("PLUMETA_DISKIMAGE_TOOL", built("plumeta-diskimage").string());
    stopEverywhere(box, true);
}

// What a killed run (or one of an older build) leaves: its file in the Trash and its images
// attached. The next run, on any folder, takes them back; a live run's are left alone.
TEST(SelfTestSignal, ALaterRunClearsWhatAKilledRunLeft)
{
    FileOpsSandbox box;
    const fs::path fake = built("plumeta-diskimage-fake");
    auto leaveBehind = [&](const fs::path& folder, const std::string& marker) {
        writeTestFile(folder / FileOps::selfTestMarker, marker);
        fs::create_directories(folder / "desk");
        writeTestFile(folder / "image-src" / "inside.txt", "x");
        EXPECT_TRUE(runProcess(fake, {"create", "-srcfolder", (folder / "image-src").string(), "-format", "UDRW", "-volname",
                                      "Korvel Test RW", (folder / "desk" / "writable.dmg").string()})
                        .succeeded());
        EXPECT_TRUE(runProcess(fake, {"attach", "-nobrowse", (folder / "desk" / "writable.dmg").string()}).succeeded());
        const fs::path trip = folder / "desk" / "korvel-self-test-0A1B2C3D.txt";
        writeTestFile(trip, "x");
        EXPECT_TRUE(Trash::moveToTrash(trip).ok());
    };
    const fs::path killed = box.home.home() / "matada", old = box.home.home() / "antigua", live = box.home.home() / "viva";
    leaveBehind(killed, "desk\ndesk/writable.dmg\n");
    leaveBehind(old, "x");
    leaveBehind(live, "desk\ndesk/writable.dmg\nimage-src\nimage-src/inside.txt\n");
    // An older build's marker counts once it is old enough that its run is surely over.
    fs::last_write_time(old / FileOps::selfTestMarker, fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto holder = FileOps::CheckSandbox::claim(live, FileOps::selfTestMarker);
    ASSERT_TRUE(holder.sandbox);

    ProcessResult r = runProcess(built("plumeta"), {"--fileops-test", (box.home.home() / "otra").string()});
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    EXPECT_FALSE(anyAttachedFrom(killed));
    EXPECT_FALSE(anyAttachedFrom(old));
    EXPECT_TRUE(fs::exists(killed / "desk" / "korvel-self-test-0A1B2C3D.txt"));
    EXPECT_TRUE(fs::exists(old / "desk" / "korvel-self-test-0A1B2C3D.txt"));
    EXPECT_TRUE(anyAttachedFrom(live)) << "a live run keeps its image";
    EXPECT_FALSE(fs::exists(live / "desk" / "korvel-self-test-0A1B2C3D.txt")) << "and its file in the Trash";
    EXPECT_EQ(inTheTrash(box).size(), 2u);

    // The live run's folder, gone since without its clean-up: its file leaves the Trash.
    holder.sandbox.reset();
    runProcess(fake, {"detach", DiskImageReport::mounted().front().device, "-force"});
    fs::remove_all(live);
    r = runProcess(built("plumeta"), {"--fileops-test", (box.home.home() / "otra").string()});
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    EXPECT_TRUE(inTheTrash(box).empty());
}

} // namespace
} // namespace korvel
