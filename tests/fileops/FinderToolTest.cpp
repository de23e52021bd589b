// The desktop shell's script tool, run as the child process the file operations start, and the
// icon positions that go through it.

#include "Korvel/platform/FinderScripts.h"
#include "Korvel/platform/LayoutStore.h"
#include "Korvel/platform/Trash.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

// An unknown script must give an error and no output, so that a caller cannot mistake the answer
// for a result.
TEST(FinderTool, AnUnknownScriptFailsWithAMessage)
{
    FileOpsSandbox box;
    FileOps::ScriptAnswer a = FileOps::osascript("tell application \"Finder\" to empty trash", {});
    EXPECT_EQ(a.output, "");
    ASSERT_TRUE(a.error);
    EXPECT_NE(a.error->find("not one the desktop shell answers"), std::string::npos) << *a.error;
    // Near misses are unknown too: the texts must match exactly.
    std::string almost = FinderScripts::iconCount;
    // A single newline at the end is already enough to make a known script unknown.
    almost += "\n";
    EXPECT_TRUE(FileOps::osascript(almost, {}).error);
}

TEST(FinderTool, AnswersTheDesktopQueriesInNameOrder)
{
    FileOpsSandbox box;
    EXPECT_EQ(FileOps::osascript(FinderScripts::iconCount, {}).output, "0\n");
    EXPECT_TRUE(FileOps::osascript(FinderScripts::firstIconPosition, {}).error) << "an empty desktop has no item 1";
    // Written in the order b, a, so that a.txt coming first below shows sorting by name and not by
    // creation. The hidden file must not count, which leaves 2.
    writeTestFile(box.desktop() / "b.txt", "b");
    writeTestFile(box.desktop() / "a.txt", "a");
    writeTestFile(box.desktop() / ".hidden", "h");
    LayoutStore store;
    // Only a.txt gets a position, and it has to be saved because the tool runs as another process
    // and cannot see this object.
    store.setPosition("a.txt", {640, 128});
    ASSERT_TRUE(store.save());
    EXPECT_EQ(FileOps::osascript(FinderScripts::iconCount, {}).output, "2\n");
    EXPECT_EQ(FileOps::osascript(FinderScripts::firstIconPosition, {}).output, "640, 128\n");
    EXPECT_EQ(FileOps::osascript(FinderScripts::firstIconPath, {}).output, (box.desktop() / "a.txt").string() + "\n");
}

TEST(FinderTool, ADesktopThatIsTheHomeFolderIsRefused)
{
    FileOpsSandbox box;
    // The tool receives the text $HOME as it stands and has to resolve it itself before it can
    // notice that the desktop would be the home folder.
    box.env.set("XDG_DESKTOP_DIR", "$HOME");
    writeTestFile(box.home.home() / "personal.txt", "x");
    for (const char* script : {FinderScripts::iconCount, FinderScripts::firstIconPath, FinderScripts::positionScript}) {
        // The same three arguments go to each script. They form a path, x and y for the position
        // script, so its refusal is not due to missing arguments.
        FileOps::ScriptAnswer a = FileOps::osascript(script, {(box.home.home() / "personal.txt").string(), "1", "2"});
        EXPECT_EQ(a.output, "");
        EXPECT_TRUE(a.error) << script;
    }
    box.env.set("XDG_DESKTOP_DIR", "/");
    EXPECT_TRUE(FileOps::osascript(FinderScripts::iconCount, {}).error);
}

TEST(FinderTool, TrashOutputHasOneLinePerItemAndAnEmptyFieldForFailures)
{
    FileOpsSandbox box;
    writeTestFile(box.desktop() / "a.txt", "a");
    FileOps::ScriptAnswer a = FileOps::osascript(FinderScripts::trashScript,
                                                 {(box.desktop() / "a.txt").string(), (box.desktop() / "missing.txt").string()});
    // One item that fails is not an error of the whole run. It shows only in its empty second
    // field.
    EXPECT_FALSE(a.error);
    // Each line is the original path, a tab, the path in the Trash and a newline. The missing file
    // has nothing after its tab, and one more newline ends the whole output.
    EXPECT_EQ(a.output, (box.desktop() / "a.txt").string() + "\t" + (box.home.trash() / "files" / "a.txt").string() + "\n" +
                            (box.desktop() / "missing.txt").string() + "\t\n\n");
}

TEST(FinderTool, MoveBackNeverReplacesAndRenamesToTheWantedName)
{
    FileOpsSandbox box;
    writeTestFile(box.home.documents() / "kept.txt", "kept");
    writeTestFile(box.home.documents() / "other.txt", "other");
    writeTestFile(box.desktop() / "taken.txt", "already here");
    // The arguments come in threes: the item, the folder to move it to and the name wanted there.
    // The four cases are a plain move with a new name, a name already taken, a missing item and a
    // name that leads out of the folder.
    FileOps::osascript(FinderScripts::moveBackScript,
                       {(box.home.documents() / "kept.txt").string(), box.desktop().string(), "renamed.txt",
                        (box.home.documents() / "other.txt").string(), box.desktop().string(), "taken.txt",
                        (box.home.documents() / "missing").string(), box.desktop().string(), "m.txt",
                        (box.home.documents() / "other.txt").string(), box.desktop().string(), "../escape.txt"});
    EXPECT_EQ(readTestFile(box.desktop() / "renamed.txt"), "kept");
    EXPECT_EQ(readTestFile(box.desktop() / "taken.txt"), "already here");
    // Covers both the second and the fourth case: the item stays where it was when its target is
    // taken or its name is refused.
    EXPECT_EQ(readTestFile(box.home.documents() / "other.txt"), "other");
    EXPECT_FALSE(fs::exists(box.home.home() / "escape.txt"));
}

TEST(FinderTool, PositionsGoToTheLayoutStoreForDesktopItemsOnly)
{
    FileOpsSandbox box;
    writeTestFile(box.desktop() / "a.txt", "a");
    writeTestFile(box.desktop() / "b.txt", "b");
    writeTestFile(box.home.documents() / "elsewhere.txt", "x");
    // Threes of path, x and y. Signs are accepted, so "-15" and "+20" become -15 and 20, while
    // "1.5" is no whole number and drops b.txt. The other two are a file outside the desktop and
    // one that does not exist. None of the refused items keeps a.txt from being stored.
    FileOps::osascript(FinderScripts::positionScript,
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
    FileOpsSandbox box;
    writeTestFile(box.desktop() / "a.txt", "a");
    LayoutStore store;
    store.setArrangedAutomatically(true);
    store.setPosition("a.txt", {60, 60});
    ASSERT_TRUE(store.save());
    // No error is reported although the position is not taken, so a caller cannot tell from the
    // result that nothing moved.
    EXPECT_EQ(setPositionsNow({{box.desktop() / "a.txt", Vec2 {500.0f, 500.0f}}}), std::nullopt);
    // Read again from disk, since the object still holds the 60, 60 set above and would pass
    // without it.
    store.load();
    EXPECT_EQ(store.position("a.txt"), (LayoutPoint {60, 60}));
}

// A position and the two argument texts expected for it.
struct RoundCase {
    float x, y;
    std::string sx, sy;
};

TEST(Positions, RoundHalvesAwayFromZeroAndLeaveOutWhatIsNoPoint)
{
    // The halves tell the rounding rules apart: -2.5 must give -3, where rounding to even would
    // give -2. The values with .49 must still go towards zero.
    const std::vector<RoundCase> cases {{10.5f, -10.5f, "11", "-11"}, {10.49f, -10.49f, "10", "-10"}, {0.5f, -0.5f, "1", "-1"},
                                        {1234.0f, 0.0f, "1234", "0"}, {-2.5f, 2.5f, "-3", "3"}};
    std::vector<FileOps::IconPosition> positions;
    for (const auto& c : cases)
        positions.push_back({"/d/x", Vec2 {c.x, c.y}});
    // These three cannot be written as whole-number coordinates; 1e20 is finite but beyond even a
    // 64-bit integer. The size check below, 3 * 5 = 15 arguments, shows that they were left out.
    positions.push_back({"/d/nan", Vec2 {std::nanf(""), 1.0f}});
    positions.push_back({"/d/inf", Vec2 {1.0f, INFINITY}});
    positions.push_back({"/d/huge", Vec2 {1e20f, 1.0f}});
    auto batches = FileOps::positionBatches(positions);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 3 * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Argument 3 * i is the path, followed by x and y.
        EXPECT_EQ(batches[0][3 * i + 1], cases[i].sx);
        EXPECT_EQ(batches[0][3 * i + 2], cases[i].sy);
    }
}

TEST(Positions, SixtyOneIconsMakeTwoRuns)
{
    std::vector<FileOps::IconPosition> positions(61, {"/d/x", Vec2 {1.0f, 2.0f}});
    auto batches = FileOps::positionBatches(positions);
    ASSERT_EQ(batches.size(), 2u);
    // A run takes 60 icons by default, each with three arguments: 60 * 3 = 180, and the one left
    // over makes 3.
    EXPECT_EQ(batches[0].size(), 180u);
    EXPECT_EQ(batches[1].size(), 3u);
}

TEST(Positions, AllIconsGoInOneRunUnlessTheArgumentsGrowPastHalfAMegabyte)
{
    // Each icon takes 42 bytes: 37 for the path, 1 for each number and 3 for the terminators. A
    // thousand need about 42,000, far below the limit.
    std::vector<FileOps::IconPosition> desk(1000, {"/home/ana/Escritorio/Captura 1000.png", Vec2 {1.0f, 2.0f}});
    auto batches = FileOps::positionBatches(desk, FileOps::allIcons);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].size(), 3000u);

    // Now an icon takes 4003 + 1 + 1 characters and 3 terminators, 4008 bytes. At most 130 fit
    // into 524,288, so 300 icons cannot go in one run.
    const std::string longName = "/d/" + std::string(4000, 'n');
    std::vector<FileOps::IconPosition> huge(300, {longName, Vec2 {1.0f, 2.0f}});
    batches = FileOps::positionBatches(huge, FileOps::allIcons);
    ASSERT_GT(batches.size(), 1u);
    std::size_t icons = 0;
    for (const auto& run : batches) {
        std::size_t bytes = 0;
        // The extra byte is the terminating null that each argument has when it is passed to a
        // process.
        for (const auto& arg : run)
            bytes += arg.size() + 1;
        EXPECT_LE(bytes, 512u * 1024u);
        icons += run.size() / 3;
    }
    // Splitting must neither lose nor repeat an icon.
    EXPECT_EQ(icons, 300u);
}

TEST(Positions, AnEmptyListRunsNothingAndTheLastErrorIsKept)
{
    FileOpsSandbox box;
    const fs::path log = box.home.home() / "runs";
    // Stands in for the script tool: it logs each run and fails only when its third argument, the
    // path of the run's first icon, is "first".
    fs::path shell = writeScript(box.home.home() / "shell",
                                 "echo run >> '" + log.string() + "'\nif [ \"$3\" = first ]; then echo 'first failed' >&2; exit 1; fi\nexit 0");
    box.env.set(FileOps::scriptToolVariable, shell.string());
    EXPECT_EQ(setPositionsNow({}), std::nullopt);
    EXPECT_FALSE(fs::exists(log));
    std::vector<FileOps::IconPosition> positions(61, {"later", Vec2 {1.0f, 1.0f}});
    // Makes the run of the first 60 icons fail, while the second run, with the one icon left,
    // succeeds.
    positions[0].first = "first";
    EXPECT_EQ(setPositionsNow(positions), "first failed") << "a later successful run does not clear it";
    // Two lines show that the failure did not stop the second run.
    EXPECT_EQ(readTestFile(log), "run\nrun\n");
}

TEST(Positions, ReadingAnIconsPositionAndSettingItLeavesItThere)
{
    FileOpsSandbox box;
    writeTestFile(box.desktop() / "icon.txt", "x");
    // No position was stored for this icon, so the tool has to come up with one itself.
    const std::string before = FileOps::osascript(FinderScripts::firstIconPosition, {}).output;
    ASSERT_FALSE(before.empty());
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(before.c_str(), "%d, %d", &x, &y), 2);
    EXPECT_EQ(setPositionsNow({{box.desktop() / "icon.txt", Vec2 {static_cast<float>(x), static_cast<float>(y)}}}), std::nullopt);
    // Compared as text, so both numbers and their format must survive the way through float and
    // back.
    EXPECT_EQ(FileOps::osascript(FinderScripts::firstIconPosition, {}).output, before);
}

} // namespace
} // namespace korvel
