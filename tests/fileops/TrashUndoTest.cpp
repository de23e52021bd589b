// Trash and undo round trips on a temporary HOME through the built desktop shell (plumeta-finder).

#include "Korvel/core/Process.h"
#include "Korvel/platform/CloudFiles.h"
#include "Korvel/platform/LayoutStore.h"
#include "Korvel/platform/Trash.h"
#include "fileops/support/FileOpsSandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

// Wraps the real script tool and notes, per run, the script's first line and the argument count.
struct CountingShell {
    FileOpsSandbox& box;
    // This initializer reads box, and members are initialized in the order they are declared, so
    // box has to stay declared above it.
    fs::path log = box.home.home() / "runs.log";
    explicit CountingShell(FileOpsSandbox& b) : box(b)
    {
        // The tool is called as "-e", script, arguments, so $2 is the script and $# - 2 is the
        // number of arguments after it: "-e SCRIPT a b" logs "on run argv 2". Taking the first
        // line only keeps a script of many lines to one log line. The exec at the end runs the
        // real tool with the same arguments, so its output and exit status reach the caller
        // unchanged.
        fs::path wrapper = writeScript(box.home.home() / "counting-finder",
                                       "printf '%s %s\\n' \"$(printf '%s' \"$2\" | head -n 1)\" \"$(($# - 2))\" >> '" + log.string() +
                                           "'\nexec '" + built("plumeta-finder").string() + "' \"$@\"");
        // The count covers only runs started after this, so a test makes its CountingShell before
        // its first trashNow or undoNow.
        box.env.set(FileOps::scriptToolVariable, wrapper.string());
    }
    std::vector<std::string> runs() const
    {
        std::vector<std::string> out;
        // Before the first run there is no log file. The stream then fails to open, the loop ends
        // at once, and the empty list means that nothing ran.
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

std::vector<FileOps::Target> makeItems(const fs::path& desk, int n, const std::string& prefix = "item")
{
    std::vector<FileOps::Target> targets;
    for (int i = 0; i < n; ++i) {
        fs::path p = desk / (prefix + "-" + std::to_string(i) + ".txt");
        writeTestFile(p, std::to_string(i));
        targets.push_back(targetFor(100 + i, p, true));
    }
    return targets;
}

TEST(TrashUndo, RoundTripRenamesTakenSlotsAndPutsIconsBack)
{
    FileOpsSandbox box;
    const fs::path desk = box.desktop();
    // An earlier notes.txt already sits in the Trash, so ours takes "notes 2.txt".
    writeTestFile(desk / "notes.txt", "earlier");
    ASSERT_TRUE(Trash::moveToTrash(desk / "notes.txt").ok());
    writeTestFile(desk / "notes.txt", "mine");
    // Quotes, an ampersand, spaces and a command substitution: the name comes through unchanged
    // only if it is handed on as an argument and not parsed as shell text.
    writeTestFile(desk / "it's \"odd\" & $(rm -rf x) name.txt", "odd");
    writeTestFile(desk / "folder" / "inner.txt", "inner");
    std::vector<FileOps::Target> targets {targetFor(1, desk / "notes.txt", true),
                                          targetFor(2, desk / "it's \"odd\" & $(rm -rf x) name.txt", true),
                                          targetFor(3, desk / "folder")};
    // The fractions pin down the rounding checked after the undo: halves go away from zero, so
    // 10.5 becomes 11 and -10.5 becomes -11, while 300.49 becomes 300.
    targets[0].position = Vec2 {10.5f, -10.5f};
    targets[1].position = Vec2 {300.49f, 420.0f};

    FileOps::Outcome out = trashNow(targets, desk);
    EXPECT_EQ(out.done, (std::vector<std::int64_t> {1, 2, 3}));
    EXPECT_TRUE(out.failed.empty());
    // The lines below index into the list, so a wrong size has to end the test here.
    ASSERT_EQ(out.trashed.size(), 3u);
    const fs::path files = box.home.trash() / "files";
    EXPECT_EQ(out.trashed[0], (FileOps::Trashed {desk / "notes.txt", files / "notes 2.txt", targets[0].position, true}));
    EXPECT_EQ(out.trashed[1].trashed, files / "it's \"odd\" & $(rm -rf x) name.txt");
    EXPECT_EQ(readTestFile(files / "notes 2.txt"), "mine");
    // The record keeps the name from the desktop although the slot is called "notes 2.txt"; that
    // is how the item can get its old name back.
    EXPECT_EQ(Trash::infoFor(files / "notes 2.txt")->original, desk / "notes.txt");
    // Other Trash tools see what went through the desktop shell.
    ProcessResult list = runProcess("trash-list", {});
    // The space before and the line feed after tie the match to a whole path at the end of a
    // listed line.
    EXPECT_NE(list.out.find(" " + (desk / "it's \"odd\" & $(rm -rf x) name.txt").string() + "\n"), std::string::npos) << list.out;
    // Four lines are the earlier notes.txt and the three items of this test. The folder counts
    // once, without a line for inner.txt.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 4) << list.out;

    EXPECT_EQ(undoNow(out.trashed), 3);
    EXPECT_EQ(readTestFile(desk / "notes.txt"), "mine");
    EXPECT_EQ(readTestFile(desk / "it's \"odd\" & $(rm -rf x) name.txt"), "odd");
    EXPECT_EQ(readTestFile(desk / "folder" / "inner.txt"), "inner");
    // A restore takes the record away with the item; a record left behind would name an item that
    // is no longer in the Trash.
    EXPECT_FALSE(fs::exists(box.home.trash() / "info" / "notes 2.txt.trashinfo"));
    EXPECT_EQ(readTestFile(files / "notes.txt"), "earlier") << "the earlier item stays in the Trash";

    // A new store loaded from disk shows what the undo really wrote, not what some object still
    // holds in memory.
    LayoutStore store;
    store.load();
    EXPECT_EQ(store.position("notes.txt"), (LayoutPoint {11, -11}));
    EXPECT_EQ(store.position("it's \"odd\" & $(rm -rf x) name.txt"), (LayoutPoint {300, 420}));

    const std::string log = readTestFile(box.historyFile());
    EXPECT_NE(log.find("] trash: 3 done, 0 left alone\n  done " + (desk / "notes.txt").string() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] undo trash: restored 3 of 3\n"), std::string::npos) << log;
}

TEST(TrashUndo, BatchesOfEightyForTheTrashAndSixtyForTheWayBackAndOneRunOfPositions)
{
    FileOpsSandbox box;
    CountingShell shell(box);
    // 81 is the smallest count that overflows a batch of eighty, and it also splits the way back:
    // 80 + 1 going in, 60 + 21 coming out.
    auto targets = makeItems(box.desktop(), 81);
    FileOps::Outcome out = trashNow(targets, box.desktop());
    EXPECT_EQ(out.done.size(), 81u);
    EXPECT_EQ(out.trashed.size(), 81u);
    // The batches may run at the same time: which one starts first is not fixed.
    EXPECT_THAT(shell.runs(), ::testing::UnorderedElementsAre("on run argv 80", "on run argv 1"));

    // The trash runs are dropped so that the list below holds the undo's runs alone; the wrapper's
    // append makes the file again.
    fs::remove(shell.log);
    EXPECT_EQ(undoNow(out.trashed), 81);
    // Move back 60 + 21 (three arguments each), then every position in one run: the desktop's
    // position store is written once per undo.
    const auto runs = shell.runs();
    ASSERT_EQ(runs.size(), 3u);
    // 60 items times three arguments are 180, and 21 times three are 63. These two may start in
    // either order, so they are compared as a set.
    EXPECT_THAT(std::vector<std::string>(runs.begin(), runs.begin() + 2), ::testing::UnorderedElementsAre("on run argv 180", "on run argv 63"));
    // 81 items times three arguments. This run has a fixed place because the positions are written
    // after both moves are over.
    EXPECT_EQ(runs[2], "on run argv 243");
    for (const auto& t : targets)
        EXPECT_TRUE(fs::exists(t.url)) << t.url;
}

TEST(TrashUndo, AnEmptyListRunsNothing)
{
    FileOpsSandbox box;
    CountingShell shell(box);
    FileOps::Outcome out = trashNow({}, box.desktop());
    EXPECT_TRUE(out.done.empty() && out.failed.empty() && out.trashed.empty());
    EXPECT_EQ(undoNow({}), 0);
    EXPECT_TRUE(shell.runs().empty());
    // The history gets its line even when there was nothing to do and the tool did not start.
    const std::string log = readTestFile(box.historyFile());
    EXPECT_NE(log.find("] trash: 0 done, 0 left alone\n"), std::string::npos);
    EXPECT_NE(log.find("] undo trash: restored 0 of 0\n"), std::string::npos);
}

TEST(TrashUndo, RestoreIsRefusedOntoAnItemThatAppearedMeanwhile)
{
    FileOpsSandbox box;
    const fs::path a = box.desktop() / "a.txt";
    writeTestFile(a, "old");
    FileOps::Outcome out = trashNow({targetFor(1, a)}, box.desktop());
    ASSERT_EQ(out.trashed.size(), 1u);
    // A new item takes the old path between the trash and the undo, so moving back would overwrite
    // it.
    writeTestFile(a, "new");
    EXPECT_EQ(undoNow(out.trashed), 0) << "what sits there was not brought back";
    EXPECT_EQ(readTestFile(a), "new");
    EXPECT_EQ(readTestFile(out.trashed[0].trashed), "old");
    // The refused item keeps its record, so it can still be restored once the path is free.
    EXPECT_TRUE(Trash::infoFor(out.trashed[0].trashed));
}

TEST(TrashUndo, TheCountIsOfCompletedMovesNotOfWhatSitsThere)
{
    FileOpsSandbox box;
    const fs::path a = box.desktop() / "a.txt";
    writeTestFile(a, "old");
    FileOps::Outcome out = trashNow({targetFor(1, a)}, box.desktop());
    ASSERT_EQ(out.trashed.size(), 1u);
    // The Trash was emptied, and a new a.txt appeared on the desktop.
    fs::remove(out.trashed[0].trashed);
    // With this file in place, a count made by looking at the original path would say 1, though
    // nothing was moved back.
    writeTestFile(a, "new");
    EXPECT_EQ(undoNow(out.trashed), 0);
}

TEST(TrashUndo, ASlotWhoseRecordNoLongerNamesTheOriginalIsLeftAlone)
{
    FileOpsSandbox box;
    const fs::path a = box.desktop() / "a.txt";
    writeTestFile(a, "x");
    FileOps::Outcome out = trashNow({targetFor(1, a)}, box.desktop());
    ASSERT_EQ(out.trashed.size(), 1u);
    // Another program restored our item and trashed something else into the same slot.
    const fs::path slot = out.trashed[0].trashed;
    // The slot still holds a file and still has a record, but the record now names a path in the
    // documents folder. A check for existence alone would bring the wrong item back.
    writeTestFile(box.home.trash() / "info" / "a.txt.trashinfo",
                  "[Trash Info]\nPath=" + (box.home.documents() / "a.txt").string() + "\nDeletionDate=2026-01-01T00:00:00\n");
    EXPECT_EQ(undoNow(out.trashed), 0);
    EXPECT_TRUE(itemExists(slot));
    EXPECT_FALSE(itemExists(a));
    // Its record-less slot is left alone too.
    fs::remove(box.home.trash() / "info" / "a.txt.trashinfo");
    FileOps::Trashed inProcess = out.trashed[0];
    // Clearing the flag sends the same slot down the route for moves made in process, which has to
    // refuse it as well.
    inProcess.viaFinder = false;
    EXPECT_EQ(undoNow({inProcess}), 0);
    EXPECT_TRUE(itemExists(slot));
}

TEST(TrashUndo, ALinkIsTrashedAndRestoredAsTheLink)
{
    FileOpsSandbox box;
    const fs::path target = box.home.documents() / "target.txt";
    writeTestFile(target, "keep");
    const fs::path link = box.desktop() / "link.txt";
    fs::create_symlink(target, link);
    FileOps::Outcome out = trashNow({targetFor(1, link)}, box.desktop());
    ASSERT_EQ(out.trashed.size(), 1u);
    // is_symlink looks at the entry itself. Had the move followed the link, the slot would hold a
    // plain file and the target would be gone from its folder.
    EXPECT_TRUE(fs::is_symlink(out.trashed[0].trashed));
    EXPECT_EQ(readTestFile(target), "keep");
    EXPECT_EQ(undoNow(out.trashed), 1);
    EXPECT_TRUE(fs::is_symlink(link));
    // The link has to point where it did before, so the text stored in it is compared, not just
    // its kind.
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(readTestFile(target), "keep");
}

TEST(TrashUndo, NamesWithTabsAndLineFeedsKeepTheirUndoRecord)
{
    FileOpsSandbox box;
    CountingShell shell(box);
    std::vector<FileOps::Target> targets;
    int i = 1;
    // The tool answers one line per item, with a tab between the path and its place in the Trash,
    // so a tab or line feed inside a name would break that answer apart. The byte 0xFF cannot
    // occur in valid UTF-8.
    for (std::string name : {"tab\there.txt", "line\nfeed.txt", "bad\xFF.txt", "plain.txt"}) {
        writeTestFile(box.desktop() / name, name);
        targets.push_back(targetFor(i++, box.desktop() / name));
    }
    FileOps::Outcome out = trashNow(targets, box.desktop());
    ASSERT_EQ(out.trashed.size(), 4u);
    EXPECT_EQ(out.done, (std::vector<std::int64_t> {1, 2, 3, 4}));
    // The three odd names went in process, which is what keeps their place in the Trash known for
    // the undo.
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(out.trashed[k].viaFinder) << out.trashed[k].original;
    EXPECT_TRUE(out.trashed[3].viaFinder);
    EXPECT_EQ(undoNow(out.trashed), 4);
    for (const auto& t : targets)
        EXPECT_TRUE(itemExists(t.url)) << t.url;
    // Only the plain name went through the shell, both ways (trash; move back, positions).
    EXPECT_EQ(shell.runs(), (std::vector<std::string> {"on run argv 1", "on run argv 3", "on run argv 12"}));
    const std::string log = readTestFile(box.historyFile());
    // The history writes a tab as a backslash and a t, and a line feed as a backslash and an n, so
    // each item stays on one line.
    EXPECT_NE(log.find("  done " + (box.desktop() / "tab\\there.txt").string() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  done " + (box.desktop() / "line\\nfeed.txt").string() + "\n"), std::string::npos) << log;
}

TEST(TrashUndo, AnItemThatVanishedBeforeTheShellIsDoneWithoutARecord)
{
    FileOpsSandbox box;
    // A shell that finds the item gone (someone removed it) and reports no place for it.
    fs::path shell = writeScript(box.home.home() / "shell", "shift 2\nfor p; do rm -f \"$p\"; printf '%s\\t\\n' \"$p\"; done");
    box.env.set(FileOps::scriptToolVariable, shell.string());
    writeTestFile(box.desktop() / "a.txt", "x");
    FileOps::Outcome out = trashNow({targetFor(7, box.desktop() / "a.txt")}, box.desktop());
    // The item is off the desktop, so it counts as done, but without a place in the Trash there is
    // nothing an undo could bring back.
    EXPECT_EQ(out.done, std::vector<std::int64_t> {7});
    EXPECT_TRUE(out.trashed.empty());
}

TEST(TrashUndo, AMoveMadeInProcessIsNotSentToTheShell)
{
    FileOpsSandbox box;
    CountingShell shell(box);
    writeTestFile(box.home.documents() / "kept.txt", "k");
    // The false marks a move made in process. The item lies outside the Trash and has no record,
    // and the undo still moves it, unlike a slot in the Trash that lost its record.
    FileOps::Trashed record {box.desktop() / "kept.txt", box.home.documents() / "kept.txt", Vec2 {5.0f, 5.0f}, false};
    EXPECT_EQ(undoNow({record}), 1);
    EXPECT_EQ(readTestFile(box.desktop() / "kept.txt"), "k");
    EXPECT_EQ(shell.runs(), std::vector<std::string> {"on run argv 3"}) << "only the position script ran";
}

TEST(TrashUndo, CloudOnlyItemsGoInProcessAndStayEvicted)
{
    FileOpsSandbox box;
    CountingShell shell(box);
    // Making the desktop the cloud root is what lets the items on it be evicted and asked about as
    // cloud items.
    box.env.set(cloudfiles::rootVariable, box.desktop().string());
    const fs::path evicted = box.desktop() / "evicted.txt", folder = box.desktop() / "cloud folder", local = box.desktop() / "local.txt";
    writeTestFile(evicted, "e");
    writeTestFile(folder / "inside.txt", "i");
    writeTestFile(local, "l");
    ASSERT_EQ(cloudfiles::evict(evicted), std::nullopt);
    EXPECT_TRUE(FileOps::isCloudOnly(evicted));
    // The folder counts as cloud-only although nothing inside it was evicted, so it takes the
    // in-process route too.
    EXPECT_TRUE(FileOps::isCloudOnly(folder));
    EXPECT_FALSE(FileOps::isCloudOnly(local)) << "downloaded and current";

    FileOps::Outcome out = trashNow({targetFor(1, evicted), targetFor(2, folder), targetFor(3, local)}, box.desktop());
    ASSERT_EQ(out.trashed.size(), 3u);
    EXPECT_FALSE(out.trashed[0].viaFinder);
    EXPECT_FALSE(out.trashed[1].viaFinder);
    EXPECT_TRUE(out.trashed[2].viaFinder);
    // The evicted state has to survive the move; reading the content to copy it would have meant a
    // download.
    EXPECT_TRUE(cloudfiles::isDataless(out.trashed[0].trashed)) << "nothing was downloaded";
    // One run with one argument: only local.txt went to the shell.
    EXPECT_EQ(shell.runs(), std::vector<std::string> {"on run argv 1"});
}

} // namespace
} // namespace korvel
