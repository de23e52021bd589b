// The cloud self test's mode without a cloud drive: it says so plainly before the verdict.

#include "Korvel/app/CloudCheckRun.h"
#include "app/support/AppTesting.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvel;

namespace {

TEST(CloudCheckRun, WithoutADriveItSaysSoPlainly)
{
    // The result is an explanation for the user, or empty when there is a folder to work with. A
    // null path stands for no folder named, which gets a different text from a path that does not
    // exist.
    auto none = CloudCheckRun::noCloudDrive(nullptr);
    ASSERT_TRUE(none);
    EXPECT_NE(none->find("no tiene unidad en la nube"), std::string::npos) << *none;
    EXPECT_NE(none->find("PLUMETA_CLOUD_ROOT puede nombrar una carpeta"), std::string::npos) << *none;
    auto missing = CloudCheckRun::noCloudDrive("/no/existe/nube");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("La carpeta /no/existe/nube no existe"), std::string::npos) << *missing;
    // An existing folder is enough, even an ordinary temporary one.
    TempDir drive;
    EXPECT_FALSE(CloudCheckRun::noCloudDrive(drive.path().c_str()));
}

TEST(CloudCheckRun, TheProgramExplainsAMissingDrive)
{
    TempHome home;
    auto r = korvel::testing::runPlumeta(home.home(), { "--icloud-test" });
    ASSERT_TRUE(r.started) << r.startError;
    // The explanation goes to the error stream and the verdict to standard output, so each is
    // looked for in its own stream.
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find("no tiene unidad en la nube"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("SOME FAILED"), std::string::npos) << r.out;
}

} // namespace
