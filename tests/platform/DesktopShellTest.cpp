/*
 * Checks which folder is taken for the desktop and how the one accepted script, desktopQuery, is
 * answered. Each desktop test works in a TempHome, preparing files, the user-dirs.dirs
 * configuration or a saved layout before it asks. An answer carries either a value or an error.
 * The value is a tree of ShellValue items counted from one, and answering also writes the
 * positions of newly placed files back to the LayoutStore.
 */
#include "Korvel/platform/DesktopShell.h"

#include "Korvel/platform/LayoutStore.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel {
namespace {

namespace fs = std::filesystem;

TEST(DesktopShell, DesktopFolderComesFromTheUserDirs)
{
    TempHome home;
    EXPECT_EQ(DesktopShell::desktopFolder(), home.desktop());
    ::setenv("XDG_DESKTOP_DIR", (home.home() / "Otro").c_str(), 1);
    // The environment variable wins over user-dirs.dirs. With neither of them, the folder is
    // Desktop under the home.
    EXPECT_EQ(DesktopShell::desktopFolder(), home.home() / "Otro");
    ::unsetenv("XDG_DESKTOP_DIR");
    fs::remove(home.configHome() / "user-dirs.dirs");
    EXPECT_EQ(DesktopShell::desktopFolder(), home.home() / "Desktop");
}

TEST(DesktopShell, TheHomeFolderOrTheRootIsNoDesktop)
{
    TempHome home;
    fs::create_directory(home.home() / "link");
    fs::create_symlink(home.home(), home.home() / "link" / "casa");
    // The lines reach the home or the root by different routes: directly, with a trailing slash,
    // through a link and through a parent step. Comparing the configured text alone would miss
    // some of them.
    for (std::string line : { "XDG_DESKTOP_DIR=\"$HOME\"", "XDG_DESKTOP_DIR=\"$HOME/\"", "XDG_DESKTOP_DIR=\"/\"",
                              "XDG_DESKTOP_DIR=\"$HOME/link/casa\"", "XDG_DESKTOP_DIR=\"$HOME/Escritorio/..\"" }) {
        writeTestFile(home.configHome() / "user-dirs.dirs", line + "\n");
        EXPECT_EQ(DesktopShell::desktopFolder(), std::nullopt) << line;
        ShellAnswer a = DesktopShell::run(DesktopShell::desktopQuery);
        EXPECT_FALSE(a.value) << line;
        EXPECT_TRUE(a.error) << line;
    }
}

TEST(DesktopShell, AnswersTheDesktopQueryWithThreeParallelLists)
{
    TempHome home;
    writeTestFile(home.desktop() / "b.txt", "b");
    writeTestFile(home.desktop() / "a.txt", "a");
    writeTestFile(home.desktop() / ".oculto", "h");
    // The byte FF can't occur in UTF-8, yet Linux allows it in a file name.
    writeTestFile(home.desktop() / std::string("mal-\xFF"), "x");
    LayoutStore before;
    // Only b.txt has a stored position, so the query has to keep one and find places for the other
    // two.
    before.setPosition("b.txt", { 300, 400 });
    ASSERT_TRUE(before.save());

    DesktopShell::Setup setup { home.desktop(), LayoutStore::defaultFile(), 900 };
    ShellAnswer answer = DesktopShell::run(DesktopShell::desktopQuery, setup);
    ASSERT_FALSE(answer.error);
    ASSERT_TRUE(answer.value);
    const ShellValue& v = *answer.value;
    ASSERT_EQ(v.count(), 3u);
    // Four files were written but three are listed, because the hidden one is left out.
    ASSERT_EQ(v.item(1).count(), 3u);
    EXPECT_EQ(v.item(1).item(1).text, "a.txt");
    EXPECT_EQ(v.item(1).item(2).text, "b.txt");
    // The first list keeps the raw bytes, so the name still matches the file on disk.
    EXPECT_EQ(v.item(1).item(3).text, std::string("mal-\xFF"));
    EXPECT_EQ(v.item(2).item(3).text, "mal-\xEF\xBF\xBD"); // shown with a replacement character
    EXPECT_EQ(v.item(3).item(2).item(1).number, 300);
    EXPECT_EQ(v.item(3).item(2).item(2).number, 400);
    // a.txt is the first item without a position and gets the first cell of the grid.
    LayoutPoint first = LayoutStore::cellCenter(0, 0);
    EXPECT_EQ(v.item(3).item(1).item(1).number, first.x);
    EXPECT_EQ(v.item(3).item(1).item(2).number, first.y);
    // The new positions were stored, the old one kept.
    LayoutStore after;
    ASSERT_TRUE(after.load());
    EXPECT_EQ(after.position("a.txt"), first);
    EXPECT_EQ(after.position("b.txt"), (LayoutPoint { 300, 400 }));
    EXPECT_EQ(after.positions().size(), 3u);
}

TEST(DesktopShell, AMissingDesktopFolderIsAnEmptyDesktop)
{
    TempHome home;
    fs::remove(home.desktop());
    ShellAnswer answer = DesktopShell::run(DesktopShell::desktopQuery);
    ASSERT_TRUE(answer.value);
    // No folder gives a value with empty lists, not an error.
    EXPECT_EQ(answer.value->item(1).count(), 0u);
}

TEST(DesktopShell, RefusesScriptsItDoesNotKnow)
{
    TempHome home;
    // The script has to match exactly: one extra newline at the end is enough for a refusal.
    std::string almost(DesktopShell::desktopQuery);
    almost += "\n";
    EXPECT_TRUE(DesktopShell::run(almost).error);
    EXPECT_TRUE(DesktopShell::run("tell application \"Finder\" to quit").error);
    EXPECT_EQ(DesktopShell::desktopQuery.size(), 206u);
}

TEST(ShellValue, ItemsAreOneBasedAndAbsentOutOfRange)
{
    ShellValue list = ShellValue::ofList({ ShellValue::ofText("x") });
    EXPECT_EQ(list.item(1).text, "x");
    // An index out of range, or an index into something that isn't a list, gives an absent value,
    // so lookups can be chained without checking each step.
    EXPECT_FALSE(list.item(0).present());
    EXPECT_FALSE(list.item(2).present());
    EXPECT_FALSE(ShellValue::ofText("x").item(1).present());
    EXPECT_EQ(ShellValue::ofNumber(3).count(), 0u);
}

} // namespace
} // namespace korvel
