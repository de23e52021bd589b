// The runners' contract, driven through stand-in tools (shell scripts written by the test) and
// through the real script tool.

#include "Korvel/platform/FinderScripts.h"
#include "Korvel/platform/LayoutStore.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// A stand-in script tool that runs the script text it is given after -e as shell code, with the
// remaining arguments as $1, $2, …
fs::path standIn(const TempDir& dir)
{
    // The first shift drops -e and the second the script text, so eval sees only the items as
    // "$@".
    return testing::writeScript(dir / "stand-in", "shift\nscript=\"$1\"\nshift\neval \"$script\"");
}

// An empty error stands for a run that succeeded, whatever it wrote to standard error.
struct ScriptCase {
    const char* name;
    const char* shell;
    std::string output;
    std::optional<std::string> error;
};

class ScriptRunner : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptRunner, FollowsTheErrorContract)
{
    TempDir dir;
    ScopedEnv env;
    // The variable must be set before the call, or the usual script tool would get the shell text.
    env.set(FileOps::scriptToolVariable, standIn(dir).string());
    const ScriptCase& c = GetParam();
    FileOps::ScriptAnswer a = FileOps::osascript(c.shell, {});
    EXPECT_EQ(a.output, c.output);
    EXPECT_EQ(a.error, c.error);
}

// The exit status alone decides whether there is an error: a warning with status 0 is dropped. On
// failure the error text is trimmed at both ends, and if nothing is left, or a signal ended the
// tool, the fixed sentence takes its place. Output is never trimmed in these cases, but output
// that is not valid UTF-8 becomes empty as a whole, without an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRunner,
    ::testing::Values(
        ScriptCase {"exitZeroWithErrorText", "echo done; echo 'a warning' >&2; exit 0", "done\n", std::nullopt},
        ScriptCase {"nonZeroWithPaddedText", "echo partial; printf '  \\t Finder got an error: nope.  \\n\\n' >&2; exit 1", "partial\n",
                    "Finder got an error: nope."},
        ScriptCase {"nonZeroWithNothing", "exit 3", "", "The desktop didn't respond"},
        ScriptCase {"nonZeroWithBlanksOnly", "printf ' \\n \\t' >&2; exit 1", "", "The desktop didn't respond"},
        ScriptCase {"killedBySignal", "kill -9 $$", "", "The desktop didn't respond"},
        ScriptCase {"outputNotUtf8", "printf 'caf\\377\\n'", "", std::nullopt},
        ScriptCase {"outputKeptUntrimmed", "printf '  two lines \\n\\n'", "  two lines \n\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptRunner, MissingToolGivesTheSystemsText)
{
    TempDir dir;
    ScopedEnv env;
    env.set(FileOps::scriptToolVariable, (dir / "no-such-tool").string());
    FileOps::ScriptAnswer a = FileOps::osascript("anything", {"x"});
    EXPECT_EQ(a.output, "");
    // The tool never started, so the error is the system's text for ENOENT and not the fixed
    // sentence.
    EXPECT_EQ(a.error, "No such file or directory");
}

TEST(ScriptRunner, AMegabyteOnEachStreamDoesNotStall)
{
    TempDir dir;
    ScopedEnv env;
    env.set(FileOps::scriptToolVariable, standIn(dir).string());
    // A megabyte is far more than a pipe holds. The script fills standard error, then standard
    // output, then standard error again, so a runner that read one stream to its end before the
    // other would wait for ever.
    FileOps::ScriptAnswer a = FileOps::osascript(
        "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o; head -c 1048576 /dev/zero | tr '\\0' e >&2; exit 1", {});
    EXPECT_EQ(a.output, std::string(1048576, 'o'));
    ASSERT_TRUE(a.error);
    // Both halves of the error text arrive, 2 MiB in all, so nothing is cut off.
    EXPECT_EQ(*a.error, std::string(2 * 1048576, 'e'));
}

TEST(ScriptRunner, EveryItemArrivesAsOneUntouchedArgument)
{
    TempDir dir;
    ScopedEnv env;
    env.set(FileOps::scriptToolVariable, standIn(dir).string());
    // These items would expand, split or run a command if a shell ever parsed them. Even the empty
    // one must arrive, as "[]".
    const std::vector<std::string> items {"it's \"odd\" & $(rm -rf x) name.txt", "$(touch " + (dir / "ran").string() + ")",
                                          "`touch " + (dir / "ran").string() + "`", "a; touch ran", "  spaced  ", "*", ""};
    FileOps::ScriptAnswer a = FileOps::osascript("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", items);
    std::string expected;
    for (const auto& i : items)
        expected += "[" + i + "]\n";
    EXPECT_EQ(a.output, expected);
    // An item run as a command would leave a file here, or in the current folder for "a; touch
    // ran".
    EXPECT_FALSE(fs::exists(dir / "ran"));
    EXPECT_FALSE(fs::exists("ran"));
}

struct ToolCase {
    const char* name;
    const char* shell;
    std::string output;
    std::int32_t status;
};

class ToolRunner : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolRunner, GivesOutputAndStatus)
{
    TempDir dir;
    const ToolCase& c = GetParam();
    fs::path tool = testing::writeScript(dir / "tool", c.shell);
    // The second argument has a space and must stay in one piece, which gives "one|two words|".
    FileOps::ToolAnswer a = FileOps::tool(tool.string(), {"one", "two words"});
    EXPECT_EQ(a.output, c.output);
    EXPECT_EQ(a.status, c.status);
}

// Here output is raw bytes: the invalid \377 and the null are kept, unlike in the script runner.
// The length 4 is needed because a plain literal would end at the null. Standard input is empty,
// so cat ends at once instead of waiting.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolRunner,
    ::testing::Values(ToolCase {"argumentsAndStatus", "printf '%s|' \"$@\"; exit 5", "one|two words|", 5},
                      ToolCase {"standardErrorDropped", "echo noise >&2; echo out", "out\n", 0},
                      ToolCase {"standardInputIsEmpty", "cat; echo end", "end\n", 0},
                      ToolCase {"nonZeroWithNothing", "exit 1", "", 1},
                      ToolCase {"bytesKeptAsTheyAre", "printf 'a\\377\\000b'", std::string("a\xFF\0b", 4), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolRunner, MissingExecutableGivesMinusOneAndNoOutput)
{
    TempDir dir;
    FileOps::ToolAnswer a = FileOps::tool((dir / "missing").string(), {"info"});
    // -1 lies outside the exit statuses a process can give, 0 to 255, so it cannot be mistaken for
    // the tool's own answer.
    EXPECT_EQ(a.status, -1);
    EXPECT_EQ(a.output, "");
}

TEST(ToolRunner, AMegabyteOnEachStreamDoesNotStall)
{
    TempDir dir;
    // Standard error is dropped from the answer, but it must not block the tool while it writes 2
    // MiB there.
    fs::path tool = testing::writeScript(
        dir / "chatty", "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o; head -c 1048576 /dev/zero | tr '\\0' e >&2; exit 4");
    FileOps::ToolAnswer a = FileOps::tool(tool.string(), {});
    EXPECT_EQ(a.output.size(), 1048576u);
    EXPECT_EQ(a.output, std::string(1048576, 'o'));
    EXPECT_EQ(a.status, 4);
}

struct FreeformCase {
    const char* name;
    const char* shell;
    bool freeform;
};

class Freeform : public ::testing::TestWithParam<FreeformCase> {};

TEST_P(Freeform, FollowsTheArrangementAnswer)
{
    TempDir dir;
    ScopedEnv env;
    // The variable holds a path, so writing the script again at that path is enough to change the
    // tool.
    env.set(FileOps::scriptToolVariable, standIn(dir).string());
    // The stand-in ignores the query text and answers with the case's shell line.
    testing::writeScript(dir / "stand-in", GetParam().shell);
    EXPECT_EQ(FileOps::desktopIsFreeform(), GetParam().freeform);
}

// The answer is compared after trimming, including the carriage return. No answer and a failed
// query both count as freeform; a named arrangement or the grid does not.
INSTANTIATE_TEST_SUITE_P(Cases, Freeform,
                         ::testing::Values(FreeformCase {"notArranged", "printf 'not arranged\\n'", true},
                                           FreeformCase {"nothing", "exit 0", true},
                                           FreeformCase {"paddedNotArranged", "printf '  not arranged \\r\\n'", true},
                                           FreeformCase {"failedQuery", "echo 'no desktop' >&2; exit 1", true},
                                           FreeformCase {"arrangedByName", "printf 'arranged by name\\n'", false},
                                           FreeformCase {"snapToGrid", "printf 'snap to grid'", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Freeform, TheDesktopShellAnswersFromTheLayoutStore)
{
    testing::FileOpsSandbox box;
    EXPECT_TRUE(FileOps::desktopIsFreeform());
    LayoutStore store;
    store.load();
    store.setArrangedAutomatically(true);
    // The tool runs as a process of its own, so it sees the change only once it is saved.
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(FileOps::desktopIsFreeform());
}

// Batches of one call run a few at a time; each answer is the one of its own batch, in order, and
// a failing batch fails alone.
TEST(ScriptRuns, AtMostSoManyAtOnceAndTheAnswersInBatchOrder)
{
    TempDir dir;
    ScopedEnv env;
    env.set(FileOps::scriptToolVariable, standIn(dir).string());
    // The runs make their own folders inside this one, so it must exist before the first starts.
    fs::create_directories(dir / "running");
    // Each run notes how many runs are under way while it works, then answers with its argument.
    const std::string script = "mkdir '" + (dir / "running").string() + "'/$$; ls '" + (dir / "running").string() +
                               "' | wc -l >> '" + (dir / "counts").string() + "'; sleep 0.05; rmdir '" +
                               (dir / "running").string() + "'/$$; if [ \"$1\" = 5 ]; then echo five >&2; exit 1; fi; printf '%s' \"$1\"";
    // Each run makes a folder named after its process id, counts the folders there, and removes
    // its own before it answers. The pause of 0.05 s gives the runs time to overlap.
    std::vector<std::vector<std::string>> batches;
    for (int i = 0; i < 12; ++i)
        batches.push_back({std::to_string(i)});
    auto answers = FileOps::osascriptRuns(script, batches, 3);
    ASSERT_EQ(answers.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        // Batch 5 leaves before its printf, so it has an error and no output. The others must give
        // their own number, whichever run ended first.
        EXPECT_EQ(answers[static_cast<std::size_t>(i)].output, i == 5 ? "" : std::to_string(i));
        EXPECT_EQ(answers[static_cast<std::size_t>(i)].error, i == 5 ? std::optional<std::string>("five") : std::nullopt);
    }
    int most = 0;
    std::istringstream counts(readTestFile(dir / "counts"));
    for (int n; counts >> n;)
        most = std::max(most, n);
    // Three is the limit passed above. The lower bound is only 1, since a run always counts itself
    // and a slow machine may not overlap any.
    EXPECT_LE(most, 3);
    EXPECT_GE(most, 1);
    // No batches give no answers.
    EXPECT_TRUE(FileOps::osascriptRuns(script, {}).empty());
}

} // namespace
} // namespace korvel
