/*
 * Drives the layout store through files in temporary folders: positions and the arranged flag are
 * set on one store, saved, and read back by a second store on the same path. A failed load leaves
 * a store that can still be filled, and what save then does depends on what is at the path: it
 * creates a missing file, moves a damaged one aside, and refuses a FIFO or a folder. The last test
 * stays in memory and checks how new items are given free grid cells.
 */
#include "Korvel/platform/LayoutStore.h"

#include "Korvel/platform/FileFacts.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// The function takes no argument, so it can only match because the temporary home is in force
// while it runs; the home has to be created first.
TEST(LayoutStore, LivesUnderTheConfigHome)
{
    TempHome home;
    EXPECT_EQ(LayoutStore::defaultFile(), home.configHome() / "Plumeta" / "desktop-layout.json");
}

TEST(LayoutStore, RoundTripsPositionsNamesAndTheArrangedFlag)
{
    TempDir dir;
    // The folder "sub" does not exist yet, so saving has to create it.
    const fs::path file = dir / "sub" / "layout.json";
    // JSON text must be UTF-8, which these bytes are not, so the name survives only if the store
    // encodes it in some reversible way.
    const std::string oddName = std::string("raro-\xFF\xFE.txt");
    {
        LayoutStore store(file);
        // A missing file makes load return false, and the store starts out empty.
        EXPECT_FALSE(store.load());
        store.setPosition("notas.txt", { 60, 60 });
        store.setPosition("canción.mp3", { -20, 4000 });
        store.setPosition(oddName, { 7, 8 });
        store.setArrangedAutomatically(true);
        ASSERT_TRUE(store.save());
    }
    LayoutStore again(file);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.position("notas.txt"), (LayoutPoint { 60, 60 }));
    EXPECT_EQ(again.position("canción.mp3"), (LayoutPoint { -20, 4000 }));
    EXPECT_EQ(again.position(oddName), (LayoutPoint { 7, 8 }));
    EXPECT_EQ(again.position("otro"), std::nullopt);
    EXPECT_TRUE(again.arrangedAutomatically());
    again.remove("notas.txt");
    // Of three positions, remove takes notas.txt and keepOnly drops canción.mp3, which leaves one.
    again.keepOnly({ oddName });
    EXPECT_EQ(again.positions().size(), 1u);
}

TEST(LayoutStore, DamagedFilesCountAsEmpty)
{
    TempDir dir;
    // The first three texts have the wrong shape as a whole. The fourth is valid JSON with single
    // bad entries: a fractional x, a missing name and a number beyond 32 bits. Those are skipped
    // one by one without losing "ok".
    for (std::string text : { "no es json", "[1, 2]", "{\"positions\": 3}",
                              "{\"positions\": [{\"name\": \"a\", \"x\": 1.5, \"y\": 2}, {\"x\": 1, \"y\": 2},"
                              " {\"name\": \"b\", \"x\": 99999999999, \"y\": 1}, {\"name\": \"ok\", \"x\": 3, \"y\": 4}]}" }) {
        writeTestFile(dir / "l.json", text);
        LayoutStore store(dir / "l.json");
        store.load();
        EXPECT_FALSE(store.position("a")) << text;
        EXPECT_FALSE(store.position("b")) << text;
        EXPECT_FALSE(store.arrangedAutomatically());
    }
    // The loop never saves, so the file still holds its last text, the one with the good entry.
    LayoutStore store(dir / "l.json");
    store.load();
    EXPECT_EQ(store.position("ok"), (LayoutPoint { 3, 4 }));
}

TEST(LayoutStore, ADamagedFileIsSetAsideNotReplacedByANearlyEmptyOne)
{
    TempDir dir;
    const fs::path file = dir / "desktop-layout.json";
    // The brackets balance, but at 200000 levels a parser that recurses without a limit would
    // exhaust the stack; the load must fail cleanly instead.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    for (const std::string& damaged : { std::string("{\"positions\": [{\"name\": \"a\", \"x\": 1, \"y\": 2}"), deep }) {
        // Emptying the folder each round makes the count of files set aside belong to this round
        // alone.
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        writeTestFile(file, damaged);
        LayoutStore store(file);
        EXPECT_FALSE(store.load());
        store.setPosition("nuevo.txt", { 60, 60 });
        ASSERT_TRUE(store.save());
        // Only the start of the name is fixed, so the file is searched for by prefix.
        std::vector<fs::path> aside;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("desktop-layout.dañado-"))
                aside.push_back(e.path());
        ASSERT_EQ(aside.size(), 1u) << "the damaged file is kept beside the new one";
        EXPECT_EQ(FileFacts::readText(aside.front()), damaged);
        LayoutStore again(file);
        ASSERT_TRUE(again.load());
        EXPECT_EQ(again.position("nuevo.txt"), (LayoutPoint { 60, 60 }));
    }
}

TEST(LayoutStore, AFifoOrAFolderAtItsPathIsNeitherReadNorReplaced)
{
    TempDir dir;
    const fs::path fifo = dir / "fifo.json", folder = dir / "folder.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    for (const fs::path& p : { fifo, folder }) {
        LayoutStore store(p);
        EXPECT_FALSE(store.load()) << p; // returns at once: nothing opens a FIFO for a blocking read
        store.setPosition("a.txt", { 1, 2 });
        EXPECT_FALSE(store.save()) << p;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    // Nothing may be left inside the folder either, such as a partly written file.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(LayoutStore, NewItemsFillFreeCellsColumnByColumn)
{
    TempDir dir;
    LayoutStore store(dir / "l.json");
    // Three rows fit in 360 points (cells of 110 from the top).
    store.setPosition("ya", LayoutStore::cellCenter(0, 1));
    store.setPosition("lejos", { 5000, 5000 });
    // 360 / 110 leaves three whole rows. "ya" keeps cell (0, 1), so "a" and "b" take rows 0 and 2
    // of the first column, and "c" and "d" go on in the next. Only names that had no position are
    // returned, which is why a second call gives nothing.
    auto placed = store.placeNew({ "a", "ya", "b", "c", "d" }, 360);
    EXPECT_EQ(placed, (std::vector<std::string> { "a", "b", "c", "d" }));
    EXPECT_EQ(store.position("a"), LayoutStore::cellCenter(0, 0));
    EXPECT_EQ(store.position("b"), LayoutStore::cellCenter(0, 2));
    EXPECT_EQ(store.position("c"), LayoutStore::cellCenter(1, 0));
    EXPECT_EQ(store.position("d"), LayoutStore::cellCenter(1, 1));
    EXPECT_EQ(store.position("ya"), LayoutStore::cellCenter(0, 1));
    EXPECT_TRUE(store.placeNew({ "a", "b" }, 360).empty());
    // A screen too short for one row still gets one row.
    LayoutStore tiny(dir / "t.json");
    // 10 / 110 is zero rows, raised to one, so "x" fills column 0 and "y" has to move to column 1.
    tiny.placeNew({ "x", "y" }, 10);
    EXPECT_EQ(tiny.position("y"), LayoutStore::cellCenter(1, 0));
}

} // namespace
} // namespace korvel
