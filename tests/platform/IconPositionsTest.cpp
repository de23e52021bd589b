// Icon positions round-trip through every desktop's own store, in a temporary home: our layout
// store, the file managers' GIO metadata (on a D-Bus session and metadata daemon of the test's own,
// checked with `gio info`), xfdesktop's layout file and pcmanfm's item files; with odd names and the
// coordinates converted both ways.

#include "Korvel/platform/IconPositions.h"

#include "Korvel/core/Process.h"
#include "Korvel/platform/FileFacts.h"
#include "fixtures/DesktopSession.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Pasted into a shell command, this name would end a quoted string and run the part in $(...), so
// it round-trips only where names are passed as plain arguments or properly escaped.
const std::string kQuotes = "it's \"odd\" & $(rm -rf x).txt";
// A file name may hold a line break, but a line-based settings file cannot carry one raw inside a
// group header; the Xfce test expects this name to be left out for that reason.
const std::string kNewline = "two\nlines.txt";
// The bytes 0xFF and 0xFE never occur in UTF-8, so any step that decodes this name as text and
// encodes it again would lose it.
const std::string kLatin1 = std::string("raro-\xFF\xFE.txt");

// The temporary stream is destroyed at the end of the statement, so the file is closed and
// complete before the caller goes on.
void touch(const fs::path& p)
{
    std::ofstream(p) << "x";
}

// Everything in the place points inside the temporary home, so the home must outlive whatever is
// built from it.
IconPositionsPlace placeIn(const TempHome& home)
{
    IconPositionsPlace place;
    place.folder = home.desktop();
    place.layoutFile = home.configHome() / "Plumeta" / "desktop-layout.json";
    place.configHome = home.configHome();
    // The Xfce tests depend on this size: their file name carries 16 less each way, 1600 to 1584
    // and 900 to 884.
    place.screenWidth = 1600;
    place.screenHeight = 900;
    return place;
}

// A folder that cannot be listed gives an empty list. Sorting is by byte, which makes the result
// independent of directory order and puts "raro-" before "two".
std::vector<std::string> visibleNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& n : FileFacts::list(folder).value_or(std::vector<std::string> {}))
        names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IconPositions, OurStoreKeepsEveryNameAndStopsWhileArranged)
{
    TempHome home;
    auto positions = IconPositionsFor::store(placeIn(home));
    EXPECT_EQ(positions->desktop(), IconDesktop::store);
    // The point (-5, 4000) lies outside the 1600 by 900 screen and must still come back unchanged:
    // the store neither clamps nor rejects it.
    const std::vector<IconPlacement> placed {{"plain.txt", {60, 60}}, {kQuotes, {-5, 4000}}, {kNewline, {7, 8}}, {kLatin1, {9, 10}}};
    EXPECT_EQ(positions->write(placed), std::nullopt);
    // A name without a position is left out of the map, hence four results for five names. The
    // size is checked before the lookups, because operator[] would add an entry for a missing
    // name.
    auto back = positions->read({"plain.txt", kQuotes, kNewline, kLatin1, "absent.txt"});
    ASSERT_EQ(back.size(), 4u);
    for (const auto& p : placed)
        EXPECT_EQ(back[p.name], p.at) << p.name;

    // The flag is set through a second store on the same file, so the expectations below hold only
    // if the positions object looks at the file again. Loading before saving keeps the four
    // positions already written.
    LayoutStore store(placeIn(home).layoutFile);
    store.load();
    store.setArrangedAutomatically(true);
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(positions->arrangedAutomatically());
    // While the flag is set, a write reports no error yet changes nothing, so plain.txt is still
    // at (60, 60) afterwards.
    EXPECT_EQ(positions->write({{"plain.txt", {500, 500}}}), std::nullopt);
    EXPECT_EQ(positions->read({"plain.txt"})["plain.txt"], (LayoutPoint {60, 60})) << "an arranged desktop takes no positions";
}

TEST(IconPositions, AnUnknownDesktopSaysItCannotBeSet)
{
    // The refusal depends on the request: an empty list succeeds, while a single placement is
    // enough to get a message back.
    auto positions = IconPositionsFor::unsupported();
    EXPECT_TRUE(positions->read({"a.txt"}).empty());
    EXPECT_EQ(positions->write({}), std::nullopt) << "nothing asked, nothing refused";
    EXPECT_TRUE(positions->write({{"a.txt", {1, 2}}}).has_value());
}

// Returns the attribute's text as gio prints it, or an empty string when the attribute is not set.
// The marker includes the colon, so the longer timestamp key cannot match.
std::string gioPosition(const fs::path& item, const std::string& manager)
{
    const std::string key = "metadata::" + manager + "-icon-position";
    ProcessResult r = runProcess("gio", {"info", "-a", key, item.string()});
    const std::string marker = key + ": ";
    auto at = r.out.find(marker);
    if (at == std::string::npos)
        return {};
    auto end = r.out.find('\n', at);
    // The value runs from behind the marker to the line's end: with a 30-character marker at 2 and
    // the newline at 39, 39 - 2 - 30 gives the 7 characters of "1504,30". Without a final newline
    // the count becomes huge and substr stops at the end of the text.
    return r.out.substr(at + marker.size(), end - at - marker.size());
}

class Metadata : public ::testing::TestWithParam<IconDesktop> {};

// Runs once for each file manager in the instantiation below, with only the attribute prefix
// differing. Positions are written through our code and checked with gio, then written with gio
// and read through our code, so an error made equally in both directions would still show.
TEST_P(Metadata, RoundTripsThroughTheMetadataDaemonAndEachItemReappears)
{
    std::string why;
    if (!DesktopSession::available({}, why))
        GTEST_SKIP() << why;
    TempHome home;
    // Declared after the home and so destroyed before it: the session ends while the folders it
    // works on still exist.
    DesktopSession session(DesktopSession::bus);
    ASSERT_TRUE(session.ok());
    const std::string manager = IconDesktops::name(GetParam()) == std::string("nautilus") ? "nautilus" : std::string(IconDesktops::name(GetParam()));
    for (const auto& n : {std::string("plain.txt"), kQuotes, kNewline, kLatin1})
        touch(home.desktop() / n);
    fs::create_directory(home.desktop() / "carpeta");
    auto positions = IconPositionsFor::fileManagerMetadata(GetParam(), placeIn(home));
    EXPECT_EQ(positions->desktop(), GetParam());

    // The last entry has no file behind it. Writing it is no error, but no position for it comes
    // back either.
    const std::vector<IconPlacement> placed {{"plain.txt", {1528, 54}},
                                             {kQuotes, {1528, 158}},
                                             {kNewline, {1418, 54}},
                                             {kLatin1, {100, 100}},
                                             {"carpeta", {24, 24}},
                                             {"not-there.txt", {5, 5}}};
    EXPECT_EQ(positions->write(placed), std::nullopt);

    // The file manager's own attribute holds the icon's corner, 24 pixels up and left of its centre.
    EXPECT_EQ(gioPosition(home.desktop() / "plain.txt", manager), "1504,30");
    // Worked through for this item: 1528 - 24 = 1504 and 158 - 24 = 134.
    EXPECT_EQ(gioPosition(home.desktop() / kQuotes, manager), "1504,134");
    EXPECT_EQ(gioPosition(home.desktop() / kNewline, manager), "1394,30");
    // A centre of (24, 24) puts the corner exactly at the origin, and zero must be stored as a
    // real position rather than taken for none.
    EXPECT_EQ(gioPosition(home.desktop() / "carpeta", manager), "0,0");
    // Only the presence of the timestamp is checked, since its value differs from run to run.
    ProcessResult stamp = runProcess("gio", {"info", "-a", "metadata::" + manager + "-icon-position-timestamp", (home.desktop() / "plain.txt").string()});
    EXPECT_NE(stamp.out.find("-icon-position-timestamp: "), std::string::npos) << stamp.out;

    std::vector<std::string> names {"plain.txt", kQuotes, kNewline, kLatin1, "carpeta", "not-there.txt"};
    auto back = positions->read(names);
    EXPECT_EQ(back.size(), 5u);
    // The bound stops one short to leave out not-there.txt, the last of the six entries.
    for (std::size_t i = 0; i + 1 < placed.size(); ++i)
        EXPECT_EQ(back[placed[i].name], placed[i].at) << placed[i].name;
    // Every item is back under its own name; nothing hidden is left behind.
    EXPECT_EQ(visibleNames(home.desktop()), (std::vector<std::string> {"carpeta", "it's \"odd\" & $(rm -rf x).txt", "plain.txt", kLatin1, kNewline}));

    // A position the file manager wrote itself reads as the icon's centre.
    ASSERT_TRUE(runProcess("gio", {"set", (home.desktop() / "plain.txt").string(), "metadata::" + manager + "-icon-position", " 300 , 400"}).succeeded());
    // Spaces around the numbers are accepted, and the offset is added back: 300 + 24 = 324 and 400
    // + 24 = 424.
    EXPECT_EQ(positions->read({"plain.txt"})["plain.txt"], (LayoutPoint {324, 424}));
    ASSERT_TRUE(runProcess("gio", {"set", (home.desktop() / "plain.txt").string(), "metadata::" + manager + "-icon-position", "300,400,7"}).succeeded());
    EXPECT_TRUE(positions->read({"plain.txt"}).empty()) << "a damaged attribute is no position";
}

// The desktop's name becomes the suffix of each test's name. GoogleTest needs those suffixes to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Managers, Metadata, ::testing::Values(IconDesktop::caja, IconDesktop::nemo, IconDesktop::nautilus),
                         [](const auto& info) { return std::string(IconDesktops::name(info.param)); });

// Both attributes are set on the desktop folder itself, not on an item, and after both objects
// exist. The answer for nemo must therefore be looked up when asked, and caja must ignore its own
// attribute even when it is there.
TEST(IconPositions, OnlyNemoKeepsAnAutomaticArrangementOnTheDesktopFolder)
{
    std::string why;
    if (!DesktopSession::available({}, why))
        GTEST_SKIP() << why;
    TempHome home;
    DesktopSession session(DesktopSession::bus);
    ASSERT_TRUE(session.ok());
    auto nemo = IconPositionsFor::fileManagerMetadata(IconDesktop::nemo, placeIn(home));
    auto caja = IconPositionsFor::fileManagerMetadata(IconDesktop::caja, placeIn(home));
    EXPECT_FALSE(nemo->arrangedAutomatically());
    ASSERT_TRUE(runProcess("gio", {"set", home.desktop().string(), "metadata::nemo-icon-view-auto-layout", "true"}).succeeded());
    ASSERT_TRUE(runProcess("gio", {"set", home.desktop().string(), "metadata::caja-icon-view-auto-layout", "true"}).succeeded());
    EXPECT_TRUE(nemo->arrangedAutomatically());
    EXPECT_FALSE(caja->arrangedAutomatically()) << "caja's desktop has no automatic arrangement";
}

// A hidden item is called a dot, its real name, then ".plumeta-reaparece". Recovery strips both
// ends and renames the item back, but only if the real name is not in use.
TEST(IconReappear, AnItemLeftHiddenComesBackWhereItsNameIsFree)
{
    TempDir dir;
    touch(dir / ".nota.txt.plumeta-reaparece");
    touch(dir / ".ocupado.txt.plumeta-reaparece");
    touch(dir / "ocupado.txt");
    // Here nothing is left between the dot and the suffix, so there is no name to restore and the
    // file stays.
    touch(dir / ".plumeta-reaparece");
    IconReappear::recoverHidden(dir.path());
    EXPECT_TRUE(fs::exists(dir / "nota.txt"));
    EXPECT_TRUE(fs::exists(dir / ".ocupado.txt.plumeta-reaparece")) << "never over another item";
    EXPECT_TRUE(fs::exists(dir / ".plumeta-reaparece"));

    // Success means the item ends up visible under its own name; a missing item gives false.
    EXPECT_TRUE(IconReappear::reappear(dir.path(), "nota.txt"));
    EXPECT_TRUE(fs::exists(dir / "nota.txt"));
    EXPECT_FALSE(IconReappear::reappear(dir.path(), "missing.txt"));
    // The leading dot and the 18-character suffix bring 250 letters to 269, over the usual limit
    // of 255 bytes. A name that already starts with a dot gets no hidden name at all.
    EXPECT_EQ(IconReappear::hiddenName(std::string(250, 'a')), std::nullopt) << "too long for a file name";
    EXPECT_EQ(IconReappear::hiddenName(".oculto"), std::nullopt);
}

// For this desktop a write that stored the positions still returns a message, the one saying they
// apply at the next start, so a returned value does not by itself mean that nothing was saved.
TEST(IconPositions, XfceGridCellsRoundTripForTheDesktopsNextStart)
{
    TempHome home;
    for (const auto& n : {std::string("plain.txt"), kQuotes, kNewline, kLatin1, std::string("b[1].txt")})
        touch(home.desktop() / n);
    auto positions = IconPositionsFor::xfce(placeIn(home));

    // Cell centres: column c at 70 + 104c, row r at 46 + 109r.
    EXPECT_EQ(positions->write({{"plain.txt", {70, 46}},
                                {kQuotes, {278, 373}},
                                {kLatin1, {285, 380}}, // off-centre, the same cell: the next one down
                                {kNewline, {70, 155}},
                                {"b[1].txt", {70, 264}}}),
              std::string(IconPositionsFor::atNextStart));
    // The name xfdesktop reads on a 1600 by 900 screen when it has saved nothing yet.
    const fs::path file = home.configHome() / "xfce4" / "desktop" / "icons.screen0-1584x884.rc";
    auto written = FileFacts::readText(file);
    ASSERT_TRUE(written) << file;
    EXPECT_NE(written->find("[xfdesktop-version-4.10.3+-rcfile_format]\n4.10.3+=true\n"), std::string::npos) << *written;
    // The point (278, 373) is column (278 - 70) / 104 = 2 and row (373 - 46) / 109 = 3.
    EXPECT_NE(written->find("[" + (home.desktop() / kQuotes).string() + "]\nrow=3\ncol=2\n"), std::string::npos) << *written;
    EXPECT_EQ(written->find("two\nlines"), std::string::npos) << "a name that cannot stand in a group line is left out";
    // A bracket in the name would be confused with the brackets that enclose the group.
    EXPECT_EQ(written->find("b[1]"), std::string::npos);

    auto back = positions->read({"plain.txt", kQuotes, kLatin1, kNewline});
    EXPECT_EQ(back.size(), 3u);
    EXPECT_EQ(back["plain.txt"], (LayoutPoint {70, 46}));
    EXPECT_EQ(back[kQuotes], (LayoutPoint {278, 373}));
    // This item asked for column 2, row 3, which the quoted name already held, so it went to row
    // 4: 46 + 4 * 109 = 482. The centre of the cell comes back, not the point that was asked for.
    EXPECT_EQ(back[kLatin1], (LayoutPoint {278, 482}));
    EXPECT_FALSE(positions->arrangedAutomatically());

    // The file the running desktop last saved is the one it reads: follow its "latest" link.
    const fs::path other = file.parent_path() / "icons.screen0-1000x700.rc";
    std::ofstream(other) << "[xfdesktop-version-4.10.3+-rcfile_format]\n4.10.3+=true\n\n[" << (home.desktop() / "plain.txt").string()
                         << "]\nrow=1\ncol=1\n";
    // The link's target is a bare file name, resolved in the link's own folder. The earlier file
    // still has plain.txt in cell (0, 0), so the answer tells which file was read: column 1 is 70
    // + 104 = 174 and row 1 is 46 + 109 = 155.
    fs::create_symlink(other.filename(), file.parent_path() / "icons.screen.latest.rc");
    EXPECT_EQ(positions->read({"plain.txt"})["plain.txt"], (LayoutPoint {174, 155}));
}

// Both desktops store a corner instead of a centre, but with different offsets and in different
// file formats, so each gets a fresh home and its own expected text.
TEST(IconPositions, PcmanfmFilesRoundTripButSayTheIconsMoveOnlyAtTheNextStart)
{
    for (IconDesktop d : {IconDesktop::lxde, IconDesktop::lxqt}) {
        TempHome home;
        for (const auto& n : {std::string("plain.txt"), kQuotes, std::string("canción, ñ=1.txt")})
            touch(home.desktop() / n);
        if (d == IconDesktop::lxde) {
            // The desktop's own settings share the file; they stay as they were.
            fs::create_directories(home.configHome() / "pcmanfm" / "LXDE");
            std::ofstream(home.configHome() / "pcmanfm" / "LXDE" / "desktop-items-0.conf") << "[*]\nwallpaper_mode=color\nsort=mtime;ascending;\n";
        }
        auto positions = IconPositionsFor::pcmanfm(d, placeIn(home));
        // The third point is exactly the LXDE offset, so its stored corner there is (0, 0), which
        // must read back like any other position.
        const std::vector<IconPlacement> placed {{"plain.txt", {100, 100}}, {kQuotes, {300, 227}}, {"canción, ñ=1.txt", {58, 27}}};
        auto error = positions->write(placed);
        ASSERT_TRUE(error.has_value()) << "the running desktop does not move its icons";
        EXPECT_EQ(*error, IconPositionsFor::atNextStart);
        // The positions are readable at once, although the write returned a message.
        auto back = positions->read({"plain.txt", kQuotes, "canción, ñ=1.txt", "absent"});
        EXPECT_EQ(back.size(), 3u) << IconDesktops::name(d);
        for (const auto& p : placed)
            EXPECT_EQ(back[p.name], p.at) << IconDesktops::name(d) << " " << p.name;
        const fs::path file = home.configHome() / (d == IconDesktop::lxqt ? "pcmanfm-qt/lxqt" : "pcmanfm/LXDE") / "desktop-items-0.conf";
        auto written = FileFacts::readText(file);
        ASSERT_TRUE(written) << file;
        // The centre (100, 100) is stored as 100 - 58 = 42 and 100 - 27 = 73 for LXDE, and as 52
        // and 73 for LXQt, whose horizontal offset is 48. Finding the [*] group at index 0 shows
        // that it still opens the file unchanged.
        if (d == IconDesktop::lxde) {
            EXPECT_NE(written->find("[plain.txt]\nx=42\ny=73\n"), std::string::npos) << *written;
            EXPECT_EQ(written->find("[*]\nwallpaper_mode=color\nsort=mtime;ascending;\n"), 0u) << *written;
        }
        else
            EXPECT_NE(written->find("pos=@Point(52 73)"), std::string::npos) << *written;
    }
}

TEST(IconPositions, PcmanfmQtGroupsAreEscapedAsItsSettingsClassWritesThem)
{
    TempHome home;
    // Pairs a file name with the group expected for it, without brackets. For example, ó is U+00F3
    // and becomes %F3, 日 is U+65E5 and becomes %U65E5, and U+1F600 becomes the pair D83D and DE00.
    struct Case {
        std::string name;
        std::string group;
    };
    // Latin-1 letters as %XX, the rest per UTF-16 unit (a pair for a character beyond U+FFFF), a
    // byte that is not UTF-8 as the replacement character.
    const Case cases[] = {
        {"a_b-c.d", "a_b-c.d"},
        {"canción, ñ=1.txt", "canci%F3n%2C%20%F1%3D1.txt"},
        {"日記.txt", "%U65E5%U8A18.txt"},
        {"\xF0\x9F\x98\x80.png", "%UD83D%UDE00.png"},
        {kLatin1, "raro-%UFFFD%UFFFD.txt"},
    };
    std::vector<IconPlacement> placed;
    for (const Case& c : cases) {
        touch(home.desktop() / c.name);
        // All items share one point, so the text expected after each group is the same and only
        // the escaping varies.
        placed.push_back({c.name, {100, 100}});
    }
    auto positions = IconPositionsFor::pcmanfm(IconDesktop::lxqt, placeIn(home));
    // The result is not checked because this desktop returns a message even when it has written;
    // the file's content decides.
    positions->write(placed);
    auto written = FileFacts::readText(home.configHome() / "pcmanfm-qt" / "lxqt" / "desktop-items-0.conf");
    ASSERT_TRUE(written);
    for (const Case& c : cases)
        EXPECT_NE(written->find("[" + c.group + "]\npos=@Point(52 73)\n"), std::string::npos) << c.group << "\n" << *written;
}

// Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened it
// without looking first would stall the test here.
TEST(IconPositions, AFifoOrAFolderAtADesktopsFileNeitherHangsNorIsReplaced)
{
    TempHome home;
    touch(home.desktop() / "plain.txt");
    const fs::path xfceFile = home.configHome() / "xfce4" / "desktop" / "icons.screen0-1584x884.rc";
    const fs::path lxdeFile = home.configHome() / "pcmanfm" / "LXDE" / "desktop-items-0.conf";
    fs::create_directories(xfceFile.parent_path());
    fs::create_directories(lxdeFile.parent_path());
    ASSERT_EQ(::mkfifo(xfceFile.c_str(), 0600), 0);
    fs::create_directory(lxdeFile);
    auto xfce = IconPositionsFor::xfce(placeIn(home));
    auto lxde = IconPositionsFor::pcmanfm(IconDesktop::lxde, placeIn(home));
    EXPECT_TRUE(xfce->read({"plain.txt"}).empty());
    EXPECT_TRUE(lxde->read({"plain.txt"}).empty());
    // These two desktops return a message after a successful write as well, so it is the type
    // checks below that show both paths were left in place.
    EXPECT_TRUE(xfce->write({{"plain.txt", {74, 38}}}).has_value());
    EXPECT_TRUE(lxde->write({{"plain.txt", {74, 38}}}).has_value());
    EXPECT_TRUE(fs::is_fifo(xfceFile));
    EXPECT_TRUE(fs::is_directory(lxdeFile));
}

} // namespace
} // namespace korvel
