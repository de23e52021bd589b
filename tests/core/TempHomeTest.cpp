/*
 * Checks that the temporary home redirects HOME and the XDG variables while it lives, and that its
 * end removes the folder and restores the environment. One variable is set and another unset
 * beforehand, so both ways of restoring are covered.
 */
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TEST(TempHome, PointsTheXdgFoldersIntoAFreshHomeAndRestoresThem)
{
    ::setenv("XDG_DATA_HOME", "/somewhere/else", 1);
    ::unsetenv("XDG_CACHE_HOME");
    // Copied into a string, because the pointer from getenv may not outlive a later change of the
    // variable.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    fs::path made;
    {
        korvel::TempHome temp;
        made = temp.home();
        EXPECT_EQ(std::getenv("HOME"), temp.home().string());
        EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), temp.configHome().string());
        EXPECT_EQ(std::getenv("XDG_DATA_HOME"), temp.dataHome().string());
        EXPECT_EQ(std::getenv("XDG_CACHE_HOME"), temp.cacheHome().string());
        EXPECT_TRUE(fs::is_directory(temp.desktop()));
        EXPECT_TRUE(fs::is_directory(temp.documents()));
        const std::string dirs = korvel::readTestFile(temp.configHome() / "user-dirs.dirs");
        EXPECT_NE(dirs.find("XDG_DESKTOP_DIR=\"$HOME/Escritorio\""), std::string::npos);
        EXPECT_NE(dirs.find("XDG_DOCUMENTS_DIR=\"$HOME/Documentos\""), std::string::npos);
        korvel::writeTestFile(temp.desktop() / "sub" / "nota.txt", "x");
    }
    // The path was copied out of the block, as temp is already destroyed here.
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(std::getenv("HOME") ? std::getenv("HOME") : "", home);
    EXPECT_STREQ(std::getenv("XDG_DATA_HOME"), "/somewhere/else");
    EXPECT_EQ(std::getenv("XDG_CACHE_HOME"), nullptr);
}
