/*
 * Checks last use and estimated days of use read from a recently-used.xbel in a temporary home,
 * which SetUp() fills from a fixture and single tests then damage or remove.
 */
#include "Korvel/platform/UsageSource.h"

#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

Clock::time_point utc(int y, int mo, int d, int h)
{
    // tm counts years from 1900 and months from 0, so March 2026 is 126 and 2. timegm() reads the
    // fields as UTC whatever TZ says.
    std::tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    return Clock::from_time_t(::timegm(&tm));
}

class Usage : public ::testing::Test {
protected:
    TempHome home;
    TempDir dir;
    std::optional<std::string> savedTz;

    void SetUp() override
    {
        // Kept as an optional so that TearDown() can tell an unset TZ from an empty one.
        if (const char* tz = std::getenv("TZ"))
            savedTz = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        std::string xbel = readTestFile(fs::path(PLUMETA_FIXTURES_DIR) / "desktop" / "recently-used.xbel");
        // Puts the real folder in place of each @DIR@, five characters long, so that the hrefs
        // match the paths the tests ask for.
        for (auto at = xbel.find("@DIR@"); at != std::string::npos; at = xbel.find("@DIR@"))
            xbel.replace(at, 5, dir.path().string());
        writeTestFile(UsageSource::defaultFile(), xbel);
    }
    void TearDown() override
    {
        if (savedTz)
            ::setenv("TZ", savedTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
};

TEST_F(Usage, RecordLivesInTheDataHome)
{
    EXPECT_EQ(UsageSource::defaultFile(), home.dataHome() / "recently-used.xbel");
}

TEST_F(Usage, EstimatesDaysFromAbove)
{
    // Stamps on four distinct days (1, 2, 5 and 7 March); nine uses within seven calendar days.
    UsageRecord r = UsageSource::lookup(dir / "subir.sh");
    EXPECT_EQ(r.lastUsed, utc(2026, 3, 7, 20));
    // Nine uses could fill all seven days from 1 to 7 March, so the estimate is 7 and not the 4
    // days that have stamps.
    EXPECT_EQ(r.days, 7);
    // Five uses all on one day count one day.
    UsageRecord one = UsageSource::lookup(dir / "con espacio.sh");
    EXPECT_EQ(one.lastUsed, utc(2026, 4, 2, 12));
    EXPECT_EQ(one.days, 1);
}

TEST_F(Usage, FindsTheFileThroughALink)
{
    writeTestFile(dir / "subir.sh", "#!/bin/sh\n");
    fs::create_symlink(dir / "subir.sh", dir / "atajo.sh");
    // The record names only subir.sh, so the link has to be resolved before the search.
    EXPECT_EQ(UsageSource::lookup(dir / "atajo.sh").days, 7);
}

TEST_F(Usage, UnknownFilesAndDamagedRecordsHaveNoUse)
{
    EXPECT_EQ(UsageSource::lookup(dir / "otro.sh"), UsageRecord {});
    // The text breaks off inside the tag. Its href does match, yet an incomplete record must count
    // as no use.
    writeTestFile(UsageSource::defaultFile(), "<xbel><bookmark href=\"file://" + dir.path().string() + "/subir.sh\"");
    EXPECT_EQ(UsageSource::lookup(dir / "subir.sh"), UsageRecord {});
    fs::remove(UsageSource::defaultFile());
    EXPECT_EQ(UsageSource::lookup(dir / "subir.sh"), UsageRecord {});
}

} // namespace
} // namespace korvel
