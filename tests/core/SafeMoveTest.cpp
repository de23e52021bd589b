#include "Korvel/core/SafeMove.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>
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
        struct stat st {};
        ::lstat(p.c_str(), &st);
        std::string d = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode))
            d += " -> " + fs::read_symlink(p).string();
        else if (S_ISREG(st.st_mode))
            d += " " + std::to_string(std::hash<std::string>{}(korvel::readTestFile(p)));
        return d;
    };
    out["."] = describe(root);
    if (fs::is_directory(fs::symlink_status(root)))
        for (const auto& e : fs::recursive_directory_iterator(root))
            out[e.path().lexically_relative(root).string()] = describe(e.path());
    return out;
}

std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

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
    fs::create_symlink("../a.txt", root / "sub" / "link-to-a");
    fs::create_symlink("nowhere", root / "dangling");
    ::chmod((root / "a.txt").c_str(), 0640);
    ::chmod((root / "sub").c_str(), 0750);
    setTimes(root / "a.txt", 1000000000);
    setTimes(root / "sub" / "link-to-a", 1100000000);
    setTimes(root / "sub" / "deeper", 1200000000);
    setTimes(root / "sub", 1300000000);
    setTimes(root, 1400000000);
}

class SafeMoveAcross : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(kOtherDisk) || sameDevice(here.path(), kOtherDisk))
            GTEST_SKIP() << "needs " << kOtherDisk << " on a file system of its own";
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

TEST(SafeMove, NeverReplacesAnExistingDestination)
{
    TempDir dir;
    korvel::writeTestFile(dir / "source", "mine");
    korvel::writeTestFile(dir / "file", "theirs");
    fs::create_directory(dir / "folder");
    fs::create_symlink("nowhere", dir / "dangling");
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
    auto noFolder = safeMove(dir / "source", dir / "no-folder" / "to");
    ASSERT_FALSE(noFolder.ok());
    EXPECT_EQ(noFolder.error().code(), ENOENT);
    EXPECT_EQ(korvel::readTestFile(dir / "source"), "x");
}

TEST_F(SafeMoveAcross, MovesAFileKeepingModeAndTimes)
{
    const fs::path from = here / "informe.pdf";
    korvel::writeTestFile(from, std::string(1024 * 1024 + 3, 'p'));
    ::chmod(from.c_str(), 0604);
    setTimes(from, 1500000000);
    const auto before = snapshot(from);

    ASSERT_TRUE(safeMove(from, *there / "informe.pdf").ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
    EXPECT_EQ(snapshot(*there / "informe.pdf"), before);
    EXPECT_EQ(entries(there->path()), std::set<std::string>{"informe.pdf"});
}

TEST_F(SafeMoveAcross, MovesNamesOfTheLongestLength)
{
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
    EXPECT_EQ(snapshot(*there / "Proyecto"), before);
    EXPECT_EQ(entries(there->path()), std::set<std::string>{"Proyecto"});
}

TEST_F(SafeMoveAcross, MovesALinkAsALink)
{
    fs::create_symlink("/etc/hostname", here / "enlace");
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
    options.crossDevice = CrossDevice::Refuse;
    auto r = safeMove(here / "f", *there / "f", options);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), EXDEV);
    EXPECT_EQ(korvel::readTestFile(here / "f"), "x");
    EXPECT_TRUE(entries(there->path()).empty());
}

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
        fs::remove_all(from);
        if (c.tree)
            makeTree(from);
        else
            korvel::writeTestFile(from, std::string(1024 * 1024, 'q'));
        const auto before = snapshot(from);

        SafeMoveOptions options;
        int calls = 0;
        options.afterChunk = [&](std::uint64_t copied) {
            ++calls;
            return copied >= c.failAfter ? EIO : 0;
        };
        auto r = safeMove(from, *there / "item", options);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code(), EIO);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(snapshot(from), before);
        EXPECT_TRUE(entries(there->path()).empty()); // neither the item nor a temporary copy
    }
}

TEST_F(SafeMoveAcross, RefusesSpecialFilesBeforeWritingAnything)
{
    fs::create_directory(here / "folder");
    korvel::writeTestFile(here / "folder" / "file", "x");
    ASSERT_EQ(::mkfifo((here / "folder" / "pipe").c_str(), 0600), 0);
    auto r = safeMove(here / "folder", *there / "folder");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), EOPNOTSUPP);
    EXPECT_EQ(entries(here / "folder"), (std::set<std::string>{"file", "pipe"}));
    EXPECT_TRUE(entries(there->path()).empty());
}
