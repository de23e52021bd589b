// The Trash under interruption and interference: a tool killed at any moment leaves no record that
// Trash listers cannot read, an empty record an earlier kill left is cleared at the next clean, a
// Trash folder swapped for a link cannot send an item outside the Trash, and an item that stays
// carries the system's reason.

#include "Korvel/core/Process.h"
#include "Korvel/platform/FinderScripts.h"
#include "Korvel/platform/Trash.h"
#include "fileops/support/FileOpsSandbox.h"
#include "fixtures/OrdinaryUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::testing;

std::vector<fs::path> entriesOf(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        out.push_back(e.path());
    return out;
}

// What trash-cli's lister says it cannot parse ("" when it is not installed or says nothing).
std::string listerComplaints()
{
    ProcessResult listed = runProcess("trash-list", {});
    return listed.started ? listed.err : std::string();
}

void makeOld(const fs::path& p)
{
    struct timeval old[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimes(p.c_str(), old), 0);
}

TEST(TrashSafety, AnEmptyRecordAKillLeftIsClearedByTheNextTrash)
{
    FileOpsSandbox box;
    fs::create_directories(box.home.trash() / "files");
    fs::create_directories(box.home.trash() / "info");
    const fs::path ghost = box.home.trash() / "info" / "informe.pdf.trashinfo";
    writeTestFile(ghost, "");
    makeOld(ghost);
    // A record being written right now by another program is left alone.
    const fs::path fresh = box.home.trash() / "info" / "otro.txt.trashinfo";
    writeTestFile(fresh, "");
    ASSERT_NE(listerComplaints().find("informe.pdf.trashinfo"), std::string::npos) << "trash-list should choke on it";

    writeTestFile(box.desktop() / "nota.txt", "x");
    FileOps::Outcome out = trashNow({targetFor(1, box.desktop() / "nota.txt")}, box.desktop());
    ASSERT_EQ(out.trashed.size(), 1u);
    EXPECT_FALSE(itemExists(ghost));
    EXPECT_TRUE(itemExists(fresh));
    EXPECT_EQ(listerComplaints().find("informe.pdf.trashinfo"), std::string::npos);
}

TEST(TrashSafety, AToolKilledAtAnyMomentLeavesEveryFileOnceAndEveryRecordWhole)
{
    FileOpsSandbox box;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        names.insert("f" + std::to_string(i) + ".txt");
        writeTestFile(box.desktop() / ("f" + std::to_string(i) + ".txt"), "content " + std::to_string(i));
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> args {"-e", FinderScripts::trashScript};
        for (const fs::path& p : entriesOf(box.desktop()))
            args.push_back(p.string());
        if (args.size() == 2)
            break;
        ProcessOptions options;
        options.timeout = std::chrono::milliseconds(1 + rng() % 12);
        (void)runProcess(built("plumeta-finder"), args, options);

        // Each file by the name it had on the desktop: its own there, its record's in the Trash (a
        // record whose item never moved keeps its slot, so a later move takes the next one).
        std::map<std::string, int> seen;
        auto count = [&](const fs::path& p, const fs::path& original) {
            ++seen[original.filename().string()];
            EXPECT_EQ(readTestFile(p), "content " + original.stem().string().substr(1)) << p;
        };
        for (const fs::path& p : entriesOf(box.desktop()))
            count(p, p);
        for (const fs::path& p : entriesOf(box.home.trash() / "files")) {
            auto record = Trash::infoFor(p);
            ASSERT_TRUE(record) << p << " has no record";
            count(p, record->original);
        }
        for (const std::string& n : names)
            EXPECT_EQ(seen[n], 1) << n << " after round " << round;
        for (const fs::path& record : entriesOf(box.home.trash() / "info")) {
            const std::string text = readTestFile(record);
            EXPECT_TRUE(text.starts_with("[Trash Info]\nPath=") && text.ends_with("\n")) << record << ": '" << text << "'";
        }
        EXPECT_EQ(listerComplaints().find("Parse Error"), std::string::npos) << "round " << round;
    }
}

TEST(TrashSafety, ATrashFolderSwappedForALinkSendsNothingOutsideTheTrash)
{
    FileOpsSandbox box;
    const fs::path trash = box.home.trash();
    const fs::path elsewhere = box.home.home() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    for (int i = 0; i < 300; ++i)
        writeTestFile(box.desktop() / ("g" + std::to_string(i) + ".txt"), "x");

    std::atomic<bool> stop {false};
    std::atomic<int> attempts {0};
    std::thread flipper([&] {
        int k = 0;
        while (!stop) {
            const char* folder = (k++ % 2) ? "info" : "files";
            const fs::path real = trash / folder;
            const fs::path aside = trash / (std::string(folder) + ".real");
            if (::rename(real.c_str(), aside.c_str()) != 0)
                continue;
            (void)::symlink(elsewhere.c_str(), real.c_str());
            std::this_thread::yield();
            ::unlink(real.c_str());
            ::rename(aside.c_str(), real.c_str());
            // One whole move as it should be before the next swap, however slow the machine, so
            // that moves also go through between the swaps: the one under way may have begun in the
            // swap, the one after it began after.
            const int seen = attempts;
            while (!stop && attempts < seen + 2)
                std::this_thread::yield();
        }
    });
    int moved = 0;
    for (int i = 0; i < 300; ++i, ++attempts)
        moved += Trash::moveToTrash(box.desktop() / ("g" + std::to_string(i) + ".txt")).ok();
    Trash::Batch batch;
    for (const fs::path& p : entriesOf(box.desktop())) {
        moved += batch.moveToTrash(p).ok();
        ++attempts;
    }
    stop = true;
    flipper.join();

    // The swapping itself may leave a real folder aside (when the Trash made a new one in the gap):
    // whatever moved is somewhere in the Trash's own folders, and nothing is outside.
    std::size_t inTrash = 0;
    for (const fs::path& folder : {trash / "files", trash / "files.real"})
        inTrash += entriesOf(folder).size();
    EXPECT_TRUE(entriesOf(elsewhere).empty()) << entriesOf(elsewhere).size() << " entries outside the Trash";
    EXPECT_EQ(entriesOf(box.desktop()).size() + inTrash, 300u);
    EXPECT_EQ(static_cast<std::size_t>(moved), inTrash);
    EXPECT_GT(moved, 0);
}

TEST(TrashSafety, AnItemThatStaysCarriesTheSystemsReason)
{
    FileOpsSandbox box;
    writeTestFile(box.desktop() / "fijo.txt", "x");
    fs::create_directories(box.home.trash());
    ::chmod(box.desktop().c_str(), 0555);
    handToOrdinaryUser(box.home.home());
    const std::string item = (box.desktop() / "fijo.txt").string();
    EXPECT_TRUE(asOrdinaryUser([&] {
        FileOps::ScriptAnswer a = FileOps::osascript(FinderScripts::trashScript, {item});
        return a.error == std::optional<std::string>("Permission denied") && a.output == item + "\t\n\n";
    }));
    ::chmod(box.desktop().c_str(), 0755);
}

} // namespace
} // namespace korvel
