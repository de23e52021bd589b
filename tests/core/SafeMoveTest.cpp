/*
 * Checks moves of files, folders and links, both within one file system and between two. The tests
 * between two disks share a fixture with a temporary folder on each side, and are skipped where no
 * second file system is found. Many compare a snapshot taken before the move with one taken after
 * it, and list the destination's names, hidden ones included, so that a leftover temporary copy
 * makes them fail. Hooks in the move options let a test break the copy or change the source at a
 * chosen moment. One test races a real writer thread against the moves, and the last covers the
 * clean-up of abandoned copies.
 */
#include "Korvel/core/SafeMove.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <atomic>
#include <thread>
#include <optional>
#include <string>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using korvel::CrossDevice;
using korvel::SafeMoveOptions;
using korvel::safeMove;
using korvel::TempDir;

namespace {

// A second file system: /dev/shm is a tmpfs on Linux machines.
const fs::path kOtherDisk = "/dev/shm";

// A path that can't be read gives false, the same answer as two different devices, so callers must
// check first that both exist.
bool sameDevice(const fs::path& a, const fs::path& b)
{
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Everything below `root`, as relative path → a description of type, mode, times and content.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    auto describe = [](const fs::path& p) {
        // lstat describes a link itself and not its target, which also lets a dangling link be
        // described.
        struct stat st {};
        ::lstat(p.c_str(), &st);
        // The mode holds the type bits as well as the permissions. Access times are left out,
        // since merely reading a file to copy or hash it may change them.
        std::string d = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode))
            d += " -> " + fs::read_symlink(p).string();
        else if (S_ISREG(st.st_mode))
            d += " " + std::to_string(std::hash<std::string>{}(korvel::readTestFile(p)));
        return d;
    };
    // The root is stored as "." and not by name, so snapshots of the same item at two different
    // paths compare equal.
    out["."] = describe(root);
    // A link to a folder is not walked: symlink_status looks at the link itself, and the iterator
    // doesn't follow links further down either.
    if (fs::is_directory(fs::symlink_status(root)))
        for (const auto& e : fs::recursive_directory_iterator(root))
            out[e.path().lexically_relative(root).string()] = describe(e.path());
    return out;
}

// Names directly inside the folder, not below it. Hidden names are included, which is what makes a
// forgotten temporary copy visible.
std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The nanoseconds show whether a copy keeps more than whole seconds. NOFOLLOW sets the times of a
// link itself, not of its target. A failed ASSERT returns only from this helper; the calling test
// goes on, though it is marked as failed.
void setTimes(const fs::path& p, long seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// A small tree with a nested folder, an empty folder, a link and unusual modes and times.
void makeTree(const fs::path& root)
{
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directory(root / "empty");
    korvel::writeTestFile(root / "a.txt", "alpha");
    korvel::writeTestFile(root / "sub" / "b.bin", std::string(300000, 'b'));
    korvel::writeTestFile(root / "sub" / "deeper" / "c", "");
    // Resolved from sub, this leads to a.txt in the root, so it stays valid only if the tree keeps
    // its shape and the link its text.
    fs::create_symlink("../a.txt", root / "sub" / "link-to-a");
    fs::create_symlink("nowhere", root / "dangling");
    ::chmod((root / "a.txt").c_str(), 0640);
    ::chmod((root / "sub").c_str(), 0750);
    // Times are set once everything exists, because creating an entry changes the modification
    // time of the folder that holds it.
    setTimes(root / "a.txt", 1000000000);
    setTimes(root / "sub" / "link-to-a", 1100000000);
    setTimes(root / "sub" / "deeper", 1200000000);
    setTimes(root / "sub", 1300000000);
    setTimes(root, 1400000000);
}

// Gives each test an empty folder on either side of a device boundary, so that a plain rename
// between them fails with EXDEV and the move has to copy.
class SafeMoveAcross : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder check must come first: for a missing path sameDevice() returns false, which
        // would pass for a second disk.
        if (!fs::is_directory(kOtherDisk) || sameDevice(here.path(), kOtherDisk))
            GTEST_SKIP() << "needs " << kOtherDisk << " on a file system of its own";
        // Made here and not as a plain member, so that a skipped test creates nothing on the other
        // disk.
        there.emplace(kOtherDisk);
    }
    TempDir here;
    std::optional<TempDir> there;
};

} // namespace

TEST(SafeMove, RenamesOnOneDisk)
{
    TempDir dir;
    korvel::writeTestFile(dir / "from.txt", "content");
    ASSERT_TRUE(safeMove(dir / "from.txt", dir / "to.txt").ok());
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"to.txt"});
    EXPECT_EQ(korvel::readTestFile(dir / "to.txt"), "content");
}

// A plain rename would silently replace the file and the link. The dangling link matters because a
// check that follows links would report that nothing is there.
TEST(SafeMove, NeverReplacesAnExistingDestination)
{
    TempDir dir;
    korvel::writeTestFile(dir / "source", "mine");
    korvel::writeTestFile(dir / "file", "theirs");
    fs::create_directory(dir / "folder");
    fs::create_symlink("nowhere", dir / "dangling");
    // The snapshot includes the folder's own modification time, so even a name that was added and
    // taken away again can show up.
    const auto before = snapshot(dir.path());

    for (const char* existing : {"file", "folder", "dangling"}) {
        auto r = safeMove(dir / "source", dir / existing);
        ASSERT_FALSE(r.ok()) << existing;
        EXPECT_EQ(r.error().code(), EEXIST) << existing;
    }
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(SafeMove, ReportsAMissingSourceOrFolder)
{
    TempDir dir;
    korvel::writeTestFile(dir / "source", "x");
    auto missing = safeMove(dir / "nothing", dir / "to");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), ENOENT);
    // The source exists this time; it is the destination's parent folder that is missing, and it
    // must not be created on the way.
    auto noFolder = safeMove(dir / "source", dir / "no-folder" / "to");
    ASSERT_FALSE(noFolder.ok());
    EXPECT_EQ(noFolder.error().code(), ENOENT);
    EXPECT_EQ(korvel::readTestFile(dir / "source"), "x");
}

TEST_F(SafeMoveAcross, MovesAFileKeepingModeAndTimes)
{
    const fs::path from = here / "informe.pdf";
    // The three extra bytes make the size odd, so a copy in chunks of any even size ends with a
    // partly filled one.
    korvel::writeTestFile(from, std::string(1024 * 1024 + 3, 'p'));
    ::chmod(from.c_str(), 0604);
    // Must follow the write, which would set the modification time to now.
    setTimes(from, 1500000000);
    const auto before = snapshot(from);

    ASSERT_TRUE(safeMove(from, *there / "informe.pdf").ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
    EXPECT_EQ(snapshot(*there / "informe.pdf"), before);
    EXPECT_EQ(entries(there->path()), std::set<std::string>{"informe.pdf"});
}

TEST_F(SafeMoveAcross, MovesNamesOfTheLongestLength)
{
    // The temporary names in the clean-up test below add a dot in front and ".move-" plus six
    // characters behind, 13 in all. A 255-character name would grow to 268, so it has to be cut.
    const std::string name(255, 'n'); // NAME_MAX: the temporary copy's name must not be longer
    korvel::writeTestFile(here / name, "x");
    ASSERT_TRUE(safeMove(here / name, *there / name).ok());
    EXPECT_EQ(entries(there->path()), std::set<std::string>{name});
}

TEST_F(SafeMoveAcross, MovesAWholeTree)
{
    makeTree(here / "Proyecto");
    const auto before = snapshot(here / "Proyecto");

    ASSERT_TRUE(safeMove(here / "Proyecto", *there / "Proyecto").ok());
    EXPECT_TRUE(entries(here.path()).empty());
    // Folder times are compared too, so the copy must set them after filling each folder; every
    // entry written into it would change them again.
    EXPECT_EQ(snapshot(*there / "Proyecto"), before);
    EXPECT_EQ(entries(there->path()), std::set<std::string>{"Proyecto"});
}

TEST_F(SafeMoveAcross, MovesALinkAsALink)
{
    fs::create_symlink("/etc/hostname", here / "enlace");
    // The target lies outside both folders and must be neither copied nor touched; only the link
    // text travels.
    ASSERT_TRUE(safeMove(here / "enlace", *there / "enlace").ok());
    EXPECT_TRUE(fs::is_symlink(*there / "enlace"));
    EXPECT_EQ(fs::read_symlink(*there / "enlace"), "/etc/hostname");
    EXPECT_FALSE(fs::exists(fs::symlink_status(here / "enlace")));
}

TEST_F(SafeMoveAcross, RefusesAnExistingDestination)
{
    makeTree(here / "Proyecto");
    fs::create_directory(*there / "Proyecto");
    korvel::writeTestFile(*there / "Proyecto" / "theirs", "theirs");
    const auto source = snapshot(here.path());
    const auto destination = snapshot(there->path());

    // The two folders must not be merged, although none of their names clash.
    auto r = safeMove(here / "Proyecto", *there / "Proyecto");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), EEXIST);
    EXPECT_EQ(snapshot(here.path()), source);
    EXPECT_EQ(snapshot(there->path()), destination);
}

TEST_F(SafeMoveAcross, RefusingToCopyChangesNothing)
{
    korvel::writeTestFile(here / "f", "x");
    SafeMoveOptions options;
    // With copying refused, the caller gets the same EXDEV that a rename across devices gives, and
    // can decide what to do next.
    options.crossDevice = CrossDevice::Refuse;
    auto r = safeMove(here / "f", *there / "f", options);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), EXDEV);
    EXPECT_EQ(korvel::readTestFile(here / "f"), "x");
    EXPECT_TRUE(entries(there->path()).empty());
}

// The hook plays a disk that fails. The first case stops at 256 KiB of a 1 MiB file, the second at
// the first byte copied within a tree.
TEST_F(SafeMoveAcross, ACopyThatFailsHalfWayLeavesTheSourceAndNoPartialCopy)
{
    struct Case {
        const char* name;
        bool tree;
        std::uint64_t failAfter;
    };
    const Case cases[] = {
        {"big file", false, 256 * 1024},
        {"a file inside a tree", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path from = here / "item";
        // The failed move leaves the item of the previous case in place, so it has to be cleared
        // before a file or a tree can be built there.
        fs::remove_all(from);
        if (c.tree)
            makeTree(from);
        else
            korvel::writeTestFile(from, std::string(1024 * 1024, 'q'));
        const auto before = snapshot(from);

        SafeMoveOptions options;
        int calls = 0;
        // The hook returns an errno value: 0 lets the copy go on, anything else must end it and
        // come back as the move's error code.
        options.afterChunk = [&](std::uint64_t copied) {
            ++calls;
            return copied >= c.failAfter ? EIO : 0;
        };
        auto r = safeMove(from, *there / "item", options);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code(), EIO);
        // One call means the copy stopped at the first nonzero answer. For the big file it also
        // means that the first report was already at 262144 bytes or more, since a smaller one
        // would have returned 0 and led to a second call.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(snapshot(from), before);
        EXPECT_TRUE(entries(there->path()).empty()); // neither the item nor a temporary copy
    }
}

TEST_F(SafeMoveAcross, RefusesSpecialFilesBeforeWritingAnything)
{
    fs::create_directory(here / "folder");
    korvel::writeTestFile(here / "folder" / "file", "x");
    // Opening a pipe for reading blocks until a writer comes, so the move has to look at file
    // types before it opens anything. The ordinary file beside it must stay as well: the folder is
    // refused as a whole.
    ASSERT_EQ(::mkfifo((here / "folder" / "pipe").c_str(), 0600), 0);
    auto r = safeMove(here / "folder", *there / "folder");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), EOPNOTSUPP);
    EXPECT_EQ(entries(here / "folder"), (std::set<std::string>{"file", "pipe"}));
    EXPECT_TRUE(entries(there->path()).empty());
}

namespace {

// What an editor does on save: the new content under another name, renamed over the old file.
void saveByRename(const fs::path& file, const std::string& content)
{
    // Kept beside the file, so that the rename stays on one file system and replaces the old file
    // in one step. The += adds to the name without a separator.
    fs::path temp = file;
    temp += ".guardando";
    korvel::writeTestFile(temp, content);
    fs::rename(temp, file);
}

// Changes the file in place: it stays the same inode with a new size, whereas saveByRename() puts
// another inode under the same name. The move has to notice both.
void append(const fs::path& file, const std::string& more)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(fd);
}

// Every regular file below `root` by relative path, with its content.
std::map<std::string, std::string> files(const fs::path& root)
{
    std::map<std::string, std::string> out;
    // A root that is gone gives an empty map instead of an exception, so a test can tell that the
    // source was lost.
    if (!fs::exists(fs::symlink_status(root)))
        return out;
    if (fs::is_regular_file(fs::symlink_status(root))) {
        out["."] = korvel::readTestFile(root);
        return out;
    }
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (fs::is_regular_file(e.symlink_status()))
            out[e.path().lexically_relative(root).string()] = korvel::readTestFile(e.path());
    return out;
}

} // namespace

// A change made while the copy was being made, or after it and before the source goes, keeps the
// source as it now is and leaves no copy: the item failed, nothing was lost.
TEST_F(SafeMoveAcross, ASourceChangedDuringTheCopyIsKeptAndTheCopyRemoved)
{
    struct Case {
        const char* name;
        bool folder;
        std::function<void(const fs::path& item)> change;
        bool duringCopy; // in the middle of the content, else once the copy is complete
    };
    // The last case alters no file that was copied; only the folder's list of names and its
    // modification time differ. Comparing the copied files one by one would miss it.
    const Case cases[] = {
        {"a large file written to half way", false, [](const fs::path& f) { append(f, "más"); }, true},
        {"a file saved by rename", false, [](const fs::path& f) { saveByRename(f, "versión nueva"); }, false},
        {"a file appended to", false, [](const fs::path& f) { append(f, " y algo más"); }, false},
        {"a file saved by rename inside a folder", true,
         [](const fs::path& d) { saveByRename(d / "sub" / "b.bin", "nuevo"); }, false},
        {"a new file in a copied folder", true,
         [](const fs::path& d) { korvel::writeTestFile(d / "sub" / "deeper" / "nueva.txt", "recién hecha"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path from = here / "item";
        fs::remove_all(from);
        if (c.folder)
            makeTree(from);
        else
            korvel::writeTestFile(from, std::string(3 * 1024 * 1024, 'g'));

        SafeMoveOptions options;
        bool changedIt = false;
        // The chunk hook runs again for each further chunk, so the flag limits the change to the
        // first call.
        auto changeOnce = [&] {
            if (!changedIt)
                c.change(from);
            changedIt = true;
        };
        if (c.duringCopy)
            options.afterChunk = [&](std::uint64_t) { changeOnce(); return 0; };
        else
            options.beforeCheck = changeOnce;
        // Runs the move at once and checks that the hook really fired; without that, a move
        // failing for some other reason could look like a pass.
        const auto expected = [&] {
            auto r = safeMove(from, *there / "item", options);
            EXPECT_TRUE(changedIt);
            return r;
        }();
        const auto after = files(from);
        ASSERT_FALSE(expected.ok());
        // Compared with the exported constant, which tells this failure apart from an I/O error.
        EXPECT_EQ(expected.error().message(), korvel::changedDuringMove);
        EXPECT_FALSE(after.empty());
        EXPECT_TRUE(entries(there->path()).empty()); // neither the item nor a temporary copy
    }
}

// A program that saves by writing a new file and renaming it over the old one, landing its save
// after the source was found unchanged and before it is removed: the save is what the source's name
// holds then, and it stays; the copy of the older text is taken back, and the move says why.
TEST_F(SafeMoveAcross, ASaveLandingJustBeforeTheRemovalIsKept)
{
    for (bool inFolder : { false, true }) {
        SCOPED_TRACE(inFolder ? "a file in a moved folder" : "a moved file");
        fs::remove_all(here / "item");
        fs::remove_all(*there / "item");
        // Either the moved item itself or a file inside it, so the save hits the top level in one
        // round and a nested name in the other.
        const fs::path doc = inFolder ? here / "item" / "doc.txt" : here / "item";
        if (inFolder)
            fs::create_directory(here / "item");
        korvel::writeTestFile(doc, "primera versión");
        SafeMoveOptions options;
        int saves = 0;
        options.beforeRemove = [&] {
            // Only the first call saves, but every call is counted. The check for 1 below
            // therefore also proves that the hook ran exactly once.
            if (saves++)
                return;
            korvel::writeTestFile(doc.parent_path() / ".doc.txt.guardando", "segunda versión");
            fs::rename(doc.parent_path() / ".doc.txt.guardando", doc);
        };
        auto moved = safeMove(here / "item", *there / "item", options);
        EXPECT_EQ(saves, 1);
        EXPECT_FALSE(moved.ok());
        ASSERT_TRUE(fs::exists(doc));
        EXPECT_EQ(korvel::readTestFile(doc), "segunda versión");
        // rfind with position 0 only matches at the start of the name, so npos means that no entry
        // is left under the prefix used while removing.
        for (const fs::path& p : entries(doc.parent_path()))
            EXPECT_EQ(p.filename().string().rfind(".plumeta-removing-", 0), std::string::npos) << p;
    }
}

// Real writers racing real moves, over and over: whatever was last saved or created survives, at
// the source or at the destination.
TEST_F(SafeMoveAcross, RacingWritersLoseNothing)
{
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(here / "doc.txt");
        fs::remove_all(here / "carpeta");
        fs::remove_all(*there / "doc.txt");
        fs::remove_all(*there / "carpeta");
        korvel::writeTestFile(here / "doc.txt", std::string(512 * 1024, 'a'));
        fs::create_directory(here / "carpeta");
        korvel::writeTestFile(here / "carpeta" / "base", std::string(512 * 1024, 'b'));

        // Only the flag is atomic. The editor thread alone writes lastSaved and created, and this
        // thread reads them after join(), so they need no lock.
        std::atomic<bool> stop {false};
        std::string lastSaved;
        std::set<std::string> created;
        std::thread editor([&] {
            for (int n = 0; !stop; ++n) {
                std::string content = "guardado " + std::to_string(n);
                fs::path temp = here / ".doc.txt.guardando";
                korvel::writeTestFile(temp, content);
                std::error_code ec;
                // The error_code form is needed because an exception leaving the thread would end
                // the whole program. Only a rename that succeeded counts as a save.
                fs::rename(temp, here / "doc.txt", ec);
                if (!ec)
                    lastSaved = content;
                std::string name = "nueva-" + std::to_string(n);
                // Fails once the folder has been moved away; such a name was never created, so it
                // isn't expected anywhere later.
                int fd = ::open((here / "carpeta" / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    ::close(fd);
                    created.insert(name);
                }
                // The pause varies between 50 and 349 microseconds (n = 0 gives 50, n = 1 gives
                // 87), so the saves land at different points of the move.
                std::this_thread::sleep_for(std::chrono::microseconds(50 + (n * 37) % 300));
            }
        });
        auto moveDoc = safeMove(here / "doc.txt", *there / "doc.txt");
        auto moveFolder = safeMove(here / "carpeta", *there / "carpeta");
        stop = true;
        // Must come before the checks, as the editor may still finish one more save after the flag
        // is set.
        editor.join();
        (void)moveDoc;
        (void)moveFolder;

        // The last save is somewhere; when the move succeeded it is the moved file, else the source.
        std::set<std::string> docs;
        // Both places can hold a file: an editor that saves after a successful move creates
        // doc.txt at the source anew. Either content may then be the last one.
        for (const fs::path& p : {here / "doc.txt", *there / "doc.txt"})
            if (fs::exists(p))
                docs.insert(korvel::readTestFile(p));
        // Empty when no save succeeded before the moves were over, and then there is nothing to
        // look for.
        if (!lastSaved.empty()) {
            EXPECT_TRUE(docs.count(lastSaved)) << "the last save is lost";
        }
        for (const auto& name : created)
            EXPECT_TRUE(fs::exists(here / "carpeta" / name) || fs::exists(*there / "carpeta" / name)) << name;
        EXPECT_TRUE(fs::exists(here / "carpeta" / "base") || fs::exists(*there / "carpeta" / "base"));
        for (const auto& e : fs::directory_iterator(there->path()))
            EXPECT_FALSE(korvel::isTemporaryCopyName(e.path().filename().string())) << e.path();
    }
}

namespace {

// A POSIX access ACL in the kernel's attribute form: owner rw, one more user r, group r, mask r,
// others nothing.
std::string accessAcl(unsigned extraUser)
{
    std::string acl;
    // Lowest byte first, as the attribute is stored little-endian: 12345 (0x3039) becomes 39 30 00
    // 00.
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) acl += static_cast<char>((v >> (8 * i)) & 0xFF); };
    auto put16 = [&](std::uint16_t v) { acl += static_cast<char>(v & 0xFF); acl += static_cast<char>(v >> 8); };
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) { put16(tag); put16(perm); put32(id); };
    put32(2);
    // The kernel wants the entries in this tag order, and a mask as soon as a named user is
    // listed. Entries that name nobody carry the id 0xFFFFFFFF. With the 4-byte header, five
    // entries of 8 bytes make 44 bytes.
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 4, extraUser);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 4, 0xFFFFFFFF);
    entry(0x20, 0, 0xFFFFFFFF);
    return acl;
}

std::optional<std::string> attribute(const fs::path& p, const char* name)
{
    char value[4096];
    ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
    // Also the result for a value longer than the buffer, not just for a missing attribute.
    if (n < 0)
        return std::nullopt;
    // The length is passed on because an ACL contains zero bytes, which would otherwise end the
    // string early.
    return std::string(value, static_cast<std::size_t>(n));
}

} // namespace

TEST_F(SafeMoveAcross, KeepsExtendedAttributesAndAcls)
{
    fs::create_directories(here / "fotos" / "sub");
    korvel::writeTestFile(here / "fotos" / "sub" / "foto.jpg", "jpeg");
    korvel::writeTestFile(here / "descarga.pdf", "pdf");
    const std::string origin = "https://ejemplo.org/descarga.pdf";
    const std::string acl = accessAcl(12345);
    for (const fs::path& p : {here / "descarga.pdf", here / "fotos" / "sub" / "foto.jpg", here / "fotos"}) {
        if (::setxattr(p.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) != 0)
            GTEST_SKIP() << "no user attributes on " << here.path();
        ASSERT_EQ(::setxattr(p.c_str(), "user.xdg.tags", "rojo", 4, 0), 0);
        if (::setxattr(p.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "no ACLs on " << here.path();
    }
    // Only folders take a default ACL, and entries created in them afterwards inherit from it. The
    // photo already exists by now and keeps the ACL it was given.
    ASSERT_EQ(::setxattr((here / "fotos").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);

    ASSERT_TRUE(safeMove(here / "descarga.pdf", *there / "descarga.pdf").ok());
    ASSERT_TRUE(safeMove(here / "fotos", *there / "fotos").ok());
    for (const fs::path& p : {*there / "descarga.pdf", *there / "fotos" / "sub" / "foto.jpg", *there / "fotos"}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(attribute(p, "user.xdg.origin.url"), origin);
        EXPECT_EQ(attribute(p, "user.xdg.tags"), "rojo");
        EXPECT_EQ(attribute(p, "system.posix_acl_access"), acl);
    }
    EXPECT_EQ(attribute(*there / "fotos", "system.posix_acl_default"), acl);
}

TEST(SafeMove, AbsoluteLinksOptionKeepsARelativeLinkPointingAtItsTarget)
{
    TempDir a, b;
    korvel::writeTestFile(a / "destino.txt", "el destino");
    fs::create_symlink("destino.txt", a / "enlace");
    fs::create_symlink("/etc/hostname", a / "absoluto");
    SafeMoveOptions options;
    options.absoluteLinks = true;
    ASSERT_TRUE(safeMove(a / "enlace", b / "enlace", options).ok());
    ASSERT_TRUE(safeMove(a / "absoluto", b / "absoluto", options).ok());
    // The temporary folder's path may itself lead through a link, so the expected target is built
    // from its canonical form.
    EXPECT_EQ(fs::read_symlink(b / "enlace"), fs::canonical(a.path()) / "destino.txt");
    EXPECT_EQ(korvel::readTestFile(b / "enlace"), "el destino");
    EXPECT_EQ(fs::read_symlink(b / "absoluto"), "/etc/hostname");
    EXPECT_FALSE(fs::exists(fs::symlink_status(a / "enlace")));

    // Without the option a link moves as it is.
    fs::create_symlink("destino.txt", a / "tal-cual");
    ASSERT_TRUE(safeMove(a / "tal-cual", b / "tal-cual").ok());
    EXPECT_EQ(fs::read_symlink(b / "tal-cual"), "destino.txt");
}

// Ours are hidden names made of a dot, a name, ".move-" and six characters. Three entries each
// break one of those rules, and one fits them but is locked.
TEST(SafeMove, AbandonedCopiesAreRemovedAndCopiesInProgressKept)
{
    TempDir dir;
    fs::create_directory(dir / ".Proyecto.move-AbC123");
    korvel::writeTestFile(dir / ".Proyecto.move-AbC123" / "medio", "x");
    korvel::writeTestFile(dir / ".informe.pdf.move-Zz9999", "medio");
    korvel::writeTestFile(dir / ".enuso.move-Qq1111", "copiando");
    korvel::writeTestFile(dir / ".move-AbC123", "not ours: no name before the mark");
    korvel::writeTestFile(dir / ".nota.move-abc", "not ours: short suffix");
    korvel::writeTestFile(dir / "visible.move-AbC123", "not ours: not hidden");
    int busy = ::open((dir / ".enuso.move-Qq1111").c_str(), O_RDONLY | O_CLOEXEC);
    // The lock marks a copy in progress. flock belongs to the open file description, so it also
    // holds against another open() within this same process, and it lasts until busy is closed
    // after the call.
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // An abandoned folder counts once, whatever it contains: one folder and one file make 2.
    EXPECT_EQ(korvel::removeAbandonedCopies(folder), 2u);
    ::close(folder);
    ::close(busy);
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{".enuso.move-Qq1111", ".move-AbC123", ".nota.move-abc", "visible.move-AbC123"}));
}
