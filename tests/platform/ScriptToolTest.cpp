// The desktop shell's script tool (plumeta-finder and its desktop half), run as the child process
// the file operations start: what it answers, what it refuses, what it leaves in the Trash, the
// desktop and the icon layout, and what it loads. The tool starts once per batch of a clean, so
// what it loads is part of every clean's time: the tool itself needs the C library only, and hands
// the scripts of the icon stores to its desktop half, which answers them the same.

#include "Korvel/core/Process.h"
#include "Korvel/platform/FinderScripts.h"
#include "Korvel/platform/LayoutStore.h"
#include "fixtures/ScopedEnv.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

fs::path toolPath() { return fs::path(PLUMETA_BINARY_DIR) / "plumeta-finder"; }

// Puts "-e" and the script text before the script's own arguments: tool(s, {"x"}) starts the
// program with "-e", s, "x".
ProcessResult tool(const std::string& script, std::vector<std::string> args = {})
{
    args.insert(args.begin(), { "-e", script });
    return runProcess(toolPath(), args);
}

// A temporary HOME, and the environment the tool reads, restored after.
struct ToolHome {
    // Members are destroyed in reverse order, so env gives the variables back before the temporary
    // home goes. A variable set through env can therefore name a folder in home.
    TempHome home;
    ScopedEnv env;
    fs::path desktop() const { return home.desktop(); }
};

TEST(FinderTool, AnUnknownScriptFailsWithAMessage)
{
    // Nothing reads box here, but a script that did get through would act on the temporary home
    // and not on the user's own Trash.
    ToolHome box;
    ProcessResult a = tool("tell application \"Finder\" to empty trash");
    EXPECT_EQ(a.out, "");
    ASSERT_FALSE(a.succeeded());
    EXPECT_NE(a.err.find("not one the desktop shell answers"), std::string::npos) << a.err;
    // Near misses are unknown too: the texts must match exactly.
    std::string almost = FinderScripts::iconCount;
    almost += "\n";
    EXPECT_FALSE(tool(almost).succeeded());
}

TEST(FinderTool, AnswersTheDesktopQueriesInNameOrder)
{
    ToolHome box;
    EXPECT_EQ(tool(FinderScripts::iconCount).out, "0\n");
    EXPECT_FALSE(tool(FinderScripts::firstIconPosition).succeeded()) << "an empty desktop has no item 1";
    writeTestFile(box.desktop() / "b.txt", "b");
    writeTestFile(box.desktop() / "a.txt", "a");
    // Three files are written and two are counted, because the dotfile is left out. b.txt is
    // written before a.txt, so an answer of a.txt shows order by name and not by creation.
    writeTestFile(box.desktop() / ".hidden", "h");
    LayoutStore store;
    store.setPosition("a.txt", {640, 128});
    // The tool is another process and sees only what is on disk, so the position has to be saved
    // before the next query.
    ASSERT_TRUE(store.save());
    EXPECT_EQ(tool(FinderScripts::iconCount).out, "2\n");
    EXPECT_EQ(tool(FinderScripts::firstIconPosition).out, "640, 128\n");
    EXPECT_EQ(tool(FinderScripts::firstIconPath).out, (box.desktop() / "a.txt").string() + "\n");
}

TEST(FinderTool, ADesktopThatIsTheHomeFolderIsRefused)
{
    ToolHome box;
    // No shell takes part in setting this value, so the tool itself has to understand the text
    // $HOME as the home folder.
    box.env.set("XDG_DESKTOP_DIR", "$HOME");
    writeTestFile(box.home.home() / "personal.txt", "x");
    for (const char* script : {FinderScripts::iconCount, FinderScripts::firstIconPath, FinderScripts::positionScript}) {
        // The arguments form one path, x, y triple, as positionScript takes them. The two queries
        // get the same ones, so that all three scripts can share the loop.
        ProcessResult a = tool(script, {(box.home.home() / "personal.txt").string(), "1", "2"});
        EXPECT_EQ(a.out, "");
        EXPECT_FALSE(a.succeeded()) << script;
    }
    box.env.set("XDG_DESKTOP_DIR", "/");
    EXPECT_FALSE(tool(FinderScripts::iconCount).succeeded());
}

TEST(FinderTool, TrashOutputHasOneLinePerItemAndAnEmptyFieldForFailures)
{
    ToolHome box;
    writeTestFile(box.desktop() / "a.txt", "a");
    ProcessResult a = tool(FinderScripts::trashScript,
                           {(box.desktop() / "a.txt").string(), (box.desktop() / "missing.txt").string()});
    EXPECT_TRUE(a.succeeded()) << a.err;
    // Each line is the original path, a tab and the place in the Trash. The missing file keeps its
    // line with nothing after the tab, so lines still pair up with arguments, and one more newline
    // ends the output. The run counts as a success although one item failed.
    EXPECT_EQ(a.out, (box.desktop() / "a.txt").string() + "\t" + (box.home.trash() / "files" / "a.txt").string() + "\n" +
                            (box.desktop() / "missing.txt").string() + "\t\n\n");
}

TEST(FinderTool, MoveBackNeverReplacesAndRenamesToTheWantedName)
{
    ToolHome box;
    writeTestFile(box.home.documents() / "kept.txt", "kept");
    writeTestFile(box.home.documents() / "other.txt", "other");
    writeTestFile(box.desktop() / "taken.txt", "already here");
    // The arguments are four triples of source, destination folder and wanted name: a plain move
    // with a new name, a name already taken, a source that does not exist, and a name that climbs
    // out of the folder. The first must work although the others cannot, so the checks below look
    // at the files and not at the exit status.
    tool(FinderScripts::moveBackScript,
                       {(box.home.documents() / "kept.txt").string(), box.desktop().string(), "renamed.txt",
                        (box.home.documents() / "other.txt").string(), box.desktop().string(), "taken.txt",
                        (box.home.documents() / "missing").string(), box.desktop().string(), "m.txt",
                        (box.home.documents() / "other.txt").string(), box.desktop().string(), "../escape.txt"});
    EXPECT_EQ(readTestFile(box.desktop() / "renamed.txt"), "kept");
    EXPECT_EQ(readTestFile(box.desktop() / "taken.txt"), "already here");
    // other.txt is the source of two refused moves, so it must still be in its old place with its
    // old content.
    EXPECT_EQ(readTestFile(box.home.documents() / "other.txt"), "other");
    EXPECT_FALSE(fs::exists(box.home.home() / "escape.txt"));
}

TEST(FinderTool, PositionsGoToTheLayoutStoreForDesktopItemsOnly)
{
    ToolHome box;
    writeTestFile(box.desktop() / "a.txt", "a");
    writeTestFile(box.desktop() / "b.txt", "b");
    writeTestFile(box.home.documents() / "elsewhere.txt", "x");
    // Triples of path, x and y. Signed whole numbers are taken, so "-15", "+20" becomes {-15, 20};
    // "1.5" is not a whole number and drops its item. The last two have valid numbers but name a
    // file outside the desktop and one that does not exist.
    tool(FinderScripts::positionScript,
                       {(box.desktop() / "a.txt").string(), "-15", "+20", (box.desktop() / "b.txt").string(), "1.5", "3",
                        (box.home.documents() / "elsewhere.txt").string(), "1", "1", (box.desktop() / "gone.txt").string(), "1", "1"});
    LayoutStore store;
    store.load();
    EXPECT_EQ(store.position("a.txt"), (LayoutPoint {-15, 20}));
    EXPECT_EQ(store.position("b.txt"), std::nullopt);
    EXPECT_EQ(store.position("elsewhere.txt"), std::nullopt);
    EXPECT_EQ(store.position("gone.txt"), std::nullopt);
}

TEST(FinderTool, AnAutomaticallyArrangedDesktopTakesNoPositions)
{
    ToolHome box;
    writeTestFile(box.desktop() / "a.txt", "a");
    LayoutStore store;
    store.setArrangedAutomatically(true);
    store.setPosition("a.txt", {60, 60});
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(tool(FinderScripts::positionScript, {(box.desktop() / "a.txt").string(), "500", "500"}).succeeded());
    // Without this reload the check would only see the {60, 60} still in memory and would pass
    // whatever the tool had written.
    store.load();
    EXPECT_EQ(store.position("a.txt"), (LayoutPoint {60, 60}));
}

// Takes the first word of each line that ldd prints, which is the library's name or, for the
// loader, its full path. Blank lines give no word and are passed over.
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
    // An empty list would pass this loop unnoticed; the check on ldd's exit inside librariesOf()
    // is what fails the test in that case.
    for (const std::string& name : librariesOf(toolPath())) {
        // linux-vdso is mapped in by the kernel and ld-linux is the dynamic loader, so neither is
        // a library the tool chose. The loader is searched for anywhere in the name because ldd
        // prints it with its folder.
        const bool allowed = name.starts_with("linux-vdso") || name.starts_with("libc.so") || name.starts_with("libm.so") ||
                             name.find("ld-linux") != std::string::npos;
        EXPECT_TRUE(allowed) << "plumeta-finder loads " << name;
    }
}

TEST(ScriptToolStart, TheDesktopHalfAnswersWhatTheToolHandsOn)
{
    ToolHome box;
    writeTestFile(box.desktop() / "b.txt", "b");
    writeTestFile(box.desktop() / "a.txt", "a");
    for (const char* script : {FinderScripts::iconCount, FinderScripts::firstIconPath, FinderScripts::arrangementQuery,
                               "not a script of the desktop shell"}) {
        // Both programs get the same arguments in the same home, so output, error text and exit
        // status can be compared directly. The last script is unknown, which covers the refusal as
        // well as the answers.
        ProcessResult viaTool = runProcess(toolPath(), {"-e", script});
        ProcessResult direct = runProcess(fs::path(PLUMETA_BINARY_DIR) / "plumeta-finder-desktop", {"-e", script});
        EXPECT_EQ(viaTool.out, direct.out) << script;
        EXPECT_EQ(viaTool.err, direct.err) << script;
        EXPECT_EQ(viaTool.exitStatus, direct.exitStatus) << script;
    }
    // The comparisons above would also hold if both programs failed alike, so one real answer is
    // pinned here.
    EXPECT_EQ(tool(FinderScripts::iconCount).out, "2\n");
}

} // namespace
} // namespace korvel
