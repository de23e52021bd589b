/*
 * Checks that writeFileAtomically either puts the whole new content under the name or leaves the
 * folder as it was. The tests work in a temporary folder, write, then compare the content and, in
 * most cases, the folder's list of names, where a forgotten temporary file would show up as an
 * extra entry. The failure cases also check which step failed and with which errno.
 */
#include "Korvel/core/AtomicFile.h"

#include "fixtures/FileSizeLimit.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;
using korvel::TempDir;
using korvel::writeFileAtomically;

namespace {

// Not recursive; the set gives a fixed order, since directory iteration promises none.
std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(AtomicFile, CreatesAndReplacesWholeFiles)
{
    TempDir dir;
    const fs::path file = dir / "catalogo.json";

    ASSERT_TRUE(writeFileAtomically(file, std::string_view("[1]")).ok());
    EXPECT_EQ(korvel::readTestFile(file), "[1]");

    // 3,145,745 bytes: large enough to need more than one buffer in many writers, and not a
    // multiple of a block size, so a lost tail would show.
    std::string big(3 * 1024 * 1024 + 17, 'x');
    ASSERT_TRUE(writeFileAtomically(file, big).ok());
    EXPECT_EQ(korvel::readTestFile(file), big);

    // A default string_view has a null data pointer and length 0; it must still replace the big
    // file with an empty one.
    ASSERT_TRUE(writeFileAtomically(file, std::string_view()).ok());
    EXPECT_EQ(fs::file_size(file), 0u);

    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"catalogo.json"}); // no temporary left
}

// A temporary name made by adding a suffix to a 255-byte name would be refused with ENAMETOOLONG.
TEST(AtomicFile, WritesNamesOfTheLongestLength)
{
    TempDir dir;
    const std::string name(255, 'n'); // NAME_MAX: the temporary name must not be longer
    ASSERT_TRUE(writeFileAtomically(dir / name, std::string_view("x")).ok());
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{name});
}

TEST(AtomicFile, KeepsThePermissionsOfTheReplacedFile)
{
    TempDir dir;
    const fs::path file = dir / "private.txt";
    korvel::writeTestFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

    ASSERT_TRUE(writeFileAtomically(file, std::string_view("new")).ok());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file-type bits and keeps the permissions with setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(AtomicFile, ReplacesALinkNotItsTarget)
{
    TempDir dir;
    korvel::writeTestFile(dir / "target", "target content");
    fs::create_symlink("target", dir / "link");

    ASSERT_TRUE(writeFileAtomically(dir / "link", std::string_view("new")).ok());
    // is_symlink looks at the entry itself, so this shows that a regular file took the link's
    // place.
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(korvel::readTestFile(dir / "link"), "new");
    EXPECT_EQ(korvel::readTestFile(dir / "target"), "target content");
}

TEST(AtomicFile, FailuresReportTheStepAndLeaveNoTrace)
{
    TempDir dir;
    korvel::writeTestFile(dir / "plain-file", "I am a file");
    fs::create_directory(dir / "a-folder");
    korvel::writeTestFile(dir / "a-folder" / "inside", "kept");

    struct Case {
        fs::path target;
        const char* operation;
        int code;
    };
    // The first two fail before anything is created, as the parent is absent or is not a folder.
    // The third has a usable parent, so the temporary file is written and only the rename onto a
    // folder fails; that is the case where there is something to clean up.
    const Case cases[] = {
        {dir / "missing-folder" / "x.json", "open temp file", ENOENT},
        {dir / "plain-file" / "x.json", "open temp file", ENOTDIR},
        {dir / "a-folder", "rename", EISDIR}, // the old "file" here is a folder: it stays
    };
    for (const auto& c : cases) {
        auto r = writeFileAtomically(c.target, std::string_view("content"));
        ASSERT_FALSE(r.ok()) << c.target;
        EXPECT_EQ(r.error().operation(), c.operation) << c.target;
        EXPECT_EQ(r.error().code(), c.code) << c.target;
    }
    EXPECT_EQ(korvel::readTestFile(dir / "plain-file"), "I am a file");
    EXPECT_EQ(korvel::readTestFile(dir / "a-folder" / "inside"), "kept");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"a-folder", "plain-file"}));
}

TEST(AtomicFile, AWriteThatFailsHalfWayKeepsTheOldFile)
{
    TempDir dir;
    const fs::path file = dir / "catalogo.json";
    korvel::writeTestFile(file, "the old catalogue");

    // A file-size limit makes write() fail part-way with EFBIG, as a full disk would with ENOSPC.
    korvel::testing::FileSizeLimit limit;
    ASSERT_TRUE(limit.set(64 * 1024));

    // 1 MiB against a 64 KiB limit, so the failure comes after part of the data could be written.
    auto r = writeFileAtomically(file, std::string(1024 * 1024, 'n'));

    // Lifted before the assertions, so that what they write is not held to the limit.
    limit.lift();

    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operation(), "write");
    EXPECT_EQ(r.error().code(), EFBIG);
    EXPECT_EQ(korvel::readTestFile(file), "the old catalogue");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"catalogo.json"});
}
