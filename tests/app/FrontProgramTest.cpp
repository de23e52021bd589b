// plumeta runs the listing and the help itself and hands every other start to plumeta-app beside
// it: the installed program, started from another folder, still reaches the application (its
// interactive start and a headless mode with its resources), and a plumeta without the
// application beside it says so instead of running anything else.

#include "app/support/AppTesting.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class FrontProgram : public ::testing::Test {
protected:
    TempDir prefix, home;

    fs::path installed()
    {
        const ProcessResult r = testing::installBuild(prefix.path());
        EXPECT_TRUE(r.succeeded()) << r.out << r.err;
        return prefix / "bin" / "plumeta";
    }
};

TEST_F(FrontProgram, TheInstalledProgramReachesTheApplication)
{
    const fs::path plumeta = installed();

    // The interactive start is the application's: without a display it says it needs one.
    ProcessResult r = testing::runProgram(plumeta, home.path(), {});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("plumeta: no hay pantalla (DISPLAY no tiene valor)"), std::string::npos) << r.err;

    // A headless mode of the application, which finds the cat's recorded meows beside the install.
    const fs::path sampler = home / "muestras.wav";
    r = testing::runProgram(plumeta, home.path(), { "--cat-sounds", sampler.string() });
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_GT(fs::file_size(sampler), 44u);
    std::istringstream lines(r.out);
    int meows = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("meow")) {
            ++meows;
            EXPECT_EQ(line.find("peak 0.00"), std::string::npos) << line;
        }
    EXPECT_GT(meows, 0) << r.out;
}

TEST_F(FrontProgram, WithoutTheApplicationBesideItOnlyTheListingAndTheHelpRun)
{
    const fs::path alone = prefix / "plumeta";
    fs::copy_file(fs::path(PLUMETA_BINARY_DIR) / "plumeta", alone);
    fs::create_directories(home / "Escritorio");

    ProcessResult r = testing::runProgram(alone, home.path(), { "--help" });
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(r.out.starts_with("Uso: plumeta")) << r.out;

    r = testing::runProgram(alone, home.path(), { "--clasificaria" }, { { "PLUMETA_DISKIMAGE_TOOL", "/bin/false" } });
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "");

    for (const std::vector<std::string>& args : { std::vector<std::string> {}, { "--read-test" } }) {
        r = testing::runProgram(alone, home.path(), args);
        EXPECT_EQ(r.exitStatus, 69);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "plumeta: no se puede iniciar la aplicación " + (prefix / "plumeta-app").string()
                             + ": No such file or directory\n");
    }
}

} // namespace
} // namespace korvel
