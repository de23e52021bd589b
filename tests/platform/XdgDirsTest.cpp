/*
 * Checks how base folders, data folders and the user's own folders are worked out from environment
 * variables and the user-dirs.dirs file. The functions read the environment and the file at each
 * call, so the tests change either one and simply ask again. Where a folder cannot be told, the
 * answer is an empty optional, not a guess.
 */
#include "Korvel/platform/XdgDirs.h"

#include "fixtures/ScopedEnv.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel {
namespace {

namespace fs = std::filesystem;

TEST(XdgDirs, BaseFoldersTakeOnlyAbsoluteVariables)
{
    TempHome home;
    EXPECT_EQ(XdgDirs::home(), home.home());
    // TempHome's variables hold absolute paths, so the "/h" passed in is not used.
    EXPECT_EQ(XdgDirs::dataHome("/h"), home.dataHome());
    EXPECT_EQ(XdgDirs::configHome("/h"), home.configHome());
    ::setenv("XDG_DATA_HOME", "relativo", 1);
    ::setenv("XDG_CONFIG_HOME", "", 1);
    // A relative path and an empty string both count as not set, so the usual folders under the
    // given home apply.
    EXPECT_EQ(XdgDirs::dataHome("/h"), fs::path("/h/.local/share"));
    EXPECT_EQ(XdgDirs::configHome("/h"), fs::path("/h/.config"));
    ::setenv("HOME", "", 1);
    // An empty HOME is treated like none at all.
    EXPECT_EQ(XdgDirs::home(), std::nullopt);
}

TEST(XdgDirs, DataDirsSkipEmptyEntriesAndFallBackWhenUnset)
{
    using Dirs = std::vector<fs::path>;
    struct Case {
        std::optional<std::string> value;
        Dirs dirs;
    };
    const Dirs standard { "/usr/local/share", "/usr/share" };
    // Unset and empty both give the standard folders, but ":" counts as set: its two entries are
    // empty and get skipped, which leaves an empty list.
    const Case cases[] = {
        { std::nullopt, standard },
        { "", standard },
        { "/opt/a:/opt/b", { "/opt/a", "/opt/b" } },
        { ":/opt/a::/opt/b:", { "/opt/a", "/opt/b" } },
        { "/solo", { "/solo" } },
        { ":", {} },
    };
    for (const Case& c : cases) {
        testing::ScopedEnv env;
        env.set("XDG_DATA_DIRS", c.value);
        EXPECT_EQ(XdgDirs::dataDirs(), c.dirs) << c.value.value_or("(unset)");
    }
}

TEST(XdgDirs, ValuesAreHomeRelativeOrAbsolute)
{
    const fs::path h = "/home/u";
    struct Case {
        const char* raw;
        std::optional<fs::path> folder;
    };
    // Quotes are optional and backslash escapes are undone. $HOME must be followed by a slash or
    // the end, so $HOMEX is refused, as are relative and empty values. "$HOME/" keeps its trailing
    // slash, which fs::path treats as different from the bare home.
    const Case cases[] = {
        { "\"$HOME/Escritorio\"", h / "Escritorio" },
        { "$HOME/Escritorio", h / "Escritorio" },
        { "\"$HOME\"", h },
        { "\"$HOME/\"", h / "" },
        { "\"/srv/mesa\"", fs::path("/srv/mesa") },
        { "\"$HOME/con \\\"comillas\\\"\"", h / "con \"comillas\"" },
        { "\"$HOMEX/a\"", std::nullopt },
        { "\"Escritorio\"", std::nullopt },
        { "\"\"", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgDirs::userDirValue(c.raw, h), c.folder) << c.raw;
}

TEST(XdgDirs, UserDirsFileSkipsCommentsAndTheLastAssignmentHolds)
{
    TempHome home;
    EXPECT_EQ(XdgDirs::userDir("DESKTOP", home.home()), home.desktop());
    EXPECT_EQ(XdgDirs::userDir("DOCUMENTS", home.home()), home.documents());
    // The indented line with the carriage return must still be understood, since it is the last
    // one for DOCUMENTS.
    writeTestFile(home.configHome() / "user-dirs.dirs", "# XDG_DOCUMENTS_DIR=\"/comentado\"\n"
                                                        "XDG_DOCUMENTS_DIR=\"/primero\"\n"
                                                        "  XDG_DOCUMENTS_DIR=\"$HOME/Papeles\"\r\n"
                                                        "XDG_DESKTOP_DIR=\"/mesa\"\n"
                                                        "XDG_DESKTOP_DIR=\"mesa\"\n");
    EXPECT_EQ(XdgDirs::userDir("DOCUMENTS", home.home()), home.home() / "Papeles");
    // The last assignment counts even when it is unusable: "mesa" is relative, so the result is
    // none and not the earlier "/mesa".
    EXPECT_EQ(XdgDirs::userDir("DESKTOP", home.home()), std::nullopt);
    EXPECT_EQ(XdgDirs::userDir("MUSIC", home.home()), std::nullopt);
    fs::remove(home.configHome() / "user-dirs.dirs");
    // Without the file there is no answer; no default folder is made up.
    EXPECT_EQ(XdgDirs::userDir("DOCUMENTS", home.home()), std::nullopt);
}

} // namespace
} // namespace korvel
