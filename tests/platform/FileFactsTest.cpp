/*
 * Checks the facts read from single files, the bounded walk over a folder tree, the limited
 * reading of contents and the kinds derived from file names. The file tests create real entries in
 * a TempDir, links and FIFOs among them, because much of what is checked is that such entries are
 * described without being followed or opened as ordinary files. A fact that can't be had is an
 * empty optional, so the checks tell false from unknown. Denied access is simulated with a
 * ScopedDenial, which doesn't depend on the permissions of the user running the tests.
 */
#include "Korvel/platform/FileFacts.h"

#include "Korvel/platform/ContentTypes.h"
#include "Korvel/platform/FileFactsFake.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Gives an entry a fixed access and modification time in whole seconds. The flag makes it act on a
// link itself and not on its target.
void pin(const fs::path& p, std::int64_t seconds)
{
    struct timespec t[2] = { { static_cast<time_t>(seconds), 0 }, { static_cast<time_t>(seconds), 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(FileFacts, ReadsTheSevenValuesWithoutFollowingLinks)
{
    TempDir dir;
    writeTestFile(dir / "nota.txt", "12345");
    pin(dir / "nota.txt", 1'700'000'000);
    fs::create_directory(dir / "carpeta");
    fs::create_symlink(dir / "carpeta", dir / "enlace");
    // Opening a FIFO for reading normally blocks until a writer appears, so its facts have to be
    // read without waiting for one.
    ASSERT_EQ(::mkfifo((dir / "tubo").c_str(), 0644), 0);

    FileValues file = FileFacts::read(dir / "nota.txt");
    EXPECT_TRUE(file.readable);
    EXPECT_EQ(file.fileSize, 5);
    EXPECT_EQ(file.totalFileSize, 5);
    EXPECT_EQ(file.isDirectory, false);
    EXPECT_EQ(file.modified, Clock::from_time_t(1'700'000'000));
    EXPECT_EQ(Kind::of(file.contentType, false), Kind::document);
    EXPECT_EQ(file.ubiquitous, false);
    // Not every file system has this flag, so an unknown value is accepted here as well as false.
    EXPECT_EQ(file.userImmutable.value_or(false), false);

    FileValues folder = FileFacts::read(dir / "carpeta");
    EXPECT_EQ(folder.isDirectory, true);
    EXPECT_FALSE(folder.fileSize);       // so that the reader's folder default applies
    EXPECT_FALSE(folder.totalFileSize);

    FileValues link = FileFacts::read(dir / "enlace");
    EXPECT_EQ(link.isDirectory, false);  // the link itself
    EXPECT_EQ(Kind::of(link.contentType, false), Kind::other);

    FileValues fifo = FileFacts::read(dir / "tubo");
    EXPECT_TRUE(fifo.readable);
    EXPECT_FALSE(fifo.fileSize);

    FileValues none = FileFacts::read(dir / "no-existe");
    // For a missing path even isDirectory is empty: nothing is claimed about it.
    EXPECT_FALSE(none.readable);
    EXPECT_FALSE(none.isDirectory);
}

TEST(FileFacts, ReportsTheImmutableFlag)
{
    TempDir dir;
    writeTestFile(dir / "fijo.txt", "x");
    int fd = ::open((dir / "fijo.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    int on = flags | FS_IMMUTABLE_FL;
    // The flag is only written if the old flags could be read. Setting it takes a special
    // privilege and a file system that supports it, hence the skip below.
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &on) == 0;
    if (!set) {
        ::close(fd);
        GTEST_SKIP() << "no immutable flag here";
    }
    // This must not be an assertion that leaves the test, because the flag still has to be cleared
    // below.
    EXPECT_EQ(FileFacts::read(dir / "fijo.txt").userImmutable, true);
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags); // always cleared, or the folder could not be removed
    ::close(fd);
    EXPECT_EQ(FileFacts::read(dir / "fijo.txt").userImmutable, false);
}

TEST(FileFacts, WalkStopsAtItsLimitAndSeesDeepAndHiddenEntries)
{
    TempDir dir;
    fs::path deep = dir.path();
    // Thirty nested folders and the one hidden file make the 31 entries expected below; the
    // starting folder is not counted.
    for (int i = 0; i < 30; ++i)
        deep /= "d";
    fs::create_directories(deep);
    writeTestFile(deep / ".oculto", "x");
    // This time lies later than that of the folders just created, so finding it as the newest
    // proves that the walk reached the deepest entry.
    pin(deep / ".oculto", 2'000'000'000);
    std::size_t seen = 0;
    std::optional<Clock::time_point> newest;
    EXPECT_EQ(FileFacts::walk(dir.path(), 1000, [&](auto t) {
        ++seen;
        // An entry may come without a time; it is still counted but can't become the newest.
        if (t && (!newest || *t > *newest))
            newest = t;
    }), 31u);
    EXPECT_EQ(seen, 31u);
    EXPECT_EQ(newest, Clock::from_time_t(2'000'000'000));
    seen = 0;
    // The limit holds for the callback as well as for the returned count: 5 of the 31 entries are
    // visited.
    EXPECT_EQ(FileFacts::walk(dir.path(), 5, [&](auto) { ++seen; }), 5u);
    EXPECT_EQ(seen, 5u);
}

TEST(FileFacts, ReadsOnlyRegularFilesAndNeverPastTheLimit)
{
    TempDir dir;
    writeTestFile(dir / "datos", std::string(100, 'a'));
    fs::create_symlink(dir / "datos", dir / "enlace");
    std::uint64_t got = 0;
    auto count = [&](std::string_view c) {
        got += c.size();
        return true;
    };
    // Here the limit cuts the reading short: 10 of the 100 bytes are delivered, and that number is
    // returned.
    EXPECT_EQ(FileFacts::readRegular(dir / "datos", 10, count), 10u);
    EXPECT_EQ(got, 10u);
    EXPECT_FALSE(FileFacts::readRegular(dir / "enlace", 1000, count));
    EXPECT_FALSE(FileFacts::readRegular(dir.path(), 1000, count));
    // readText() refuses a file over its limit and doesn't shorten it: 99 gives nothing for 100
    // bytes, while exactly 100 gives them all.
    EXPECT_FALSE(FileFacts::readText(dir / "datos", 99));
    EXPECT_EQ(FileFacts::readText(dir / "datos", 100)->size(), 100u);
}

TEST(FileFacts, DeniedPathsCannotBeRead)
{
    TempDir dir;
    writeTestFile(dir / "secreto", "x");
    // The predicate holds dir by reference, which works because dir is declared first and so is
    // destroyed after the denial.
    FileFacts::ScopedDenial deny([&](const fs::path& p) { return p == dir / "secreto"; });
    EXPECT_FALSE(FileFacts::read(dir / "secreto").readable);
    EXPECT_FALSE(FileFacts::modified(dir / "secreto"));
    EXPECT_FALSE(FileFacts::readText(dir / "secreto"));
    // Denying one file leaves the listing of its folder intact.
    EXPECT_TRUE(FileFacts::list(dir.path()));
}

struct TypeCase {
    std::string name;
    Kind::Value kind;
};

class KindsByName : public ::testing::TestWithParam<TypeCase> {};

TEST_P(KindsByName, FollowTheContentType)
{
    EXPECT_EQ(Kind::of(ContentTypes::forFileName(GetParam().name), false), GetParam().kind) << GetParam().name;
}

// No such files exist; the name alone decides. The cases cover an upper-case extension, a double
// one, and names without a known type, which end up as other.
INSTANTIATE_TEST_SUITE_P(Names, KindsByName,
                         ::testing::Values(TypeCase { "a.txt", Kind::document }, TypeCase { "a.pdf", Kind::document },
                                           TypeCase { "a.xlsx", Kind::document }, TypeCase { "a.pptx", Kind::document },
                                           TypeCase { "a.odt", Kind::document }, TypeCase { "a.sh", Kind::document },
                                           TypeCase { "a.PNG", Kind::image }, TypeCase { "a.heic", Kind::image },
                                           TypeCase { "a.mov", Kind::video }, TypeCase { "a.mp4", Kind::video },
                                           TypeCase { "a.m4a", Kind::audio }, TypeCase { "a.zip", Kind::archive },
                                           TypeCase { "a.tar.gz", Kind::archive }, TypeCase { "a.dmg", Kind::archive },
                                           TypeCase { "sin-extension", Kind::other },
                                           TypeCase { "raro.qqqzz", Kind::other }));

} // namespace
} // namespace korvel
