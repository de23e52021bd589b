/*
 * Checks the tidying of desktop icons at four levels: the grid, the sort order, the run within
 * this process and the plumeta program started with --alinea. rejilla turns a count and a screen
 * into places and ordena sorts the items, so the first item gets the first place; the results of a
 * run are read back through LayoutStore. The runs within this process fix the screen and name the
 * helper tool in an environment variable, while the program runs on Qt's offscreen platform. Tests
 * that touch a desktop do so in a TempHome.
 */
#include "Korvel/fileops/Alinea.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/Process.h"
#include "Korvel/fileops/Runners.h"
#include "Korvel/platform/LayoutStore.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Alinea::Elemento;
using Alinea::Pantalla;

// A 1440 by 900 screen whose top panel is 25 points high, the Dock-less visible area 875 high.
const Pantalla pantalla1440 { { 0, 0, 1440, 900 }, { 0, 25, 1440, 875 } };

TEST(AlineaGrid, WorkedNumbers)
{
    // Eight is the first count that needs a second column and fourteen fills it, so both must give
    // the same first eight places.
    for (std::size_t count : { 8u, 14u }) {
        auto grid = Alinea::rejilla(count, pantalla1440);
        ASSERT_EQ(grid.size(), count);
        // The first place is 72 from the right edge and 54 below the top of the visible area: 1440
        // - 72 = 1368 and 25 + 54 = 79.
        EXPECT_EQ(grid[0].x, 1368.0f);
        EXPECT_EQ(grid[0].y, 79.0f);
        EXPECT_EQ(grid[6].x, 1368.0f) << "seven rows";
        // Rows are 104 apart, so the seventh stands at 79 + 6 * 104 = 703.
        EXPECT_EQ(grid[6].y, 703.0f);
        EXPECT_EQ(grid[7].x, 1258.0f) << "columns 110 apart";
        EXPECT_EQ(grid[7].y, 79.0f);
    }
    // The fifteenth item opens the third column, at 1368 - 2 * 110 = 1148.
    auto fifteen = Alinea::rejilla(15, pantalla1440);
    EXPECT_EQ(fifteen[14].x, 1148.0f);
    EXPECT_EQ(fifteen[14].y, 79.0f);
    EXPECT_TRUE(Alinea::rejilla(0, pantalla1440).empty());
}

TEST(AlineaGrid, ALowVisibleAreaStillGivesOneRow)
{
    // This area ends at y = 188. A second row would be centred at 183, only 5 above that edge, so
    // the icons go side by side instead.
    Pantalla low { { 0, 0, 1440, 900 }, { 0, 25, 1440, 163 } };
    auto grid = Alinea::rejilla(3, low);
    ASSERT_EQ(grid.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(grid[i].y, 79.0f);
    EXPECT_EQ(grid[1].x, 1258.0f);
    // Here the area is lower than the first row's offset of 54; the grid still keeps one row
    // instead of dividing the items among none.
    Pantalla tiny { { 0, 0, 1440, 900 }, { 0, 25, 1440, 10 } };
    EXPECT_EQ(Alinea::rejilla(2, tiny)[1].y, 79.0f);
}

TEST(AlineaGrid, TooManyColumnsArePackedSoTheLastStands72FromTheLeft)
{
    // With one row, twenty items need twenty columns. At 110 apart they would span 19 * 110 =
    // 2090, but only 1296 lie between 1368 and 72, so the step shrinks to 1296 / 19, about 68.2.
    Pantalla oneRow { { 0, 0, 1440, 900 }, { 0, 25, 1440, 120 } };
    auto grid = Alinea::rejilla(20, oneRow);
    ASSERT_EQ(grid.size(), 20u);
    EXPECT_EQ(grid[0].x, 1368.0f);
    EXPECT_NEAR(grid[19].x, 72.0f, 1e-3f);
    EXPECT_NEAR(grid[0].x - grid[1].x, 1296.0f / 19.0f, 1e-3f);
}

TEST(AlineaGrid, AScreenRightOfThePrimaryShiftsTheColumns)
{
    Pantalla second { { 1440, 0, 1920, 1080 }, { 1440, 0, 1920, 1080 } };
    auto grid = Alinea::rejilla(1, second);
    // Columns count from this screen's own right edge, 1440 + 1920 - 72 = 3288. With no panel
    // above, the first row stands at 54.
    EXPECT_EQ(grid[0].x, 3288.0f);
    EXPECT_EQ(grid[0].y, 54.0f);
}

std::vector<std::string> sortedNames(std::vector<Elemento> items)
{
    Alinea::ordena(items);
    std::vector<std::string> names;
    for (const auto& item : items)
        names.push_back(item.url.filename().string());
    return names;
}

TEST(AlineaOrder, PlumetaThenFoldersThenByExtensionThenName)
{
    // Among the files those without an extension come first, and both ".oculto" and "nota." count
    // as such. Editor.app has both flags set and sorts under "app", away from the plain folders.
    // Case is ignored in extensions: otherwise "PDF" would come before "pdf" and put "b.PDF" ahead
    // of "a.pdf".
    std::vector<Elemento> items {
        { "/d/b.PDF", false, false },     { "/d/zeta", true, false },  { "/d/Notas", false, false },
        { "/d/a.pdf", false, false },     { "/d/Plumeta", false, false }, { "/d/Alfa", true, false },
        { "/d/foto.JPG", false, false },  { "/d/Editor.app", true, true }, { "/d/.oculto", false, false },
        { "/d/nota.", false, false },
    };
    EXPECT_EQ(sortedNames(items),
              (std::vector<std::string> { "Plumeta", "Alfa", "zeta", ".oculto", "nota.", "Notas", "Editor.app",
                                          "foto.JPG", "a.pdf", "b.PDF" }));
}

TEST(AlineaOrder, EqualKeysKeepTheirOrder)
{
    // The three names differ only in case and so compare equal; a sort that is not stable could
    // reorder them.
    std::vector<Elemento> items { { "/d/Nota.txt", false, false }, { "/d/nota.TXT", false, false },
                                  { "/d/NOTA.txt", false, false } };
    EXPECT_EQ(sortedNames(items), (std::vector<std::string> { "Nota.txt", "nota.TXT", "NOTA.txt" }));
}

// Runs the command within this process. The environment variable and the test screen are shared by
// the whole process, so TearDown takes both back before another test starts.
class AlineaEscritorio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(FileOps::scriptToolVariable, PLUMETA_BINARY_DIR "/plumeta-finder", 1);
        Alinea::pantallaPrueba = pantalla1440;
    }
    void TearDown() override
    {
        ::unsetenv(FileOps::scriptToolVariable);
        Alinea::pantallaPrueba.reset();
    }
    // The outcome arrives through a callback that may come after the call has returned. The main
    // queue is run until then, which also keeps the local that the callback writes to alive.
    std::pair<int, std::optional<std::string>> run()
    {
        std::optional<std::pair<int, std::optional<std::string>>> result;
        FileOps::alineaEscritorio([&](int n, std::optional<std::string> e) { result.emplace(n, e); });
        dispatch::runMainUntil([&] { return result.has_value(); });
        return *result;
    }

    TempHome home;
};

TEST_F(AlineaEscritorio, AnEmptyDesktopPlacesNothing)
{
    writeTestFile(home.desktop() / ".oculto", "x");
    auto [count, error] = run();
    // A hidden file is not placed, and having nothing to place is not an error.
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(error);
}

TEST_F(AlineaEscritorio, PlacesEveryVisibleIconInOrder)
{
    writeTestFile(home.desktop() / "b.txt", "x");
    writeTestFile(home.desktop() / "a.txt", "x");
    fs::create_directories(home.desktop() / "Carpeta");
    writeTestFile(home.desktop() / ".oculto", "x");
    auto [count, error] = run();
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(error) << *error;

    LayoutStore store;
    store.load();
    auto at = [&](const char* name) { return store.position(name); };
    // Stopping here on a missing place keeps the lines below from reading an empty optional.
    ASSERT_TRUE(at("Carpeta") && at("a.txt") && at("b.txt"));
    // All three fit in the first column, 104 apart. The folder leads and the files follow by name,
    // although "b.txt" was written first.
    EXPECT_EQ(*at("Carpeta"), (LayoutPoint { 1368, 79 }));
    EXPECT_EQ(*at("a.txt"), (LayoutPoint { 1368, 183 }));
    EXPECT_EQ(*at("b.txt"), (LayoutPoint { 1368, 287 }));
    EXPECT_FALSE(at(".oculto"));
}

// An application bundle is a folder on disk, but the desktop shows it as one item: it goes among
// the files under "app", not among the folders, as the reader treats it as an application.
TEST_F(AlineaEscritorio, AnApplicationBundleSortsAmongTheFilesUnderApp)
{
    fs::create_directories(home.desktop() / "Juego.app" / "Contents");
    fs::create_directories(home.desktop() / "Proyectos");
    writeTestFile(home.desktop() / "a.txt", "x");
    writeTestFile(home.desktop() / "Zeta.pdf", "x");
    auto [count, error] = run();
    // The bundle counts as one item, and the "Contents" folder inside it is not counted.
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(error) << *error;

    LayoutStore store;
    store.load();
    // An icon without a place reads as -1, -1, so the comparison fails with a message instead of
    // reading an empty optional.
    auto at = [&](const char* name) { return store.position(name).value_or(LayoutPoint { -1, -1 }); };
    EXPECT_EQ(at("Proyectos"), (LayoutPoint { 1368, 79 }));
    EXPECT_EQ(at("Juego.app"), (LayoutPoint { 1368, 183 }));
    // The extension weighs more than the name: "pdf" comes before "txt", so "Zeta.pdf" stands
    // above "a.txt".
    EXPECT_EQ(at("Zeta.pdf"), (LayoutPoint { 1368, 287 }));
    EXPECT_EQ(at("a.txt"), (LayoutPoint { 1368, 391 }));
}

// The command-line run: plumeta --alinea, headless (Qt's offscreen screen).
ProcessResult alineaMode()
{
    ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    options.environment.emplace_back("DISPLAY", std::nullopt);
    options.environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    return runProcess(PLUMETA_BINARY_DIR "/plumeta", { "--alinea" }, options);
}

TEST(AlineaMode, ReportsTheCountAndLogsIt)
{
    TempHome home;
    writeTestFile(home.desktop() / "a.txt", "x");
    writeTestFile(home.desktop() / "b.txt", "x");
    auto run = alineaMode();
    ASSERT_TRUE(run.started) << run.startError;
    EXPECT_EQ(run.out, "2 iconos alineados\n") << run.err;
    EXPECT_EQ(run.exitStatus, 0);
    std::string log = readTestFile(home.dataHome() / "Korvel" / "history.log");
    // The blank before the line end belongs to the format: the reason for a failure follows it,
    // and here there is none.
    EXPECT_NE(log.find("] alinea (--alinea): 2 iconos \n"), std::string::npos) << log;
}

TEST(AlineaMode, AnAutomaticArrangementMovesNothingAndFails)
{
    TempHome home;
    writeTestFile(home.desktop() / "a.txt", "x");
    LayoutStore store;
    store.load();
    store.setArrangedAutomatically(true);
    // The program is another process and learns of the setting only from the saved file, so saving
    // has to succeed before it starts.
    ASSERT_TRUE(store.save());
    auto run = alineaMode();
    EXPECT_EQ(run.out, "No alineado: orden automático del escritorio\n") << run.err;
    EXPECT_EQ(run.exitStatus, 1);
    std::string log = readTestFile(home.dataHome() / "Korvel" / "history.log");
    EXPECT_NE(log.find("] alinea (--alinea): 0 iconos orden automático del escritorio\n"), std::string::npos) << log;
    // A fresh store is loaded because the one above still holds what it had before the program
    // ran.
    LayoutStore after;
    after.load();
    EXPECT_FALSE(after.position("a.txt"));
}

} // namespace
} // namespace korvel
