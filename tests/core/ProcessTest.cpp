/*
 * Checks runProcess against real child programs, mostly small shell scripts. A result tells three
 * endings apart: the child did not start, it exited with a status, or a signal ended it. Other
 * tests cover reading both output streams, passing arguments untouched, empty input, environment
 * and folder, and returning in time even when a descendant outlives the child.
 */
#include "Korvel/core/Process.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using korvel::ProcessOptions;
using korvel::runProcess;

namespace {

const char* const kShell = "/bin/sh";

// Runs a small shell script as the child program; the script's own arguments follow "sh".
korvel::ProcessResult script(const std::string& text, std::vector<std::string> args = {}, ProcessOptions options = {})
{
    // With -c the shell takes the word after the script as $0, so "sh" fills that place; without
    // it the first real argument would be missing from "$@".
    std::vector<std::string> argv = {"-c", text, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(kShell, argv, options);
}

} // namespace

TEST(Process, ExitStatusesAreReported)
{
    // 127 is what a shell returns for an unknown command; here the child did run, so started must
    // still be true.
    for (int status : {0, 1, 3, 127, 255}) {
        auto r = script("exit " + std::to_string(status));
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitStatus, status);
        EXPECT_EQ(r.termSignal, 0);
        EXPECT_EQ(r.succeeded(), status == 0);
    }
    // $$ is the shell's own process id, so the child ends by a signal and has no exit status; -1
    // stands for that.
    auto killed = script("kill -TERM $$");
    ASSERT_TRUE(killed.started);
    EXPECT_EQ(killed.termSignal, SIGTERM);
    EXPECT_EQ(killed.exitStatus, -1);
    EXPECT_FALSE(killed.succeeded());
}

TEST(Process, AChattyChildOnBothStreamsIsReadToTheEnd)
{
    // 1 MiB on each stream, interleaved: a runner that reads one pipe after the other stalls here.
    auto r = script("i=0; while [ $i -lt 16 ]; do head -c 65536 /dev/zero | tr '\\0' o; "
                    "head -c 65536 /dev/zero | tr '\\0' e >&2; i=$((i+1)); done");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 0);
    // 16 rounds of 65536 bytes make 1 MiB, far more than a pipe holds by default, so the child
    // blocks unless both pipes are being emptied.
    EXPECT_EQ(r.out, std::string(1024 * 1024, 'o'));
    EXPECT_EQ(r.err, std::string(1024 * 1024, 'e'));
}

TEST(Process, ArgumentsReachTheChildUnchanged)
{
    korvel::TempDir dir;
    // This file appears only if some shell expands one of the touch arguments.
    const auto witness = dir / "pwned";
    const std::vector<std::string> args = {
        "two words", "'single'", "\"double\"", "$(touch " + witness.string() + ")", "`touch " + witness.string() + "`", "a;b|c&d", "$HOME", "", "*",
        "l\xC3\xADnea\nnueva"};
    // The brackets mark where each argument begins and ends, so the empty one shows as [] and the
    // one with a line break stays a single item.
    auto r = script("for a in \"$@\"; do printf '[%s]' \"$a\"; done", args);
    ASSERT_TRUE(r.started);
    std::string expected;
    for (const auto& a : args)
        expected += "[" + a + "]";
    EXPECT_EQ(r.out, expected);
    EXPECT_FALSE(std::filesystem::exists(witness));

    // And without any shell in between: argv[0] and the arguments exactly as given.
    auto direct = runProcess("/usr/bin/printf", {"%s|%s|%s", "$(x)", "a b", "*"});
    ASSERT_TRUE(direct.started);
    EXPECT_EQ(direct.out, "$(x)|a b|*");
}

TEST(Process, StandardInputIsEmpty)
{
    // cat would copy any input to the output and so break the match. The last command prints what
    // descriptor 0 points to.
    auto r = script("cat; echo \"read $(wc -c) bytes\"; readlink /proc/self/fd/0");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, "read 0 bytes\n/dev/null\n");
}

// A failed start carries an errno and a message, and exitStatus stays -1, so it cannot be mistaken
// for a program that ran and returned a status such as 127.
TEST(Process, StartFailuresAreNotExitStatuses)
{
    korvel::TempDir dir;
    korvel::writeTestFile(dir / "not-executable", "#!/bin/sh\necho hi\n");
    ::chmod((dir / "not-executable").c_str(), 0644);

    struct Case {
        std::filesystem::path executable;
        int code;
    };
    const Case cases[] = {
        {dir / "missing-tool", ENOENT},
        {dir / "not-executable", EACCES},
        {"plumeta-no-such-tool-anywhere", ENOENT}, // searched in PATH, never handed to a shell
        {dir.path(), EACCES},                      // a folder
    };
    for (const auto& c : cases) {
        auto r = runProcess(c.executable, {"arg"});
        EXPECT_FALSE(r.started) << c.executable;
        EXPECT_EQ(r.startErrno, c.code) << c.executable;
        EXPECT_FALSE(r.startError.empty());
        EXPECT_EQ(r.exitStatus, -1);
        EXPECT_FALSE(r.succeeded());
    }
}

TEST(Process, EnvironmentOverridesAndWorkingFolder)
{
    korvel::TempDir dir;
    ::setenv("PLUMETA_TEST_GONE", "still here", 1);
    ProcessOptions options;
    // A value sets the variable and nullopt removes it. The variable is put in the parent first,
    // as otherwise there would be nothing to remove.
    options.environment = {{"PLUMETA_TEST_SET", "uno dos"}, {"PLUMETA_TEST_GONE", std::nullopt}};
    options.workingDirectory = dir.path();
    // ${NAME-unset} gives "unset" only if the variable does not exist; one that is merely empty
    // would print nothing. pwd -P resolves links, which is why the expected path is made
    // canonical.
    auto r = script("printf '%s|%s|%s' \"$PLUMETA_TEST_SET\" \"${PLUMETA_TEST_GONE-unset}\" \"$(pwd -P)\"", {}, options);
    ::unsetenv("PLUMETA_TEST_GONE");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, "uno dos|unset|" + std::filesystem::canonical(dir.path()).string());

    // A bare name is looked up in the child's PATH.
    korvel::writeTestFile(dir / "plumeta-fake-tool", "#!/bin/sh\necho fake \"$1\"\n");
    ::chmod((dir / "plumeta-fake-tool").c_str(), 0755);
    ProcessOptions withPath;
    // The tool exists only in the temporary folder, which the parent's own PATH does not name, so
    // finding it shows that the override is used for the lookup.
    withPath.environment = {{"PATH", dir.path().string() + ":/usr/bin:/bin"}};
    auto fake = runProcess("plumeta-fake-tool", {"ok"}, withPath);
    ASSERT_TRUE(fake.started) << fake.startError;
    EXPECT_EQ(fake.out, "fake ok\n");
}

TEST(Process, ATimeoutKillsTheChildAndWhatItStarted)
{
    ProcessOptions options;
    options.timeout = 200ms;
    // The grandchild holds the output pipe too; killing the group ends it as well.
    auto r = script("echo started; sleep 30 & sleep 30; echo never", {}, options);
    // What was written before the kill is kept, so the output is "started" without "never".
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.termSignal, SIGKILL);
    EXPECT_EQ(r.out, "started\n");
    EXPECT_FALSE(r.succeeded());
}

TEST(Process, AGrandchildKeepingThePipesDoesNotHoldTheCaller)
{
    // The child exits at once; its background job keeps both output pipes open for 30 s.
    auto r = script("sleep 30 & echo $!");
    // Waiting for end of file on the pipes would take the full 30 s; the result has to come with
    // the child's exit instead.
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 0);
    ASSERT_FALSE(r.out.empty());
    // The script prints the background job's process id, which the test needs to end that job
    // itself, since the runner leaves it alive. The next check turns the number back into text to
    // make sure nothing else was in the output.
    pid_t grandchild = static_cast<pid_t>(std::stol(r.out));
    EXPECT_EQ(r.out, std::to_string(grandchild) + "\n");
    ::kill(grandchild, SIGKILL);
}
