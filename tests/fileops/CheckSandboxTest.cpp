// Which folders a self test may work in, and that a refused one is left exactly as it was.

#include "Korvel/fileops/CheckSandbox.h"
#include "fixtures/OrdinaryUser.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <map>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using FileOps::SandboxRefusal;
using FileOps::CheckSandbox;

// The manifest in the sandbox root, holding one relative path per line. A claim compares the
// folder's contents with it.
const std::string kMarker = ".marker";

// Every entry below `root` with its contents (folders as "<dir>"), to compare before and after.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    // The error code is checked before each step, so a folder that cannot be read ends the walk
    // instead of throwing, and the map holds what was reached.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        out[it->path().lexically_relative(root).string()] = it->is_directory() ? "<dir>" : readTestFile(it->path());
    return out;
}

struct RefusedCase {
    // Also becomes the suffix of the test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // Lays out the folder under `base` and gives the argument to pass.
    std::function<fs::path(const fs::path& base)> setUp;
    SandboxRefusal refusal;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, LeavesEverythingAsItWas)
{
    TempDir base;
    // This file keeps the base folder from being empty, so a claim on the base itself meets
    // content that no manifest lists.
    writeTestFile(base / "mine.txt", "mine");
    const fs::path argument = GetParam().setUp(base.path());
    // Taken after the case has laid out its files, so a difference later can come only from the
    // claim.
    const auto before = snapshot(base.path());
    // Relative arguments are taken against the working folder: make that the folder of user files.
    const fs::path cwd = fs::current_path();
    fs::current_path(base.path());
    auto claim = CheckSandbox::claim(argument, kMarker);
    // Restored before the checks, so that the process is no longer inside the temporary folder
    // when that is removed.
    fs::current_path(cwd);
    EXPECT_EQ(claim.refusal, GetParam().refusal);
    EXPECT_FALSE(claim.sandbox);
    EXPECT_EQ(snapshot(base.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, Refused,
    ::testing::Values(
        RefusedCase {"Empty", [](const fs::path&) { return fs::path(); }, SandboxRefusal::noPath},
        RefusedCase {"Relative", [](const fs::path&) { return fs::path("scratch"); }, SandboxRefusal::relativePath},
        RefusedCase {"Dot", [](const fs::path&) { return fs::path("."); }, SandboxRefusal::relativePath},
        RefusedCase {"AFile", [](const fs::path& b) { return b / "mine.txt"; }, SandboxRefusal::notAFolder},
        RefusedCase {"SomeoneElsesFolder", [](const fs::path& b) { return b; }, SandboxRefusal::othersFiles},
        RefusedCase {"ClimbingOutOfAnEmptyFolder",
                     [](const fs::path& b) {
                         // The folder has to exist for "empty/.." to lead anywhere. It resolves to
                         // the base, which holds mine.txt, so the empty folder named on the way
                         // does not count.
                         fs::create_directories(b / "empty");
                         return b / "empty" / "..";
                     },
                     SandboxRefusal::othersFiles},
        RefusedCase {"MarkerBesideOtherFiles",
                     [](const fs::path& b) {
                         // A marker does not make a folder the test's own. It lists only "x", so
                         // mine.txt beside it is still foreign.
                         writeTestFile(b / kMarker, "x\n");
                         return b;
                     },
                     SandboxRefusal::othersFiles},
        RefusedCase {"AFileAddedInsideAListedFolder",
                     [](const fs::path& b) {
                         // The manifest names the folder "desk" and one file in it. A listed
                         // folder does not cover its contents, so notes.txt is enough for a
                         // refusal.
                         writeTestFile(b / "s" / kMarker, "desk\ndesk/plain.txt\n");
                         writeTestFile(b / "s" / "desk" / "plain.txt", "x");
                         writeTestFile(b / "s" / "desk" / "notes.txt", "my notes");
                         return b / "s";
                     },
                     SandboxRefusal::othersFiles}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckSandbox, AnAbsentFolderIsMadeAndAnEarlierRunsFolderAccepted)
{
    TempDir base;
    const fs::path s = base / "a" / "scratch";
    {
        // The slash at the end must not show up in root(). The block around this claim ends its
        // hold on the folder, without which the next claim would be refused as in use.
        auto claim = CheckSandbox::claim(s.string() + "/", kMarker);
        ASSERT_TRUE(claim.sandbox);
        EXPECT_EQ(claim.sandbox->root(), s);
        EXPECT_TRUE(fs::is_directory(s));
        claim.sandbox->plan({"desk", "desk/plain.txt"});
        writeTestFile(s / "desk" / "plain.txt", "x");
        // Neither this half-written file nor the next one was planned. After record, a later claim
        // must still accept the folder with both in it.
        writeTestFile(s / "desk" / ".plain.txt.tmp-Ab3dE9", "half-written");
        writeTestFile(s / "made-by-an-operation.txt", "x");
        claim.sandbox->record();
    }
    auto again = CheckSandbox::claim(s, kMarker);
    ASSERT_TRUE(again.sandbox) << again.at;

    // The same folder by a link is the same folder; only that resolved path is used.
    fs::create_directory_symlink(s, base / "link");
    auto viaLink = CheckSandbox::claim(base / "link", kMarker);
    EXPECT_EQ(viaLink.refusal, SandboxRefusal::inUse) << "the first claim still holds it";
    // The link leads to the folder that this claim holds, so it has to be let go before the second
    // try can succeed.
    again.sandbox.reset();
    viaLink = CheckSandbox::claim(base / "link", kMarker);
    ASSERT_TRUE(viaLink.sandbox);
    EXPECT_EQ(viaLink.sandbox->root(), s);
    // The folder counts as in use for as long as the sandbox object lives, and resetting it is
    // what frees the folder.
    EXPECT_TRUE(FileOps::sandboxInUse(s));
    viaLink.sandbox.reset();
    EXPECT_FALSE(FileOps::sandboxInUse(s));
}

TEST(CheckSandbox, ClearEmptiesTheFolderAndKeepsTheManifest)
{
    TempDir base;
    auto claim = CheckSandbox::claim(base / "s", kMarker);
    ASSERT_TRUE(claim.sandbox);
    // The plan alone writes the manifest: record is not called in this test, yet both lines are
    // read back at the end.
    claim.sandbox->plan({"escritorio", "escritorio/a.txt"});
    writeTestFile(base / "s" / "escritorio" / "a.txt", "x");
    claim.sandbox->clear();
    EXPECT_FALSE(fs::exists(base / "s" / "escritorio"));
    EXPECT_EQ(readTestFile(base / "s" / kMarker), "escritorio\nescritorio/a.txt\n");
}

TEST(CheckSandbox, AFolderItCannotLookIntoIsNotTheTestsOwn)
{
    TempDir base;
    // The folder's name is listed, so only its unreadable contents can be the reason for the
    // refusal.
    writeTestFile(base / "s" / kMarker, "closed\n");
    fs::create_directories(base / "s" / "closed");
    // Root is not held back by permission bits, so the claim has to run as an ordinary user, who
    // needs the files handed over first.
    handToOrdinaryUser(base.path());
    fs::permissions(base / "s" / "closed", fs::perms::none);
    EXPECT_TRUE(asOrdinaryUser([&] {
        return CheckSandbox::claim(base / "s", kMarker).refusal == SandboxRefusal::othersFiles;
    }));
    // Access is given back so that the temporary folder can be cleaned up.
    fs::permissions(base / "s" / "closed", fs::perms::owner_all);
}

} // namespace
} // namespace korvel
