// One lookup for every resource: the override alone when it is set, else beside the executable, the
// install prefix's data folder and the source tree, in that order; and an install that puts the
// programs and the resources where the installed program looks.
#include "Korvel/core/Resources.h"

#include "Korvel/core/Process.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace korvel;

namespace {

struct EnvGuard {
    EnvGuard() { ::unsetenv("PLUMETA_RESOURCES_DIR"); }
    ~EnvGuard() { ::unsetenv("PLUMETA_RESOURCES_DIR"); }
};

} // namespace

TEST(Resources, BesideTheExecutableThenThePrefixThenTheSourceTree)
{
    EnvGuard env;
    const auto places = resources::folders("/opt/x/bin");
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(places[0], fs::path("/opt/x/bin/Resources"));
    EXPECT_EQ(places[1], fs::path("/opt/x/share/plumeta"));
    EXPECT_EQ(places.back(), fs::path(PLUMETA_RESOURCES_DIR));
}

TEST(Resources, TheOverrideIsTheOnePlaceLookedAt)
{
    EnvGuard env;
    TempDir dir;
    ::setenv("PLUMETA_RESOURCES_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(resources::folders("/opt/x/bin"), std::vector<fs::path>{ dir.path() });
    // Missing there: the answer still names the override, never the source tree's copy.
    EXPECT_EQ(resources::find("Shaders.glsl"), dir.path() / "Shaders.glsl");
    std::ofstream(dir.path() / "Shaders.glsl") << "x";
    EXPECT_EQ(resources::find("Shaders.glsl"), dir.path() / "Shaders.glsl");
}

TEST(Resources, TestProgramsFindTheSourceTreesResources)
{
    EnvGuard env;
    EXPECT_EQ(resources::find("meow-1.wav"), fs::path(PLUMETA_RESOURCES_DIR) / "meow-1.wav");
}

TEST(Resources, AnInstallPutsProgramsAndResourcesWhereTheProgramLooks)
{
    TempDir prefix;
    const ProcessResult installed = runProcess("/usr/bin/cmake", { "--install", PLUMETA_BINARY_DIR, "--prefix", prefix.path().string() });
    ASSERT_TRUE(installed.succeeded()) << installed.err;
    for (const char* program : { "plumeta", "plumeta-app", "plumeta-finder", "plumeta-diskimage" })
        EXPECT_TRUE(fs::is_regular_file(prefix.path() / "bin" / program)) << program;
    const fs::path exeFolder = prefix.path() / "bin";
    EnvGuard env;
    const auto places = resources::folders(exeFolder);
    ASSERT_GE(places.size(), 2u);
    for (const char* name : { "Shaders.glsl", "logo-grupo-bravel.png", "meow-1.wav", "meow-4.wav" })
        EXPECT_TRUE(fs::is_regular_file(places[1] / name)) << name;
}
