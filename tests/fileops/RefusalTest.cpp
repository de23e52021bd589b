// The safety gate and the same-place rule, on real files in a temporary folder.

#include "Korvel/fileops/Refusal.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The folders are built from dir, which must therefore stay declared before them.
struct Layout {
    TempDir dir;
    fs::path desk = dir / "desk";
    fs::path outside = dir / "outside";
    Layout()
    {
        writeTestFile(desk / "plain.txt", "x");
        writeTestFile(desk / "it's \"odd\" & $(rm -rf x) name.txt", "x");
        writeTestFile(outside / "outside.txt", "x");
        writeTestFile(outside / "image.dmg", "x");
        writeTestFile(desk / "image.dmg", "x");
        // Two links lead out of the desk and one leads to a path that is never made. They separate
        // rules about the link itself from rules about what it points to.
        fs::create_symlink(outside / "outside.txt", desk / "link.txt");
        fs::create_symlink(outside / "image.dmg", desk / "image-link.dmg");
        fs::create_symlink(desk / "nowhere", desk / "dangling");
        fs::create_directories(desk / "folder");
    }
    system_clock::time_point mtime(const fs::path& p) const
    {
        // lstat reads the date of a link itself, not of the file it points to.
        struct stat st {};
        ::lstat(p.c_str(), &st);
        // Seconds and nanoseconds are added before the conversion to the clock's own step, so the
        // fraction is kept. The one-second limit cases need it.
        return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    }
};

// Target and root are functions because the temporary paths exist only once the test has built its
// Layout. An empty reason means that the item may be handled.
struct GateCase {
    const char* name;
    std::function<FileOps::Target(const Layout&)> target;
    std::function<fs::path(const Layout&)> root;
    std::vector<std::string> mountedImages; // relative to the temporary folder
    std::optional<std::string> reason;
};

class Gate : public ::testing::TestWithParam<GateCase> {};

// The order of the checks shows where two reasons apply. "folder/x.txt" is nested and also
// missing, and is reported for its place; ".." in the outside folder is in the wrong place too,
// but is reported for its name.
TEST_P(Gate, GivesTheFirstReasonThatApplies)
{
    Layout l;
    const GateCase& c = GetParam();
    // The relative names are joined as they are written, so a spelling such as
    // "outside/../desk/./image.dmg" reaches the gate unresolved.
    std::vector<FileOps::DiskImage> mounted;
    for (const auto& rel : c.mountedImages)
        mounted.push_back({l.dir / rel, "/dev/loop9", {}, false});
    auto outsideBefore = l.mtime(l.outside / "outside.txt");
    EXPECT_EQ(FileOps::refusal(c.target(l), c.root(l), mounted), c.reason);
    EXPECT_EQ(l.mtime(l.outside / "outside.txt"), outsideBefore); // the gate changes nothing
    EXPECT_TRUE(fs::exists(l.outside / "outside.txt"));
}

// Without a date the target is not checked for changes, so only the cases that pass one test the
// age rule.
FileOps::Target at(fs::path url, std::optional<system_clock::time_point> modified = std::nullopt)
{
    return {1, std::move(url), modified, {}};
}
fs::path deskRoot(const Layout& l) { return l.desk; }

// The date may differ by up to one second either way: exactly 1 s passes, while 1001 ms ahead or
// 5000 s behind does not. A link is judged by where it stands, so link.txt on the desk passes
// although its target is outside, and a dangling link counts as there. For mounted images the link
// is followed instead: image-link.dmg is refused when outside/image.dmg is mounted. The image in
// desk is not refused for another one of the same name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gate,
    ::testing::Values(
        GateCase {"plain", [](const Layout& l) { return at(l.desk / "plain.txt"); }, deskRoot, {}, std::nullopt},
        GateCase {"oddName", [](const Layout& l) { return at(l.desk / "it's \"odd\" & $(rm -rf x) name.txt"); }, deskRoot, {}, std::nullopt},
        GateCase {"dot", [](const Layout& l) { return at(l.desk / "."); }, deskRoot, {}, "Unsafe name"},
        GateCase {"dotDot", [](const Layout& l) { return at(l.desk / ".."); }, deskRoot, {}, "Unsafe name"},
        GateCase {"trailingSlash", [](const Layout& l) { return at(fs::path(l.desk.string() + "/folder/")); }, deskRoot, {}, "Unsafe name"},
        GateCase {"theRootItself", [](const Layout& l) { return at(l.desk); }, deskRoot, {}, "Not directly on the desktop"},
        GateCase {"outside", [](const Layout& l) { return at(l.outside / "outside.txt"); }, deskRoot, {}, "Not directly on the desktop"},
        GateCase {"escape", [](const Layout& l) { return at(l.desk / "../outside/outside.txt"); }, deskRoot, {}, "Not directly on the desktop"},
        GateCase {"emptyRoot", [](const Layout& l) { return at(l.desk / "plain.txt"); }, [](const Layout&) { return fs::path(); }, {}, "Not directly on the desktop"},
        GateCase {"insideAFolder", [](const Layout& l) { return at(l.desk / "folder" / "x.txt"); }, deskRoot, {}, "Not directly on the desktop"},
        GateCase {"dotComponents", [](const Layout& l) { return at(l.desk / "." / "plain.txt"); }, deskRoot, {}, std::nullopt},
        GateCase {"missing", [](const Layout& l) { return at(l.desk / "already-gone.txt"); }, deskRoot, {}, "No longer there"},
        GateCase {"danglingLinkIsThere", [](const Layout& l) { return at(l.desk / "dangling"); }, deskRoot, {}, std::nullopt},
        GateCase {"linkToOutside", [](const Layout& l) { return at(l.desk / "link.txt"); }, deskRoot, {}, std::nullopt},
        GateCase {"stale", [](const Layout& l) { return at(l.desk / "plain.txt", l.mtime(l.desk / "plain.txt") - seconds(5000)); }, deskRoot, {}, "Changed during the clean"},
        GateCase {"future", [](const Layout& l) { return at(l.desk / "plain.txt", l.mtime(l.desk / "plain.txt") + milliseconds(1001)); }, deskRoot, {}, "Changed during the clean"},
        GateCase {"exactlyOneSecond", [](const Layout& l) { return at(l.desk / "plain.txt", l.mtime(l.desk / "plain.txt") - seconds(1)); }, deskRoot, {}, std::nullopt},
        GateCase {"sameDate", [](const Layout& l) { return at(l.desk / "plain.txt", l.mtime(l.desk / "plain.txt")); }, deskRoot, {}, std::nullopt},
        GateCase {"mountedImage", [](const Layout& l) { return at(l.desk / "image.dmg"); }, deskRoot, {"desk/image.dmg"}, "Its disk image is still mounted"},
        GateCase {"mountedImageByAnotherSpelling", [](const Layout& l) { return at(l.desk / "image.dmg"); }, deskRoot, {"outside/../desk/./image.dmg"}, "Its disk image is still mounted"},
        GateCase {"linkToMountedImage", [](const Layout& l) { return at(l.desk / "image-link.dmg"); }, deskRoot, {"outside/image.dmg"}, "Its disk image is still mounted"},
        GateCase {"imageNoLongerMounted", [](const Layout& l) { return at(l.desk / "image.dmg"); }, deskRoot, {"outside/image.dmg"}, std::nullopt},
        GateCase {"unsafeNameBeforeAnythingElse", [](const Layout& l) { return at(l.outside / ".."); }, deskRoot, {}, "Unsafe name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gate, RootGivenThroughALinkIsTheSameRoot)
{
    Layout l;
    // The link is tried on both sides, once as the root and once in the item's path. Comparing the
    // texts alone would refuse both.
    fs::create_symlink(l.desk, l.dir / "desk-link");
    EXPECT_EQ(FileOps::refusal(at(l.desk / "plain.txt"), l.dir / "desk-link", {}), std::nullopt);
    EXPECT_EQ(FileOps::refusal(at(l.dir / "desk-link" / "plain.txt"), l.desk, {}), std::nullopt);
}

TEST(SamePath, LinksAndDotComponentsNameTheSamePlace)
{
    Layout l;
    fs::create_symlink(l.desk, l.dir / "via");
    // Both names lead to one existing file, once through a linked folder and then through "." and
    // "..".
    EXPECT_TRUE(FileOps::samePath(l.dir / "via" / "plain.txt", l.desk / "plain.txt"));
    EXPECT_TRUE(FileOps::samePath(l.desk / "." / "plain.txt", l.desk / "plain.txt"));
    EXPECT_TRUE(FileOps::samePath(l.desk / "folder" / ".." / "plain.txt", l.desk / "plain.txt"));
    // A link as the last part is followed too, so it is the same place as its target.
    EXPECT_TRUE(FileOps::samePath(l.desk / "link.txt", l.outside / "outside.txt"));
    EXPECT_FALSE(FileOps::samePath(l.desk / "plain.txt", l.desk / "image.dmg"));
    // Two empty paths have equal text, yet they name no place and must not match.
    EXPECT_FALSE(FileOps::samePath(fs::path(), fs::path()));
    // Missing places compare by their text: also through the resolved folder.
    EXPECT_TRUE(FileOps::samePath(l.dir / "via" / "gone.txt", l.desk / "gone.txt"));
    // Upper and lower case are kept apart in the text comparison.
    EXPECT_FALSE(FileOps::samePath(l.desk / "gone.txt", l.desk / "Gone.txt"));
}

TEST(SamePath, TwoFilesWhoseNamesDifferOnlyInNormalisationAreTwoPlaces)
{
    Layout l;
    const std::string composed = "caf\xC3\xA9.txt";    // é as one code point
    const std::string decomposed = "cafe\xCC\x81.txt"; // e + combining acute
    // Only the composed name exists at first, so the paths are compared as normalised text and
    // match. Once the second file is written both exist, and they are compared as files. This
    // needs a file system that keeps the two spellings apart.
    writeTestFile(l.desk / composed, "1");
    EXPECT_TRUE(FileOps::samePath(l.desk / composed, l.desk / decomposed)) << "one missing: equal after NFC";
    writeTestFile(l.desk / decomposed, "2");
    EXPECT_FALSE(FileOps::samePath(l.desk / composed, l.desk / decomposed)) << "both exist: two files";
}

TEST(SamePath, InvalidBytesNeverMatchOtherInvalidBytes)
{
    Layout l;
    // Neither file exists, so the text decides. Decoding both bytes to the same replacement
    // character would make these two names equal; the raw bytes must still count.
    EXPECT_FALSE(FileOps::samePath(l.desk / "a\xFF.txt", l.desk / "a\xFE.txt"));
    EXPECT_TRUE(FileOps::samePath(l.desk / "a\xFF.txt", l.desk / "a\xFF.txt"));
}

} // namespace
} // namespace korvel
