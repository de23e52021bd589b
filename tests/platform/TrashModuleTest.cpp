// The freedesktop Trash module on a temporary HOME: slots, .trashinfo records, links, put-back, the
// volume Trash of another file system, and what trash-cli makes of our Trash.

#include "Korvel/core/PathEncoding.h"
#include "Korvel/core/Process.h"
#include "Korvel/platform/Trash.h"
#include "fixtures/FileItems.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using testing::itemExists;

// One call of slotName(name, n) and the slot it must give. n counts from 1, and 1 means the name
// unchanged.
struct SlotCase {
    std::string name;
    int n;
    std::string slot;
};

class SlotNames : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotNames, FollowTheStemNumberExtensionStyle)
{
    EXPECT_EQ(Trash::slotName(GetParam().name, GetParam().n), GetParam().slot);
}

// The number goes before the last extension only, so archive.tar.gz becomes "archive.tar 2.gz". A
// leading dot or a trailing one starts no extension, and there the number goes at the end.
INSTANTIATE_TEST_SUITE_P(Cases, SlotNames,
                         ::testing::Values(SlotCase {"report.pdf", 1, "report.pdf"}, SlotCase {"report.pdf", 2, "report 2.pdf"},
                                           SlotCase {"report.pdf", 12, "report 12.pdf"}, SlotCase {"folder", 3, "folder 3"},
                                           SlotCase {".bashrc", 2, ".bashrc 2"}, SlotCase {"archive.tar.gz", 2, "archive.tar 2.gz"},
                                           SlotCase {"ends with dot.", 2, "ends with dot. 2"},
                                           SlotCase {"it's \"odd\" & $(rm -rf x) name.txt", 2, "it's \"odd\" & $(rm -rf x) name 2.txt"}));

TEST(SlotNames, LongNamesAreCutAtACharacterBoundaryToLeaveRoomForTheRecord)
{
    // The name is 240 + 4 = 244 bytes, and 254 with .trashinfo, so n = 1 fits uncut. For n = 2 the
    // " 2" makes it 256, one byte too many, and a whole two-byte character has to go. For 1234 it
    // is 259, so two characters go.
    std::string longName;
    for (int i = 0; i < 120; ++i)
        longName += "\xC3\xA9"; // é, two bytes each
    longName += ".txt";
    for (int n : {1, 2, 1234}) {
        std::string slot = Trash::slotName(longName, n);
        // Linux file systems commonly allow 255 bytes in a name, and the record's name is the
        // slot's plus .trashinfo, so the record sets the limit.
        EXPECT_LE(slot.size() + std::string(".trashinfo").size(), 255u);
        EXPECT_EQ(slot.substr(slot.size() - 4), ".txt");
        // The stem ends at the space before the number, or before ".txt" when there is no number.
        // It holds only two-byte characters, so an odd length means one was split.
        std::string stem = slot.substr(0, slot.find(' ') == std::string::npos ? slot.size() - 4 : slot.find(' '));
        EXPECT_EQ(stem.size() % 2, 0u) << "a character was cut in half";
    }
}

// Local time, as DeletionDate is written. The caller compares only the first ten characters, the
// date, so a minute passing between the move and the check does no harm.
std::string localNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &tm);
    return buf;
}

TEST(TrashModule, RecordsTheOriginalBeforeTheItemMoves)
{
    TempHome home;
    // Quotes, spaces, & and $( ) must pass through the move, the record's name and the encoded
    // Path without being changed or run.
    const fs::path item = home.desktop() / "it's \"odd\" & $(rm -rf x) name.txt";
    writeTestFile(item, "x");
    auto moved = Trash::moveToTrash(item);
    ASSERT_TRUE(moved.ok()) << moved.error().describe();
    EXPECT_EQ(moved.value(), home.trash() / "files" / item.filename());
    EXPECT_FALSE(itemExists(item));
    EXPECT_EQ(readTestFile(moved.value()), "x");
    const std::string info = readTestFile(home.trash() / "info" / (item.filename().string() + ".trashinfo"));
    std::smatch m;
    // regex_match has to cover the whole text, so an extra line or another order of keys fails.
    // The dot does not match a newline, which keeps Path on one line.
    ASSERT_TRUE(std::regex_match(info, m, std::regex("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d):\\d\\d\n")))
        << info;
    EXPECT_EQ(PathEncoding::decode(m[1].str()), item.string());
    EXPECT_EQ(m[2].str().substr(0, 10), localNow().substr(0, 10));
    // Reads the record back through the module too, so writer and reader are shown to agree on the
    // encoding.
    auto record = Trash::infoFor(moved.value());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->original, item);
}

TEST(TrashModule, TakenSlotsGiveNumberedNames)
{
    TempHome home;
    const fs::path item = home.desktop() / "notes.txt";
    std::vector<fs::path> places;
    // Each move takes the item away, so it is written anew every time. The contents 0, 1, 2 tell
    // later which version went to which slot.
    for (int i = 0; i < 3; ++i) {
        writeTestFile(item, std::to_string(i));
        auto moved = Trash::moveToTrash(item);
        ASSERT_TRUE(moved.ok());
        places.push_back(moved.value());
    }
    // A .trashinfo without its file, and a file without its .trashinfo, both keep their slot.
    writeTestFile(home.trash() / "info" / "notes 4.txt.trashinfo", "[Trash Info]\nPath=/elsewhere\n");
    writeTestFile(home.trash() / "files" / "notes 5.txt", "orphan");
    writeTestFile(item, "3");
    auto fourth = Trash::moveToTrash(item);
    ASSERT_TRUE(fourth.ok());
    places.push_back(fourth.value());

    // The first three moves take the plain name, 2 and 3. For the fourth, 4 is blocked by a record
    // alone and 5 by a file alone, so it lands on 6.
    const std::vector<std::string> expected {"notes.txt", "notes 2.txt", "notes 3.txt", "notes 6.txt"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(places[i].filename(), expected[i]);
        EXPECT_EQ(readTestFile(places[i]), std::to_string(i));
        EXPECT_EQ(Trash::infoFor(places[i])->original, item);
    }
    EXPECT_EQ(readTestFile(home.trash() / "files" / "notes 5.txt"), "orphan");
    // The orphan must not gain a record, since one would give it an original place it never had.
    EXPECT_FALSE(fs::exists(home.trash() / "info" / "notes 5.txt.trashinfo"));
}

TEST(TrashModule, ALinkGoesAsTheLinkItself)
{
    TempHome home;
    const fs::path target = home.documents() / "target.txt";
    writeTestFile(target, "keep me");
    fs::create_symlink(target, home.desktop() / "link.txt");
    // The target does not exist, so a check that follows links would take this item for missing
    // and refuse it.
    fs::create_symlink(home.desktop() / "nowhere", home.desktop() / "dangling");
    auto moved = Trash::moveToTrash(home.desktop() / "link.txt");
    ASSERT_TRUE(moved.ok());
    // is_symlink() looks at the entry itself. Had the target been moved or copied instead, a
    // regular file would be here and the next checks on the target could fail.
    EXPECT_TRUE(fs::is_symlink(moved.value()));
    EXPECT_EQ(fs::read_symlink(moved.value()), target);
    EXPECT_EQ(readTestFile(target), "keep me");
    EXPECT_TRUE(Trash::moveToTrash(home.desktop() / "dangling").ok());
    EXPECT_TRUE(fs::is_symlink(home.trash() / "files" / "dangling"));
}

TEST(TrashModule, AFolderGoesWithEverythingInIt)
{
    TempHome home;
    writeTestFile(home.desktop() / "folder" / "inner.txt", "x");
    auto moved = Trash::moveToTrash(home.desktop() / "folder");
    ASSERT_TRUE(moved.ok());
    EXPECT_EQ(readTestFile(moved.value() / "inner.txt"), "x");
}

TEST(TrashModule, AMissingItemLeavesNoRecord)
{
    TempHome home;
    EXPECT_FALSE(Trash::moveToTrash(home.desktop() / "gone.txt").ok());
    std::error_code ec;
    // Either outcome is fine: the info folder was never made, or it was made and holds no record
    // for the failed move.
    EXPECT_TRUE(!fs::exists(home.trash() / "info") || fs::is_empty(home.trash() / "info", ec));
}

TEST(PutBack, RestoresTheItemAndDropsItsRecord)
{
    TempHome home;
    const fs::path item = home.desktop() / "a.txt";
    writeTestFile(item, "x");
    fs::path slot = Trash::moveToTrash(item).value();
    ASSERT_TRUE(Trash::putBack(slot, item).ok());
    EXPECT_EQ(readTestFile(item), "x");
    EXPECT_FALSE(itemExists(slot));
    EXPECT_FALSE(fs::exists(home.trash() / "info" / "a.txt.trashinfo"));
}

TEST(PutBack, NeverReplacesWhatAppearedAtTheOriginalPlace)
{
    TempHome home;
    const fs::path item = home.desktop() / "a.txt";
    writeTestFile(item, "old");
    fs::path slot = Trash::moveToTrash(item).value();
    writeTestFile(item, "new");
    // A refused put-back changes nothing on either side: the new file stays, and the slot keeps
    // both its content and its record, so the item can still be restored later.
    EXPECT_FALSE(Trash::putBack(slot, item).ok());
    EXPECT_EQ(readTestFile(item), "new");
    EXPECT_EQ(readTestFile(slot), "old");
    EXPECT_TRUE(fs::exists(home.trash() / "info" / "a.txt.trashinfo"));
}

TEST(PutBack, LeavesASlotWhoseRecordNamesAnotherPlace)
{
    TempHome home;
    const fs::path item = home.desktop() / "a.txt";
    writeTestFile(item, "x");
    fs::path slot = Trash::moveToTrash(item).value();
    // The record now names a different original than the one passed to putBack(). The slot may
    // then belong to another item, so it has to stay where it is.
    writeTestFile(home.trash() / "info" / "a.txt.trashinfo", "[Trash Info]\nPath=/somewhere/else.txt\nDeletionDate=2026-01-01T00:00:00\n");
    EXPECT_FALSE(Trash::putBack(slot, item).ok());
    EXPECT_TRUE(itemExists(slot));
    EXPECT_FALSE(itemExists(item));
    fs::remove(home.trash() / "info" / "a.txt.trashinfo");
    EXPECT_FALSE(Trash::putBack(slot, item).ok()) << "a slot without its record stays";
    EXPECT_TRUE(itemExists(slot));
}

// trash-cli lists what we trashed and brings it back.
TEST(TrashCli, ListsOurItemsAndRestoresOne)
{
    TempHome home;
    const fs::path odd = home.desktop() / "it's \"odd\" & $(rm -rf x) name.txt";
    const fs::path sub = home.desktop() / "sub";
    writeTestFile(odd, "x");
    writeTestFile(sub / "b.txt", "b");
    ASSERT_TRUE(Trash::moveToTrash(odd).ok());
    writeTestFile(odd, "second");
    ASSERT_TRUE(Trash::moveToTrash(odd).ok());
    ASSERT_TRUE(Trash::moveToTrash(sub / "b.txt").ok());

    ProcessResult list = runProcess("trash-list", {});
    ASSERT_TRUE(list.succeeded()) << list.startError << list.err;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 3) << list.out;
    EXPECT_NE(list.out.find(" " + odd.string() + "\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" " + (sub / "b.txt").string() + "\n"), std::string::npos) << list.out;

    // trash-restore asks which item to restore (those from below the given folder); answer 0.
    ProcessResult restore = runProcess("/bin/sh", {"-c", "echo 0 | trash-restore \"$1\"", "sh", sub.string()});
    ASSERT_TRUE(restore.succeeded()) << restore.err;
    EXPECT_EQ(readTestFile(sub / "b.txt"), "b");
    // A restore takes the record away along with the file; a record left behind would still be
    // listed.
    EXPECT_FALSE(fs::exists(home.trash() / "info" / "b.txt.trashinfo"));
    ProcessResult after = runProcess("trash-list", {});
    // Three items less the restored one: the two versions of the oddly named file remain.
    EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '\n'), 2) << after.out;
}

// Another file system: as root, a tmpfs mounted in a mount namespace of this test process alone.
class VolumeTrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() leaves out the test body, but TearDown() still runs, which is why
        // mounted records whether there is anything to unmount.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for a private tmpfs";
        // A new mount namespace can still pass mounts on to the one it was copied from. Making the
        // whole tree private stops that, so it has to happen before the tmpfs is mounted.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no private mount namespace here";
        fs::create_directories(volume);
        // The mount covers the folder just made and gives it a device of its own, so a rename
        // between it and the home Trash is impossible.
        ASSERT_EQ(::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=8m"), 0);
        mounted = true;
    }
    void TearDown() override
    {
        // TearDown() runs before the members are destroyed, so the mount is gone before home is.
        // MNT_DETACH takes it off even while something still has a file open on it.
        if (mounted)
            ::umount2(volume.c_str(), MNT_DETACH);
    }
    TempHome home;
    // Initialised from home, so it must stay declared after it.
    fs::path volume = home.home() / "volume";
    bool mounted = false;
};

TEST_F(VolumeTrash, UsesTheVolumesOwnTrashWithRelativePaths)
{
    const fs::path item = volume / "desk" / "a.txt";
    writeTestFile(item, "x");
    auto moved = Trash::moveToTrash(item);
    ASSERT_TRUE(moved.ok()) << moved.error().describe();
    const fs::path trash = volume / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(moved.value(), trash / "files" / "a.txt");
    // The mask keeps the nine permission bits and must leave exactly 0700: other users of the
    // volume cannot look into this Trash.
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);
    // Path is relative to the top of the volume, desk/a.txt, so the record still holds when the
    // volume is mounted elsewhere.
    EXPECT_NE(readTestFile(trash / "info" / "a.txt.trashinfo").find("\nPath=desk/a.txt\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(home.trash() / "files" / "a.txt")) << "never copied to the home Trash";

    ProcessResult list = runProcess("trash-list", {});
    // trash-list prints the full path, so it has joined the relative Path to the mount point as
    // intended.
    EXPECT_NE(list.out.find(" " + item.string() + "\n"), std::string::npos) << list.out << list.err;

    ASSERT_TRUE(Trash::putBack(moved.value(), item).ok());
    EXPECT_EQ(readTestFile(item), "x");
}

TEST_F(VolumeTrash, UsesTheSharedStickyTrashWhenSetUp)
{
    // The sticky bit and write access for everyone come from the chmod that follows, since
    // creating the folder sets no sticky bit and is subject to the umask.
    fs::create_directories(volume / ".Trash");
    ::chmod((volume / ".Trash").c_str(), 01777);
    writeTestFile(volume / "a.txt", "x");
    auto moved = Trash::moveToTrash(volume / "a.txt");
    ASSERT_TRUE(moved.ok());
    // No .Trash-uid folder is used here: the shared folder comes first, with a subfolder named
    // after the user id.
    EXPECT_EQ(moved.value(), volume / ".Trash" / std::to_string(::getuid()) / "files" / "a.txt");
    EXPECT_EQ(Trash::infoFor(moved.value())->original, volume / "a.txt");
}

TEST_F(VolumeTrash, WithoutATrashOnItsDiskTheItemStays)
{
    // A plain file sits where the user's Trash folder would be made, and there is no shared .Trash
    // either, so the volume offers no place. The move must then fail rather than copy the item to
    // the home Trash.
    writeTestFile(volume / (".Trash-" + std::to_string(::getuid())), "not a folder");
    writeTestFile(volume / "a.txt", "x");
    EXPECT_FALSE(Trash::moveToTrash(volume / "a.txt").ok());
    EXPECT_EQ(readTestFile(volume / "a.txt"), "x");
    EXPECT_FALSE(fs::exists(home.trash() / "files" / "a.txt"));
}

} // namespace
} // namespace korvel
