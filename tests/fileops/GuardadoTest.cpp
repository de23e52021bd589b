/*
 * Checks how the keep folder and the archive folder are found: from the user's documents folder,
 * from the stored "carpetaArchivo" value, or from two override variables. The tests run against a
 * temporary home and change the stored value or an override before asking again. The overrides are
 * shared by the whole process, so the fixture clears them after each test.
 */
#include "Korvel/fileops/Guardado.h"

#include "Korvel/platform/UserDefaults.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class GuardadoTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        FileOps::guardadoRaizPrueba.reset();
        FileOps::archivoRaizPrueba.reset();
    }
    UserDefaults defaults() const { return UserDefaults::standard(); }

    TempHome home;
};

TEST_F(GuardadoTest, DefaultsFollowTheUsersDocumentsFolder)
{
    EXPECT_EQ(FileOps::guardadoRaiz(), home.documents() / "Plumeta");
    EXPECT_EQ(FileOps::archivoRaiz(), home.documents() / "Plumeta" / "Archivo");
    EXPECT_FALSE(FileOps::archivoElegido());
    EXPECT_FALSE(fs::exists(home.documents() / "Plumeta")) << "reading a root creates nothing";
}

TEST_F(GuardadoTest, DocumentsFolderWithoutUserDirsIsInHome)
{
    // Without this file there is no configured documents folder to read, so the answer must come
    // from the home folder alone.
    fs::remove(home.configHome() / "user-dirs.dirs");
    EXPECT_EQ(FileOps::documentsFolder(), home.home() / "Documents");
}

TEST_F(GuardadoTest, TheChosenArchiveFolderIsReadOnEveryCall)
{
    ASSERT_TRUE(defaults().set("carpetaArchivo", ""));
    EXPECT_EQ(FileOps::archivoRaiz(), home.documents() / "Plumeta" / "Archivo") << "empty means not chosen";
    EXPECT_FALSE(FileOps::archivoElegido());

    // Path equality tells a trailing slash apart, so this expects the stored slash to be dropped.
    ASSERT_TRUE(defaults().set("carpetaArchivo", "/media/no-existe/Archivo/"));
    EXPECT_EQ(FileOps::archivoRaiz(), fs::path("/media/no-existe/Archivo")) << "returned unchanged, never replaced";
    EXPECT_TRUE(FileOps::archivoElegido());

    ASSERT_TRUE(defaults().set("carpetaArchivo", "/srv/otro"));
    EXPECT_EQ(FileOps::archivoRaiz(), fs::path("/srv/otro"));

    ASSERT_TRUE(defaults().set("carpetaArchivo", 7));
    EXPECT_EQ(FileOps::archivoRaiz(), home.documents() / "Plumeta" / "Archivo") << "a value of another type";
}

TEST_F(GuardadoTest, OverridesWinAndTheDefaultArchiveFollowsTheKeepOverride)
{
    // The keep override moves only the default archive: the chosen folder still wins until its
    // value is removed.
    ASSERT_TRUE(defaults().set("carpetaArchivo", "/srv/elegido"));
    FileOps::guardadoRaizPrueba = home.home() / "sbx" / "Documentos" / "Plumeta";
    EXPECT_EQ(FileOps::guardadoRaiz(), home.home() / "sbx" / "Documentos" / "Plumeta");
    EXPECT_EQ(FileOps::archivoRaiz(), fs::path("/srv/elegido"));
    ASSERT_TRUE(defaults().remove("carpetaArchivo"));
    EXPECT_EQ(FileOps::archivoRaiz(), home.home() / "sbx" / "Documentos" / "Plumeta" / "Archivo");

    ASSERT_TRUE(defaults().set("carpetaArchivo", "/srv/elegido"));
    FileOps::archivoRaizPrueba = home.home() / "sbx" / "archivo";
    EXPECT_EQ(FileOps::archivoRaiz(), home.home() / "sbx" / "archivo");
}

} // namespace
} // namespace korvel
