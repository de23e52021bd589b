/*
 * Checks how desktop items become entries with a position, a size, a protection and possibly a
 * card. Answers stored as JSON are turned into shell values and given to the reader, which must
 * reject wrong shapes and drop what lies off the screen. Other tests make single entries from real
 * files, lay out a folder as a grid with mounted images added, and read a whole desktop through
 * the shell. Files are mostly dated far back, since a recent change is itself a protection and
 * would hide the rule under test.
 */
#include "Korvel/desktop/DesktopReader.h"

#include "Korvel/platform/LayoutStore.h"
#include "desktop/support/DeskFiles.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktoptest::Clock;

// 400 days is far beyond the ten-minute protection, so a file with this date is not held back for
// having just changed.
const auto longAgo = desktoptest::wholeSeconds(Clock::now()) - 400 * 24h;

// A desktop answer written as JSON: arrays are lists, strings texts, numbers numbers, null absent;
// {"error": "…"} is a runner's error.
ShellValue valueOf(const nlohmann::json& j)
{
    // Lists are converted item by item through recursion, so the nested position pairs need no
    // special handling.
    if (j.is_array()) {
        std::vector<ShellValue> items;
        for (const auto& item : j)
            items.push_back(valueOf(item));
        return ShellValue::ofList(std::move(items));
    }
    if (j.is_string())
        return ShellValue::ofText(j.get<std::string>());
    // Whole numbers and fractions both end up as double.
    if (j.is_number())
        return ShellValue::ofNumber(j.get<double>());
    // Null arrives here, and so do booleans and objects, as no branch above takes them.
    return ShellValue::absent();
}

// Turns a stored answer into what the shell runner would hand over: a value, an error text, or
// neither.
ShellAnswer answerFromFixture(const std::string& name)
{
    std::ifstream in(fs::path(PLUMETA_FIXTURES_DIR) / "desktop" / "answers" / name);
    // Reports the file's name but does not stop the test; parsing a stream that failed to open
    // then throws.
    EXPECT_TRUE(in) << name;
    nlohmann::json j = nlohmann::json::parse(in);
    // An "error" that is not a string leaves both fields empty, the same answer as for "nothing".
    if (j.is_object() && j.contains("error"))
        return { std::nullopt, j["error"].is_string() ? std::optional(j["error"].get<std::string>()) : std::nullopt };
    // Neither value nor error: the runner came back with nothing to say.
    if (j.is_object() && j.contains("nothing"))
        return { std::nullopt, std::nullopt };
    return { valueOf(j), std::nullopt };
}

// A stored answer and how reading it must end: a refusal with a text, a desktop without items, or
// a list of entries.
struct AnswerCase {
    std::string fixture;
    enum { denied, noItems, entries } outcome;
    std::string text;                   // the denial's text
    std::vector<std::string> names = {};// the entries' shown names, in order
};

std::ostream& operator<<(std::ostream& os, const AnswerCase& c) { return os << c.fixture; }

// Every row gets a fresh home and folder, so no list or file carries over from one answer to the
// next.
class ReadsAnswers : public ::testing::TestWithParam<AnswerCase> {
protected:
    TempHome home; // classifying reads the lists in the configuration folder
    TempDir desk;
    // Positions in the stored answers are judged against this size.
    const Screen screen = Screens::ofSize(1440, 900);
};

// Reading ends in a return or in a DesktopError, and both ways out are checked against the outcome
// the row names.
TEST_P(ReadsAnswers, ChecksTheShapeAndKeepsWhatLiesOnTheScreen)
{
    const AnswerCase& c = GetParam();
    // All four files exist for every row, so an entry left out is due to the answer and not to a
    // file that is not there.
    for (auto name : { "uno.txt", "dos.txt", "tres.txt", "cuatro.txt" })
        desktoptest::makeFile(desk / name, name, longAgo);
    // Given no paths to block, the spy just records what is looked at.
    desktoptest::ReadSpy spy;
    try {
        auto entries = DesktopReader::read(answerFromFixture(c.fixture), screen, desk.path(), {});
        // Stops here if a row that should have failed returned entries; without it such a row
        // would merely compare names.
        ASSERT_EQ(c.outcome, AnswerCase::entries);
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.name);
        // Compares order as well as content, and uses the shown names: "Dos (visible)" is not the
        // name of a file on disk.
        EXPECT_EQ(names, c.names);
    } catch (const DesktopError& e) {
        if (c.outcome == AnswerCase::denied) {
            EXPECT_EQ(e.code(), DesktopError::Code::finderDenied);
            EXPECT_EQ(e.text(), c.text);
        } else {
            // Any error in a row that expects entries fails here too, with the error's message
            // added.
            EXPECT_EQ(c.outcome, AnswerCase::noItems) << e.what();
            EXPECT_EQ(e.code(), DesktopError::Code::noItems);
        }
        // Nothing is looked at on disk when the answer is unusable or empty.
        if (c.fixture != "all-off-screen.json") {
            // The exempted answer also ends in noItems, but for that one the test leaves open
            // whether the disk was consulted.
            EXPECT_FALSE(spy.askedBelow(desk.path()));
        }
    }
}

// The reader wants exactly three lists, so two and four are both refused. A runner's own error
// text is passed on, while a malformed answer gets the general one. Empty lists are not a refusal
// but a desktop without items.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadsAnswers,
    ::testing::Values(
        AnswerCase { "runner-error.json", AnswerCase::denied, "No autorizado a enviar eventos" },
        AnswerCase { "no-answer.json", AnswerCase::denied, "El escritorio no contesta" },
        AnswerCase { "two-lists.json", AnswerCase::denied, "El escritorio no contesta" },
        AnswerCase { "four-lists.json", AnswerCase::denied, "El escritorio no contesta" },
        AnswerCase { "absent-list.json", AnswerCase::denied, "El escritorio no contesta" },
        AnswerCase { "not-a-list.json", AnswerCase::denied, "El escritorio no contesta" },
        AnswerCase { "empty-names.json", AnswerCase::noItems, "" },
        AnswerCase { "all-off-screen.json", AnswerCase::noItems, "" },
        AnswerCase { "ragged.json", AnswerCase::entries, "", { "uno.txt", "Dos (visible)" } },
        AnswerCase { "unsafe-names.json", AnswerCase::entries, "", { "uno.txt" } },
        AnswerCase { "edges.json", AnswerCase::entries, "", { "uno.txt", "dos.txt" } }),
    [](const ::testing::TestParamInfo<AnswerCase>& info) {
        // GoogleTest allows only letters, digits and underscores in test names: "two-lists.json"
        // becomes "two_lists".
        std::string n = info.param.fixture.substr(0, info.param.fixture.find('.'));
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// Positions arrive in coordinates shared by all screens and must leave relative to the screen of
// the run.
TEST(DesktopReader, PositionsAreMovedToTheRunsScreen)
{
    TempHome home; // classifying reads the lists in the configuration folder
    TempDir desk;
    desktoptest::makeFile(desk / "a.txt", "a", longAgo);
    // The run's screen lies right of a 1920 × 1080 primary screen.
    Screen screen { { 1920, 0, 1280, 1024 }, { 0, 0, 1920, 1080 }, { 1920, 0, 1280, 1024 } };
    auto pair = [](double x, double y) { return ShellValue::ofList({ ShellValue::ofNumber(x), ShellValue::ofNumber(y) }); };
    // The answer's three lists run in parallel: two of names, one of positions. The same file is
    // listed twice, so the position alone decides which one is kept.
    ShellAnswer answer { ShellValue::ofList({ ShellValue::ofList({ ShellValue::ofText("a.txt"), ShellValue::ofText("a.txt") }),
                                              ShellValue::ofList({ ShellValue::ofText("a.txt"), ShellValue::ofText("a.txt") }),
                                              ShellValue::ofList({ pair(1930, 10), pair(100, 10) }) }),
                         std::nullopt };
    auto entries = DesktopReader::read(answer, screen, desk.path(), {});
    ASSERT_EQ(entries.size(), 1u);
    // 1930 - 1920 = 10. The other item, at x = 100, lies on the primary screen, left of this one's
    // edge at 1920, and is dropped.
    EXPECT_EQ(entries[0].center, Vec2(10, 10));
    EXPECT_EQ(entries[0].url, desk / "a.txt");
}

// Describes a file or folder to create on the desktop and the entry it must give.
struct EntryCase {
    std::string label;
    std::function<void(const fs::path& folder)> make;
    std::string name;
    // Empty when nothing protects the item.
    std::optional<std::string> reason;
    bool missing = false;
    std::int64_t bytes = -1;        // -1: not checked
    // Whether a card is expected. It is independent of the reason: an item on the protected list
    // has both.
    bool classified = false;
};

std::ostream& operator<<(std::ostream& os, const EntryCase& c) { return os << c.label; }

class MakesEntries : public ::testing::TestWithParam<EntryCase> {};

// Builds the item, makes its entry and checks the protection, the size and the presence of a card.
TEST_P(MakesEntries, WithTheProtectionsInOrder)
{
    TempHome home; // the protected list: its defaults ("No tocar", "Importante")
    const EntryCase& c = GetParam();
    c.make(home.desktop());
    // The position is the caller's and must come back unchanged.
    DesktopEntry e = DesktopReader::entry(home.desktop() / c.name, c.name, { 1, 2 });
    EXPECT_EQ(e.protectedReason, c.reason);
    EXPECT_EQ(e.missing, c.missing);
    EXPECT_EQ(e.ficha.has_value(), c.classified);
    if (c.bytes >= 0) {
        EXPECT_EQ(e.bytes, c.bytes);
    }
    EXPECT_EQ(e.center, Vec2(1, 2));
}

// Fixed when the program starts, not when a row runs. The row dated nine minutes back thus has one
// minute to run before it reaches the ten-minute limit.
const auto now = desktoptest::wholeSeconds(Clock::now());

INSTANTIATE_TEST_SUITE_P(
    Items, MakesEntries,
    ::testing::Values(
        EntryCase { "nothing there", [](const fs::path&) {}, "Disco externo", "No es un archivo del escritorio", true,
                    200000 },
        EntryCase { "nine minutes beats the protected list",
                    [](const fs::path& d) { desktoptest::makeFile(d / "No tocar", "x", now - 9min); }, "No tocar",
                    "Cambiado hace menos de 10 minutos", false, 1 },
        EntryCase { "protected list gives a card that stays",
                    [](const fs::path& d) { desktoptest::makeFile(d / "Importante", "x", longAgo); }, "Importante",
                    "En tu lista de protegidos", false, 1, true },
        EntryCase { "git file makes a code project",
                    [](const fs::path& d) {
                        // Here ".git" is a file, as in linked work trees and submodules, so a test
                        // for a folder of that name would not be enough.
                        desktoptest::makeFile(d / "web" / ".git", "gitdir: ../x", longAgo);
                        // Making the file inside has just renewed the folder's time; left so, the
                        // recent-change protection would apply.
                        desktoptest::setModified(d / "web", longAgo);
                    },
                    "web", "Proyecto de código", false, 40'000'000 },
        EntryCase { "application by extension in any case",
                    [](const fs::path& d) { desktoptest::makeFile(d / "x.APP", "x", longAgo); }, "x.APP", "App" },
        EntryCase { "a desktop launcher is an application",
                    [](const fs::path& d) { desktoptest::makeFile(d / "Editor.desktop", "[Desktop Entry]\n", longAgo); },
                    "Editor.desktop", "App" },
        EntryCase { "an AppImage is an application",
                    [](const fs::path& d) { desktoptest::makeFile(d / "Editor-2.1-x86_64.AppImage", "x", longAgo); },
                    "Editor-2.1-x86_64.AppImage", "App" },
        EntryCase { "an application bundle folder",
                    [](const fs::path& d) {
                        // Creates the folders above it as well, all dated now, so the two inner
                        // steps of the path are dated back afterwards.
                        desktoptest::makeFile(d / "Juego.app" / "Contents" / "Info.plist", "x", longAgo);
                        desktoptest::setModified(d / "Juego.app" / "Contents", longAgo);
                        desktoptest::setModified(d / "Juego.app", longAgo);
                    },
                    "Juego.app", "App", false, -1 },
        EntryCase { "a fifo has no readable size",
                    [](const fs::path& d) {
                        // A failed assertion leaves only this function, not the test, which then
                        // goes on to make the entry.
                        ASSERT_EQ(::mkfifo((d / "tubo").c_str(), 0644), 0);
                        desktoptest::setModified(d / "tubo", longAgo);
                    },
                    "tubo", std::nullopt, false, 200000, true },
        EntryCase { "an old file is classified",
                    [](const fs::path& d) { desktoptest::makeFile(d / "viejo.txt", "12345", longAgo); }, "viejo.txt",
                    std::nullopt, false, 5, true }),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return "case" + std::to_string(info.index); });

// The file meets both conditions, locked and changed one minute ago, so the reason shows which
// check comes first.
TEST(DesktopReader, LockedComesBeforeRecentlyChanged)
{
    TempDir dir;
    desktoptest::makeFile(dir / "bloqueado.txt", "x", Clock::now() - 1min);
    // Declared after the folder and so destroyed before it: a file that is still immutable could
    // not be deleted with the folder.
    desktoptest::Immutable lock(dir / "bloqueado.txt");
    if (!lock.ok())
        GTEST_SKIP() << "this file system has no immutable flag";
    DesktopEntry e = DesktopReader::entry(dir / "bloqueado.txt", "bloqueado.txt", {});
    EXPECT_EQ(e.protectedReason, "Bloqueado");
    EXPECT_FALSE(e.ficha);
}

// The variable names a folder whose content counts as lying in the cloud, so no real cloud folder
// is needed.
TEST(DesktopReader, CloudItemsAreFlagged)
{
    TempHome home; // classifying reads the lists in the configuration folder
    TempDir cloud;
    desktoptest::makeFile(cloud / "nube.txt", "x", longAgo);
    ::setenv("PLUMETA_CLOUD_ROOT", cloud.path().c_str(), 1);
    DesktopEntry e = DesktopReader::entry(cloud / "nube.txt", "nube.txt", {});
    ::unsetenv("PLUMETA_CLOUD_ROOT");
    EXPECT_TRUE(e.iCloud);
    // The same file, asked again once the variable is gone, is no longer flagged: the root must be
    // looked up for each entry, not remembered.
    EXPECT_FALSE(DesktopReader::entry(cloud / "nube.txt", "nube.txt", {}).iCloud);
}

// Nine files are one more than a row holds, so the last shows where the second row starts.
TEST(DesktopReader, SandboxLaysOutAGridAndSkipsHiddenNames)
{
    TempHome home; // classifying reads the lists in the configuration folder
    TempDir dir;
    // One-digit numbers keep the order by name the same as the order by number; "f10" would sort
    // before "f2".
    for (int i = 1; i <= 9; ++i)
        desktoptest::makeFile(dir / ("f" + std::to_string(i) + ".txt"), std::to_string(i), longAgo);
    desktoptest::makeFile(dir / ".oculto", "secreto", longAgo);
    desktoptest::ReadSpy spy;
    auto entries = DesktopReader::sandbox(dir.path(), { 1000, 800 }, {});
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[0].name, "f1.txt");
    EXPECT_EQ(entries[0].center, Vec2(300, 160));
    EXPECT_EQ(entries[1].center, Vec2(430, 160));
    // The eighth item stands at x = 1210, beyond the given width of 1000: a row has eight places
    // whatever the width.
    EXPECT_EQ(entries[7].center, Vec2(300 + 130 * 7, 160));
    EXPECT_EQ(entries[8].name, "f9.txt");
    // Ninth item: back to x = 300 and one row down, 160 + 120 = 280.
    EXPECT_EQ(entries[8].center, Vec2(300, 280));
    // Leaving the hidden file out of the result is not enough; it must not even be looked at.
    EXPECT_FALSE(spy.asked(dir / ".oculto"));
}

// A folder that cannot be listed gives no entries and no exception, although a file lies in it.
TEST(DesktopReader, SandboxOfAnUnreadableFolderIsEmpty)
{
    TempDir dir;
    desktoptest::makeFile(dir / "a.txt", "a", longAgo);
    desktoptest::ReadSpy spy({ dir.path() });
    EXPECT_TRUE(DesktopReader::sandbox(dir.path(), { 1600, 1000 }, {}).empty());
}

// An image counts when its file lies inside the folder, wherever it is mounted.
TEST(DesktopReader, SandboxAddsTestVolumesOfImagesMountedFromInside)
{
    TempHome home; // classifying reads the lists in the configuration folder
    TempDir dir, mounts;
    // The size is chosen to be recognised later as the volume's.
    desktoptest::makeFile(dir / "instalar.img", std::string(4096, 'i'), longAgo);
    fs::create_directories(mounts / "Instalar");
    FileOps::DiskImage inside { dir / "instalar.img", "/dev/loop7", { mounts / "Instalar" }, false };
    FileOps::DiskImage outside { "/elsewhere/otro.img", "/dev/loop8", { mounts / "Otro" }, false };
    // Its file is not created, so it adds a volume but no file entry, and its mount point ends in
    // "..", a name that must not be used in a path as it stands.
    FileOps::DiskImage dots { dir / "puntos.img", "/dev/loop9", { fs::path("/mnt/..") }, false };
    auto entries = DesktopReader::sandbox(dir.path(), { 1000, 800 }, { inside, outside, dots });
    // The image file, then the volumes of "inside" and "dots"; "outside" adds none.
    ASSERT_EQ(entries.size(), 3u);
    const DesktopEntry& volume = entries[1];
    EXPECT_EQ(volume.name, "Instalar");
    // Volumes go on in the same grid after the files: second place, 300 + 130.
    EXPECT_EQ(volume.center, Vec2(430, 160));
    EXPECT_TRUE(volume.missing);
    EXPECT_EQ(volume.diskImage, inside);
    EXPECT_EQ(volume.url, mounts / "Instalar");
    // The size of the image file, not of the mounted folder, which is empty.
    EXPECT_EQ(volume.bytes, 4096);
    EXPECT_EQ(volume.kind, Kind::other);
    EXPECT_FALSE(volume.protectedReason);
    EXPECT_FALSE(volume.ficha);
    // A label of ".." never makes a path that leaves the no-such folder.
    const DesktopEntry& odd = entries[2];
    EXPECT_TRUE(odd.missing);
    ASSERT_TRUE(odd.url);
    EXPECT_EQ(odd.url->parent_path(), "/Korvel-no-such-path");
    EXPECT_NE(odd.url->filename(), "..");
    // Had ".." survived, normalising would take the path up to "/" and the parent would no longer
    // match.
    EXPECT_EQ(odd.url->lexically_normal().parent_path(), "/Korvel-no-such-path");
}

// Goes the whole way, from the files on the desktop to entries with stored positions.
TEST(DesktopReader, ReadsTheDesktopThroughTheShell)
{
    TempHome home;
    // Created before "a.txt" but expected after it, so the order comes from the names.
    desktoptest::makeFile(home.desktop() / "b.txt", "b", longAgo);
    desktoptest::makeFile(home.desktop() / "a.txt", "b", longAgo);
    desktoptest::makeFile(home.desktop() / ".oculto", "b", longAgo);
    auto entries = DesktopReader::read(Screens::ofSize(1440, 900));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[0].center, Vec2(LayoutStore::gridLeft, LayoutStore::gridTop));
    // The desktop grid fills downwards: the second item is one cell below the first, unlike the
    // sandbox, which fills rows.
    EXPECT_EQ(entries[1].center, Vec2(LayoutStore::gridLeft, LayoutStore::gridTop + LayoutStore::cellHeight));
    // Same content: the second is an exact copy of the first.
    EXPECT_EQ(entries[1].ficha->motivo, "Copia exacta de «a.txt»");
    // The positions handed out were stored.
    LayoutStore store;
    // A fresh store has to load from disk, so finding the position proves that reading the desktop
    // saved it.
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.position("b.txt"), (LayoutPoint { LayoutStore::gridLeft, LayoutStore::gridTop + LayoutStore::cellHeight }));
}

// No files is reported as an error with its own code, not as an empty list.
TEST(DesktopReader, AnEmptyDesktopHasNoItems)
{
    TempHome home;
    try {
        DesktopReader::read(Screens::ofSize(1440, 900));
        // Reached only if reading returns, which would otherwise let the test pass without
        // checking anything.
        FAIL() << "no error";
    } catch (const DesktopError& e) {
        EXPECT_EQ(e.code(), DesktopError::Code::noItems);
    }
}

} // namespace
} // namespace korvel
