// The archive self test as the command line runs it: plumeta --archive-test DIR.

#include "Korvel/core/Process.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Drives the built program as a child process limited to 100 seconds, so the tests judge it only
// by exit status, printed text and the files it leaves.
ProcessResult archiveTest(const fs::path& dir)
{
    ProcessOptions options;
    options.timeout = std::chrono::seconds(100);
    return runProcess(PLUMETA_BINARY_DIR "/plumeta", { "--archive-test", dir.string() }, options);
}

// A final newline adds no empty element: "a\nb\n" gives two lines and an empty text gives none, so
// the counts checked below are exact.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(ArchiveSelfTest, PassesTwiceInARowOnTheSameFolder)
{
    TempHome home;
    fs::path sandbox = home.home() / "prueba" / "archivo";
    auto first = archiveTest(sandbox);
    ASSERT_TRUE(first.started) << first.startError;
    auto out = lines(first.out);
    // Twenty PASS lines and the verdict make 21. Any other count must stop the test here, because
    // the indexes up to out[20] would read past the end of a shorter vector.
    ASSERT_EQ(out.size(), 21u) << first.out << first.err;
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(out[i].rfind("PASS ", 0), 0u) << out[i];
    EXPECT_EQ(out[0], "PASS acceso .command sin abrir → se queda");
    EXPECT_EQ(out[19], "PASS deshacer lo devuelve todo y lo quita del catálogo");
    EXPECT_EQ(out[20], "ALL PASSED");
    EXPECT_EQ(first.exitStatus, 0);

    // The second run gets the folder with whatever the first left in it. Its output must match
    // byte for byte, so no line may carry a time or a random name.
    auto second = archiveTest(sandbox);
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(second.exitStatus, 0);

    // It worked inside its sandbox only: the history log stayed off and the real keep folder and
    // catalogue of this HOME were never made.
    EXPECT_FALSE(fs::exists(home.dataHome() / "Korvel" / "history.log"));
    EXPECT_FALSE(fs::exists(home.documents() / "Plumeta"));
    EXPECT_FALSE(fs::exists(home.dataHome() / "Plumeta" / "catalogo.json"));
    EXPECT_TRUE(fs::exists(sandbox / "Documentos" / "Plumeta" / "Catálogo de Plumeta.html"));
    EXPECT_TRUE(fs::exists(sandbox / "escritorio" / "Factura fotógrafo boda.pdf"));
}

TEST(ArchiveSelfTest, RefusesAFolderOfSomeoneElsesFiles)
{
    TempHome home;
    fs::path folder = home.home() / "mis cosas";
    writeTestFile(folder / "importante.txt", "no lo borres");
    auto run = archiveTest(folder);
    EXPECT_EQ(run.exitStatus, 1);
    auto out = lines(run.out);
    // One FAIL line and the verdict are the whole output of a refusal.
    ASSERT_EQ(out.size(), 2u) << run.out;
    EXPECT_EQ(out[0].rfind("FAIL ", 0), 0u);
    EXPECT_EQ(out[1], "SOME FAILED");
    EXPECT_EQ(readTestFile(folder / "importante.txt"), "no lo borres");

    // Here the path names a regular file, which must also end in status 1 and keep its content.
    writeTestFile(home.home() / "un-fichero", "x");
    EXPECT_EQ(archiveTest(home.home() / "un-fichero").exitStatus, 1);
    EXPECT_EQ(readTestFile(home.home() / "un-fichero"), "x");
}

TEST(ArchiveSelfTest, AnEmptyFolderIsFine)
{
    TempHome home;
    // Existing beforehand is no ground for refusal when the folder holds nothing.
    fs::create_directories(home.home() / "vacía");
    auto run = archiveTest(home.home() / "vacía");
    EXPECT_EQ(run.exitStatus, 0) << run.out;
}

} // namespace
} // namespace korvel
